// Console output and the key poll.
//
// Every writer asks for the standard output handle on each call and tries the
// console write first; when that fails (the handle is a file or a pipe) it
// writes the bytes with WriteFile instead. There is no other test for
// redirection and nothing is buffered.
#include "sg_console.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include "sg_string.h"
#include "sg_win.h"

namespace {

constexpr int kWrappedFormatBytes = 16384;

// Writes all bytes to a file or pipe; failures are ignored.
void FileWrite(HANDLE out, const char* bytes, int count) {
  while (count > 0) {
    DWORD written = 0;
    if (!WriteFile(out, bytes, static_cast<DWORD>(count), &written, nullptr) || written == 0) return;
    bytes += written;
    count -= static_cast<int>(written);
  }
}

bool ConsoleWriteA(HANDLE out, const char* text, int count) {
  DWORD written = 0;
  return WriteConsoleA(out, text, static_cast<DWORD>(count), &written, nullptr) != FALSE;
}

bool ConsoleWriteW(HANDLE out, const wchar_t* text, int count) {
  DWORD written = 0;
  return WriteConsoleW(out, text, static_cast<DWORD>(count), &written, nullptr) != FALSE;
}

void FileWriteW(HANDLE out, const wchar_t* text, int count) {
  String narrow;
  if (WideToAnsiText(text, count, narrow)) FileWrite(out, narrow.Text(), narrow.Length());
}

// The wrap width: console columns minus 2, or 0 or less when the standard
// output is not a console.
int WrapWidth(HANDLE out) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(out, &info)) return 0;
  return info.dwSize.X - 2;
}

// Asks the wrap-point search for each line in turn and inserts a line end
// wherever it calls for one. `insert` puts CR LF at a position and answers
// how many positions that took (0 when the insertion failed).
template <typename FindWrapPoint, typename Insert>
void Wrap(int count, int width, FindWrapPoint find, Insert insert) {
  int pos = 0;
  while (pos < count) {
    int before = pos;
    if (find(pos, width)) {
      int added = insert(pos);
      if (added == 0) return;
      pos += added;
      count += added;
    } else if (pos <= before) {
      return;   // the search made no progress; leave the rest as it is
    }
  }
}

}  // namespace

bool WideToAnsiText(const wchar_t* text, int count, String& out) {
  out.Clear();
  if (text == nullptr || count <= 0) return true;   // nothing to convert
  // Composite characters are composed where the code page has the result;
  // a system that rejects the flag gets the plain conversion.
  DWORD flags = WC_COMPOSITECHECK;
  const char* defaultChar = "?";
  int size = WideCharToMultiByte(CP_ACP, flags, text, count, nullptr, 0, defaultChar, nullptr);
  if (size == 0 && GetLastError() == ERROR_INVALID_FLAGS) {
    flags = 0;
    size = WideCharToMultiByte(CP_ACP, flags, text, count, nullptr, 0, defaultChar, nullptr);
  }
  if (size == 0 && GetLastError() == ERROR_INVALID_PARAMETER) {
    // An ANSI code page of UTF-8 takes neither flags nor a default character
    // (and lacks no character).
    flags = 0;
    defaultChar = nullptr;
    size = WideCharToMultiByte(CP_ACP, flags, text, count, nullptr, 0, defaultChar, nullptr);
  }
  if (size <= 0) return false;
  char* buffer = out.TrySetLength(size);
  if (buffer == nullptr) return false;
  int converted = WideCharToMultiByte(CP_ACP, flags, text, count, buffer, size, defaultChar, nullptr);
  if (converted <= 0) {
    out.Clear();
    return false;
  }
  if (converted < size) out.SetLength(converted);
  return true;
}

void WriteBytesA(const char* text, int count) {
  if (text == nullptr || count <= 0) return;
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (!ConsoleWriteA(out, text, count)) FileWrite(out, text, count);
}

void WriteTextW(const wchar_t* text, int count) {
  if (text == nullptr || count <= 0) return;
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (!ConsoleWriteW(out, text, count)) FileWriteW(out, text, count);
}

void WriteFormatW(const wchar_t* format, ...) {
  String text;
  va_list args;
  va_start(args, format);
  text.AppendFormatVW(format, args);
  va_end(args);
  WriteTextW(text.TextW(), text.CountW());
}

void WriteFormatA(const char* format, ...) {
  String text;
  va_list args;
  va_start(args, format);
  text.AppendFormatVA(format, args);
  va_end(args);
  if (!text.IsEmpty()) WriteBytesA(text.Text(), text.Length());
}

void WriteWrappedA(const char* text) {
  if (text == nullptr || *text == '\0') return;
  int count = static_cast<int>(strlen(text));
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  int width = WrapWidth(out);
  if (width > 0) {
    String wrapped(text, count);
    Wrap(
        count, width, [&](int& pos, int w) { return wrapped.FindWrapPointA(pos, w); },
        [&](int pos) { return wrapped.Replace(pos, 0, "\r\n", 2) ? 2 : 0; });
    if (ConsoleWriteA(out, wrapped.Text(), wrapped.Length())) return;
  } else if (ConsoleWriteA(out, text, count)) {
    return;
  }
  // Not a console: the text as it was, without inserted line ends.
  FileWrite(out, text, count);
}

