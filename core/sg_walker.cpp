// The directory walker.
#include "sg_walker.h"

#include <string.h>
#include <wchar.h>

#include "sg_charcase.h"
#include "sg_paths.h"
#include "sg_win.h"

namespace {

void StoreTime(const FILETIME& time, TimeStamp& stamp) {
  SYSTEMTIME st;
  if (FileTimeToSystemTime(&time, &st)) stamp.Set(st);
}

// The length of a find data name, never past its array.
int NameLength(const WIN32_FIND_DATAW& data) {
  return static_cast<int>(wcsnlen(data.cFileName, MAX_PATH));
}

// Characters that make a name unusable: "/\"<>|*?;" (all below 0x80).
struct ReservedNameChars {
  bool table[128] = {};
  ReservedNameChars() {
    for (const char* p = "/\\\"<>|*?;"; *p; ++p) table[static_cast<unsigned char>(*p)] = true;
  }
};
const ReservedNameChars kReserved;

uint64_t Ticks(const FILETIME& time) {
  return static_cast<uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime;
}

// The text to search with: the pattern itself, or, when a folder of it
// ends in a dot or a space, its "\\?\" form, which the system takes
// literally.
String SearchText(const String& pattern, bool altered) {
  if (!altered || !IsAbsolutePath(pattern)) return pattern;
  String text;
  if (pattern.CountW() >= 2 && pattern.CharW(0) == L'\\' && pattern.CharW(1) == L'\\')
    text.AssignListW(L"\\\\?\\UNC\\", pattern.TextW() + 2, nullptr);
  else
    text.AssignListW(L"\\\\?\\", pattern.TextW(), nullptr);
  return text;
}

bool IsFolderEntry(const WIN32_FIND_DATAW& data) {
  return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// True when the listing shows the entry to be a link: a reparse point whose
// tag stands for another name (a junction, a symbolic link, a volume mounted
// on a folder). Other reparse points (files kept in the cloud, deduplicated
// files) are files and folders of their own. Under Wine a Unix symbolic link
// to a folder lists as a reparse point without a tag; one to a file lists as
// that file, and only its final path tells (FileState::linked).
// See docs/platform.md.
bool IsLinkEntry(const WIN32_FIND_DATAW& data) {
  if (!(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
  const DWORD tag = data.dwReserved0;
  return tag == 0 || IsReparseTagNameSurrogate(tag);
}

// What keeps a listed name from being used: a semicolon, or a character
// that Windows cannot hold in a name (a Unix folder or a file share can).
enum class NameFlaw { kNone, kSemicolon, kUnusable };

NameFlaw FlawOf(const wchar_t* name) {
  NameFlaw flaw = NameFlaw::kNone;
  for (const wchar_t* p = name; *p; ++p) {
    if (*p >= 128 || !kReserved.table[*p]) continue;
    if (*p != L';') return NameFlaw::kUnusable;
    flaw = NameFlaw::kSemicolon;
  }
  return flaw;
}

bool HasWildcards(const String& name) { return wcspbrk(name.TextW(), L"*?") != nullptr; }

// One walk: the sink, the folder excluded, and the finder its levels share.
// Links are never entered, so no folder can be met twice and the walk keeps
// nothing of the folders it searched.
class Walk {
 public:
  Walk(FileSink& sink, const ExcludedFolder* excluded) : sink_(sink), excluded_(excluded) {
    files_.KeepUnusableNames();
  }

  void Run(const String& pattern, int options);

 private:
  void Search(const String& folder, const String& namePattern, bool recurse, bool top);
  void SearchFiles(const String& folder, const String& namePattern, bool altered, bool top);
  // Enters the subfolder at path, or tells the sink why not.
  void EnterOrName(const String& path, const WIN32_FIND_DATAW& entry, const String& namePattern);
  // True when the subfolder at path is the excluded folder.
  bool IsExcluded(const String& path, const WIN32_FIND_DATAW& entry, bool isLink) const;

  FileSink& sink_;
  const ExcludedFolder* excluded_;   // may be null
  FileFinder files_;   // idle whenever the walk descends, so one serves every level
};

bool Walk::IsExcluded(const String& path, const WIN32_FIND_DATAW& entry, bool isLink) const {
  if (!excluded_) return false;
  const bool mayBe =
      isLink || Ticks(entry.ftCreationTime) == excluded_->created ||
      SameFileName(excluded_->name.TextW(), excluded_->name.CountW(), entry.cFileName,
                   NameLength(entry));
  if (!mayBe) return false;
  FileId id;
  uint32_t error = 0;
  // A folder that cannot be asked is searched as before (its search fails
  // if it cannot be read); a link that leads nowhere is named as a link.
  return FileIdOf(path, id, error) && id == excluded_->id;
}

void Walk::EnterOrName(const String& path, const WIN32_FIND_DATAW& entry,
                       const String& namePattern) {
  const bool isLink = IsLinkEntry(entry);
  if (IsExcluded(path, entry, isLink)) return;
  if (isLink) {
    sink_.NotEntered(JoinPaths(path, namePattern), PassedOverReason::kLink);
  } else if (FlawOf(entry.cFileName) == NameFlaw::kUnusable) {
    sink_.NotEntered(JoinPaths(path, namePattern), PassedOverReason::kUnusableName);
  } else {
    Search(path, namePattern, true, false);
  }
}

void Walk::Run(const String& pattern, int options) {
  String text(pattern);
  if (text.RemoveSuffixNoCaseW(L" /s")) options |= FindFilesOptions::Recurse;
  text.RemoveTrailingBackslashW();
  // An empty pattern names nothing (the platform would canonicalize it to
  // the root of the current drive).
  if (text.IsEmpty()) return;
  CanonicalizePath(text);
  Search(FolderPart(text), NamePart(text), (options & FindFilesOptions::Recurse) != 0, true);
}

// The folder's files that match the name pattern. In the pattern's own
// folder, a name without wildcards is the file the user named.
void Walk::SearchFiles(const String& folder, const String& namePattern, bool altered, bool top) {
  const bool semicolon = !top && folder.FindCharW(L';', 0) >= 0;
  const bool named = top && !HasWildcards(namePattern);
  const String text = JoinPaths(folder, namePattern);
  WIN32_FIND_DATAW data;
  bool found = files_.FindFirstData(SearchText(text, altered).TextW(), data);
  if (!found) {
    DWORD error = GetLastError();
    if (!top && error != ERROR_FILE_NOT_FOUND && error != ERROR_NO_MORE_FILES) {
      // A folder that went away meanwhile took its files with it; any
      // other failure leaves files unseen.
      String storage;
      if (error != ERROR_PATH_NOT_FOUND ||
          GetFileAttributesW(PathForSystem(SearchText(folder, altered), storage)) !=
              INVALID_FILE_ATTRIBUTES) {
        sink_.Unsearchable(text, error);
        return;
      }
    }
  }
  for (; found; found = files_.FindNextData(data)) {
    if (IsFolderEntry(data) ||
        (data.cFileName[0] == L'~' && IsWorkFileName(data.cFileName, NameLength(data))))
      continue;
    const NameFlaw flaw = FlawOf(data.cFileName);
    if (flaw == NameFlaw::kUnusable)
      sink_.PassedOver(folder, data, PassedOverReason::kUnusableName);
    else if (semicolon || flaw == NameFlaw::kSemicolon)
      sink_.PassedOver(folder, data, PassedOverReason::kSemicolon);
    else if (!named && IsLinkEntry(data))
      sink_.PassedOver(folder, data, PassedOverReason::kLink);
    else
      sink_.Found(folder, data, named);
  }
}

// Searches one folder for the name pattern, then, with recurse, each of its
// subfolders. Below the top, folders are made of the canonical top folder
// and the names the system listed, and stay as they are: nothing is left to
// canonicalize, a name ending in a dot must keep it, and a semicolon in a
// name is no separator.
void Walk::Search(const String& folder, const String& namePattern, bool recurse, bool top) {
  const bool altered = !top && PathHasAlteredPart(folder);
  SearchFiles(folder, namePattern, altered, top);
  if (!recurse) return;
  String all = JoinPaths(folder.TextW(), L"*.*");
  FileFinder subfolders;
  subfolders.KeepUnusableNames();
  WIN32_FIND_DATAW entry;
  bool found = subfolders.FindFirstData(SearchText(all, altered).TextW(), entry, true);
  if (!found) {
    DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_NO_MORE_FILES &&
        error != ERROR_PATH_NOT_FOUND)
      sink_.Unsearchable(all, error);
  }
  String sub;
  for (; found; found = subfolders.FindNextData(entry)) {
    if (!IsFolderEntry(entry)) continue;
    JoinFoundPath(sub, folder, entry.cFileName);
    EnterOrName(sub, entry, namePattern);
  }
}

// Appends a record per file, filled from the find data.
class RecordSink final : public FileSink {
 public:
  explicit RecordSink(Vector<FileInfoW>& records) : records_(records) {}
  void Found(const String& folder, const WIN32_FIND_DATAW& data, bool named) override {
    (void)named;
    FileInfoW* record = records_.AddNew();
    record->Fill(data);
    JoinFoundPath(record->name, folder, data.cFileName);
  }

 private:
  Vector<FileInfoW>& records_;
};

}  // namespace

void FileInfoW::Fill(const WIN32_FIND_DATAW& data) {
  attributes = data.dwFileAttributes;
  size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  // The find data's texts are fixed arrays; never read past them.
  name.AssignW(data.cFileName, NameLength(data));
  shortName.AssignW(data.cAlternateFileName,
                    static_cast<int>(wcsnlen(data.cAlternateFileName, 14)));
  StoreTime(data.ftLastAccessTime, lastAccess);
  StoreTime(data.ftLastWriteTime, lastWrite);
  StoreTime(data.ftCreationTime, creation);
}

bool IsWorkFileName(const wchar_t* name, int length) {
  static const wchar_t kPrefix[] = L"~sgmv";
  static const wchar_t kSuffix[] = L".tmp";
  if (length != 17 || name[0] != L'~') return false;
  if (!SameFileName(name, 5, kPrefix, 5) || !SameFileName(name + 13, 4, kSuffix, 4)) return false;
  for (int i = 5; i < 13; ++i) {
    const wchar_t ch = name[i];
    if (!((ch >= L'0' && ch <= L'9') || (ch >= L'A' && ch <= L'F') || (ch >= L'a' && ch <= L'f')))
      return false;
  }
  return true;
}

bool AcceptableEntryName(const wchar_t* name) {
  if (!name || !*name) return false;
  if (name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0))) return false;
  for (const wchar_t* p = name; *p; ++p) {
    if (*p < 128 && kReserved.table[*p]) return false;
  }
  return true;
}

