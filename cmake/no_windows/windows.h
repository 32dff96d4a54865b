// Stands in for <windows.h> on the include path of files that must compile
// without it: Spindrel's own sources and the core's chief header speak only
// the core's language. The compiler's include chain above this error names
// the file through which <windows.h> leaked in.
#error "<windows.h> reached a file that must compile without it; include the core's headers instead"
