// The move folder's lines: its check before the run, the wait for another
// run that moves into it, and the lines of a file that was not moved.
#pragma once
#include "sg_core.h"

#include "report.h"

// Ends the program with "The folder "..." does not exist." when a move folder
// is given and does not exist, and with "The move folder "..." is a link to
// another folder." when the folder named is itself a link (whoever may
// rename or replace it could point it anywhere); an empty folder means no
// move and passes.
void CheckMoveFolder(const String& folder);
// Ends the program with "The move folder "..." is the folder of "..."."
// for a move folder that is the folder of a part of the specification:
// nothing would leave that folder, and every run would send it all again.
[[noreturn]] void RefuseMoveFolderOfAPart(const String& folder, const String& part);

// Before the file list is built, with a move folder: opens it for the run
// in handOver (ending the program like CheckMoveFolder when it is a link by
// now); while another run holds it, says so once and waits (see
// WaitForLockOrEscape). Then finishes what a run that was killed in the
// middle of a move left in the folder, naming each source it deletes for
// that; when the record store is a link that holds records of the folder,
// a line says so. A folder that cannot be held is not moved into: every
// move names the reason. kAborted when the user pressed Esc while waiting
// ("Aborted by the user." has been written); kTimedOut when the other run
// still held the folder at the end of the wait: then a line names the
// folder, and the run sends nothing.
LockWait BeginMoving(RunHost& host, HandOver& handOver, const MoveRecords& store,
                     const String& folder);

// Reports a move that HandOver::Complete refused (its error), also in quiet
// mode (then naming the file): "MOVE FAILED: " with the system's reason, or
// "NOT MOVED: " for what the hand-over refuses on purpose, in words of its
// own.
void ReportMoveFailure(const String& path, uint32_t error, const MoveRecords& store, bool quiet);
