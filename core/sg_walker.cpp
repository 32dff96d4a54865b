// The directory walker.
#include "sg_walker.h"

#include <wchar.h>

#include "sg_paths.h"

namespace {

void StoreTime(const FILETIME& time, TimeStamp& stamp) {
  SYSTEMTIME st;
  if (!FileTimeToSystemTime(&time, &st)) return;
  stamp.year = st.wYear;
  stamp.month = st.wMonth;
  stamp.day = st.wDay;
  stamp.hour = st.wHour;
  stamp.minute = st.wMinute;
  stamp.second = st.wSecond;
}

}  // namespace

void FileInfoW::Fill(const WIN32_FIND_DATAW& data) {
  attributes = data.dwFileAttributes;
  size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  // The find data's texts are fixed arrays; never read past them.
  name.AssignW(data.cFileName, static_cast<int>(wcsnlen(data.cFileName, MAX_PATH)));
  shortName.AssignW(data.cAlternateFileName,
                    static_cast<int>(wcsnlen(data.cAlternateFileName, 14)));
  StoreTime(data.ftLastAccessTime, lastAccess);
  StoreTime(data.ftLastWriteTime, lastWrite);
  StoreTime(data.ftCreationTime, creation);
}

bool AcceptableEntryName(const wchar_t* name) {
  if (!name || !*name) return false;
  if (wcscmp(name, L".") == 0 || wcscmp(name, L"..") == 0) return false;
  return wcspbrk(name, L"/\\\"<>|*?;") == nullptr;
}

bool FileFinder::FindFirst(const wchar_t* pattern, FileInfoW* record) {
  Close();
  try {
    String text(pattern);
    text.RemoveTrailingBackslashW();
    WIN32_FIND_DATAW data;
    handle_ = FindFirstFileW(text.TextW(), &data);
    if (handle_ == INVALID_HANDLE_VALUE) return false;
    data.cFileName[MAX_PATH - 1] = 0;
    if (!AcceptableEntryName(data.cFileName)) return FindNext(record);
    if (record) record->Fill(data);
    return true;
  } catch (...) {
    Close();
    return false;
  }
}

bool FileFinder::FindNext(FileInfoW* record) {
  if (handle_ == INVALID_HANDLE_VALUE) return false;
  WIN32_FIND_DATAW data;
  for (;;) {
    if (!FindNextFileW(handle_, &data)) {
      DWORD error = GetLastError();
      Close();
      SetLastError(error);
      return false;
    }
    data.cFileName[MAX_PATH - 1] = 0;
    if (AcceptableEntryName(data.cFileName)) break;
  }
  if (record) record->Fill(data);
  return true;
}

void FileFinder::Close() {
  if (handle_ != INVALID_HANDLE_VALUE) {
    FindClose(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }
}

bool LookUpFile(const wchar_t* path, FileInfoW& record) {
  FileFinder finder;
  bool found = finder.FindFirst(path, &record);
  finder.Close();
  return found;
}
