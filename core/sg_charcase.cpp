// Single-character case rules, through the late-bound user32 functions when
// they are there.
#include "sg_charcase.h"

#include <wchar.h>

#include "sg_latebind.h"

namespace {

// String's WholeLength: through the terminating NUL.
constexpr int kWholeLength = 0x7FFFFFFF;

// The case mapping beyond Latin-1 comes from user32, which the start-up
// bindings take only when the process already has it loaded. This
// reference puts user32 into the import table of every program built on
// the core, so the system loads it before any of the program's code runs
// and file names fold the same way in every program.
__attribute__((used)) LPWSTR(WINAPI* const kUser32CaseMapping)(LPWSTR) = &CharUpperW;

wchar_t FoldChar(wchar_t ch) {
  if (ch < 0x80) return ch >= L'A' && ch <= L'Z' ? static_cast<wchar_t>(ch + 32) : ch;
  return IsUpperCharW(ch) ? LowerCharW(ch) : ch;
}

}  // namespace

void FoldFileName(const wchar_t* text, int count, wchar_t* out) {
  for (int i = 0; i < count; ++i) out[i] = FoldChar(text[i]);
}

bool SameFileName(const wchar_t* a, int aCount, const wchar_t* b, int bCount) {
  if (aCount != bCount) return false;
  for (int i = 0; i < aCount; ++i) {
    if (a[i] != b[i] && FoldChar(a[i]) != FoldChar(b[i])) return false;
  }
  return true;
}

wchar_t Latin1UpperW(wchar_t ch) {
  if ((ch >= L'a' && ch <= L'z') || (ch >= 0xE0 && ch <= 0xFE && ch != 0xF7)) return static_cast<wchar_t>(ch - 32);
  if (ch == 0xFF) return static_cast<wchar_t>(0x178);
  return ch;
}

bool Latin1IsUpperW(wchar_t ch) { return (ch >= L'A' && ch <= L'Z') || (ch >= 0xC0 && ch <= 0xDE && ch != 0xD7); }

wchar_t Latin1LowerW(wchar_t ch) { return Latin1IsUpperW(ch) ? static_cast<wchar_t>(ch + 32) : ch; }

// CharUpperW and CharLowerW take a single character in the low word of
// their argument when the high word is zero, and answer it the same way.
wchar_t UpperCharW(wchar_t ch) {
  if (p_CharUpperW == nullptr) return Latin1UpperW(ch);
  if (ch == 0) return 0;
  return static_cast<wchar_t>(reinterpret_cast<ULONG_PTR>(p_CharUpperW(reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(ch)))));
}

wchar_t LowerCharW(wchar_t ch) {
  if (p_CharLowerW == nullptr) return Latin1LowerW(ch);
  if (ch == 0) return 0;
  return static_cast<wchar_t>(reinterpret_cast<ULONG_PTR>(p_CharLowerW(reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(ch)))));
}

bool IsUpperCharW(wchar_t ch) {
  if (p_IsCharUpperW == nullptr) return Latin1IsUpperW(ch);
  return p_IsCharUpperW(ch) != FALSE;
}

void LowerCaseInPlaceW(wchar_t* text, int count) {
  if (text == nullptr) return;
  if (count == kWholeLength) count = static_cast<int>(wcslen(text));
  for (int i = 0; i < count; ++i) {
    if (IsUpperCharW(text[i])) text[i] = LowerCharW(text[i]);
  }
}
