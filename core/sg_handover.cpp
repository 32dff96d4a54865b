// Handing files over exactly once: file states, machine-wide locks and the
// move of a held file.
#include "sg_handover.h"

#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "sg_charcase.h"
#include "sg_fileops.h"
#include "sg_latebind.h"
#include "sg_paths.h"
#include "sg_vector.h"
#include "sg_win.h"

namespace {

// The bytes copied per read across volumes.
constexpr DWORD kCopyChunk = 1 << 20;
// Fixed-form names of a move's copy and its record in the target folder:
// "~sgmv" and eight hexadecimal digits, then ".tmp" or ".mov". Short and
// of one length, so that any name that fits the folder can be moved.
const wchar_t kWorkPrefix[] = L"~sgmv";
constexpr int kWorkPrefixLength = 5;
constexpr int kWorkDigits = 8;
constexpr int kWorkNameLength = kWorkPrefixLength + kWorkDigits + 4;
const wchar_t kCopySuffix[] = L".tmp";
const wchar_t kRecordSuffix[] = L".mov";
// The first line of a move record.
const wchar_t kRecordMark[] = L"Spindrel move 1";
// The attributes a moved file keeps from its source.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                  FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                  FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

uint64_t Ticks(const FILETIME& time) {
  return static_cast<uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime;
}

// The system's information about the file of a handle, with the reason in
// error when it cannot be had.
bool ReadInfo(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info, uint32_t& error) {
  if (GetFileInformationByHandle(handle, &info)) return true;
  DWORD failed = GetLastError();
  error = failed;
  return false;
}

// FileInternalInformation's number, and the status block of ntdll's calls.
constexpr int kFileInternalInformation = 6;
struct StatusBlock {
  union {
    LONG status;
    void* pointer;
  };
  ULONG_PTR information;
};

// The state of the file of a handle (FILE_READ_ATTRIBUTES access) but for
// its volume, and its attributes. GetFileInformationByHandle asks the
// volume for its serial number every time, which on some systems costs a
// hundred times what these calls cost together. False when they fail or
// the system lacks them.
bool ReadStateWithoutVolume(HANDLE handle, FileState& state, DWORD& attributes) {
  if (p_NtQueryInformationFile == nullptr) return false;
  FILE_BASIC_INFO basic;
  FILE_STANDARD_INFO standard;
  StatusBlock status = {};
  LARGE_INTEGER index;
  if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) ||
      !GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard) ||
      p_NtQueryInformationFile(handle, &status, &index, sizeof index, kFileInternalInformation) <
          0)
    return false;
  state.id.volume = 0;
  state.id.index = static_cast<uint64_t>(index.QuadPart);
  state.size = static_cast<uint64_t>(standard.EndOfFile.QuadPart);
  state.lastWrite = static_cast<uint64_t>(basic.LastWriteTime.QuadPart);
  attributes = basic.FileAttributes;
  return true;
}

void FillState(const BY_HANDLE_FILE_INFORMATION& info, FileState& state) {
  state.id.volume = info.dwVolumeSerialNumber;
  state.id.index = static_cast<uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
  state.size = static_cast<uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
  state.lastWrite = Ticks(info.ftLastWriteTime);
}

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

// Renames the file of the handle (opened with DELETE access) to
// destination, replacing a file there when replace is set.
bool RenameByHandle(HANDLE handle, const String& destination, bool replace, DWORD& error) {
  String native = NativePath(destination);
  if (native.IsEmpty()) {
    error = GetLastError();
    if (error == 0) error = ERROR_INVALID_NAME;
    return false;
  }
  const int nameBytes = native.Length();
  const int bytes = static_cast<int>(offsetof(FILE_RENAME_INFO, FileName)) + nameBytes +
                    static_cast<int>(sizeof(wchar_t));
  String block;
  char* raw = block.SetLength(bytes);
  memset(raw, 0, static_cast<size_t>(bytes));
  FILE_RENAME_INFO* info = reinterpret_cast<FILE_RENAME_INFO*>(raw);
  info->ReplaceIfExists = replace ? TRUE : FALSE;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(nameBytes);
  memcpy(info->FileName, native.Text(), static_cast<size_t>(nameBytes));
  if (SetFileInformationByHandle(handle, FileRenameInfo, info, static_cast<DWORD>(bytes)))
    return true;
  error = GetLastError();
  return false;
}

