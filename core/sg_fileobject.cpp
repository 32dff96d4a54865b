// File objects: opening with sharing retries, reads, writes and positions,
// and the file error codes with their messages.
#include "sg_fileobject.h"

#include "sg_fatal.h"
#include "sg_filetests.h"
#include "sg_paths.h"
#include "sg_syserr.h"
#include "sg_win.h"

namespace {

const char* const kFileErrorMessages[FileErrorCount] = {
#define SG_FILE_ERROR_TEXT(code, name, message) message,
    SG_FILE_ERRORS(SG_FILE_ERROR_TEXT)
#undef SG_FILE_ERROR_TEXT
};

// The messages are looked up by code: each row's code must be its index.
constexpr int32_t kRowCodes[FileErrorCount] = {
#define SG_FILE_ERROR_CODE(code, name, message) code,
    SG_FILE_ERRORS(SG_FILE_ERROR_CODE)
#undef SG_FILE_ERROR_CODE
};
constexpr bool CodesAreRowIndices() {
  for (int32_t i = 0; i < FileErrorCount; ++i)
    if (kRowCodes[i] != i) return false;
  return true;
}
static_assert(CodesAreRowIndices(), "SG_FILE_ERRORS lists the codes 0, 1, 2, ... in order");

constexpr int32_t kWriteChunk = 1048576;

// Open's retries: RetryOnce's one pause whatever the cause, then up to
// kSharingRetries pauses for a sharing violation.
constexpr DWORD kRetryOncePauseMs = 150;
constexpr DWORD kSharingPauseMs = 100;
constexpr int kSharingRetries = 5;

// The last error a write that fell short leaves when the system set none:
// a fixed code of the library's own, so a caller can tell it from success.
constexpr DWORD kShortWriteError = 5922;

}  // namespace

// The probes (folder and drive tests) may change the thread's last error;
// Open sets it back.
FileError FileErrorForOpenFailure(uint32_t error, const String& name, bool wantsWrite) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
      return PathSyntaxCheck(name, false) ? FileError::NotFound : FileError::InvalidName;
    case ERROR_PATH_NOT_FOUND:
      if (FolderExists(name)) return FileError::IsFolder;
      if (name.CountW() >= 2 && name.CharW(1) == L':')
        return DriveExists(name.CharW(0)) ? FileError::NoFolder : FileError::NoDrive;
      return FileError::NoFolder;
    case ERROR_TOO_MANY_OPEN_FILES:
      return FileError::TooManyOpen;
    case ERROR_ACCESS_DENIED:
      if (FolderExists(name)) return FileError::IsFolder;
      if (wantsWrite && IsReadOnly(name)) return FileError::ReadOnly;
      return FileError::AccessDenied;
    case ERROR_INVALID_DRIVE:
      return FileError::NoDrive;
    case ERROR_NOT_READY:
      return FileError::NotReady;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return FileError::Locked;
    case ERROR_REM_NOT_LIST:
    case ERROR_BAD_NETPATH:
    case ERROR_NETNAME_DELETED:
    case ERROR_NETWORK_ACCESS_DENIED:
    case ERROR_BAD_NET_NAME:
    case ERROR_NO_NET_OR_BAD_PATH:
      return FileError::BadNetworkPath;
    case ERROR_FILE_EXISTS:
      return FileError::AlreadyExists;
    case ERROR_INVALID_PARAMETER:
      return FileError::InvalidParameter;
    case ERROR_INVALID_NAME:
      return FileError::InvalidName;
    default:
      return FileError::OtherError;
  }
}

const char* FileErrorMessage(int32_t code) {
  if (code < 0 || code >= FileErrorCount) code = static_cast<int32_t>(FileError::OtherError);
  return kFileErrorMessages[code];
}

String FileErrorMessageW(int32_t code) {
  String wide;
  ToWide(FileErrorMessage(code), WholeLength, wide, -1);
  return wide;
}

FileObject::~FileObject() { Close(); }

