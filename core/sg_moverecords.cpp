// The account's store of move records.
#define SG_WIN_SHELL_FOLDERS
#include "sg_moverecords.h"

#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "sg_charcase.h"
#include "sg_fileid.h"
#include "sg_fileops.h"
#include "sg_handle.h"
#include "sg_paths.h"
#include "sg_walker.h"
#include "sg_win.h"

namespace {

// The last line of a record; a record without it was cut short. Its first
// line is the mark, Mark().
const wchar_t kEnd[] = L"end";
// In order: the mark, the folder's identity, the source path, the source state, the name, the copy
// name, the copy's identity and the end line. Write and Read must agree on this count and order.
constexpr int kLines = 8;
// A record is far below this; anything larger is not one.
constexpr DWORD kMostBytes = 64 * 1024;

// Two 32-bit halves, high one first, padded to 16 digits: 0x100000002 gives "0000000100000002".
// The digits are upper case, the only form ReadHex accepts.
void AppendHex64(String& text, uint64_t value) {
  text.AppendFormatW(L"%08X%08X", static_cast<unsigned>(value >> 32),
                     static_cast<unsigned>(value & 0xFFFFFFFFu));
}

// An identity as 56 hexadecimal digits: serial, volume key, index.
void AppendId(String& text, const FileId& id) { AppendIdHex(text, id, L""); }

// Write starts its file names with this text and List searches for it, so a change here hides the
// records already stored.
String IdText(const FileId& id) {
  String text;
  AppendId(text, id);
  return text;
}

// Exactly digits hexadecimal digits at text, then the end or a space.
bool ReadHex(const wchar_t*& text, int digits, uint64_t& value) {
  value = 0;
  for (int i = 0; i < digits; ++i) {
    // The terminating zero is no digit, so a text that is too short fails here before anything
    // past its end is read.
    const wchar_t ch = text[i];
    int v;
    if (ch >= L'0' && ch <= L'9') v = ch - L'0';
    else if (ch >= L'A' && ch <= L'F') v = ch - L'A' + 10;
    else return false;
    // "1A" gives 1, then 1 x 16 + 10 = 26. Sixteen digits just fill the 64 bits.
    value = value << 4 | static_cast<uint64_t>(v);
  }
  text += digits;
  return true;
}

// Takes the fields in AppendId's order. What follows the last digit is the caller's to check, and
// after a failure id may be partly filled.
bool ReadId(const wchar_t*& text, FileId& id) {
  uint64_t volume = 0;
  if (!ReadHex(text, 8, volume) || !ReadHex(text, 16, id.device) ||
      !ReadHex(text, 16, id.indexHigh) || !ReadHex(text, 16, id.index))
    return false;
  id.volume = static_cast<uint32_t>(volume);
  return true;
}

// A name of one part: no folder, no "." or "..", nothing the walker would
// not list.
bool IsPlainName(const String& name) {
  // A colon would name an alternate stream of a file instead of a file in the folder.
  return !name.IsEmpty() && AcceptableEntryName(name.TextW()) &&
         wcschr(name.TextW(), L':') == nullptr;
}

// The first line of a record: the owner's name and the form's number.
String Mark(const String& owner) {
  String mark;
  mark.FormatW(L"%s move 2", owner.TextW());
  return mark;
}

// The account's folder of local application data and its profile folder.
String ShellFolder(int which) {
  wchar_t path[MAX_PATH];
  if (SHGetFolderPathW(nullptr, which, nullptr, 0, path) != S_OK) return String();
  return String(path);
}

// True when folder lies below profile.
bool IsBelow(const String& folder, const String& profile) {
  const int count = profile.CountW();
  return count > 0 && folder.CountW() > count + 1 && folder.TextW()[count] == L'\\' &&
         SameFileName(folder.TextW(), count, profile.TextW(), count);
}

// True when folder, or a folder above it up to (not including) profile,
// is a link.
bool LinkUpTo(const String& folder, const String& profile) {
  for (String at = folder; IsBelow(at, profile); at = FolderPart(at)) {
    if (IsLinkItself(at)) return true;
  }
  return false;
}

}  // namespace

MoveRecords::MoveRecords(const wchar_t* owner) { OpenAccountStore(owner); }

MoveRecords::MoveRecords(const wchar_t* owner, const String& localData, const String& profile)
    : owner_(owner) {
  Open(localData, profile);
}

