// The directory walker.
#include "sg_walker.h"

#include <wchar.h>

#include "sg_paths.h"

namespace {

void StoreTime(const FILETIME& time, TimeStamp& stamp) {
  SYSTEMTIME st;
  if (FileTimeToSystemTime(&time, &st)) stamp.Set(st);
}

// The identity of a folder, links followed: volume and file index.
struct FolderId {
  DWORD volume = 0;
  DWORD indexHigh = 0;
  DWORD indexLow = 0;
  bool operator==(const FolderId& o) const {
    return volume == o.volume && indexHigh == o.indexHigh && indexLow == o.indexLow;
  }
};

bool GetFolderId(const wchar_t* path, FolderId& id) {
  HANDLE h = CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  bool ok = GetFileInformationByHandle(h, &info) != FALSE;
  CloseHandle(h);
  if (!ok) return false;
  id.volume = info.dwVolumeSerialNumber;
  id.indexHigh = info.nFileIndexHigh;
  id.indexLow = info.nFileIndexLow;
  return true;
}

// True when the folder link at linkPath, found in searchFolder, leads to
// searchFolder itself or to a folder above it, so that descending into it
// would never end. A link that cannot be opened leads nowhere and counts as
// such too (there would be nothing to find behind it).
bool LinkLeadsBack(const String& searchFolder, const String& linkPath) {
  FolderId target;
  if (!GetFolderId(linkPath.TextW(), target)) return true;
  const wchar_t* start = searchFolder.IsEmpty() ? L"." : searchFolder.TextW();
  DWORD size = GetFullPathNameW(start, 0, nullptr, nullptr);
  if (size == 0) return false;
  String folder;
  wchar_t* buffer =
      reinterpret_cast<wchar_t*>(folder.SetLength(static_cast<int>(size * sizeof(wchar_t))));
  DWORD n = GetFullPathNameW(start, size, buffer, nullptr);
  if (n == 0 || n >= size) return false;
  folder.SetLength(static_cast<int>(n * sizeof(wchar_t)));
  for (;;) {
    FolderId id;
    if (GetFolderId(folder.TextW(), id) && id == target) return true;
    String before(folder);
    if (!ParentFolder(folder) || folder.Equals(before)) return false;
  }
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

void FindFiles(const String& pattern, Vector<FileInfoW>& records, int options) {
  if (!(options & FindFilesOptions::KeepList)) records.Clear();

  String text(pattern);
  if (text.RemoveSuffixNoCaseW(L" /s")) options |= FindFilesOptions::Recurse;
  text.RemoveTrailingBackslashW();
  // An empty pattern names nothing (the platform would canonicalize it to
  // the root of the current drive).
  if (text.IsEmpty()) return;
  CanonicalizePath(text);
  String folder = FolderPart(text);

  // The last record is the slot that the next entry goes into; a folder's
  // entry leaves it free for the one after.
  FileInfoW* slot = records.AddNew();
  {
    FileFinder finder;
    bool found = finder.FindFirst(text.TextW(), slot);
    while (found) {
      if (!slot->IsFolder()) {
        slot->name = JoinPaths(folder, slot->name);
        slot = records.AddNew();
      }
      found = finder.FindNext(slot);
    }
  }
  records.RemoveLast();

  if (!(options & FindFilesOptions::Recurse)) return;
  String namePattern = NamePart(text);
  String all = JoinPaths(folder.TextW(), L"*.*");
  FileFinder subfolders;
  FileInfoW entry;
  bool found = subfolders.FindFirst(all.TextW(), &entry);
  while (found) {
    if (entry.IsFolder()) {
      bool isLink = (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
      if (!isLink || !LinkLeadsBack(folder, JoinPaths(folder, entry.name))) {
        FindFiles(JoinPaths(folder, entry.name, namePattern), records,
                  FindFilesOptions::Recurse | FindFilesOptions::KeepList);
      }
    }
    found = subfolders.FindNext(&entry);
  }
}
