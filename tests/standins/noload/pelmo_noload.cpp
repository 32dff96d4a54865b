// A mailer stand-in that the system's loader refuses to run once it is
// copied away from the DLL it imports (exit status 0xC0000135).
extern "C" __declspec(dllimport) int VanishingValue();

int main() { return VanishingValue() == 7 ? 0 : 1; }
