// Code-page conversion, into the caller's buffer and into a String.
#include "sg_codepage.h"

#include <string.h>
#include <wchar.h>

#include "sg_string.h"
#include "sg_win.h"

namespace {

const int kUtf16LE = 1200;
const int kUtf16BE = 1201;
const int kUsAscii = 20127;
const int kWindows1252 = 1252;
// ANSI bytes converted at a time by AnsiToCodePagePart.
constexpr int kAnsiPartBytes = 1024;

// The end of a part of at most limit characters (limit below count): before
// the last ASCII character within reach, else at the limit without splitting
// a surrogate pair.
int PartEnd(const wchar_t* text, int limit) {
  for (int n = limit; n > 0; --n)
    if (text[n] < 0x80) return n;
  return limit > 1 && IS_HIGH_SURROGATE(text[limit - 1]) ? limit - 1 : limit;
}

}  // namespace

int WideToCodePage(const wchar_t* text, int count, char* out, int outSize, int codePage) {
  if (text == nullptr || count <= 0) return 0;
  if (out == nullptr) outSize = 0;
  if (codePage == Utf8CodePage) {
    // UTF-8 takes neither flags nor a default character, and lacks nothing.
    int n = WideCharToMultiByte(CP_UTF8, 0, text, count, out, outSize, nullptr, nullptr);
    return n > 0 ? n : 0;
  }
  const UINT cp = codePage == AnsiCodePage ? CP_ACP : static_cast<UINT>(codePage);
  auto convert = [&](DWORD flags, const char* defaultChar) {
    return WideCharToMultiByte(cp, flags, text, count, out, outSize, defaultChar, nullptr);
  };
  int n = convert(WC_COMPOSITECHECK, "?");
  if (n == 0) {
    const DWORD error = GetLastError();
    if (error == ERROR_INVALID_FLAGS) n = convert(0, "?");
  }
  if (n == 0) {
    // An ANSI code page of UTF-8 takes neither flags nor a default character
    // (and lacks no character).
    const DWORD error = GetLastError();
    if (error == ERROR_INVALID_PARAMETER) n = convert(0, nullptr);
  }
  return n > 0 ? n : 0;
}

int WideToCodePagePart(const wchar_t* text, int count, char* out, int outSize, int codePage,
                       int& consumed) {
  consumed = 0;
  if (text == nullptr || count <= 0 || out == nullptr || outSize <= 0) return 0;
  int take = count;
  if (count > outSize / 3) {
    // A rest of more characters than outSize bytes cannot fit whole (every
    // character takes a byte at least): it is not measured, which would make
    // writing a long text quadratic in its length.
    int needed = count <= outSize ? WideToCodePage(text, count, nullptr, 0, codePage) : 0;
    int limit = outSize / 3 > 0 ? outSize / 3 : 1;
    if ((needed <= 0 || needed > outSize) && limit < count) take = PartEnd(text, limit);
  }
  int n = WideToCodePage(text, take, out, outSize, codePage);
  if (n > 0) consumed = take;
  return n;
}

int WideToAnsi(const wchar_t* text, int count, char* out, int outSize) {
  return WideToCodePage(text, count, out, outSize, AnsiCodePage);
}

int WideToAnsiPart(const wchar_t* text, int count, char* out, int outSize, int& consumed) {
  return WideToCodePagePart(text, count, out, outSize, AnsiCodePage, consumed);
}

int AnsiToCodePagePart(const char* text, int count, char* out, int outSize, int codePage,
                       int& consumed) {
  consumed = 0;
  if (text == nullptr || count <= 0 || out == nullptr || outSize <= 0) return 0;
  if (codePage == AnsiCodePage || static_cast<UINT>(codePage) == GetACP()) {
    int n = count < outSize ? count : outSize;
    memcpy(out, text, static_cast<size_t>(n));
    consumed = n;
    return n;
  }
  // Through wide text on the stack: every byte gives at most one wide
  // character, and that at most three bytes in any code page we write.
  wchar_t wide[kAnsiPartBytes];
  int limit = outSize / 3;
  if (limit > kAnsiPartBytes) limit = kAnsiPartBytes;
  if (limit <= 0) return 0;
  int take = 0;
  while (take < count) {
    int size = IsDBCSLeadByte(static_cast<BYTE>(text[take])) && take + 1 < count ? 2 : 1;
    if (take + size > limit) break;
    take += size;
  }
  if (take == 0) return 0;
  int units = MultiByteToWideChar(CP_ACP, 0, text, take, wide, kAnsiPartBytes);
  if (units <= 0) return 0;
  int n = WideToCodePage(wide, units, out, outSize, codePage);
  if (n > 0) consumed = take;
  return n;
}