namespace {

// The name to open as wide text: given wide, or narrow in the ANSI code page,
// or in UTF-8 after a leading "|". Empty when there is none.
String WideNameOf(const void* name, uint32_t options) {
  String wide;
  if (options & FileObject::WideName) {
    wide.AssignW(static_cast<const wchar_t*>(name));
  } else {
    const char* narrow = static_cast<const char*>(name);
    if (narrow && narrow[0] == '|')
      ToWide(narrow + 1, WholeLength, wide, CP_UTF8);
    else
      ToWide(narrow, WholeLength, wide, -1);
  }
  return wide;
}

// What CreateFileW is asked for, from the options of Open.
struct OpenRequest {
  DWORD access = 0;
  DWORD sharing = 0;
  DWORD disposition = 0;
};

OpenRequest RequestOf(uint32_t options) {
  OpenRequest request;
  if (!(options & FileObject::NoRead)) request.access |= GENERIC_READ;
  if (!(options & FileObject::NoWrite)) request.access |= GENERIC_WRITE;
  uint32_t share = options & (FileObject::ShareRead | FileObject::ShareWrite);
  if ((options & FileObject::NoRead) && (share & FileObject::ShareWrite)) share |= FileObject::ShareRead;
  if ((options & FileObject::NoWrite) && (share & FileObject::ShareRead)) share |= FileObject::ShareWrite;
  if (share & FileObject::ShareRead) request.sharing |= FILE_SHARE_READ;
  if (share & FileObject::ShareWrite) request.sharing |= FILE_SHARE_WRITE;
  static const DWORD kDispositions[4] = {OPEN_ALWAYS, OPEN_EXISTING, CREATE_NEW, CREATE_ALWAYS};
  request.disposition = kDispositions[options & FileObject::CreateMode];
  return request;
}

// CreateFileW with the retries the options ask for; counts the calls in
// attempts. On failure answers INVALID_HANDLE_VALUE with the system's code
// in error.
HANDLE CreateWithRetries(const String& name, const OpenRequest& request, uint32_t options,
                         uint32_t attributesAndFlags, int32_t& attempts, DWORD& error) {
  // n counts the retries taken; RetryOnce spends the first one on a single
  // 150 ms pause whatever the cause, the rest go to sharing violations.
  int n = 0;
  String storage;
  const wchar_t* given = PathForSystem(name, storage);
  for (;;) {
    ++attempts;
    HANDLE h = CreateFileW(given, request.access, request.sharing, nullptr,
                           request.disposition, attributesAndFlags, nullptr);
    if (h != INVALID_HANDLE_VALUE) return h;
    error = GetLastError();
    if (options & FileObject::RetryOnce) {
      if (n == 0) {
        n = 1;
        Sleep(kRetryOncePauseMs);
        continue;
      }
      ++n;
    }
    if (error == ERROR_SHARING_VIOLATION && !(options & FileObject::NoSharingRetry) &&
        n < kSharingRetries) {
      ++n;
      Sleep(kSharingPauseMs);
      continue;
    }
    return INVALID_HANDLE_VALUE;
  }
}

}  // namespace

FileError FileObject::Open(const void* name, uint32_t options, uint32_t attributesAndFlags) {
  Close();
  attempts_ = 0;

  String wide = WideNameOf(name, options);
  if (wide.IsEmpty()) {
    SetLastError(ERROR_INVALID_NAME);
    return FileError::InvalidName;
  }
  name_.Take(wide);
  if (!PathSyntaxCheck(name_, false)) {
    SetLastError(ERROR_INVALID_NAME);
    return FileError::InvalidName;
  }

  const OpenRequest request = RequestOf(options);
  readable_ = (options & NoRead) ? 0 : 1;
  writable_ = (options & NoWrite) ? 0 : 1;
  DWORD error = 0;
  HANDLE h = CreateWithRetries(name_, request, options, attributesAndFlags, attempts_, error);
  if (h == INVALID_HANDLE_VALUE) {
    // The handle stays none; readable and writable keep recording what was
    // asked for, so that a read or write on the failed object reports that
    // the file is not open.
    FileError code = FileErrorForOpenFailure(error, name_, (request.access & GENERIC_WRITE) != 0);
    SetLastError(error);
    return code;
  }

  handle_.Reset(h);
  if (options & AtEnd) SeekFromEnd(0);
  if (options & CloseAfterOpen) Close();
  return FileError::Success;
}

FileError FileObject::OpenRequired(const void* name, uint32_t options) {
  FileError code = Open(name, options, FILE_ATTRIBUTE_NORMAL);
  if (code == FileError::Success) return code;
  errorText_ = FileErrorMessage(code);
  if (options & Required) {
    String message = FileErrorMessageW(code);
    FatalErrorFormatW(L"Failed to open required file:\r\n%s\r\n\r\n%s", name_.TextW(),
                      message.TextW());
  }
  return code;
}

void FileObject::Close() {
  handle_.Close();
  positions_.Clear();
  readable_ = 0;
  writable_ = 0;
}

bool FileObject::FailRead(const char* text) {
  errorText_ = text;
  return false;
}

void FileObject::SetSystemErrorText(uint32_t code) {
  String wide = SystemErrorText(code, GetThreadLocale());
  FromWide(wide, errorText_, -1);
}

bool FileObject::FailSystem() {
  DWORD error = GetLastError();
  SetSystemErrorText(error);
  SetLastError(error);
  return false;
}

