// File identity: what tells two paths to the same file or folder apart from
// two different ones, whatever links lead there.
#pragma once
#include <stdint.h>

#include "sg_string.h"

// The identity of a file or folder: the volume, named by its serial number
// and by a key made of the name the system gives the volume uniquely (its
// GUID path, else the folder it is mounted on), and the file's index in its
// full width (128 bits where the file system has them, else 64). Two
// volumes that share a serial number (cloned disks; every memory-backed
// mount under some systems) and two files of them that share an index are
// still told apart. Every path and link that leads to the same object gives
// the same identity.
struct FileId {
  uint32_t volume = 0;      // the volume's serial number
  uint64_t device = 0;      // the key of the volume's unique name (0: not known)
  uint64_t index = 0;       // the file index, low 64 bits
  uint64_t indexHigh = 0;   // its high 64 bits (0 on file systems with 64-bit indexes)
  bool operator==(const FileId& other) const {
    return volume == other.volume && device == other.device && index == other.index &&
           indexHigh == other.indexHigh;
  }
  bool operator!=(const FileId& other) const { return !(*this == other); }
};

// Appends the identity in hexadecimal digits, in 32-bit pieces: the serial
// number (8 digits) and the volume key (16), between, then the index in its
// full width (32). The one form of the move records and the lock names.
void AppendIdHex(String& text, const FileId& id, const wchar_t* between);

// Identities as hash-table keys (HashTable<V, FileId>).
inline uint32_t HashTableKeyHash(const FileId& id) {
  uint64_t x = id.index ^ (static_cast<uint64_t>(id.volume) << 32 | id.volume) ^ id.device ^
               (id.indexHigh * 0x9E3779B97F4A7C15ull);
  x ^= x >> 33;
  x *= 0xFF51AFD7ED558CCDull;
  x ^= x >> 33;
  return static_cast<uint32_t>(x);
}
inline bool HashTableKeyEquals(const FileId& a, const FileId& b) { return a == b; }

// The identity of what the path names, links followed; folders work too. It
// is opened without read or write access, so a file that another program
// holds without sharing still answers. False, with the system's reason in
// error, when it cannot be opened or asked; an empty path gives false with
// ERROR_INVALID_PARAMETER.
bool FileIdOf(const wchar_t* path, FileId& id, uint32_t& error);
inline bool FileIdOf(const String& path, FileId& id, uint32_t& error) {
  return FileIdOf(path.TextW(), id, error);
}

// The identity of the file of an open handle (any access), with its
// attributes when attributes is not null. False, with the system's reason
// in error, when it cannot be asked.
bool FileIdOfHandle(void* handle, FileId& id, uint32_t& error, uint32_t* attributes = nullptr);

// The identity of the file of an open handle without the key of its volume
// (device left 0), from the cheap questions only: enough to tell whether a
// path still leads to a file whose whole identity is known.
bool FileIndexOfHandle(void* handle, FileId& id, uint32_t& error);

// True when the file or folder at path is itself a link (a junction or a
// symbolic link, not a reparse point of another kind such as a file kept
// in a cloud); what lies above it does not count.
bool IsLinkItself(const String& path);

// The key of the volume that holds the file or folder at finalPath (a path
// as the system's final-path question gives it, every link resolved): a
// hash of the volume's GUID path, or where the volume has none, of the
// folder it is mounted on. 0 when the system cannot say.
uint64_t VolumeKeyOfPath(const String& finalPath);

// The final path of the file of a handle (every link resolved, in the DOS
// form the system gives). Empty when the system cannot say.
String FinalPathOfHandle(void* handle);

// The final path without its last part (a final path always has a folder).
String WithoutName(const String& finalPath);

// The final path of the folder at path (every link resolved); empty when the
// system cannot say.
String FinalFolderOf(const String& folder);

// True when the final path of a handle opened by path shows that path to be
// a link: the final name differs from the path's name, or the final folder
// from the final path of the path's folder (finalFolder: that folder's final
// path when the caller knows it, else empty and it is asked).
// See docs/platform.md.
bool NameIsLink(const String& path, const String& finalPath, const String& finalFolder);
