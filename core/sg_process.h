// Starting another program and waiting for it to end.
#pragma once
#include <stdint.h>

class String;

// Starts program (a full path) with commandLine as its whole command line,
// sharing this process's console and standard handles, and waits until it
// has ended. A start that the system refuses is tried again after a short
// pause, up to attempts times in all; a refused start means that the
// program never ran, so trying again cannot run it twice. Answers false when
// the program could not be started, with the system's reason in error. The
// program's exit status is not looked at.
bool RunProgramAndWait(const String& program, const String& commandLine, int attempts,
                       uint32_t& error);
