// Moving processed files into the move folder.
#pragma once
#include "sg_core.h"

// Ends the program with "The folder "..." does not exist." when a move folder
// is given and does not exist; an empty folder means no move and passes.
void CheckMoveFolder(const String& folder);

// The move step of one run. It remembers every name that it has filled in
// the move folder, so that a second file of the same name (from another
// folder of the specification, in any letter case) never replaces the first.
class MoveStep {
 public:
  explicit MoveStep(const String& folder);
  MoveStep(const MoveStep&) = delete;
  MoveStep& operator=(const MoveStep&) = delete;

  // False when no move folder was given.
  bool Active() const { return !folder_.IsEmpty(); }
  // True when this run has already moved a file of path's name into the
  // folder.
  bool FilledThisRun(const String& path) const;
  // Moves one processed file into the folder. A failure is reported on the
  // standard output as "MOVE FAILED: " with the system's reason (also in
  // quiet mode, then naming the file) and never stops the run; the file stays
  // where it was. Answers true when the file was moved.
  bool Move(const String& path, bool quiet);

 private:
  String folder_;
  HashTable<bool, String> filled_;   // lower-case names
};
