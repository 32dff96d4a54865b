// String: the one dynamic text type of the core library.
//
// A String owns a heap block holding its content followed by two zero bytes,
// or no block at all when it is empty. The same class holds narrow text (one
// byte per character, code page chosen by the caller), wide text (UTF-16LE)
// and raw bytes: names ending in A read the content as narrow text, names
// ending in W as wide text with indices and counts in characters, the others
// work on bytes.
#pragma once
#include <stdarg.h>
#include <stdint.h>
#include <wchar.h>

// As a text length: measure up to the terminating NUL. As a count to remove
// or replace: through the end of the content.
constexpr int WholeLength = 0x7FFFFFFF;

// White space wherever text is trimmed or tested: space, CR, LF and tab.
inline bool IsWhiteW(wchar_t ch) { return ch == L' ' || ch == L'\r' || ch == L'\n' || ch == L'\t'; }

class String {
 public:
  String() = default;
  String(const char* text);                 // Assign(text, WholeLength)
  String(const void* data, int bytes);      // Assign(data, bytes)
  String(const wchar_t* text);              // wide NUL-terminated; null gives empty
  String(const String& other);
  String& operator=(const String& other);   // Assign of the other's bytes
  ~String();

  // Ownership and access.
  void Clear();
  void Take(String& source);                // takes over the source's block
  const char* Text() const;                 // the block, or a shared empty text
  const wchar_t* TextW() const { return reinterpret_cast<const wchar_t*>(Text()); }
  char* Buffer() const { return buffer_; }  // null when empty
  wchar_t* BufferW() const { return reinterpret_cast<wchar_t*>(buffer_); }
  int Length() const { return length_; }    // bytes
  int Capacity() const { return capacity_; }
  int CountW() const { return length_ / 2; }
  bool IsEmpty() const { return length_ == 0; }
  char CharA(int pos) const;
  wchar_t CharW(int index) const;
  wchar_t* CharPtrW(int index) const;
  wchar_t LastCharW() const;

  // Length and storage: each returns the block after the change, or null
  // when the new length is 0 or less (or, for the Try forms, on failure).
  char* SetLength(int bytes);
  char* SetLengthExact(int bytes);
  char* TrySetLength(int bytes);
  char* TrySetLengthExact(int bytes);
  char* SetLengthWithSlack(int bytes, int slack);
  // The same with the length in wide characters (count x 2 bytes), the
  // block answered as wide text: for size-then-fill calls that take and
  // report counts in characters. A count no String can hold ends the
  // program, as a byte length beyond the heap does.
  wchar_t* SetCountW(int count);        // SetLength
  wchar_t* SetCountExactW(int count);   // SetLengthExact
  int SyncLengthW();

  // Byte editing. ReplaceRange turns bytes pos ... pos + count - 1 into a gap
  // of newCount bytes for the caller to fill (count <= 0: an insertion;
  // count WholeLength: through the end); false, with nothing changed, for a
  // pos outside 0 ... length, a negative newCount with count > 0, or when
  // neither count nor newCount is positive. Replace and Assign accept data
  // from the string's own content and move it within the block.
  bool ReplaceRange(int pos, int count, int newCount);
  bool Replace(int pos, int count, const void* data, int bytes);
  int ReplaceWithTextA(int pos, int count, const char* text);   // the text's length
  bool Assign(const void* data, int bytes);   // false when the result is empty
  bool Append(const String& other);
  bool Append(const void* data, int bytes);

