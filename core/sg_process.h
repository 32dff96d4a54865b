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
// than kMaxCommandLineChars: it is never cut). A program that the system
// started but whose loader gave up before any of its own code ran (a
// missing DLL, a missing entry point, a DLL whose start-up failed, an image
// of the wrong kind) counts as refused too: error then holds the system
// error code of that loader status. Any other exit status is not looked at.
// A failure that is neither is never retried.
bool RunProgramAndWait(const String& program, const String& commandLine, int attempts,
                       uint32_t& error);