void WriteWrappedW(const wchar_t* text) {
  if (text == nullptr || *text == L'\0') return;
  int count = static_cast<int>(wcslen(text));
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  int width = WrapWidth(out);
  if (width > 0) {
    String wrapped;
    wrapped.AssignW(text, count);
    Wrap(
        count, width, [&](int& pos, int w) { return wrapped.FindWrapPointW(pos, w); },
        [&](int pos) { return wrapped.ReplaceW(pos, 0, L"\r\n", 2) ? 2 : 0; });
    if (ConsoleWriteW(out, wrapped.TextW(), wrapped.CountW())) return;
  } else if (ConsoleWriteW(out, text, count)) {
    return;
  }
  FileWriteW(out, text, count);
}

void WriteFormatWrappedA(const char* format, ...) {
  char buffer[kWrappedFormatBytes];
  va_list args;
  va_start(args, format);
  // The C99 formatter always terminates, cutting longer output to 16,383 bytes.
  __mingw_vsnprintf(buffer, sizeof buffer, format != nullptr ? format : "", args);
  va_end(args);
  buffer[kWrappedFormatBytes - 1] = '\0';
  WriteWrappedA(buffer);
}

// ---------------------------------------------------------------------------
// The key poll.

namespace {

constexpr WORD kVkShift = 16;
constexpr WORD kVkControl = 17;
constexpr WORD kVkAlt = 18;
constexpr WORD kVkEscape = 27;
constexpr WORD kVkNumpad0 = 96;
constexpr WORD kVkNumpad9 = 105;

bool ReadOneEvent(HANDLE in, INPUT_RECORD& record) {
  DWORD read = 0;
  return ReadConsoleInputW(in, &record, 1, &read) && read == 1;
}

bool IsKeyDown(const INPUT_RECORD& record) {
  return record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown;
}

uint32_t KeyCode(const KEY_EVENT_RECORD& key) {
  WORD vk = key.wVirtualKeyCode;
  if (vk == kVkShift || vk == kVkControl || vk == kVkAlt) return 0;   // a modifier alone
  wchar_t ch = key.uChar.UnicodeChar;
  if (vk == kVkEscape || ch == 27) return 27;   // Esc, whatever is held with it
  DWORD state = key.dwControlKeyState;
  bool ctrl = (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0;
  bool noCharacter = ch == 0;
  bool letter = (ch >= L'A' && ch <= L'Z') || (ch >= L'a' && ch <= L'z');
  bool controlCharacter = ctrl && ch <= 26;
  uint32_t code = noCharacter ? vk : ch;
  if (!noCharacter && !letter && !controlCharacter) return code;   // no modifier bits
  uint32_t modifiers = 0;
  if (state & ENHANCED_KEY) modifiers |= KeyEnhanced;
  if ((state & SHIFT_PRESSED) && (noCharacter || ctrl)) modifiers |= KeyShift;
  if (ctrl) modifiers |= KeyCtrl;
  if (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) modifiers |= KeyAlt;
  if (noCharacter && modifiers == 0) modifiers = KeyVirtual;
  return code | modifiers;
}

}  // namespace

uint32_t PollKey() {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  INPUT_RECORD record;
  for (;;) {
    DWORD pending = 0;
    if (!GetNumberOfConsoleInputEvents(in, &pending) || pending == 0) return 0;
    if (!ReadOneEvent(in, record)) return 0;
    if (IsKeyDown(record)) break;
  }
  if (record.Event.KeyEvent.wVirtualKeyCode == kVkAlt) {
    // Alt held: collect a decimal number typed on the numeric keypad, now
    // waiting for the events, until Alt is released or another key pressed.
    uint32_t value = 0;
    bool digits = false;
    INPUT_RECORD next;
    for (;;) {
      if (!ReadOneEvent(in, next)) return 0;
      if (next.EventType != KEY_EVENT) continue;
      const KEY_EVENT_RECORD& key = next.Event.KeyEvent;
      if (key.bKeyDown) {
        if (key.wVirtualKeyCode >= kVkNumpad0 && key.wVirtualKeyCode <= kVkNumpad9) {
          value = value * 10 + (key.wVirtualKeyCode - kVkNumpad0);
          digits = true;
        } else if (key.wVirtualKeyCode != kVkAlt) {
          if (digits) return 0;
          record = next;   // that key is the one to report
          break;
        }
      } else if (key.wVirtualKeyCode == kVkAlt) {
        if (value != 0) return value;
        break;   // report the Alt key itself, which gives 0
      }
    }
  }
  return KeyCode(record.Event.KeyEvent);
}

void DiscardPendingInput() { FlushConsoleInputBuffer(GetStdHandle(STD_INPUT_HANDLE)); }
