// Failure lines of the run over the files.
#pragma once
#include "sg_core.h"

// Reports that one file was not handed over or not moved: "<tag>: <reason>"
// and an empty line, as narrow text in the ANSI code page (the form the
// MOVE FAILED line has always had). With quiet set no SRC line names the
// file, so the line does: "<tag>: "<path>": <reason>", written as wide text
// like the SRC line. Written in either mode.
void ReportFailure(const wchar_t* tag, const String& path, const String& reason, bool quiet);
