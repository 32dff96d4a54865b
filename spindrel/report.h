// Failure lines of the run over the files, and the Esc key that ends a run.
#pragma once
#include "sg_core.h"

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
bool AbortedByUser();

// Waits for the lock that TryTake found taken by another run, looking at
// the keyboard between waits of sliceMs. True when the lock is this run's
// now; false when Esc ended the wait (see AbortedByUser).
bool WaitForLockOrEscape(MachineLock& lock, uint32_t sliceMs);
