// Starting another program and waiting for it to end.
#pragma once
#include <stdint.h>

class String;

// The longest command line, in characters without its terminator, with
// which the system starts a program.
constexpr int kMaxCommandLineChars = 32766;

// Starts program (a full path) with commandLine as its whole command line,
// sharing this process's console and standard handles, and waits until it
// has ended. A start that the system refuses is tried again after a short
// pause, up to attempts times in all; a refused start means that the
// program never ran, so trying again cannot run it twice. Answers false when
// the program could not be started, with the system's reason in error
// (ERROR_FILENAME_EXCED_RANGE, without any attempt, for a command line longer
// than kMaxCommandLineChars: it is never cut). The program's exit status is
// not looked at.
bool RunProgramAndWait(const String& program, const String& commandLine, int attempts,
                       uint32_t& error);
