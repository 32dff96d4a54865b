// System error text.
#include "sg_syserr.h"

#include "sg_handle.h"
#include "sg_win.h"

namespace {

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
  if (!FormatSystemMessage(code, LANGIDFROMLCID(locale), text)) {
    FormatSystemMessage(code, 0, text);
  }
  text.TrimRightW();
  if (text.IsEmpty()) text.FormatW(L"Error 0x%08X", static_cast<unsigned>(code));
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
    if (mark > p) filled.AppendW(p, static_cast<int>(mark - p));
    if (mark == end) break;
    const wchar_t* after = mark + 2;
    if (after < end && *after >= L'0' && *after <= L'9') ++after;
    if (after < end && *after == L'!') {
      const wchar_t* close = after + 1;
      while (close < end && *close != L'!') ++close;
      if (close < end) after = close + 1;
    }
    if (!subject.IsEmpty()) filled.AppendW(subject.TextW(), subject.CountW());
    p = after;
  }
  return filled;
}