bool SetDeleteMark(HANDLE handle, bool remove) {
  FILE_DISPOSITION_INFO info;
  info.DeleteFile = remove ? TRUE : FALSE;
  return SetFileInformationByHandle(handle, FileDispositionInfo, &info, sizeof info) != FALSE;
}

// Sets the attributes (0: left as they are) and the last-write time (0:
// left as it is) through a handle with FILE_WRITE_ATTRIBUTES access.
bool SetBasics(HANDLE handle, DWORD attributes, uint64_t lastWrite) {
  FILE_BASIC_INFO info = {};
  info.LastWriteTime.QuadPart = static_cast<LONGLONG>(lastWrite);
  info.FileAttributes = attributes;
  return SetFileInformationByHandle(handle, FileBasicInfo, &info, sizeof info) != FALSE;
}

// Attributes as FileBasicInfo sets them: none at all is said as "normal"
// (a zero would leave them as they are).
DWORD AttributesToSet(DWORD attributes) {
  return attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
}

bool IsHexDigit(wchar_t ch) {
  return (ch >= L'0' && ch <= L'9') || (ch >= L'A' && ch <= L'F') || (ch >= L'a' && ch <= L'f');
}

// True for "~sgmv" + eight hexadecimal digits + suffix.
bool IsWorkName(const wchar_t* name, const wchar_t* suffix) {
  if (wcslen(name) != static_cast<size_t>(kWorkNameLength)) return false;
  if (!SameFileName(name, kWorkPrefixLength, kWorkPrefix, kWorkPrefixLength)) return false;
  for (int i = 0; i < kWorkDigits; ++i) {
    if (!IsHexDigit(name[kWorkPrefixLength + i])) return false;
  }
  return SameFileName(name + kWorkPrefixLength + kWorkDigits, 4, suffix, 4);
}

String WorkPath(const String& folder, uint32_t number, const wchar_t* suffix) {
  String name;
  name.FormatW(L"%s%08X%s", kWorkPrefix, static_cast<unsigned>(number), suffix);
  return JoinPaths(folder, name);
}

// A starting point for work names that differs between processes and runs.
uint32_t WorkNumberSeed() {
  uint32_t x = GetCurrentProcessId() * 0x9E3779B1u ^ GetTickCount();
  x ^= x >> 15;
  x *= 0x2C1B3C6Du;
  x ^= x >> 12;
  return x;
}