bool FileObject::FailWrite(const char* text, uint32_t error) {
  errorText_ = text;
  SetLastError(error);
  return false;
}

const char* FileObject::ReadMisuse(const void* buffer, const char* noBuffer) const {
  return !buffer      ? noBuffer
         : !readable_ ? "Read access denied"
         : !handle_   ? "File not open"
                      : nullptr;
}

bool FileObject::ReadExact(void* buffer, int32_t count) {
  if (count == 0) return true;
  if (count < 0) {
    errorText_.FormatA("Illegal block size %d", count);
    return false;
  }
  if (const char* misuse = ReadMisuse(buffer, "read(NULL)")) return FailRead(misuse);
  int64_t start = Tell64();
  DWORD got = 0;
  if (!ReadFile(handle_.Get(), buffer, static_cast<DWORD>(count), &got, nullptr)) return FailSystem();
  if (got < static_cast<DWORD>(count)) {
    Seek64(start);
    return FailRead("Read past end of file");
  }
  return true;
}

int32_t FileObject::ReadUpTo(void* buffer, int32_t count) {
  if (count <= 0) {
    errorText_.FormatA("Illegal block size %d", count);
    return 0;
  }
  if (const char* misuse = ReadMisuse(buffer, "NULL block pointer")) {
    errorText_ = misuse;
    return 0;
  }
  DWORD got = 0;
  if (!ReadFile(handle_.Get(), buffer, static_cast<DWORD>(count), &got, nullptr)) {
    FailSystem();
    return 0;
  }
  return static_cast<int32_t>(got);
}

bool FileObject::ReadTerminatedA(String& out) {
  out.Clear();
  char block[512];
  bool any = false;
  for (;;) {
    int32_t got = ReadUpTo(block, sizeof block);
    if (got <= 0) return any;
    any = true;
    for (int32_t i = 0; i < got; ++i) {
      if (block[i] == '\0') {
        out.Append(block, i);
        // Step back over what was read after the NUL.
        return Skip(-(got - i - 1));
      }
    }
    out.Append(block, got);
  }
}

bool FileObject::ReadTerminatedW(String& out) {
  out.Clear();
  char block[1024];
  bool any = false;
  int32_t scanned = 0;   // bytes of out already searched, always even
  for (;;) {
    int32_t got = ReadUpTo(block, sizeof block);
    if (got <= 0) break;
    any = true;
    out.Append(block, got);
    // Units are counted from the start of the text, so an odd block length
    // carries its last byte over into the next unit.
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(out.Text());
    for (; scanned + 1 < out.Length(); scanned += 2) {
      if (bytes[scanned] == 0 && bytes[scanned + 1] == 0) {
        int32_t after = out.Length() - scanned - 2;
        out.SetLength(scanned);
        return Skip(-after);
      }
    }
  }
  // No terminator before the end: keep whole units only.
  if (out.Length() & 1) out.SetLength(out.Length() - 1);
  return any;
}

bool FileObject::PeekByteInto(void* buffer) {
  if (!ReadExact(buffer, 1)) return false;
  return Skip(-1);
}

bool FileObject::PeekTwoBytesInto(void* buffer) {
  if (!ReadExact(buffer, 2)) return false;
  return Skip(-2);
}

int32_t FileObject::PeekByte() {
  unsigned char b = 0;
  return PeekByteInto(&b) ? b : -1;
}

int32_t FileObject::PeekWord() {
  unsigned char b[2] = {0, 0};
  return PeekTwoBytesInto(b) ? (b[0] | (b[1] << 8)) : -1;
}

// Step back, then read forward again: the position ends where it began.
int32_t FileObject::ByteBefore() {
  unsigned char b = 0;
  if (!Skip(-1)) return -1;
  return ReadExact(&b, 1) ? b : -1;
}

int32_t FileObject::WordBefore() {
  unsigned char b[2] = {0, 0};
  if (!Skip(-2)) return -1;
  return ReadExact(b, 2) ? (b[0] | (b[1] << 8)) : -1;
}

// Moves the file pointer; SetFilePointer's INVALID_SET_FILE_POINTER is also a
// valid low half of a large position, so only a set last error means failure.
bool FileObject::MoveBy(int64_t distance, uint32_t method, int64_t* newPosition) {
  if (!handle_) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  LONG high = static_cast<LONG>(distance >> 32);
  SetLastError(0);
  DWORD low = SetFilePointer(handle_.Get(), static_cast<LONG>(distance & 0xFFFFFFFF), &high, method);
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != 0) return false;
  if (newPosition)
    *newPosition = static_cast<int64_t>((static_cast<uint64_t>(static_cast<DWORD>(high)) << 32) | low);
  return true;
}