void JoinFoundPath(String& out, const String& folder, const wchar_t* name) {
  const int folderLength = folder.CountW();
  const int nameLength = static_cast<int>(wcsnlen(name, MAX_PATH));
  if (nameLength == 0) {
    out = folder;
    return;
  }
  const wchar_t last = folder.LastCharW();
  const int joint = folderLength > 0 && last != L'\\' && last != L':' ? 1 : 0;
  const int count = folderLength + joint + nameLength;
  wchar_t* p = out.SetCountExactW(count);
  memcpy(p, folder.TextW(), sizeof(wchar_t) * static_cast<size_t>(folderLength));
  if (joint) p[folderLength] = L'\\';
  memcpy(p + folderLength + joint, name, sizeof(wchar_t) * static_cast<size_t>(nameLength));
}

bool FileFinder::Acceptable(const wchar_t* name) const {
  if (!keepUnusable_) return AcceptableEntryName(name);
  return name[0] != 0 && !(name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0)));
}

bool FileFinder::FindFirstData(const wchar_t* pattern, WIN32_FIND_DATAW& data, bool foldersOnly) {
  Close();
  String text(pattern);
  text.RemoveTrailingBackslashW();
  // A long pattern in the form that reaches it on every system (see
  // docs/platform.md).
  String storage;
  const wchar_t* given = PathForSystem(text, storage);
  if (foldersOnly) {
    handle_.Reset(FindFirstFileExW(given, FindExInfoBasic, &data, FindExSearchLimitToDirectories,
                                   nullptr, 0));
  } else {
    handle_.Reset(FindFirstFileW(given, &data));
  }
  if (!handle_) {
    // The owner holds no handle; the last-error value is the system's.
    return false;
  }
  data.cFileName[MAX_PATH - 1] = 0;
  if (!Acceptable(data.cFileName)) return FindNextData(data);
  return true;
}

