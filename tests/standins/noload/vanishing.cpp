// A DLL that exists only in the build folder: a program that imports it
// cannot start anywhere else.
extern "C" __declspec(dllexport) int VanishingValue() { return 7; }
