// Code-page conversion into a String. It stands above String, so that the
// heap-free conversions of sg_codepage.cpp, which the fatal path and the
// output writers use, do not depend on the text type that reports through
// the fatal path.
#include "sg_convert.h"

#include <string.h>
#include <wchar.h>

#include "sg_string.h"
#include "sg_win.h"

namespace {

const int kUtf16LE = 1200;
const int kUtf16BE = 1201;
const int kUsAscii = 20127;
const int kWindows1252 = 1252;

}  // namespace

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