  // Wide editing (indices and counts in characters).
  bool AssignW(const wchar_t* text, int count = WholeLength);
  // Appends count characters of text (WholeLength: up to its NUL) at the end
  // of the content; false when nothing is appended.
  bool AppendW(const wchar_t* text, int count = WholeLength);
  // Items may be texts inside this string.
  void AssignListW(const wchar_t* first, ...);   // list ends with a null pointer
  void AppendListW(const wchar_t* first, ...);   // list ends with a null pointer
  void AppendWordW(const String& word);
  bool ReplaceW(int start, int count, const wchar_t* text, int length);
  bool InsertCharW(int index, wchar_t ch);
  bool KeepW(int start, int count);                // false (and empty) when nothing is kept
  bool MidW(String& dest, int count, int start);  // dest may be *this
  bool EncloseW(wchar_t ch);
  bool StripEnclosingW(wchar_t ch);
  bool RemoveTrailingBackslashW();
  bool EnsureTrailingBackslashW();
  bool RemoveTrailingCharA(char ch);
  bool RemoveTrailingCharW(wchar_t ch);
  bool RemoveSuffixW(const wchar_t* text);
  bool RemoveSuffixNoCaseW(const wchar_t* text);
  int TrimLeftW();
  int TrimRightW();
  bool IsBlankW() const;
  bool EnsureLeadingBarA();
  bool EnsureTrailingNewlineA();
  void TakeLineW(String& out);

  // Conversions in place.
  void SwapBytes();
  bool AssignSwappedW(const wchar_t* text, int count);
  bool AssignNarrowedW(const wchar_t* text, int count);
  void WidenInPlace();

  // Comparison and search.
  bool Equals(const String& other) const;
  bool EqualsW(const wchar_t* text) const;
  bool EqualsNoCaseW(const wchar_t* word, int count) const;
  // Compares min(count, CountW()) + 1 units of both sides, so text must be
  // readable at index min(count, CountW()) (a NUL-terminated text is).
  int CompareNoCaseW(const wchar_t* text, int count) const;
  int FindCharW(wchar_t ch, int flags) const;
  int FindLastW(const wchar_t* text) const;
  int FindFirstOfW(const wchar_t* set) const;

  // Numbers.
  void AppendDecimalA(int32_t value);
  void AppendDecimalA(int64_t value);
  void AppendDecimalA(uint64_t value);
  int ToIntA() const;
  int ToIntW() const;
  int64_t ToInt64W() const;

  // Formatting with the run-time's printf language ("%s" takes wide text in
  // the wide forms). The arguments may point into this string. A format
  // error appends nothing (the Format forms still clear).
  void FormatA(const char* format, ...);
  void FormatW(const wchar_t* format, ...);
  void AppendFormatA(const char* format, ...);
  void AppendFormatW(const wchar_t* format, ...);
  void AppendFormatVA(const char* format, va_list args);
  void AppendFormatVW(const wchar_t* format, va_list args);

  // Line wrapping: advances pos from the start of a line and tells whether a
  // line break must be inserted at the new pos. A width below 1 counts as 1.
  bool FindWrapPointA(int& pos, int width) const;
  bool FindWrapPointW(int& pos, int width) const;

  // FindCharW flags.
  static constexpr int IgnoreCase = 0x1;
  static constexpr int SkipQuoted = 0x10;
  static constexpr int CountWhenMissing = 0x2000000;

 private:
  // Gives the block exactly `capacity` bytes; on exhausted memory answers
  // false (tryOnly) or ends the program.
  bool ResizeBlock(int64_t capacity, bool tryOnly);
  char* FinishLength(int32_t bytes);               // sets the length, writes the terminator
  char* GeneralLength(int64_t bytes, bool tryOnly);
  char* SlackLength(int64_t bytes, int64_t slack);
  bool HoldsInContent(const void* data) const;     // data points into [buffer, buffer + length)
  void ListW(bool append, const wchar_t* first, va_list args);
  // Room for `extra` bytes after the first `keep` bytes for a second
  // formatting pass, in a new block (capacity by the general rule), so that
  // arguments pointing into the old content stay intact: the old block is
  // handed back in oldBlock for the caller to free afterwards.
  char* FormatTail(int32_t keep, int64_t extra, bool fresh, char*& oldBlock);

  char* buffer_ = nullptr;
  int32_t length_ = 0;
  int32_t capacity_ = 0;
};
