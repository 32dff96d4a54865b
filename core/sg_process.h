// Starting another program and waiting for it to end.
#pragma once
#include <stdint.h>

class String;

// The longest command line, in characters without its terminator, with
// which the system starts a program.
constexpr int kMaxCommandLineChars = 32766;

// Starts program (a full path) with commandLine as its whole command line,
// sharing this process's console and standard handles, and waits until it
// has ended. A start that the system refuses (CreateProcessW fails) is tried
// again after a short pause, up to attempts times in all: the program never
// ran, so trying again cannot run it twice. Answers false when the program
// could not be started, with the system's reason in error
// (ERROR_FILENAME_EXCED_RANGE, without any attempt, for a command line longer
// than kMaxCommandLineChars: it is never cut). A program that ended with a
// loader status (a missing DLL, entry point or ordinal, a DLL whose start-up
// failed, an image of the wrong kind) counts as not started too: error then
// holds the system error code of that status. It is never started again: a
// program may end with such a status after it did its work, and nothing
// proves that it did not. Otherwise exitStatus holds the program's exit
// status (0 when the system could not tell it).
bool RunProgramAndWait(const String& program, const String& commandLine, int attempts,
                       uint32_t& exitStatus, uint32_t& error);

// True for an exit status with which the system ends a process that met an
// exception it did not handle (an access violation, a stack overflow, heap
// corruption, a fast fail and their kind; also a runtime's own exception
// codes, such as that of an unhandled C++ or .NET exception): the status
// has the severity "error" (0xC0000000 and up). Loader statuses are not
// asked about here (RunProgramAndWait reports them as a failed start), and
// the small negative numbers -1 to -256 (0xFFFFFF00 and up) are what a
// program returns by its own choice, as from main's "return -1": no
// exception has such a code.
// See docs/platform.md.
bool IsExceptionStatus(uint32_t exitStatus);
