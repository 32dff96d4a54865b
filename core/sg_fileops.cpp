// Changing and comparing files: same file, delete, and operations through a
// handle.
#include "sg_fileops.h"

#include <stddef.h>
#include <string.h>
#include <wchar.h>

#include "sg_fileid.h"
#include "sg_handle.h"
#include "sg_latebind.h"
#include "sg_paths.h"
#include "sg_win.h"

bool SameFile(const String& first, const String& second) {
  if (first.IsEmpty() && second.IsEmpty()) return true;
  if (first.Equals(second)) return true;
  // Its failures keep the last-error form: the reason is the system's.
  FileId a, b;
  uint32_t error = 0;
  if (!FileIdOf(first, a, error) || !FileIdOf(second, b, error)) {
    SetLastError(error);
    return false;
  }
  // An index of zero is one the file system does not keep: it proves nothing.
  if (a.index == 0 && a.indexHigh == 0 && b.index == 0 && b.indexHigh == 0) return false;
  return a == b;
}

namespace {

// Opens the file at path to read and set its attributes, not following a
// link where the system can (the caller still checks the final path: some
// systems follow links of the host's file system anyway).
void* OpenForAttributes(const String& path) {
  return CreateFileW(SystemPath(path), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// The attributes of the file the handle was opened on by path, when it is
// a read-only file and that very file: not a folder, not a link, nor a name
// that led elsewhere (asked last: it costs the most).
bool ReadOnlyFileAttributes(void* handle, const String& path, uint32_t& attributes) {
  FILE_BASIC_INFO basic;
  if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) ||
      (basic.FileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
      !(basic.FileAttributes & FILE_ATTRIBUTE_READONLY) ||
      NameIsLink(path, FinalPathOfHandle(handle), String()))
    return false;
  attributes = basic.FileAttributes;
  return true;
}

}  // namespace

ReadOnlyCleared::ReadOnlyCleared(const String& path) : path_(path) { Clear(); }

ReadOnlyCleared::ReadOnlyCleared(const String& path, uint32_t seenAttributes) : path_(path) {
  if (seenAttributes != INVALID_FILE_ATTRIBUTES && (seenAttributes & FILE_ATTRIBUTE_READONLY))
    Clear();
}

void ReadOnlyCleared::Clear() {
  ScopedKernelHandle handle(OpenForAttributes(path_));
  uint32_t attributes = 0, error = 0;
  if (!handle || !ReadOnlyFileAttributes(handle.Get(), path_, attributes) ||
      !FileIdOfHandle(handle.Get(), id_, error))
    return;
  // Through the handle: a name swapped in since the check cannot redirect
  // it. 0 would leave the attributes as they are.
  // Should the attribute stay, the operation it would refuse fails and
  // says why itself.
  const uint32_t cleared = attributes & ~static_cast<uint32_t>(FILE_ATTRIBUTE_READONLY);
  if (!SetOpenFileBasics(handle.Get(), cleared == 0 ? FILE_ATTRIBUTE_NORMAL : cleared, 0, error))
    return;
  attributes_ = attributes;
  cleared_ = true;
}

bool ReadOnlyCleared::Restore(uint32_t& error) {
  error = 0;
  if (!cleared_) return true;
  cleared_ = false;
  // The caller's last error stays as the failed operation left it.
  const DWORD last = GetLastError();
  // Only on the file that was cleared, found again under its name (the
  // name of a link leads elsewhere: another identity).
  ScopedKernelHandle handle(OpenForAttributes(path_));
  FileId id;
  bool restored = false;
  if (!handle) {
    error = GetLastError();
  } else if (FileIdOfHandle(handle.Get(), id, error)) {
    if (id != id_)
      error = ERROR_FILE_INVALID;
    else
      restored = SetOpenFileBasics(handle.Get(), attributes_, 0, error);
  }
  SetLastError(last);
  return restored;
}

bool DeleteFileAt(const String& path) {
  if (path.IsEmpty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  ReadOnlyCleared cleared(path);
  if (DeleteFileW(SystemPath(path))) {
    cleared.Forget();
    return true;
  }
  DWORD error = GetLastError();
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
    cleared.Forget();
    return true;
  }
  // The delete's reason is the one told: an attribute that could not be
  // put back leaves the file there all the same, only writable.
  uint32_t unrestored = 0;
  cleared.Restore(unrestored);
  SetLastError(error);
  return false;
}

namespace {

// The full path in the system's own form ("\??\C:\..." or
// "\??\UNC\server\share\..."), which a rename through a handle takes on
// every version of the system. Empty when the path cannot be made full.
String NativePath(const String& path) {
  const String full = FullPath(path);
  if (full.IsEmpty()) return full;
  const wchar_t* text = full.TextW();
  String native;
  if (wcsncmp(text, L"\\\\?\\", 4) == 0 || wcsncmp(text, L"\\\\.\\", 4) == 0) {
    native.AssignListW(L"\\??\\", text + 4, nullptr);
  } else if (wcsncmp(text, L"\\\\", 2) == 0) {
    native.AssignListW(L"\\??\\UNC\\", text + 2, nullptr);
  } else {
    native.AssignListW(L"\\??\\", text, nullptr);
  }
  return native;
}

}  // namespace

bool CreateNewNumbered(const String& folder, const wchar_t* prefix, const wchar_t* suffix,
                       uint32_t number, uint32_t access, void*& handle, String& path,
                       uint32_t& error) {
  for (int attempt = 0; attempt < 64; ++attempt, ++number) {
    String name;
    name.FormatW(L"%s%08X%s", prefix, static_cast<unsigned>(number), suffix);
    path = JoinPaths(folder, name);
    handle = CreateFileW(SystemPath(path), access, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) return true;
    DWORD failed = GetLastError();
    if (failed != ERROR_FILE_EXISTS && failed != ERROR_ALREADY_EXISTS) {
      error = failed;
      path.Clear();
      return false;
    }
  }
  error = ERROR_FILE_EXISTS;
  path.Clear();
  return false;
}

namespace {

// Fills block with a rename information block (kernel32's FILE_RENAME_INFO,
// the same layout as ntdll's FILE_RENAME_INFORMATION) for name under root
// (null: name is a full path in the system's own form); bytes receives its
// size.
FILE_RENAME_INFO* RenameBlock(String& block, const String& name, void* root, bool replace,
                              int& bytes) {
  const int nameBytes = name.CountW() * static_cast<int>(sizeof(wchar_t));
  bytes = static_cast<int>(offsetof(FILE_RENAME_INFO, FileName)) + nameBytes +
          static_cast<int>(sizeof(wchar_t));
  char* raw = block.SetLength(bytes);
  memset(raw, 0, static_cast<size_t>(bytes));
  FILE_RENAME_INFO* info = reinterpret_cast<FILE_RENAME_INFO*>(raw);
  info->ReplaceIfExists = replace ? TRUE : FALSE;
  info->RootDirectory = root;
  info->FileNameLength = static_cast<DWORD>(nameBytes);
  memcpy(info->FileName, name.TextW(), static_cast<size_t>(nameBytes));
  return info;
}

}  // namespace

bool RenameOpenFile(void* handle, const String& destination, bool replace, uint32_t& error) {
  String native = NativePath(destination);
  if (native.IsEmpty()) {
    error = GetLastError();
    if (error == 0) error = ERROR_INVALID_NAME;
    return false;
  }
  String block;
  int bytes = 0;
  FILE_RENAME_INFO* info = RenameBlock(block, native, nullptr, replace, bytes);
  if (SetFileInformationByHandle(handle, FileRenameInfo, info, static_cast<DWORD>(bytes)))
    return true;
  error = GetLastError();
  return false;
}

bool RenameOpenFileInto(void* handle, void* folderHandle, const String& folderPath,
                        const String& name, bool replace, uint32_t& error) {
  if (p_NtSetInformationFile == nullptr || p_RtlNtStatusToDosError == nullptr || !folderHandle)
    return RenameOpenFile(handle, JoinPaths(folderPath, name), replace, error);
  // With the folder as its root, the name is resolved inside the open
  // folder, not through any path.
  String block;
  int bytes = 0;
  FILE_RENAME_INFO* info = RenameBlock(block, name, folderHandle, replace, bytes);
  struct {
    union {
      LONG status;
      void* pointer;
    };
    ULONG_PTR information;
  } statusBlock = {};
  constexpr int kFileRenameInformation = 10;
  const LONG status = p_NtSetInformationFile(handle, &statusBlock, info, static_cast<ULONG>(bytes),
                                             kFileRenameInformation);
  if (status >= 0) return true;
  error = p_RtlNtStatusToDosError(status);
  return false;
}

bool MarkOpenFileForDeletion(void* handle, bool remove, uint32_t& error) {
  FILE_DISPOSITION_INFO info;
  info.DeleteFile = remove ? TRUE : FALSE;
  if (SetFileInformationByHandle(handle, FileDispositionInfo, &info, sizeof info)) return true;
  error = GetLastError();
  return false;
}

bool MarkForDeletionEvenReadOnly(void* deleter, void* attributer, uint32_t attributes, bool keep,
                                 uint32_t& error) {
  const bool readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  // Attributes of 0 would be left as they are: none is said as "normal".
  const uint32_t cleared = attributes & ~static_cast<uint32_t>(FILE_ATTRIBUTE_READONLY);
  // The mark is what is answered for. An attribute that stays refuses the
  // mark, which then says why; one that cannot be put back leaves the file
  // as it is, only writable.
  uint32_t unset = 0;
  if (readOnly)
    SetOpenFileBasics(attributer, cleared == 0 ? FILE_ATTRIBUTE_NORMAL : cleared, 0, unset);
  uint32_t refused = 0;
  const bool marked = MarkOpenFileForDeletion(deleter, true, refused);
  if (readOnly && (keep || !marked)) SetOpenFileBasics(attributer, attributes, 0, unset);
  error = refused;
  return marked;
}

bool SetOpenFileBasics(void* handle, uint32_t attributes, uint64_t lastWrite, uint32_t& error) {
  FILE_BASIC_INFO info = {};
  info.LastWriteTime.QuadPart = static_cast<LONGLONG>(lastWrite);
  info.FileAttributes = attributes;
  if (SetFileInformationByHandle(handle, FileBasicInfo, &info, sizeof info)) return true;
  error = GetLastError();
  return false;
}