void MoveRecords::OpenAccountStore(const wchar_t* owner) {
  owner_ = String(owner);
  Open(ShellFolder(CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE), ShellFolder(CSIDL_PROFILE));
}

void MoveRecords::Open(const String& localData, const String& profile) {
  folder_.Clear();
  linked_ = false;
  madeError_ = 0;
  if (localData.IsEmpty()) {
    madeError_ = ERROR_PATH_NOT_FOUND;
    return;
  }
  const String owner = JoinPaths(localData, owner_);
  folder_ = JoinPaths(owner, String(L"Moves"));
  CreateDirectoryW(SystemPath(owner), nullptr);
  Make();
  linked_ = IsLinkItself(folder_) || IsLinkItself(owner) ||
            (IsBelow(localData, profile) && LinkUpTo(localData, profile));
}

MoveRecords::MoveRecords(const wchar_t* owner, const String& folder)
    : owner_(owner), folder_(folder) {
  if (!folder_.IsEmpty()) Make();
}

void MoveRecords::Make() {
  if (CreateDirectoryW(SystemPath(folder_), nullptr)) return;
  DWORD failed = GetLastError();
  const DWORD attributes = GetFileAttributesW(SystemPath(folder_));
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
  madeError_ = failed == ERROR_ALREADY_EXISTS ? static_cast<DWORD>(ERROR_DIRECTORY) : failed;
}

bool MoveRecords::Ready(uint32_t& error) const {
  if (linked_) {
    error = ERROR_CANT_ACCESS_FILE;
    return false;
  }
  if (folder_.IsEmpty() || madeError_ != 0) {
    error = folder_.IsEmpty() ? static_cast<uint32_t>(ERROR_PATH_NOT_FOUND) : madeError_;
    return false;
  }
  error = 0;
  return true;
}

bool MoveRecords::Write(const MoveRecord& record, String& path, uint32_t& error) const {
  ScopedKernelHandle file;
  return Write(record, path, file, error);
}

bool MoveRecords::Write(const MoveRecord& record, String& path, ScopedKernelHandle& file,
                        uint32_t& error) const {
  file.Close();
  if (!Ready(error)) return false;
  String text;
  text = Mark(owner_);
  text.AppendW(L"\n", 1);
  AppendId(text, record.folder);
  text.AppendListW(L"\n", record.source.TextW(), L"\n", nullptr);
  AppendId(text, record.sourceState.id);
  text.AppendW(L" ", 1);
  AppendHex64(text, record.sourceState.size);
  text.AppendW(L" ", 1);
  AppendHex64(text, record.sourceState.lastWrite);
  text.AppendListW(L"\n", record.name.TextW(), L"\n", record.copyName.TextW(), L"\n", nullptr);
  AppendId(text, record.copy);
  text.AppendListW(L"\n", kEnd, L"\n", nullptr);

  // Named by the move folder's identity and a number free in the store.
  String prefix = IdText(record.folder);
  prefix.AppendW(L"-", 1);
  void* made = nullptr;
  if (!CreateNewNumbered(folder_, prefix.TextW(), L".mov",
                         GetTickCount() ^ (GetCurrentProcessId() << 16), GENERIC_WRITE | DELETE, made,
                         path, error))
    return false;
  file.Reset(made);
  DWORD put = 0;
  if (!WriteFile(file.Get(), text.Text(), static_cast<DWORD>(text.Length()), &put, nullptr) ||
      put != static_cast<DWORD>(text.Length()) || !FlushFileBuffers(file.Get())) {
    DWORD failed = GetLastError();
    error = failed == 0 ? ERROR_DISK_FULL : failed;
    // The write's reason is told. A record that stays is one a later run
    // reads, and acts only on what it finds on disk to be so.
    uint32_t unmarked = 0;
    MarkOpenFileForDeletion(file.Get(), true, unmarked);
    file.Close();
    path.Clear();
    return false;
  }
  return true;
}