// Writes the whole text as UTF-16 into a new file and flushes it to disk.
bool WriteNewFile(const String& path, const String& text, DWORD& error) {
  ScopedKernelHandle file(CreateFileW(path.TextW(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    error = GetLastError();
    return false;
  }
  DWORD put = 0;
  if (!WriteFile(file.Get(), text.Text(), static_cast<DWORD>(text.Length()), &put, nullptr) ||
      put != static_cast<DWORD>(text.Length()) || !FlushFileBuffers(file.Get())) {
    error = GetLastError();
    file.Close();
    DeleteFileW(path.TextW());
    return false;
  }
  return true;
}

// What a move record says.
struct MoveRecord {
  String source;        // the held file's path
  String name;          // the destination's name in the folder
  FileState sourceState;
  FileId copy;          // the identity of the copy
};

// A 64-bit number as sixteen hexadecimal digits. Formatted as two 32-bit
// halves: the run-time's formatter of older systems knows no "ll".
void AppendHex64(String& text, uint64_t value) {
  text.AppendFormatW(L"%08X%08X", static_cast<unsigned>(value >> 32),
                     static_cast<unsigned>(value & 0xFFFFFFFFu));
}

String RecordText(const MoveRecord& record) {
  String text;
  text.FormatW(L"%s\n%s\n%s\n%08X ", kRecordMark, record.source.TextW(), record.name.TextW(),
               static_cast<unsigned>(record.sourceState.id.volume));
  AppendHex64(text, record.sourceState.id.index);
  text.AppendListW(L" ", nullptr);
  AppendHex64(text, record.sourceState.size);
  text.AppendListW(L" ", nullptr);
  AppendHex64(text, record.sourceState.lastWrite);
  text.AppendFormatW(L" %08X ", static_cast<unsigned>(record.copy.volume));
  AppendHex64(text, record.copy.index);
  text.AppendListW(L"\n", nullptr);
  return text;
}

// Reads a record written by RecordText; false for anything else.
bool ReadRecord(const String& path, MoveRecord& record) {
  ScopedKernelHandle file(CreateFileW(path.TextW(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file.Get(), &size) || size.QuadPart <= 0 || size.QuadPart > 1 << 20 ||
      size.QuadPart % 2 != 0)
    return false;
  String text;
  char* buffer = text.SetLength(static_cast<int>(size.QuadPart));
  DWORD got = 0;
  if (!ReadFile(file.Get(), buffer, static_cast<DWORD>(size.QuadPart), &got, nullptr) ||
      got != static_cast<DWORD>(size.QuadPart))
    return false;
  // Four lines: the mark, the source, the name and the numbers.
  String lines[4];
  const wchar_t* p = text.TextW();
  const wchar_t* end = p + text.CountW();
  for (String& line : lines) {
    const wchar_t* stop = p;
    while (stop < end && *stop != L'\n') ++stop;
    if (stop == end) return false;
    line.AssignW(p, static_cast<int>(stop - p));
    p = stop + 1;
  }
  if (!lines[0].EqualsW(kRecordMark) || lines[1].IsEmpty() || lines[2].IsEmpty()) return false;
  record.source.Take(lines[1]);
  record.name.Take(lines[2]);
  unsigned long long numbers[6];
  const wchar_t* q = lines[3].TextW();
  for (unsigned long long& n : numbers) {
    wchar_t* after = nullptr;
    n = wcstoull(q, &after, 16);
    if (after == q) return false;
    q = after;
  }
  record.sourceState.id.volume = static_cast<uint32_t>(numbers[0]);
  record.sourceState.id.index = numbers[1];
  record.sourceState.size = numbers[2];
  record.sourceState.lastWrite = numbers[3];
  record.copy.volume = static_cast<uint32_t>(numbers[4]);
  record.copy.index = numbers[5];
  return true;
}

// Deletes the file at path when it is the one with this identity.
void DeleteIfIdentity(const String& path, const FileId& id) {
  FileId found;
  if (FileIdOf(path, found) && found == id) DeleteFileAt(path);
}

constexpr int kVolumeBuckets = 61;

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
  ScopedKernelHandle handle(CreateFileW(path.TextW(), access, sharing, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle) {
    DWORD failed = GetLastError();
    error = failed;
  }
  return handle;
}

// The state of the file of a handle from the system's whole answer; a
// folder fails with ERROR_FILE_NOT_FOUND.
bool ReadWholeState(HANDLE handle, FileState& state, uint32_t& error) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!ReadInfo(handle, info, error)) return false;
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    error = ERROR_FILE_NOT_FOUND;
    return false;
  }
  FillState(info, state);
  error = 0;
  return true;
}

// The final path of the folder of the file of a handle: the file's path
// with every link resolved, without its name. Empty when the system cannot
// say.
String FinalFolderPath(HANDLE handle) {
  wchar_t buffer[MAX_PATH + 1];
  String path;
  DWORD length = GetFinalPathNameByHandleW(handle, buffer, MAX_PATH + 1,
                                           FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (length == 0) return path;
  if (length <= MAX_PATH) {
    path.AssignW(buffer, static_cast<int>(length));
  } else {
    // Too long for the buffer: length is the size needed, terminator included.
    wchar_t* text = path.SetCountW(static_cast<int>(length));
    DWORD got = GetFinalPathNameByHandleW(handle, text, length,
                                          FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (got == 0 || got >= length) return String();
    path.SetCountW(static_cast<int>(got));
  }
  const wchar_t* text = path.TextW();
  const wchar_t* slash = wcsrchr(text, L'\\');
  if (slash == nullptr) return String();
  path.SetCountW(static_cast<int>(slash - text));
  return path;
}

}  // namespace

bool FileStateOf(const String& path, FileState& state, uint32_t& error) {
  ScopedKernelHandle handle = OpenForState(path, error);
  return handle && ReadWholeState(handle.Get(), state, error);
}

FileStates::FileStates() : volumes_(kVolumeBuckets) {}

bool FileStates::Of(const String& path, FileState& state, uint32_t& error, bool unwrittenOnly) {
  ScopedKernelHandle handle = OpenForState(path, error, unwrittenOnly);
  if (!handle) return false;
  DWORD attributes = 0;
  String folder;
  if (ReadStateWithoutVolume(handle.Get(), state, attributes) &&
      !(folder = FinalFolderPath(handle.Get())).IsEmpty()) {
    if (const uint32_t* volume = volumes_.Find(folder)) {
      if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        error = ERROR_FILE_NOT_FOUND;
        return false;
      }
      state.id.volume = *volume;
      error = 0;
      return true;
    }
  }
  if (!ReadWholeState(handle.Get(), state, error)) return false;
  if (!folder.IsEmpty()) volumes_.SetAndGrow(folder, state.id.volume);
  return true;
}

