// Handing files over exactly once: what a file is at one moment, locks
// that several processes on one machine agree on, and the move of a file
// that is held while it moves, so that another program can neither change
// nor replace it in between and a killed process never leaves a move half
// done without a record of it.
#pragma once
#include <stdint.h>

#include "sg_fileid.h"
#include "sg_handle.h"
#include "sg_hashtable.h"
#include "sg_string.h"

// A file at one moment: its identity, size and last-write time (in the
// system's 100-nanosecond ticks). Two equal states are, for every purpose
// of a hand-over, the same unchanged file.
struct FileState {
  FileId id;
  uint64_t size = 0;
  uint64_t lastWrite = 0;
  bool operator==(const FileState& other) const {
    return id == other.id && size == other.size && lastWrite == other.lastWrite;
  }
  bool operator!=(const FileState& other) const { return !(*this == other); }
};

// The state of the file at path, links followed. The file is opened for
// its attributes only, so one that another program holds without sharing
// still answers. False, with the system's reason in error, when it cannot
// be opened; a folder gives false with ERROR_FILE_NOT_FOUND.
bool FileStateOf(const String& path, FileState& state, uint32_t& error);
// Takes file states as FileStateOf does, but asks for a volume's serial
// number once per folder: the number is kept by the final path of the
// file's folder (every link resolved), which leads to one volume for as
// long as no volume is mounted on it anew. On some systems that question
// costs ten times the rest of a state, and a run's files share few folders.
class FileStates {
 public:
  FileStates();
  FileStates(const FileStates&) = delete;
  FileStates& operator=(const FileStates&) = delete;

  // With unwrittenOnly, a file that another program has open for writing
  // (or holds without letting others read it) fails with
  // ERROR_SHARING_VIOLATION: the one open that takes the state asks for
  // reading with sharing that denies writers. The file is closed again
  // before the answer.
  bool Of(const String& path, FileState& state, uint32_t& error, bool unwrittenOnly = false);

 private:
  HashTable<uint32_t, String> volumes_;   // serial numbers by final folder path
};

// True for the system's reasons that say a file is not there at all
// (ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND).
bool IsMissingFileError(uint32_t error);

// A lock that every process of the machine agrees on: a named mutex in the
// Global\ namespace. The system gives it up when its owner ends in any way,
// so a process that was killed never blocks a later one.
class MachineLock {
 public:
  MachineLock() = default;
  MachineLock(const MachineLock&) = delete;
  MachineLock& operator=(const MachineLock&) = delete;
  ~MachineLock() { Release(); }

  // Takes the lock of this name without waiting. True when it is this
  // process's now; false when another process holds it. An account that may
  // not make a lock for the whole machine gets one for its session; where
  // no lock can be made at all, the answer is true (no wait for ever).
  bool TryTake(const String& name);
  // Waits up to ms milliseconds for the lock named in the last TryTake.
  // True when it is this process's now.
  bool Wait(uint32_t ms);
  // Gives the lock up; it is gone once no process refers to it.
  void Release();
  bool Held() const { return held_; }

 private:
  String name_;
  ScopedKernelHandle handle_;
  bool held_ = false;
};

// The name of the machine-wide lock of one file or folder:
// "Global\Spindrel-<kind>-<volume>-<index>" in hexadecimal digits.
String IdentityLockName(const wchar_t* kind, const FileId& id);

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
  // last-write time, its volume is taken from expected rather than asked
  // again: that one question costs more than the rest of a move on some
  // systems. Otherwise the state is the system's whole answer.
  bool Hold(const String& path, const FileState& expected, uint32_t& error);
  const FileState& State() const { return state_; }

  // Moves the held file into folder under its own name, replacing a file of
  // that name there (a read-only one too). On one volume this is one rename
  // of the held file. Across volumes the file is copied into a new file of
  // the folder that the system deletes if this process dies before it is
  // complete; then a record of the move is written beside it, the copy
  // takes the destination's name in one step, the held file is deleted and
  // the record removed: a later FinishInterruptedMoves completes or undoes
  // a move that a killed process left. On success placed holds the
  // identity of the file now in the folder, and the held file is released.
  // On failure nothing of this move remains but the source and the old file
  // (the copy stays in place only when the source could not be deleted
  // after it); error holds the system's reason.
  bool MoveInto(const String& folder, FileId& placed, uint32_t& error);

  // Gives the file up without moving it.
  void Release() { handle_.Close(); }

 private:
  bool Hold(const String& path, const FileState* expected, uint32_t& error);
  bool MoveAcrossVolumes(const String& destination, FileId& placed, uint32_t& error);

  String path_;
  ScopedKernelHandle handle_;
  FileState state_;
  uint32_t attributes_ = 0;   // as the file had them when it was held
};

// Looks in folder for the records and copies that moves into it left when
// their process was killed, and finishes each: a copy that had taken its
// name has its source deleted when the source is still the same unchanged
// file; a copy that had not is deleted. For each source deleted, finished
// receives its path. Only names of this module's own fixed form are
// touched. Meant for a process that holds the folder's lock, so that no
// move into it is under way.
void FinishInterruptedMoves(const String& folder, void (*finished)(const String& source, void* context),
                            void* context);
