// Where the process looks for the DLLs that it loads by name.
#pragma once
#include <stdint.h>

// Takes the current folder out of the search for DLLs, for every DLL loaded
// by name from now on (by the program, by the system's own calls, or by a
// library on its behalf): the current folder is often one that others can
// write to, and a DLL planted there would run inside the program. What is
// searched: the program's folder, the system folder and folders added on
// purpose (SetDefaultDllDirectories with LOAD_LIBRARY_SEARCH_DEFAULT_DIRS),
// or, where the system lacks that call (Windows 7 without its 2011 update),
// the usual order without the current folder (SetDllDirectoryW with an empty
// text). Both are looked up by name. A DLL named by its full path loads as
// before. Answers false with the system's code when neither call took
// effect (ERROR_PROC_NOT_FOUND when the system has neither).
// See docs/platform.md.
bool KeepDllsOutOfCurrentFolder(uint32_t& error);
