// Environment and special folders (facts about the operating system: sg_osfacts.h).
#pragma once
#include <stdint.h>

#include "sg_string.h"

// The process's whole command line as the system holds it (GetCommandLineW),
// quotes and all.
const wchar_t* ProcessCommandLineW();

// The value of the environment variable name. False, with the system's
// reason (ERROR_ENVVAR_NOT_FOUND when it is not set), when there is none.
bool ReadEnvironmentValue(const wchar_t* name, String& value, uint32_t& error);

// Expands %NAME% references in place with ExpandEnvironmentStringsW.
// References to variables that are not set stay as written. False, with the
// text unchanged, when the system reports failure.
bool ExpandEnvironment(String& text);

// The Windows folder (GetWindowsDirectoryA / W); empty when the call fails.
// The narrow form is in the ANSI code page.
String WindowsFolderA();
String WindowsFolderW();

// The temporary folder, found once per process: the system's temporary path
// when it names an existing folder, else the Windows folder's "temp"
// subfolder when that exists, else "c:\temp", created (with any missing
// parents) when needed. Never ends with a backslash. Returns a copy.
String TempFolder();
