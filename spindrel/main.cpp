// Placeholder entry until the argument handling lands.
int wmain() { return 0; }
