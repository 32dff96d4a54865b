#include "settings.h"

// The command line was complete; the run over the files is not built yet.
int RunSpindrel(const RunSettings&) { return 0; }