bool IsMissingFileError(uint32_t error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

String IdentityLockName(const wchar_t* kind, const FileId& id) {
  String name;
  name.FormatW(L"Global\\Spindrel-%s-%08X-", kind, static_cast<unsigned>(id.volume));
  AppendHex64(name, id.index);
  return name;
}

namespace {

// Opens the mutex of this name, or makes it owned by this thread from the
// start: a lock that no process had needs no wait to be taken. made tells
// which; on failure the last-error value is the system's reason.
HANDLE OpenOrMakeOwned(const wchar_t* name, bool& made) {
  SetLastError(0);
  HANDLE handle = CreateMutexW(nullptr, TRUE, name);
  made = handle != nullptr && GetLastError() != ERROR_ALREADY_EXISTS;
  return handle;
}

}  // namespace

bool MachineLock::TryTake(const String& name) {
  Release();
  name_ = name;
  bool made = false;
  handle_.Reset(OpenOrMakeOwned(name.TextW(), made));
  if (!handle_) {
    DWORD error = GetLastError();
    if (error != ERROR_ACCESS_DENIED) {
      // No lock can be made at all: going on without one is better than
      // waiting for ever.
      held_ = true;
      return true;
    }
    ScopedKernelHandle existing(OpenMutexW(SYNCHRONIZE, FALSE, name.TextW()));
    if (existing || GetLastError() != ERROR_FILE_NOT_FOUND) {
      // The lock exists and belongs to another account, which this one may
      // not wait on: it counts as held until it can be made here.
      return false;
    }
    // This account may not make locks for the whole machine: one for its
    // session is the best there is.
    String local(name);
    if (wcsncmp(local.TextW(), L"Global\\", 7) == 0)
      local.ReplaceW(0, 6, L"Local", 5);
    handle_.Reset(OpenOrMakeOwned(local.TextW(), made));
    if (!handle_) {
      held_ = true;
      return true;
    }
  }
  if (made) {
    held_ = true;
    return true;
  }
  DWORD waited = WaitForSingleObject(handle_.Get(), 0);
  // An abandoned lock was held by a process that ended without giving it
  // up: it is this process's now.
  held_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
  return held_;
}

bool MachineLock::Wait(uint32_t ms) {
  if (held_) return true;
  if (!handle_) {
    Sleep(ms);
    String name(name_);
    return TryTake(name);
  }
  DWORD waited = WaitForSingleObject(handle_.Get(), ms);
  held_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
  return held_;
}

void MachineLock::Release() {
  if (held_ && handle_) ReleaseMutex(handle_.Get());
  held_ = false;
  handle_.Close();
}

bool HeldFile::Hold(const String& path, uint32_t& error) { return Hold(path, nullptr, error); }

bool HeldFile::Hold(const String& path, const FileState& expected, uint32_t& error) {
  return Hold(path, &expected, error);
}

bool HeldFile::Hold(const String& path, const FileState* expected, uint32_t& error) {
  handle_.Close();
  path_ = path;
  if (IsBlank(path)) {
    error = ERROR_INVALID_PARAMETER;
    return false;
  }
  // Others may read the file while it is held; writing, renaming, replacing
  // and deleting it wait until it is released.
  handle_.Reset(CreateFileW(path.TextW(), DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                            FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr));
  if (!handle_) {
    DWORD failed = GetLastError();
    error = failed;
    return false;
  }
  // The file opened by the same path as expected, with its index, size and
  // last-write time: the same unchanged file, on the same volume.
  DWORD attributes = 0;
  if (expected != nullptr && ReadStateWithoutVolume(handle_.Get(), state_, attributes) &&
      state_.id.index == expected->id.index && state_.size == expected->size &&
      state_.lastWrite == expected->lastWrite) {
    state_.id.volume = expected->id.volume;
  } else {
    BY_HANDLE_FILE_INFORMATION info;
    if (!ReadInfo(handle_.Get(), info, error)) {
      handle_.Close();
      return false;
    }
    FillState(info, state_);
    attributes = info.dwFileAttributes;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    handle_.Close();
    error = ERROR_ACCESS_DENIED;
    return false;
  }
  attributes_ = attributes;
  error = 0;
  return true;
}

bool HeldFile::MoveInto(const String& folder, FileId& placed, uint32_t& error) {
  if (!handle_) {
    error = ERROR_INVALID_HANDLE;
    return false;
  }
  if (IsBlank(folder)) {
    error = ERROR_INVALID_PARAMETER;
    return false;
  }
  String destination = JoinPaths(folder, NamePart(path_));
  FileId existing;
  const bool occupied = FileIdOf(destination, existing);
  if (occupied && existing == state_.id) {
    // The destination is this file (its own folder, another letter case, a
    // short name): the rename may change the spelling, never remove it.
    DWORD failed = 0;
    if (!RenameByHandle(handle_.Get(), destination, false, failed) &&
        failed != ERROR_ALREADY_EXISTS) {
      error = failed;
      return false;
    }
    placed = state_.id;
    handle_.Close();
    error = 0;
    return true;
  }
  DWORD attributes = GetFileAttributesW(destination.TextW());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    error = ERROR_ACCESS_DENIED;
    return false;
  }
  ReadOnlyCleared cleared(destination);
  DWORD failed = 0;
  if (RenameByHandle(handle_.Get(), destination, true, failed)) {
    cleared.Forget();
    placed = state_.id;
    handle_.Close();
    error = 0;
    return true;
  }
  cleared.Restore();
  if (failed != ERROR_NOT_SAME_DEVICE) {
    error = failed;
    return false;
  }
  return MoveAcrossVolumes(destination, placed, error);
}

