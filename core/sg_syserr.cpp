// System error text and code-page conversion.
#include "sg_syserr.h"

#include <string.h>

#include "sg_handle.h"
#include "sg_win.h"

namespace {

const int kUtf16LE = 1200;
const int kUtf16BE = 1201;
const int kUsAscii = 20127;
const int kWindows1252 = 1252;
const DWORD kFormatFlags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                           FORMAT_MESSAGE_ALLOCATE_BUFFER;

// Asks FormatMessageW for the text of code in the given language. Returns
// true when the system produced a buffer; text receives its content.
bool FormatSystemMessage(DWORD code, DWORD language, String& text) {
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the call stores a LocalAlloc'd
  // block through what it takes as the buffer argument.
  ScopedLocalBuffer buffer;
  DWORD n = FormatMessageW(kFormatFlags, nullptr, code, language, reinterpret_cast<wchar_t*>(buffer.Receive()), 0,
                           nullptr);
  if (n == 0) return false;
  text.AssignW(static_cast<const wchar_t*>(buffer.Get()));
  return true;
}

}  // namespace

String SystemErrorText(uint32_t code, uint32_t locale) {
  String text;
  if (code == 0) return text;
  if (code == ERROR_INVALID_PASSWORD) {
    text.AssignW(L"Incorrect password.");
    return text;
  }
  try {
    if (!FormatSystemMessage(code, LANGIDFROMLCID(locale), text)) {
      FormatSystemMessage(code, 0, text);
    }
    text.TrimRightW();
    if (text.IsEmpty()) text.FormatW(L"Error 0x%08X", static_cast<unsigned>(code));
  } catch (...) {
    text.Clear();
  }
  return text;
}

String SystemErrorText(uint32_t code) {
  return SystemErrorText(code, static_cast<uint32_t>(GetThreadLocale()));
}

String SystemErrorText(uint32_t code, const String& subject) {
  String text = SystemErrorText(code);
  String filled;
  const wchar_t* p = text.TextW();
  const wchar_t* end = p + text.CountW();
  while (p < end) {
    const wchar_t* mark = p;
    while (mark < end && !(mark[0] == L'%' && mark + 1 < end && mark[1] >= L'1' && mark[1] <= L'9'))
      ++mark;
    filled.Append(p, static_cast<int>(mark - p) * static_cast<int>(sizeof(wchar_t)));
    if (mark == end) break;
    const wchar_t* after = mark + 2;
    if (after < end && *after >= L'0' && *after <= L'9') ++after;
    if (after < end && *after == L'!') {
      const wchar_t* close = after + 1;
      while (close < end && *close != L'!') ++close;
      if (close < end) after = close + 1;
    }
    filled.Append(subject.TextW(), subject.Length());
    p = after;
  }
  return filled;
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
    wchar_t* buffer = reinterpret_cast<wchar_t*>(
        converted.SetLength(needed * static_cast<int>(sizeof(wchar_t))));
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
