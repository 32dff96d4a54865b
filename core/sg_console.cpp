// Formatted console output and the key poll. The writing itself is sg_stdout's.
#include "sg_console.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include "sg_stdout.h"
#include "sg_string.h"
#include "sg_win.h"

namespace {

constexpr int kWrappedFormatBytes = 16384;

void AppendFormatV(String& text, const char* format, va_list args) { text.AppendFormatVA(format, args); }
void AppendFormatV(String& text, const wchar_t* format, va_list args) {
  text.AppendFormatVW(format, args);
}

void WriteText(const String& text, const char*) { WriteBytesA(text.Text(), text.Length()); }
void WriteText(const String& text, const wchar_t*) { WriteTextW(text.TextW(), text.CountW()); }

// Formats without a length limit, narrow or wide as the format is, and
// writes the result as it is (nothing when it is empty).
template <typename Char>
void WriteFormatted(const Char* format, va_list args) {
  String text;
  AppendFormatV(text, format, args);
  WriteText(text, format);
}

}  // namespace

void WriteFormatW(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  WriteFormatted(format, args);
  va_end(args);
}

void WriteFormatA(const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteFormatted(format, args);
  va_end(args);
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
  // A file or a pipe holds no key events.
  if (CannotBeConsole(in)) return 0;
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
