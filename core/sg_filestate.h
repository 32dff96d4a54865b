// What a file is at one moment: its identity, size and last-write time, and
// whether the name that reached it is a link to a file elsewhere.
#pragma once
#include <stdint.h>

#include "sg_brieflock.h"
#include "sg_fileid.h"
#include "sg_hashtable.h"
#include "sg_string.h"

// A file at one moment: its identity, size and last-write time (in the
// system's 100-nanosecond ticks). Two equal states are, for every purpose
// of a hand-over, the same unchanged file. linked tells that the path it
// was taken through is a link (the file itself lies elsewhere or under
// another name); it takes no part in the comparison.
struct FileState {
  FileId id;
  uint64_t size = 0;
  uint64_t lastWrite = 0;
  bool linked = false;
  bool operator==(const FileState& other) const {
    return id == other.id && size == other.size && lastWrite == other.lastWrite;
  }
  bool operator!=(const FileState& other) const { return !(*this == other); }
};

// The state of the file at path, links followed. The file is opened for
// its attributes only, so one that another program holds without sharing
// still answers. False, with the system's reason in error, when it cannot
// be opened; a folder, and a file waiting to be deleted, give false with
// ERROR_FILE_NOT_FOUND.
bool FileStateOf(const String& path, FileState& state, uint32_t& error);
// Takes file states as FileStateOf does, but asks about a volume once per
// folder: its serial number, unique name and kind of file index are kept by
// the final path of the file's folder (every link resolved), which leads to
// one volume for as long as no volume is mounted on it anew. On some
// systems those questions cost ten times the rest of a state, and a run's
// files share few folders.
class FileStates {
 public:
  FileStates();
  FileStates(const FileStates&) = delete;
  FileStates& operator=(const FileStates&) = delete;

  // With unwrittenOnly, a file that another program has open for writing
  // (or holds without letting others read it) fails with
  // ERROR_SHARING_VIOLATION: the one open that takes the state asks for
  // reading with sharing that denies writers. The file is closed again
  // before the answer. With retry, an open refused by a brief lock (a
  // scanner's, an indexer's) is tried again within retry's bound.
  bool Of(const String& path, FileState& state, uint32_t& error, bool unwrittenOnly = false,
          BriefLockRetry* retry = nullptr);

  // What is kept of one volume.
  struct Volume {
    uint32_t serial = 0;
    uint64_t device = 0;
    bool wideIndexes = false;   // its indexes need the 128-bit question
  };

 private:
  HashTable<Volume, String> volumes_;   // by final folder path
  HashTable<String, String> folders_;   // final folder paths by folder as written
};

// True for the system's reasons that say a file is not there at all
// (ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND).
bool IsMissingFileError(uint32_t error);

// The whole state of the file of an open handle (FILE_READ_ATTRIBUTES
// access), with its attributes; pending tells that it waits to be deleted.
// False, with the system's reason, when the system cannot say.
bool ReadHandleState(void* handle, FileState& state, uint32_t& attributes, bool& pending,
                     uint32_t& error);

// For the hand-over: the state of the file of an open handle (FILE_READ_
// ATTRIBUTES access) but for its volume (left 0), with its attributes, from
// questions that cost little; pending tells that it waits to be deleted.
// False, with the system's reason, when the system lacks them
// (ERROR_CALL_NOT_IMPLEMENTED) or they fail.
bool ReadStateWithoutVolume(void* handle, FileState& state, uint32_t& attributes, bool& pending,
                            uint32_t& error);

// The 64-bit index of the file (or folder) of an open handle, asked without
// the volume's serial number, which under some systems costs a round trip
// to another process each time. False, with the system's reason, as for
// ReadStateWithoutVolume.
bool ReadIndexWithoutVolume(void* handle, uint64_t& index, uint32_t& error);
