// File identity: the volume serial number and file index of an open handle.
#include "sg_fileid.h"

#include "sg_handle.h"
#include "sg_win.h"

bool FileIdOf(const wchar_t* path, FileId& id) {
  if (!path || !*path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // Backup semantics let a folder be opened; no access rights are asked
  // for, only the attributes are read.
  ScopedKernelHandle handle(CreateFileW(path, 0,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                        nullptr));
  if (!handle) return false;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle.Get(), &info)) {
    DWORD error = GetLastError();
    handle.Close();
    SetLastError(error);
    return false;
  }
  id.volume = info.dwVolumeSerialNumber;
  id.index = static_cast<uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
  return true;
}
