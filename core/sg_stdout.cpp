// Heap-free writes to the standard output: console first, then file, with
// folding at the console width through fixed buffers on the stack.
#include "sg_stdout.h"

#include <string.h>
#include <wchar.h>

#include "sg_codepage.h"
#include "sg_latebind.h"
#include "sg_win.h"
#include "sg_wrap.h"

namespace {

// Units handed to one console write, and characters converted at a time
// for a file (at most three bytes each in any code page written).
constexpr int kPieceUnits = 1024;

int TextLength(const char* text) { return static_cast<int>(strlen(text)); }
int TextLength(const wchar_t* text) { return static_cast<int>(wcslen(text)); }

// Writes all bytes to a file or pipe; failures are ignored.
void WriteAll(HANDLE out, const char* bytes, int count) {
  while (count > 0) {
    DWORD written = 0;
    if (!WriteFile(out, bytes, static_cast<DWORD>(count), &written, nullptr) || written == 0)
      return;
    bytes += written;
    count -= static_cast<int>(written);
  }
}

// The code page of what a file or pipe receives: UTF-8 when the process's
// console is set to it ("chcp 65001"), so that a log holds every name whole;
// otherwise the ANSI code page. Asked on each call, like the handle.
int FileCodePage() { return GetConsoleOutputCP() == CP_UTF8 ? Utf8CodePage : AnsiCodePage; }

// Converts a part at a time into a buffer on the stack and writes it; a
// conversion that fails writes nothing more.
template <typename Char, typename Convert>
void WriteConverted(HANDLE out, const Char* text, int count, Convert convert) {
  char bytes[3 * kPieceUnits];
  while (count > 0) {
    int consumed = 0;
    int n = convert(text, count, bytes, static_cast<int>(sizeof bytes), consumed);
    if (n <= 0 || consumed <= 0) return;
    WriteAll(out, bytes, n);
    text += consumed;
    count -= consumed;
  }
}

// Narrow text is ANSI text: written as it is, or converted to UTF-8.
void FileWrite(HANDLE out, const char* text, int count) {
  const int codePage = FileCodePage();
  if (codePage == AnsiCodePage) {
    WriteAll(out, text, count);
    return;
  }
  WriteConverted(out, text, count,
                 [codePage](const char* part, int n, char* bytes, int size, int& consumed) {
                   return AnsiToCodePagePart(part, n, bytes, size, codePage, consumed);
                 });
}

void FileWrite(HANDLE out, const wchar_t* text, int count) {
  const int codePage = FileCodePage();
  WriteConverted(out, text, count,
                 [codePage](const wchar_t* part, int n, char* bytes, int size, int& consumed) {
                   return WideToCodePagePart(part, n, bytes, size, codePage, consumed);
                 });
}

bool ConsoleWrite(HANDLE out, const char* text, int count) {
  if (CannotBeConsole(out)) return false;
  DWORD written = 0;
  return WriteConsoleA(out, text, static_cast<DWORD>(count), &written, nullptr) != FALSE;
}

bool ConsoleWrite(HANDLE out, const wchar_t* text, int count) {
  if (CannotBeConsole(out)) return false;
  DWORD written = 0;
  return WriteConsoleW(out, text, static_cast<DWORD>(count), &written, nullptr) != FALSE;
}

// The wrap width: console columns minus 2, or 0 or less when the standard
// output is not a console.
int WrapWidth(HANDLE out) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(out, &info)) return 0;
  return info.dwSize.X - 2;
}

// Collects folded text in a buffer on the stack and hands it to the console
// a buffer at a time. A surrogate pair is never split between two writes.
template <typename Char>
class ConsolePieces {
 public:
  explicit ConsolePieces(HANDLE out) : out_(out) {}

  void Put(const Char* text, int count) {
    while (count > 0 && !failed_) {
      if (used_ == kPieceUnits) Flush(false);
      int n = kPieceUnits - used_ < count ? kPieceUnits - used_ : count;
      memcpy(buffer_ + used_, text, static_cast<size_t>(n) * sizeof(Char));
      used_ += n;
      text += n;
      count -= n;
    }
  }

  // False when the console refused the very first write, so that the caller
  // can write the text to a file instead.
  bool Finish() {
    Flush(true);
    return !failed_ || wrote_;
  }

 private:
  void Flush(bool last) {
    int n = used_;
    if constexpr (sizeof(Char) == sizeof(wchar_t)) {
      if (!last && n > 1 && IS_HIGH_SURROGATE(buffer_[n - 1])) --n;
    }
    if (n > 0 && !failed_) {
      if (ConsoleWrite(out_, buffer_, n))
        wrote_ = true;
      else
        failed_ = true;
    }
    memmove(buffer_, buffer_ + n, static_cast<size_t>(used_ - n) * sizeof(Char));
    used_ -= n;
  }

  HANDLE out_;
  Char buffer_[kPieceUnits];
  int used_ = 0;
  bool wrote_ = false;
  bool failed_ = false;
};

template <typename Char>
void WriteWrapped(const Char* text) {
  if (text == nullptr || *text == 0) return;
  int count = TextLength(text);
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  int width = WrapWidth(out);
  if (width > 0) {
    // Each line up to its wrap point, then CR LF, wherever the search calls
    // for a line end.
    static const Char kLineEnd[2] = {Char('\r'), Char('\n')};
    ConsolePieces<Char> pieces(out);
    int written = 0;
    int pos = 0;
    while (pos < count) {
      int before = pos;
      if (sg_wrap::FindWrapPoint(text, count, pos, width)) {
        pieces.Put(text + written, pos - written);
        pieces.Put(kLineEnd, 2);
        written = pos;
      } else if (pos <= before) {
        break;   // the search made no progress; leave the rest as it is
      }
    }
    pieces.Put(text + written, count - written);
    if (pieces.Finish()) return;
  } else if (ConsoleWrite(out, text, count)) {
    return;
  }
  // Not a console: the text as it was, without inserted line ends.
  FileWrite(out, text, count);
}

}   // namespace

bool CannotBeConsole(void* handle) {
  if (p_NtQueryVolumeInformationFile == nullptr) return false;
  // FileFsDeviceInformation, its answer and the device types of
  // <winioctl.h> that never stand for a console: a file on a disk is of
  // the disk under Windows and of the disk's file system under Wine.
  constexpr int kFileFsDeviceInformation = 4;
  constexpr ULONG kDisk = 0x07, kDiskFileSystem = 0x08, kNamedPipe = 0x11,
                  kNetworkFileSystem = 0x14, kNull = 0x15;
  struct {
    ULONG deviceType;
    ULONG characteristics;
  } device = {};
  struct {
    union {
      LONG status;
      void* pointer;
    };
    ULONG_PTR information;
  } status = {};
  if (p_NtQueryVolumeInformationFile(handle, &status, &device, sizeof device,
                                     kFileFsDeviceInformation) < 0)
    return false;
  return device.deviceType == kDisk || device.deviceType == kDiskFileSystem ||
         device.deviceType == kNamedPipe ||
         device.deviceType == kNetworkFileSystem || device.deviceType == kNull;
}

void WriteBytesA(const char* text, int count) {
  if (text == nullptr || count <= 0) return;
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (!ConsoleWrite(out, text, count)) FileWrite(out, text, count);
}

void WriteTextW(const wchar_t* text, int count) {
  if (text == nullptr || count <= 0) return;
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (!ConsoleWrite(out, text, count)) FileWrite(out, text, count);
}

void WriteWrappedA(const char* text) { WriteWrapped(text); }

void WriteWrappedW(const wchar_t* text) { WriteWrapped(text); }
