// The records of moves across volumes in progress, kept where only this
// account can write: its local application data folder. A record names the
// move folder and the files by identity; what a later run finishes is
// decided by those identities, checked against what is on disk.
#pragma once
#include "sg_filestate.h"
#include "sg_fileid.h"
#include "sg_handle.h"
#include "sg_string.h"
#include "sg_vector.h"

// What one record says.
struct MoveRecord {
  FileId folder;           // the move folder
  String source;           // where the moved file was
  FileState sourceState;   // what it was
  String name;             // its name in the move folder
  String copyName;         // the work copy's name in the move folder
  FileId copy;             // the work copy's identity, which the moved file keeps
};

// The account's store of move records, or any folder given to it. Each
// store belongs to an owner, the name of the program that hands files over,
// which its records carry, so that two programs built on the core never act
// on each other's records.
class MoveRecords {
 public:
  // No store: Ready() fails with ERROR_PATH_NOT_FOUND until
  // OpenAccountStore.
  MoveRecords() = default;
  // The store of this account for owner: "<owner>\Moves" in its local
  // application data folder, made when missing. Empty Folder() when there
  // is none.
  explicit MoveRecords(const wchar_t* owner);
  // The same store below localData, in the profile folder profile: made
  // when missing, and not used (IsLink()) when it, the owner's folder, or
  // a folder between localData and the profile is a link, since what a link
  // leads to may be a folder that others can write.
  MoveRecords(const wchar_t* owner, const String& localData, const String& profile);
  // A store of owner in the folder given (made when missing).
  MoveRecords(const wchar_t* owner, const String& folder);
  MoveRecords(const MoveRecords&) = delete;
  MoveRecords& operator=(const MoveRecords&) = delete;

  // Makes this the store of this account for owner, as the second form
  // does.
  void OpenAccountStore(const wchar_t* owner);

  const String& Owner() const { return owner_; }
  const String& Folder() const { return folder_; }
  bool IsLink() const { return linked_; }
  // True when records can be written: the store is there and no link.
  // Otherwise false with the reason: the system's for a store that could
  // not be made, ERROR_CANT_ACCESS_FILE for a link.
  bool Ready(uint32_t& error) const;

  // Writes the record into a new file of the store and flushes it; path
  // receives the file's path. The record is whole once this returns true.
  bool Write(const MoveRecord& record, String& path, uint32_t& error) const;
  // The same, the record's file left open in file, which no one else can
  // open meanwhile, for its removal through the handle.
  bool Write(const MoveRecord& record, String& path, ScopedKernelHandle& file,
             uint32_t& error) const;
  // The paths of the store's records of the move folder with this identity
  // (also in a store that is a link: listing acts on nothing). False, with
  // the system's reason, when the store cannot be listed; none is no
  // failure.
  bool List(const FileId& folder, Vector<String>& paths, uint32_t& error) const;
  // Reads a whole record of the move folder with this identity. False with
  // ERROR_INVALID_DATA for a record cut short, of another form, of another
  // folder, or naming anything but plain names in the folder, and with the
  // system's reason when the file cannot be opened or read.
  bool Read(const String& path, const FileId& folder, MoveRecord& record, uint32_t& error) const;

 private:
  void Open(const String& localData, const String& profile);
  void Make();

  String owner_;
  String folder_;
  bool linked_ = false;
  uint32_t madeError_ = 0;   // why the store could not be made
};

// Removes a record file of the store when it goes, unless it never was
// written: the record of a move that is over, one way or the other.
class MoveRecordFile {
 public:
  explicit MoveRecordFile(const MoveRecords& store) : store_(store) {}
  MoveRecordFile(const MoveRecordFile&) = delete;
  MoveRecordFile& operator=(const MoveRecordFile&) = delete;
  ~MoveRecordFile();
  bool Write(const MoveRecord& record, uint32_t& error) {
    return store_.Write(record, path_, file_, error);
  }

 private:
  const MoveRecords& store_;
  String path_;
  ScopedKernelHandle file_;   // open since it was written
};
