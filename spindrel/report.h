// Failure lines of the run over the files, and the Esc key that ends a run.
#pragma once
#include "sg_core.h"

#include "host.h"

// Reports what became of one file that was not handed over, not moved or
// skipped: "<tag>: <reason>" and an empty line. With quiet set no SRC line
// names the file, so the line does: "<tag>: "<path>": <reason>". Written in
// either mode, as wide text like the SRC line: a redirected output receives
// it in the ANSI code page ("?" for what it lacks), or whole as UTF-8 when
// the console is set to UTF-8, so that a path in the reason arrives intact.
void ReportFailure(const wchar_t* tag, const String& path, const String& reason, bool quiet);

// True when the user has pressed Esc since the keyboard was last looked at;
// then "Aborted by the user." (the run's last line, without a line end) has
// been written, and the caller ends the run.
bool AbortedByUser(RunHost& host);

// How a wait for another run's lock ended.
enum class LockWait {
  kTaken,      // the lock is this run's now
  kAborted,    // Esc ended the wait ("Aborted by the user." has been written)
  kTimedOut,   // the bound ran out while the other run still held the lock
};

// How the lines name the longest wait for another run's lock ("2 minutes").
String LockWaitBoundText(RunHost& host);

// Waits for the lock that TryTake found taken by another run. First writes
// the notice (the line that says what the other run holds, without its line
// end) and the line that says how long this run waits; then waits, looking
// at the keyboard between waits of sliceMs, for at most the host's bound in
// all, so that a run without a console (standard input redirected) ends the
// wait by itself too.
LockWait WaitForLockOrEscape(RunHost& host, MachineLock& lock, const String& notice,
                             uint32_t sliceMs);