bool MoveRecords::List(const FileId& folder, Vector<String>& paths, uint32_t& error) const {
  paths.Clear();
  if (folder_.IsEmpty()) {
    error = ERROR_PATH_NOT_FOUND;
    return false;
  }
  String pattern = JoinPaths(folder_, IdText(folder));
  pattern.AppendW(L"-*.mov", 6);
  WIN32_FIND_DATAW data;
  ScopedFindHandle search(FindFirstFileW(SystemPath(pattern), &data));
  if (!search) {
    // No record of the folder is no failure.
    DWORD failed = GetLastError();
    error = failed == ERROR_FILE_NOT_FOUND || failed == ERROR_NO_MORE_FILES ? 0 : failed;
    return error == 0;
  }
  do {
    if (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
    data.cFileName[MAX_PATH - 1] = 0;
    *paths.AddNew() = JoinPaths(folder_.TextW(), data.cFileName);
  } while (FindNextFileW(search.Get(), &data));
  error = 0;
  return true;
}

namespace {

// The bytes of the record file at path (a link is read as itself, which is
// no record). False, with the system's reason, when it cannot be opened or
// read, and with ERROR_INVALID_DATA when its size is none a record has or
// it is shorter than it was a moment ago.
bool ReadRecordBytes(const String& path, String& raw, uint32_t& error) {
  ScopedKernelHandle file(CreateFileW(SystemPath(path), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  LARGE_INTEGER size;
  if (!file || !GetFileSizeEx(file.Get(), &size)) {
    error = GetLastError();
    return false;
  }
  if (size.QuadPart <= 0 || size.QuadPart > kMostBytes || size.QuadPart % 2 != 0) {
    error = ERROR_INVALID_DATA;
    return false;
  }
  const DWORD bytes = static_cast<DWORD>(size.QuadPart);
  char* buffer = raw.SetLength(static_cast<int>(bytes));
  DWORD got = 0;
  if (!ReadFile(file.Get(), buffer, bytes, &got, nullptr)) {
    error = GetLastError();
    return false;
  }
  if (got != bytes) {
    error = ERROR_INVALID_DATA;
    return false;
  }
  return true;
}

// The record that raw holds, when it is a whole one of this form (its first
// line mark) and of the move folder with this identity, naming plain names
// in it.
bool ParseRecord(const String& raw, const String& mark, const FileId& folder,
                 MoveRecord& record) {
  const wchar_t* p = raw.TextW();
  const wchar_t* end = p + raw.CountW();
  String lines[kLines];
  for (String& line : lines) {
    const wchar_t* stop = p;
    while (stop < end && *stop != L'\n' && *stop != 0) ++stop;
    if (stop == end || *stop != L'\n') return false;
    line.AssignW(p, static_cast<int>(stop - p));
    p = stop + 1;
  }
  if (p != end || !lines[0].Equals(mark) || !lines[kLines - 1].EqualsW(kEnd)) return false;
  const wchar_t* q = lines[1].TextW();
  if (!ReadId(q, record.folder) || *q != 0 || record.folder != folder) return false;
  record.source.Take(lines[2]);
  q = lines[3].TextW();
  if (!ReadId(q, record.sourceState.id) || *q++ != L' ' ||
      !ReadHex(q, 16, record.sourceState.size) || *q++ != L' ' ||
      !ReadHex(q, 16, record.sourceState.lastWrite) || *q != 0)
    return false;
  record.name.Take(lines[4]);
  record.copyName.Take(lines[5]);
  q = lines[6].TextW();
  if (!ReadId(q, record.copy) || *q != 0) return false;
  return !IsBlank(record.source) && IsPlainName(record.name) &&
         IsWorkFileName(record.copyName.TextW(), record.copyName.CountW());
}

}  // namespace

bool MoveRecords::Read(const String& path, const FileId& folder, MoveRecord& record,
                       uint32_t& error) const {
  String raw;
  if (!ReadRecordBytes(path, raw, error)) return false;
  if (!ParseRecord(raw, Mark(owner_), folder, record)) {
    error = ERROR_INVALID_DATA;
    return false;
  }
  error = 0;
  return true;
}

// A record that cannot be removed stays for a later run, which finds the
// move over and removes it.
MoveRecordFile::~MoveRecordFile() {
  // Through the handle it was written by: one call less than by its path,
  // and surely this very file. By the path only when that is refused.
  uint32_t unmarked = 0;   // then the path is the way left
  if (file_ && MarkOpenFileForDeletion(file_.Get(), true, unmarked)) return;
  file_.Close();
  if (!path_.IsEmpty()) DeleteFileW(SystemPath(path_));
}
