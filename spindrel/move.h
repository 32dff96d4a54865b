// Moving processed files into the move folder.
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

// The move step of one run. It remembers the identity of every file that it
// has put into the move folder, so that a second file of the same name (from
// another folder of the specification, in any letter case, or by a short
// name) never replaces the first.
class MoveStep {
 public:
  explicit MoveStep(const String& folder);
  MoveStep(const MoveStep&) = delete;
  MoveStep& operator=(const MoveStep&) = delete;

  // False when no move folder was given.
  bool Active() const { return !folder_.IsEmpty(); }
  // Before the file list is built: holds the move folder open for the run
  // (ending the program like CheckMoveFolder when it is a link), takes its
  // machine-wide lock, so that two runs moving into one folder (by
  // whatever path) never overlap; while another run holds it, says so once
  // and waits (see WaitForLockOrEscape). Then finishes what a run that was
  // killed in the middle of a move left in the folder, naming each source
  // it deletes for that, from this account's record store; a store that is
  // a link is not used, and when it holds records of the folder a line
  // says so. kAborted when the user pressed Esc while waiting ("Aborted by
  // the user." has been written); kTimedOut when the other run still held
  // the folder at the end of the wait: then a line names the folder, and
  // the run sends nothing.
  LockWait Begin(RunHost& host);
  // True when the name path would take in the folder holds a file that
  // this run has moved there.
  bool FilledThisRun(const String& path) const;
  // Moves one processed file into the folder, provided it is still the
  // file that was handed over (before: its state at the mailer's start).
  // A failure is reported ("MOVE FAILED: " with the system's reason, or
  // "NOT MOVED: " for a file changed or replaced meanwhile, for a path
  // that is a link, which is never moved, for a move folder that is no
  // longer the folder held, for a name that is another file's short name
  // there, and for a move to another volume without a usable record
  // store), also in quiet mode (then naming the file), and never stops the
  // run; the file stays where it was. Brief locks on the file are waited
  // out within retry's bound. Answers true when the file was moved.
  bool Move(const String& path, const FileState& before, bool quiet, BriefLockRetry& retry);

 private:
  void ReportMoveFailure(const String& path, const HeldFile& held, uint32_t error, bool quiet);
  // Finishes the moves that this account's store records for the folder.
  void FinishRecordedMoves();

  String folder_;
  HashTable<bool, FileId> filled_;   // identities of the files put there
  MachineLock lock_;
  HeldFolder held_;                  // the move folder, from Begin on
  uint32_t heldError_ = 0;           // why it could not be held
  MoveRecords store_{String()};      // this account's store, from Begin on
};