bool FileFinder::FindNextData(WIN32_FIND_DATAW& data) {
  if (!handle_) return false;
  for (;;) {
    if (!FindNextFileW(handle_.Get(), &data)) {
      DWORD error = GetLastError();
      Close();
      SetLastError(error);
      return false;
    }
    data.cFileName[MAX_PATH - 1] = 0;
    if (Acceptable(data.cFileName)) return true;
  }
}

bool FileFinder::FindFirst(const wchar_t* pattern, FileInfoW* record) {
  WIN32_FIND_DATAW data;
  if (!FindFirstData(pattern, data)) return false;
  if (record) record->Fill(data);
  return true;
}

bool FileFinder::FindNext(FileInfoW* record) {
  WIN32_FIND_DATAW data;
  if (!FindNextData(data)) return false;
  if (record) record->Fill(data);
  return true;
}

bool LookUpFile(const wchar_t* path, FileInfoW& record) {
  FileFinder finder;
  bool found = finder.FindFirst(path, &record);
  finder.Close();
  return found;
}

bool ExcludedFolder::Set(const String& path) {
  name.Clear();
  uint32_t error = 0;
  if (path.IsEmpty() || !FileIdOf(path, id, error)) return false;
  // The name the folder is listed under in its parent: the last part of its
  // long form (a short or relative spelling of the path says nothing).
  String full(path);
  full.RemoveTrailingBackslashW();
  String storage;
  const wchar_t* given = PathForSystem(full, storage);
  DWORD size = GetLongPathNameW(given, nullptr, 0);
  if (size > 0) {
    String longForm;
    wchar_t* buffer = longForm.SetCountW(static_cast<int>(size));
    DWORD n = GetLongPathNameW(given, buffer, size);
    if (n > 0 && n < size) {
      longForm.SetCountW(static_cast<int>(n));
      RemoveExtendedPrefix(longForm, full.TextW());
      full.Take(longForm);
    }
  }
  name = NamePart(full);
  // The creation time as the system lists it for the folder in its parent.
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (GetFileAttributesExW(PathForSystem(path, storage), GetFileExInfoStandard, &data))
    created = Ticks(data.ftCreationTime);
  return true;
}

void FindFiles(const String& pattern, FileSink& sink, int options, const ExcludedFolder* excluded) {
  Walk walk(sink, excluded);
  walk.Run(pattern, options);
}

void FindFiles(const String& pattern, Vector<FileInfoW>& records, int options) {
  if (!(options & FindFilesOptions::KeepList)) records.Clear();
  RecordSink sink(records);
  Walk walk(sink, nullptr);
  walk.Run(pattern, options);
}
