// The work copy of a move across volumes.
#include "sg_tempfile.h"

#include "sg_fileops.h"
#include "sg_paths.h"
#include "sg_win.h"

namespace {

// The most bytes copied per read, and the least buffer for one.
constexpr DWORD kCopyChunk = 1 << 20;
constexpr DWORD kLeastChunk = 4096;

// The buffer for copying source: large files in parts of kCopyChunk, a
// smaller one whole, in a buffer of its size rounded up to a whole page
// beyond it, so that one read takes it. A new buffer far larger than the
// file is not free: under Wine a 64 KiB file read into a fresh 1 MiB buffer
// took about 0.5 ms more than into one of 64 KiB.
DWORD CopyChunkFor(void* source) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(source, &size) || size.QuadPart >= static_cast<LONGLONG>(kCopyChunk))
    return kCopyChunk;
  const DWORD bytes = static_cast<DWORD>(size.QuadPart) + kLeastChunk;
  return bytes - bytes % kLeastChunk;
}

// A starting point for work names that differs between processes and runs.
uint32_t WorkNumberSeed() {
  uint32_t x = GetCurrentProcessId() * 0x9E3779B1u ^ GetTickCount();
  x ^= x >> 15;
  x *= 0x2C1B3C6Du;
  x ^= x >> 12;
  return x;
}

}  // namespace

bool TempFile::Create(const String& folder, uint32_t& error) {
  uint32_t earlier = 0;   // an earlier copy is no part of this one
  Discard(earlier);
  void* made = nullptr;
  if (!CreateNewNumbered(folder, L"~sgmv", L".tmp", WorkNumberSeed(),
                         GENERIC_READ | GENERIC_WRITE | DELETE | FILE_WRITE_ATTRIBUTES, made, path_,
                         error))
    return false;
  handle_.Reset(made);
  if (!MarkOpenFileForDeletion(handle_.Get(), true, error)) {
    // The file was made by this call a moment ago, under a name no other
    // file had: the path still leads to it.
    handle_.Close();
    DeleteFileW(SystemPath(path_));
    return false;
  }
  return true;
}

bool TempFile::CopyFrom(void* source, uint64_t lastWrite, uint32_t& error) {
  const DWORD chunkBytes = CopyChunkFor(source);
  String chunk;
  char* buffer = chunk.SetLength(static_cast<int>(chunkBytes));
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(source, buffer, chunkBytes, &got, nullptr)) {
      DWORD failed = GetLastError();
      error = failed;
      return false;
    }
    if (got == 0) break;
    DWORD put = 0;
    if (!WriteFile(handle_.Get(), buffer, got, &put, nullptr) || put != got) {
      DWORD failed = GetLastError();
      error = failed == 0 ? ERROR_DISK_FULL : failed;
      return false;
    }
  }
  if (!SetOpenFileBasics(handle_.Get(), 0, lastWrite, error)) return false;
  if (!FlushFileBuffers(handle_.Get())) {
    DWORD failed = GetLastError();
    error = failed;
    return false;
  }
  return true;
}

bool TempFile::Identity(FileId& id, uint32_t& error) const {
  return FileIdOfHandle(handle_.Get(), id, error);
}

String TempFile::Name() const { return NamePart(path_); }

bool TempFile::Keep(const String& destination, uint32_t attributes, uint32_t& error) {
  return Keep(nullptr, FolderPart(destination), NamePart(destination), attributes, error);
}

bool TempFile::Keep(void* folderHandle, const String& folderPath, const String& name,
                    uint32_t attributes, uint32_t& error) {
  ReadOnlyCleared cleared(JoinPaths(folderPath, name));
  if (!MarkOpenFileForDeletion(handle_.Get(), false, error)) return false;
  if (!RenameOpenFileInto(handle_.Get(), folderHandle, folderPath, name, true, error)) {
    uint32_t unmarked = 0;   // the rename's reason is told; Discard marks it again
    MarkOpenFileForDeletion(handle_.Get(), true, unmarked);
    return false;
  }
  cleared.Forget();
  // The copy has its name: the move is made, with or without the
  // attributes it keeps of the source.
  uint32_t unset = 0;
  SetOpenFileBasics(handle_.Get(), attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes, 0, unset);
  handle_.Close();
  path_.Clear();
  return true;
}

bool TempFile::Discard(uint32_t& error) {
  error = 0;
  if (!handle_) return true;
  // Marked for deletion since it was made: closing removes it. Should the
  // mark have been lost, it is set again through the handle, never by name.
  const bool marked = MarkOpenFileForDeletion(handle_.Get(), true, error);
  handle_.Close();
  path_.Clear();
  return marked;
}
