// Failure lines of the run over the files.
#pragma once
#include "sg_core.h"

// Reports that one file was not handed over or not moved: "<tag>: <reason>"
// and an empty line, in the ANSI code page like every status line. With
// quiet set no SRC line names the file, so the line does:
// "<tag>: "<path>": <reason>". Written in either mode.
void ReportFailure(const wchar_t* tag, const String& path, const String& reason, bool quiet);
