// File states, with what is known of each volume kept by folder.
#include "sg_filestate.h"

#include <wchar.h>

#include "sg_handle.h"
#include "sg_latebind.h"
#include "sg_paths.h"
#include "sg_win.h"

namespace {

constexpr int kVolumeBuckets = 61;
// FileInternalInformation's number, and the status block of ntdll's calls.
constexpr int kFileInternalInformation = 6;
struct StatusBlock {
  union {
    LONG status;
    void* pointer;
  };
  ULONG_PTR information;
};

// Opens the file at path for its attributes only, links followed, so that
// one that another program holds without sharing still answers. With
// denyWriters it is opened for reading with sharing that denies writers
// instead, which the system refuses with ERROR_SHARING_VIOLATION while
// another program has the file open for writing (or holds it without
// sharing reading). Empty, with the system's reason in error, when it
// cannot be opened.
ScopedKernelHandle OpenForState(const String& path, uint32_t& error, bool denyWriters = false) {
  if (path.IsEmpty()) {
    error = ERROR_INVALID_PARAMETER;
    return ScopedKernelHandle();
  }
  const DWORD access = denyWriters ? FILE_READ_DATA | FILE_READ_ATTRIBUTES : FILE_READ_ATTRIBUTES;
  const DWORD sharing = denyWriters ? FILE_SHARE_READ | FILE_SHARE_DELETE
                                    : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  ScopedKernelHandle handle(CreateFileW(SystemPath(path), access, sharing, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle) {
    DWORD failed = GetLastError();
    error = failed;
  }
  return handle;
}

// The whole state of the file of a handle; a folder and a file waiting to
// be deleted fail with ERROR_FILE_NOT_FOUND.
bool ReadWholeState(HANDLE handle, FileState& state, uint32_t& error) {
  uint32_t attributes = 0;
  bool pending = false;
  if (!ReadHandleState(handle, state, attributes, pending, error)) return false;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) || pending) {
    error = ERROR_FILE_NOT_FOUND;
    return false;
  }
  error = 0;
  return true;
}

}  // namespace

bool ReadHandleState(void* handle, FileState& state, uint32_t& attributes, bool& pending,
                     uint32_t& error) {
  if (!FileIdOfHandle(handle, state.id, error, &attributes)) return false;
  FILE_STANDARD_INFO standard;
  FILE_BASIC_INFO basic;
  if (!GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard) ||
      !GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) {
    DWORD failed = GetLastError();
    error = failed;
    return false;
  }
  state.size = static_cast<uint64_t>(standard.EndOfFile.QuadPart);
  state.lastWrite = static_cast<uint64_t>(basic.LastWriteTime.QuadPart);
  pending = standard.DeletePending != FALSE;
  error = 0;
  return true;
}

bool ReadStateWithoutVolume(void* handle, FileState& state, uint32_t& attributes, bool& pending,
                            uint32_t& error) {
  if (p_NtQueryInformationFile == nullptr) {
    error = ERROR_CALL_NOT_IMPLEMENTED;
    return false;
  }
  FILE_BASIC_INFO basic;
  FILE_STANDARD_INFO standard;
  uint64_t index = 0;
  if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) ||
      !GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard)) {
    DWORD failed = GetLastError();
    error = failed == 0 ? static_cast<DWORD>(ERROR_INVALID_FUNCTION) : failed;
    return false;
  }
  if (!ReadIndexWithoutVolume(handle, index, error)) return false;
  state.id = FileId();
  state.id.index = index;
  state.size = static_cast<uint64_t>(standard.EndOfFile.QuadPart);
  state.lastWrite = static_cast<uint64_t>(basic.LastWriteTime.QuadPart);
  attributes = basic.FileAttributes;
  pending = standard.DeletePending != FALSE;
  error = 0;
  return true;
}

bool ReadIndexWithoutVolume(void* handle, uint64_t& index, uint32_t& error) {
  if (p_NtQueryInformationFile == nullptr) {
    error = ERROR_CALL_NOT_IMPLEMENTED;
    return false;
  }
  StatusBlock status = {};
  LARGE_INTEGER value;
  const LONG asked =
      p_NtQueryInformationFile(handle, &status, &value, sizeof value, kFileInternalInformation);
  if (asked < 0) {
    // ntdll answers with a status and leaves the thread's last error alone.
    const DWORD failed = p_RtlNtStatusToDosError ? p_RtlNtStatusToDosError(asked) : 0;
    error = failed == 0 ? static_cast<DWORD>(ERROR_INVALID_FUNCTION) : failed;
    return false;
  }
  index = static_cast<uint64_t>(value.QuadPart);
  error = 0;
  return true;
}

bool FileStateOf(const String& path, FileState& state, uint32_t& error) {
  ScopedKernelHandle handle = OpenForState(path, error);
  if (!handle || !ReadWholeState(handle.Get(), state, error)) return false;
  state.linked = NameIsLink(path, FinalPathOfHandle(handle.Get()), String());
  return true;
}

FileStates::FileStates() : volumes_(kVolumeBuckets), folders_(kVolumeBuckets) {}

bool FileStates::Of(const String& path, FileState& state, uint32_t& error, bool unwrittenOnly,
                    BriefLockRetry* retry) {
  ScopedKernelHandle handle = OpenForState(path, error, unwrittenOnly);
  while (!handle && retry && retry->WaitToRetry(error))
    handle = OpenForState(path, error, unwrittenOnly);
  if (!handle) return false;
  uint32_t attributes = 0;
  bool pending = false;
  const String finalPath = FinalPathOfHandle(handle.Get());
  const String folder = WithoutName(finalPath);
  uint32_t unasked = 0;   // the whole state is asked instead
  const bool cheap = ReadStateWithoutVolume(handle.Get(), state, attributes, pending, unasked);
  if (cheap && (pending || (attributes & FILE_ATTRIBUTE_DIRECTORY))) {
    error = ERROR_FILE_NOT_FOUND;
    return false;
  }
  const Volume* volume = cheap && !folder.IsEmpty() ? volumes_.Find(folder) : nullptr;
  if (volume && !volume->wideIndexes) {
    state.id.volume = volume->serial;
    state.id.device = volume->device;
  } else {
    const uint64_t narrow = state.id.index;
    if (!ReadWholeState(handle.Get(), state, error)) return false;
    if (!folder.IsEmpty() && !volume) {
      Volume facts;
      facts.serial = state.id.volume;
      facts.device = state.id.device;
      facts.wideIndexes = !cheap || state.id.indexHigh != 0 || state.id.index != narrow;
      volumes_.SetAndGrow(folder, facts);
    }
  }
  // Whether the path is a link: its folder's final path is asked once.
  const String writtenFolder = FolderPart(path);
  const String* finalFolder = folders_.Find(writtenFolder);
  if (!finalFolder) {
    folders_.SetAndGrow(writtenFolder, FinalFolderOf(writtenFolder));
    finalFolder = folders_.Find(writtenFolder);
  }
  state.linked = NameIsLink(path, finalPath, *finalFolder);
  error = 0;
  return true;
}

bool IsMissingFileError(uint32_t error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}
