// Code-page conversion into the caller's buffer, without the heap.
#include "sg_codepage.h"

#include <string.h>

#include "sg_win.h"

namespace {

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