bool ToWide(const char* source, int count, String& output, int codePage) {
  // The output is only written at the end: the source may lie inside it.
  if (count == WholeLength) count = source ? static_cast<int>(strlen(source)) : 0;
  if (count <= 0 || !source) {
    output.Clear();
    return true;
  }

  if (codePage == kUtf16LE || codePage == kUtf16BE) {
    String copy(source, count);
    if (codePage == kUtf16BE) copy.SwapBytes();
    output.Take(copy);
    return true;
  }
  if (codePage == -1) codePage = CP_ACP;
  if (codePage == kUsAscii) codePage = kWindows1252;

  UINT cp = static_cast<UINT>(codePage);
  DWORD flags = MB_PRECOMPOSED;
  int needed = MultiByteToWideChar(cp, flags, source, count, nullptr, 0);
  if (needed <= 0 && GetLastError() == ERROR_INVALID_FLAGS) {
    // Code pages such as UTF-8 accept no flags.
    flags = 0;
    needed = MultiByteToWideChar(cp, flags, source, count, nullptr, 0);
  }
  String converted;
  if (needed > 0) {
    wchar_t* buffer = converted.SetCountW(needed);
    int done = MultiByteToWideChar(cp, flags, source, count, buffer, needed);
    if (done != needed) converted.Clear();
  }
  // Clear and Take leave the conversion's last-error value alone.
  output.Take(converted);
  return !output.IsEmpty();
}

bool FromWide(const wchar_t* source, int count, String& output, int codePage,
              const char* defaultChar) {
  // The output is only written at the end: the source may lie inside it.
  if (count == WholeLength) count = source ? static_cast<int>(wcslen(source)) : 0;
  if (count <= 0 || !source) {
    output.Clear();
    return true;
  }

  if (codePage == kUtf16LE || codePage == kUtf16BE) {
    String copy;
    if (codePage == kUtf16LE) {
      copy.AssignW(source, count);
    } else {
      copy.AssignSwappedW(source, count);
    }
    output.Take(copy);
    return true;
  }

  DWORD flags;
  if (codePage == CP_UTF7 || codePage == CP_UTF8) {
    flags = 0;
    defaultChar = nullptr;
  } else {
    flags = WC_COMPOSITECHECK;
    if (codePage == -1) codePage = CP_ACP;
  }

  UINT cp = static_cast<UINT>(codePage);
  int needed = WideCharToMultiByte(cp, flags, source, count, nullptr, 0, defaultChar, nullptr);
  if (needed <= 0 && GetLastError() == ERROR_INVALID_FLAGS) {
    flags = 0;
    needed = WideCharToMultiByte(cp, flags, source, count, nullptr, 0, defaultChar, nullptr);
  }
  String converted;
  if (needed > 0) {
    char* buffer = converted.SetLength(needed);
    int done = WideCharToMultiByte(cp, flags, source, count, buffer, needed, defaultChar, nullptr);
    if (done != needed) converted.Clear();
  }
  output.Take(converted);
  return !output.IsEmpty();
}

bool FromWide(const String& source, String& output, int codePage) {
  return FromWide(source.TextW(), source.CountW(), output, codePage, "?");
}

bool WideToAnsiText(const wchar_t* text, int count, String& out) {
  out.Clear();
  if (text == nullptr || count <= 0) return true;   // nothing to convert
  int size = WideToAnsi(text, count, nullptr, 0);
  if (size <= 0) return false;
  char* buffer = out.TrySetLength(size);
  if (buffer == nullptr) return false;
  int converted = WideToAnsi(text, count, buffer, size);
  if (converted <= 0) {
    out.Clear();
    return false;
  }
  if (converted < size) out.SetLength(converted);
  return true;
}