bool FileObject::Skip(int32_t distance) {
  if (distance == 0) return true;
  return MoveBy(distance, FILE_CURRENT, nullptr);
}

int64_t FileObject::Tell64() {
  int64_t position = -1;
  return MoveBy(0, FILE_CURRENT, &position) ? position : -1;
}

int32_t FileObject::Tell() {
  int64_t position = Tell64();
  if (position < 0) return -1;
  if (position > INT32_MAX) {
    SetLastError(ERROR_ARITHMETIC_OVERFLOW);
    return -1;
  }
  return static_cast<int32_t>(position);
}

bool FileObject::Seek(int32_t position) {
  if (!handle_) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  SetLastError(0);
  DWORD low = SetFilePointer(handle_.Get(), position, nullptr, FILE_BEGIN);
  return !(low == INVALID_SET_FILE_POINTER && GetLastError() != 0);
}

bool FileObject::Seek64(int64_t position) { return MoveBy(position, FILE_BEGIN, nullptr); }

bool FileObject::SeekFromEnd(int32_t distance) { return MoveBy(distance, FILE_END, nullptr); }

int64_t FileObject::Size64() {
  if (!handle_) {
    SetLastError(ERROR_INVALID_HANDLE);
    return -1;
  }
  int64_t position = Tell64();
  if (position < 0) return -1;
  int64_t size = -1;
  if (!MoveBy(0, FILE_END, &size)) size = -1;
  Seek64(position);
  return size;
}

// Measured through Size64 so that the position is restored also when it lies
// beyond what a 32-bit saved position could hold.
int32_t FileObject::Size() {
  int64_t size = Size64();
  if (size < 0) return -1;
  if (size > INT32_MAX) {
    SetLastError(ERROR_ARITHMETIC_OVERFLOW);
    return -1;
  }
  return static_cast<int32_t>(size);
}

int32_t FileObject::PushPosition() {
  int32_t position = Tell();
  positions_.AddCopy(position);
  return position;
}

int32_t FileObject::PopPosition() {
  if (!positions_.Last()) return INT32_MIN;
  int32_t position = *positions_.Last();
  positions_.RemoveLast();
  Seek(position);
  return position;
}

bool FileObject::HasMore() {
  int64_t position = Tell64();
  if (position < 0) return false;
  if (position > INT32_MAX) {
    SetLastError(ERROR_ARITHMETIC_OVERFLOW);
    return false;
  }
  return position < Size();
}

bool FileObject::Write(const void* bytes, int32_t count) {
  if (count == 0) return true;
  if (count < 0) return FailWrite("Illegal write size", ERROR_INVALID_PARAMETER);
  if (!writable_) return FailWrite("Write access denied", ERROR_ACCESS_DENIED);
  if (!handle_) return FailWrite("File not open", ERROR_INVALID_HANDLE);
  SetLastError(0);
  const char* p = static_cast<const char*>(bytes);
  int32_t left = count;
  while (left > 0) {
    int32_t chunk = left < kWriteChunk ? left : kWriteChunk;
    DWORD put = 0;
    if (!WriteFile(handle_.Get(), p, static_cast<DWORD>(chunk), &put, nullptr)) return FailSystem();
    if (put < static_cast<DWORD>(chunk)) {
      DWORD error = GetLastError();
      return FailWrite("Not all data could be written", error == 0 ? kShortWriteError : error);
    }
    p += chunk;
    left -= chunk;
  }
  return true;
}

FileError FileObject::ReadAll(String& out) {
  if (!handle_) {
    out.Clear();
    SetLastError(ERROR_INVALID_HANDLE);
    return FileError::NotOpen;
  }
  SetLastError(0);
  int64_t size = Size64();
  if (size >= INT32_MAX) {
    out.Clear();
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FileError::TooLarge;
  }
  if (size < 0) {
    out.Clear();
    if (GetLastError() == 0) SetLastError(static_cast<DWORD>(E_FAIL));
    return FileError::OtherError;
  }
  if (size == 0) {
    out.Clear();
    return FileError::Success;
  }
  if (!out.TrySetLengthExact(static_cast<int>(size))) {
    out.Clear();
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FileError::TooLarge;
  }
  int64_t position = Tell64();
  Seek64(0);
  bool ok = ReadExact(out.Buffer(), static_cast<int32_t>(size));
  Seek64(position);
  if (!ok) {
    out.Clear();
    return FileError::ReadIntoMemoryFailed;
  }
  return FileError::Success;
}

bool FileObject::RewriteAll(const String& content) {
  SetLastError(0);
  if (!handle_) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  if (!Seek(0)) return false;
  if (!Write(content.Text(), content.Length())) return false;
  if (!writable_) return false;
  return SetEndOfFile(handle_.Get()) != FALSE;
}
