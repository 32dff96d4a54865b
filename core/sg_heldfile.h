// A file held while it moves into a folder, so that another program can
// neither change nor replace it in between, and a killed process never
// leaves a move half done without a record of it.
#pragma once
#include <stdint.h>

#include "sg_brieflock.h"
#include "sg_fileid.h"
#include "sg_filestate.h"
#include "sg_handle.h"
#include "sg_moverecords.h"
#include "sg_string.h"

// The hand-over's own reasons, beside the system's: codes with bit 29 set,
// which the system leaves to programs, so that no reason of the system is
// ever read as one of these (the callers name them in words of their own).
constexpr uint32_t kHandOverReason = 0x20000000;
// The moves that HeldFile::MoveInto refuses on purpose: the folder's path
// no longer leads to the folder that was held;
constexpr uint32_t kMoveFolderReplaced = kHandOverReason | 1;
// the destination name is another file's short name.
constexpr uint32_t kNameOfAnotherFile = kHandOverReason | 2;

// The owner of the moves that the core makes on its own account
// (MoveIntoFolder, HeldFile::MoveInto without a store): its records lie in
// this account's store of that name (see MoveRecords).
constexpr wchar_t kCoreOwner[] = L"sg";

// A folder held open for the moves into it: others may read and write in
// it, but neither rename nor delete it while it is held (where the system
// keeps to sharing modes, as Windows does). What its path leads to is
// checked against it before each move, and a move lands in the held folder
// itself where the system can rename relative to an open folder.
// See docs/platform.md.
class HeldFolder {
 public:
  HeldFolder() = default;
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;

  // Holds the folder at path. False, with the system's reason, when it is
  // not an existing folder or cannot be opened. IsLink() then tells whether
  // the folder named is itself a link (a junction or a symbolic link; a
  // drive, or a folder above it that is a link, does not count); such a
  // folder is held like any other, and the caller decides.
  bool Hold(const String& path, uint32_t& error);
  bool Held() const { return static_cast<bool>(handle_); }
  bool IsLink() const { return linked_; }
  // True when the path still leads to the held folder (its identity and its
  // final path). False with kMoveFolderReplaced when it leads elsewhere or
  // nowhere, or with the system's reason when it cannot be asked.
  bool StillThere(uint32_t& error) const;
  const String& Path() const { return path_; }
  const FileId& Id() const { return id_; }
  // True when the identities say that a file of identity file lies on
  // another volume than the held folder, so that moving it in is a copy.
  bool OnOtherVolumeThan(const FileId& file) const;
  void* Handle() const { return handle_.Get(); }
  // The identity of a file that handle has open, where that file's final
  // path shows it in the held folder: the folder's volume with the file's
  // own index. Only the index is asked where the folder's volume keeps
  // 64-bit indexes; otherwise the system's whole answer.
  bool IdOfFileInside(void* handle, FileId& id, uint32_t& error) const;

 private:
  // The identity at the folder's path now, in the cheap form where it
  // suffices (see narrow_).
  bool IdOfOpened(void* handle, FileId& id, uint32_t& error) const;

  String path_;
  String finalPath_;
  FileId id_;
  ScopedKernelHandle handle_;
  bool linked_ = false;
  // The folder's volume keeps 64-bit indexes (the cheap question gave the
  // folder's full index): an index and the final path, which names the
  // volume, tell a folder or file there, without asking the volume for
  // its serial number each time.
  bool narrow_ = false;
};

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
  // From now on the hold and the rename of this file wait out brief locks
  // (sharing and lock violations) within retry's bound, which the caller
  // may share with other steps of the same file.
  void RetryBriefLocks(BriefLockRetry& retry) { retry_ = &retry; }
  // The next hold also reads the file and sets its attributes, for a move
  // that copies it to another volume: the copy then needs no second open
  // of the file, and a brief lock that would refuse the reading is waited
  // out with the hold's. Other programs still need to let it be read.
  void HoldForCopying() { forCopying_ = true; }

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
  // The same into a held folder, checked first (kMoveFolderReplaced), with
  // the record store given (null: this account's of kCoreOwner, made when a
  // move across volumes needs it). A destination name that the system resolves to a
  // file of another name (a short name) is never replaced
  // (kNameOfAnotherFile). A move across volumes is refused when the store
  // cannot be used (a link, or not made: then StoreRefused() is true and
  // error is the store's reason).
  bool MoveInto(const HeldFolder& folder, const MoveRecords* store, FileId& placed,
                uint32_t& error);
  bool StoreRefused() const { return storeRefused_; }

  // Gives the file up without moving it.
  void Release() { handle_.Close(); }

 private:
  bool Hold(const String& path, const FileState* expected, uint32_t& error);
  bool Open(const String& path, uint32_t& error);
  bool ReadState(const String& path, const FileState* expected, uint32_t& attributes,
                 uint32_t& error);
  bool RenameInto(const HeldFolder& folder, const String& name, bool replace, uint32_t& error);
  bool MoveOntoItself(const HeldFolder& folder, FileId& placed, uint32_t& error);
  bool Placed(bool replaced, FileId& placed, uint32_t& error);
  bool MoveAcrossVolumes(const HeldFolder& folder, const MoveRecords& store,
                         const String& destination, FileId& placed, uint32_t& error);
  bool MoveAcrossVolumes(const HeldFolder& folder, const MoveRecords* store,
                         const String& destination, FileId& placed, uint32_t& error);
  bool IsThisFileUnlinked(const String& path) const;
  bool FinishAsOtherName(FileId& placed, uint32_t& error);
  bool DeleteSource(void* reader, uint32_t& error);
  bool OpenReader(ScopedKernelHandle& own, void*& reader, uint32_t& error);

  String path_;
  ScopedKernelHandle handle_;
  FileState state_;
  uint32_t attributes_ = 0;   // as the file had them when it was held
  BriefLockRetry* retry_ = nullptr;
  bool forCopying_ = false;   // the hold can read and set attributes
  bool storeRefused_ = false;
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
