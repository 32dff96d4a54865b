// A file held while it moves into a folder, so that another program can
// neither change nor replace it in between, and a killed process never
// leaves a move half done without a record of it.
#pragma once
#include <stdint.h>

#include "sg_filestate.h"
#include "sg_handle.h"
#include "sg_string.h"

// A file held for its move into a folder: opened so that other programs may
// read it but neither write, rename, replace nor delete it until it is
// released. Its state is taken through that handle.
class HeldFile {
 public:
  HeldFile() = default;
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  // Holds the file at path (a folder is refused with ERROR_ACCESS_DENIED).
  // False, with the system's reason in error, when it cannot be held: not
  // there, or another program has it open in a way that excludes this.
  bool Hold(const String& path, uint32_t& error);
  // The same for a file whose state was taken earlier through the same
  // path. When the held file still has expected's index, size and
  // last-write time, its volume (and whether the path is a link) is taken
  // from expected rather than asked again: those questions cost more than
  // the rest of a move on some systems. Otherwise the state is the system's
  // whole answer.
  bool Hold(const String& path, const FileState& expected, uint32_t& error);
  const FileState& State() const { return state_; }

  // Moves the held file into folder under its own name, replacing a file of
  // that name there (a read-only one too). On one volume this is one rename
  // of the held file. Across volumes the file is copied into a work file of
  // the folder that the system deletes if this process dies before it is
  // complete; then a record of the move is written into this account's
  // store, the copy takes the destination's name in one step, the held
  // file is deleted and the record removed: a later FinishInterruptedMoves
  // completes or undoes a move that a killed process left. When the
  // destination already is this file under another name (a hard link), the
  // move is finished by removing the held name. A path that is a link is
  // never moved (ERROR_CANT_ACCESS_FILE): neither the link nor what it
  // leads to is changed. On success placed holds the identity of the file
  // now in the folder, and the held file is released. On failure nothing
  // of this move remains but the source and the old file (the copy stays
  // in place only when the source could not be deleted after it); error
  // holds the system's reason.
  bool MoveInto(const String& folder, FileId& placed, uint32_t& error);

  // Gives the file up without moving it.
  void Release() { handle_.Close(); }

 private:
  bool Hold(const String& path, const FileState* expected, uint32_t& error);
  bool MoveAcrossVolumes(const String& destination, FileId& placed, uint32_t& error);
  bool IsThisFileUnlinked(const String& path) const;
  bool FinishAsOtherName(FileId& placed, uint32_t& error);
  bool DeleteSource(void* reader, uint32_t& error);

  String path_;
  ScopedKernelHandle handle_;
  FileState state_;
  uint32_t attributes_ = 0;   // as the file had them when it was held
};

// Moves a file into a folder under its own name, replacing a file of that
// name there (also a read-only one), through HeldFile::MoveInto: the old file
// is never removed before the new one is in its place, on one volume by a
// single rename, across volumes by a copy that takes the old file's name in
// one step before the source is deleted. Fails with ERROR_INVALID_PARAMETER
// for blank arguments and ERROR_FILE_NOT_FOUND when the source is not an
// existing file; a destination name taken by a folder fails with
// ERROR_ACCESS_DENIED. A destination that is the source itself (in any
// letter case, or by file identity) is never removed.
bool MoveIntoFolder(const String& source, const String& folder);
// The same, with the system's reason for a failure in error (0 on success),
// taken before anything else can change the last error.
bool MoveIntoFolder(const String& source, const String& folder, uint32_t& error);
