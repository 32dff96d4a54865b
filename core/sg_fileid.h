// File identity: what tells two paths to the same file or folder apart from
// two different ones, whatever links lead there.
#pragma once
#include <stdint.h>

#include "sg_string.h"

// The identity of a file or folder: the volume's serial number and the
// 64-bit file index. Every path and link that leads to the same object gives
// the same identity.
struct FileId {
  uint32_t volume = 0;
  uint64_t index = 0;
  bool operator==(const FileId& other) const {
    return volume == other.volume && index == other.index;
  }
  bool operator!=(const FileId& other) const { return !(*this == other); }
};

// Identities as hash-table keys (HashTable<V, FileId>).
inline uint32_t HashTableKeyHash(const FileId& id) {
  uint64_t x = id.index ^ (static_cast<uint64_t>(id.volume) << 32 | id.volume);
  x ^= x >> 33;
  x *= 0xFF51AFD7ED558CCDull;
  x ^= x >> 33;
  return static_cast<uint32_t>(x);
}
inline bool HashTableKeyEquals(const FileId& a, const FileId& b) { return a == b; }

// The identity of what the path names, links followed; folders work too. It
// is opened without read or write access, so a file that another program
// holds without sharing still answers. False, with the system's last-error
// value, when it cannot be opened or asked; an empty path gives false with
// ERROR_INVALID_PARAMETER.
bool FileIdOf(const wchar_t* path, FileId& id);
inline bool FileIdOf(const String& path, FileId& id) { return FileIdOf(path.TextW(), id); }