bool HeldFile::MoveAcrossVolumes(const String& destination, FileId& placed, uint32_t& error) {
  const String folder = FolderPart(destination);
  // The source for reading, and for its read-only attribute, which would
  // refuse its deletion. The held handle keeps it in place meanwhile.
  ScopedKernelHandle reader(CreateFileW(path_.TextW(), GENERIC_READ | FILE_WRITE_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!reader) {
    DWORD failed = GetLastError();
    error = failed;
    return false;
  }
  const DWORD sourceAttributes = attributes_;

  // The copy, under a free work name, marked for deletion while it is
  // written: if this process dies, the system removes it.
  uint32_t number = WorkNumberSeed();
  String copyPath;
  ScopedKernelHandle copy;
  for (int attempt = 0; attempt < 64 && !copy; ++attempt, ++number) {
    copyPath = WorkPath(folder, number, kCopySuffix);
    // The record's name must be free too: it is written next.
    if (GetFileAttributesW(WorkPath(folder, number, kRecordSuffix).TextW()) !=
        INVALID_FILE_ATTRIBUTES)
      continue;
    copy.Reset(CreateFileW(copyPath.TextW(),
                           GENERIC_WRITE | DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                           0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!copy) {
      DWORD failed = GetLastError();
      if (failed != ERROR_FILE_EXISTS && failed != ERROR_ALREADY_EXISTS) {
        error = failed;
        return false;
      }
    }
  }
  if (!copy) {
    error = ERROR_FILE_EXISTS;
    return false;
  }
  // From here on, every failure leaves the copy marked, so closing it
  // removes it.
  if (!SetDeleteMark(copy.Get(), true)) {
    DWORD failed = GetLastError();
    copy.Close();
    DeleteFileW(copyPath.TextW());
    error = failed;
    return false;
  }
  {
    String chunk;
    char* buffer = chunk.SetLength(static_cast<int>(kCopyChunk));
    for (;;) {
      DWORD got = 0;
      if (!ReadFile(reader.Get(), buffer, kCopyChunk, &got, nullptr)) {
        DWORD failed = GetLastError();
        error = failed;
        return false;
      }
      if (got == 0) break;
      DWORD put = 0;
      if (!WriteFile(copy.Get(), buffer, got, &put, nullptr) || put != got) {
        DWORD failed = GetLastError();
        error = failed == 0 ? ERROR_DISK_FULL : failed;
        return false;
      }
    }
  }
  if (!SetBasics(copy.Get(), 0, state_.lastWrite) || !FlushFileBuffers(copy.Get())) {
    DWORD failed = GetLastError();
    error = failed;
    return false;
  }
  BY_HANDLE_FILE_INFORMATION copyInfo;
  if (!ReadInfo(copy.Get(), copyInfo, error)) return false;
  MoveRecord record;
  record.source = path_;
  record.name = NamePart(destination);
  record.sourceState = state_;
  record.copy.volume = copyInfo.dwVolumeSerialNumber;
  record.copy.index = static_cast<uint64_t>(copyInfo.nFileIndexHigh) << 32 | copyInfo.nFileIndexLow;
  const String recordPath = WorkPath(folder, number, kRecordSuffix);
  DWORD failed = 0;
  if (!WriteNewFile(recordPath, RecordText(record), failed)) {
    error = failed;
    return false;
  }

  // The copy takes the destination's name in one step, replacing the old
  // file. Killed between the mark's removal and the rename, the copy and the
  // record stay for FinishInterruptedMoves.
  ReadOnlyCleared cleared(destination);
  if (!SetDeleteMark(copy.Get(), false) ||
      !RenameByHandle(copy.Get(), destination, true, failed)) {
    if (failed == 0) failed = GetLastError();
    SetDeleteMark(copy.Get(), true);
    copy.Close();
    DeleteFileW(copyPath.TextW());   // only if the mark could not be set again
    cleared.Restore();
    DeleteFileW(recordPath.TextW());
    error = failed;
    return false;
  }
  cleared.Forget();
  SetBasics(copy.Get(), AttributesToSet(sourceAttributes & kKeptAttributes), 0);
  copy.Close();
  placed = record.copy;

  // The source goes last. Its read-only attribute is cleared for this and
  // put back if it still cannot be deleted.
  const bool readOnly = (sourceAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  if (readOnly) SetBasics(reader.Get(), AttributesToSet(sourceAttributes & ~FILE_ATTRIBUTE_READONLY), 0);
  if (!SetDeleteMark(handle_.Get(), true)) {
    DWORD refused = GetLastError();
    if (readOnly) SetBasics(reader.Get(), sourceAttributes, 0);
    DeleteFileW(recordPath.TextW());
    error = refused;
    return false;
  }
  reader.Close();
  handle_.Close();
  DeleteFileW(recordPath.TextW());
  error = 0;
  return true;
}

void FinishInterruptedMoves(const String& folder, void (*finished)(const String& source, void* context),
                            void* context) {
  if (IsBlank(folder)) return;
  // The names first: the folder changes while they are handled.
  String pattern = JoinPaths(folder.TextW(), L"~sgmv*");
  WIN32_FIND_DATAW data;
  ScopedFindHandle search(FindFirstFileW(pattern.TextW(), &data));
  if (!search) return;
  Vector<String> records, copies;   // full paths
  do {
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    data.cFileName[MAX_PATH - 1] = 0;
    if (IsWorkName(data.cFileName, kRecordSuffix)) {
      *records.AddNew() = JoinPaths(folder.TextW(), data.cFileName);
    } else if (IsWorkName(data.cFileName, kCopySuffix)) {
      *copies.AddNew() = JoinPaths(folder.TextW(), data.cFileName);
    }
  } while (FindNextFileW(search.Get(), &data));
  search.Close();

  // A record and its copy share their number: only the suffix differs.
  auto withSuffix = [](const String& path, const wchar_t* suffix) {
    String other(path);
    other.ReplaceW(other.CountW() - 4, 4, suffix, 4);
    return other;
  };
  Position position;
  records.IterReset(position);
  while (const String* recordPath = records.IterNext(position)) {
    const String copyPath = withSuffix(*recordPath, kCopySuffix);
    MoveRecord record;
    if (ReadRecord(*recordPath, record)) {
      FileId there;
      if (FileIdOf(JoinPaths(folder, record.name), there) && there == record.copy) {
        // The copy had taken its name: the source, if it is still the file
        // that was copied, is what was left to delete.
        FileState now;
        uint32_t error = 0;
        if (FileStateOf(record.source, now, error) && now == record.sourceState &&
            DeleteFileAt(record.source) && finished) {
          finished(record.source, context);
        }
      } else {
        DeleteIfIdentity(copyPath, record.copy);
      }
    } else {
      // A record cut short: the rename comes only after a whole record, so
      // a copy of its number never took a name.
      DeleteFileAt(copyPath);
    }
    DeleteFileAt(*recordPath);
  }
  // Copies without a record never took a name.
  copies.IterReset(position);
  while (const String* copyPath = copies.IterNext(position)) {
    if (GetFileAttributesW(withSuffix(*copyPath, kRecordSuffix).TextW()) == INVALID_FILE_ATTRIBUTES)
      DeleteFileAt(*copyPath);
  }
}
