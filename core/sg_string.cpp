// String: growth rules, byte and wide editing, search, numbers, formatting
// and line wrapping.
#include "sg_string.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "sg_charcase.h"
#include "sg_fatal.h"
#include "sg_win.h"
#include "sg_wrap.h"

namespace {

// What Text() answers for a string without a block: four zero bytes, an
// empty text in both widths.
alignas(8) const char kEmptyText[4] = {0, 0, 0, 0};

constexpr int kFormatUnits = 16384;   // local buffer of the first formatting pass

// Capacity for a length set by the general rule: the terminator plus a
// little room, more for longer texts.
int64_t GrowthCapacity(int64_t bytes) {
  if (bytes < 64) return bytes + 2;
  if (bytes < 16384) return bytes + 40;
  return bytes + 1024;
}

// Room left when an edit makes a string longer (terminator included).
int64_t EditSlack(int64_t bytes) {
  if (bytes < 128) return 14;
  if (bytes < 4096) return 48;
  if (bytes < 16384) return 96;
  return 2048;
}

int64_t WideLengthOf(const wchar_t* text) { return text != nullptr ? static_cast<int64_t>(wcslen(text)) : 0; }

// Byte count of `chars` wide characters; a count no String can hold ends
// the program like any other request the heap cannot serve.
int32_t WideBytes(int64_t chars) {
  int64_t bytes = chars * 2;
  if (bytes > INT32_MAX) AllocationFailed(static_cast<size_t>(bytes));
  return static_cast<int32_t>(bytes);
}

// The first number in a text: see ToIntW. Accumulates without overflow
// traps; a value beyond the type wraps around.
template <typename Char, typename Unsigned>
Unsigned ParseNumber(const Char* text, int count, bool& negative) {
  negative = false;
  int i = 0;
  while (i < count && text[i] != 0) {
    Char ch = text[i];
    if (ch == '+' || ch == '-' || ch == '.' || (ch >= '0' && ch <= '9')) break;
    ++i;
  }
  if (i >= count || text[i] == 0) return 0;
  if (text[i] == '+' || text[i] == '-') {
    negative = text[i] == '-';
    ++i;
  }
  Unsigned value = 0;
  bool digits = false;
  for (; i < count; ++i) {
    Char ch = text[i];
    if (ch >= '0' && ch <= '9') {
      value = value * 10 + static_cast<Unsigned>(ch - '0');
      digits = true;
    } else if (ch != ',' || !digits) {
      break;   // commas count only between digits
    }
  }
  if (!digits) return 0;
  return negative ? static_cast<Unsigned>(0) - value : value;
}

// The platform comparison: invariant locale, NORM_IGNORECASE | SORT_STRINGSORT.
int CompareNoCase(const wchar_t* a, int aCount, const wchar_t* b, int bCount) {
  int r = CompareStringW(0x7F, NORM_IGNORECASE | SORT_STRINGSORT, a, aCount, b, bCount);
  if (r == 0) return -1;   // only for arguments the platform rejects
  return r - 2;
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction, ownership and access.

String::String(const char* text) { Assign(text, WholeLength); }

String::String(const void* data, int bytes) { Assign(data, bytes); }

String::String(const wchar_t* text) {
  if (text != nullptr) Assign(text, WideBytes(WideLengthOf(text)));
}

String::String(const String& other) { Assign(other.Text(), other.length_); }

String& String::operator=(const String& other) {
  Assign(other.Text(), other.length_);
  return *this;
}

String::~String() { free(buffer_); }

void String::Clear() {
  free(buffer_);
  buffer_ = nullptr;
  length_ = 0;
  capacity_ = 0;
}

void String::Take(String& source) {
  if (&source == this) return;
  free(buffer_);
  buffer_ = source.buffer_;
  length_ = source.length_;
  capacity_ = source.capacity_;
  source.buffer_ = nullptr;
  source.length_ = 0;
  source.capacity_ = 0;
}

const char* String::Text() const { return buffer_ != nullptr ? buffer_ : kEmptyText; }

char String::CharA(int pos) const { return pos >= 0 && pos < length_ ? buffer_[pos] : 0; }

wchar_t String::CharW(int index) const { return index >= 0 && index < CountW() ? BufferW()[index] : 0; }

wchar_t* String::CharPtrW(int index) const {
  return index >= 0 && index < CountW() ? BufferW() + index : nullptr;
}

wchar_t String::LastCharW() const { return length_ >= 2 ? BufferW()[CountW() - 1] : 0; }

bool String::HoldsInContent(const void* data) const {
  const char* p = static_cast<const char*>(data);
  return buffer_ != nullptr && p >= buffer_ && p < buffer_ + length_;
}

// ---------------------------------------------------------------------------
// Length and storage.

bool String::ResizeBlock(int64_t capacity, bool tryOnly) {
  if (capacity > INT32_MAX) {
    if (tryOnly) return false;
    AllocationFailed(static_cast<size_t>(capacity));
  }
  void* block = ReallocWithRelease(buffer_, static_cast<size_t>(capacity));
  if (block == nullptr) {
    if (tryOnly) return false;
    AllocationFailed(static_cast<size_t>(capacity));
  }
  buffer_ = static_cast<char*>(block);
  capacity_ = static_cast<int32_t>(capacity);
  return true;
}

char* String::FinishLength(int32_t bytes) {
  length_ = bytes;
  buffer_[bytes] = 0;
  buffer_[bytes + 1] = 0;
  return buffer_;
}

char* String::GeneralLength(int64_t bytes, bool tryOnly) {
  if (bytes <= 0) {
    Clear();
    return nullptr;
  }
  if (bytes == length_) return buffer_;
  if (bytes > capacity_ - 2 || bytes < capacity_ - 1024) {
    int64_t capacity = GrowthCapacity(bytes);
    if (capacity != capacity_ && !ResizeBlock(capacity, tryOnly)) return nullptr;
  }
  return FinishLength(static_cast<int32_t>(bytes));
}

char* String::SlackLength(int64_t bytes, int64_t slack) {
  if (bytes <= 0) {
    Clear();
    return nullptr;
  }
  if (bytes > capacity_ - 2) ResizeBlock(bytes + (slack > 2 ? slack : 2), false);
  return FinishLength(static_cast<int32_t>(bytes));
}

char* String::SetLength(int bytes) { return GeneralLength(bytes, false); }

char* String::TrySetLength(int bytes) { return GeneralLength(bytes, true); }

char* String::SetLengthExact(int bytes) {
  if (bytes <= 0) {
    Clear();
    return nullptr;
  }
  int64_t capacity = static_cast<int64_t>(bytes) + 2;
  if (capacity != capacity_) ResizeBlock(capacity, false);
  return FinishLength(bytes);
}

char* String::TrySetLengthExact(int bytes) {
  if (bytes <= 0) {
    Clear();
    return nullptr;
  }
  int64_t capacity = static_cast<int64_t>(bytes) + 2;
  if ((capacity > capacity_ || capacity_ - capacity > 1024) && !ResizeBlock(capacity, true)) return nullptr;
  return FinishLength(bytes);
}

char* String::SetLengthWithSlack(int bytes, int slack) { return SlackLength(bytes, slack); }

wchar_t* String::SetCountW(int count) {
  return reinterpret_cast<wchar_t*>(GeneralLength(count > 0 ? WideBytes(count) : 0, false));
}

wchar_t* String::SetCountExactW(int count) {
  return reinterpret_cast<wchar_t*>(SetLengthExact(count > 0 ? WideBytes(count) : 0));
}

int String::SyncLengthW() {
  if (buffer_ == nullptr) {
    length_ = 0;
    return 0;
  }
  int limit = (capacity_ - 2) / 2;
  const wchar_t* text = BufferW();
  int index = 0;
  while (index < limit && text[index] != 0) ++index;
  FinishLength(index * 2);
  return index;
}

// ---------------------------------------------------------------------------
// Byte editing.

bool String::ReplaceRange(int pos, int count, int newCount) {
  if (pos < 0 || pos > length_) return false;
  if (count > 0 && newCount < 0) return false;
  if (count <= 0 && newCount <= 0) return false;
  if (count < 0) count = 0;
  if (count > length_ - pos) count = length_ - pos;
  int32_t oldLength = length_;
  int64_t tail = static_cast<int64_t>(oldLength) - pos - count;   // bytes after the range
  if (tail == 0) {
    // The range reaches the end: only the length changes.
    int64_t bytes = static_cast<int64_t>(pos) + newCount;
    SlackLength(bytes, EditSlack(bytes));
  } else if (count > newCount) {
    // Shrinks: move the tail and the first terminator byte down first.
    memmove(buffer_ + pos + newCount, buffer_ + pos + count, static_cast<size_t>(tail) + 1);
    GeneralLength(static_cast<int64_t>(oldLength) - count + newCount, false);
  } else if (count < newCount) {
    int64_t bytes = static_cast<int64_t>(oldLength) - count + newCount;
    SlackLength(bytes, EditSlack(bytes));
    memmove(buffer_ + pos + newCount, buffer_ + pos + count, static_cast<size_t>(tail));
  }
  return true;
}

bool String::Replace(int pos, int count, const void* data, int bytes) {
  if (data == nullptr) bytes = 0;
  if (bytes < 0) return false;   // rejected as a negative new count
  if (!HoldsInContent(data)) {
    if (!ReplaceRange(pos, count, bytes)) return false;
    if (bytes > 0) memcpy(buffer_ + pos, data, static_cast<size_t>(bytes));
    return true;
  }
  // The source is part of the own content; it is moved within the block,
  // never through a second buffer.
  if (pos < 0 || pos > length_ || (count <= 0 && bytes <= 0)) return false;
  int32_t range = count <= 0 ? 0 : (count > length_ - pos ? length_ - pos : count);
  int32_t from = static_cast<int32_t>(static_cast<const char*>(data) - buffer_);
  if (bytes > length_ - from) bytes = length_ - from;   // the source ends with the content
  if (bytes <= range) {
    // The new bytes fit in the old range: put them in place first, then let
    // the tail close the rest of the range.
    memmove(buffer_ + pos, buffer_ + from, static_cast<size_t>(bytes));
    if (bytes == range) return true;
    return ReplaceRange(pos, range, bytes);
  }
  if (!ReplaceRange(pos, range, bytes)) return false;
  // The content before the end of the old range kept its place; what came
  // after it moved up by the growth.
  int64_t growth = static_cast<int64_t>(bytes) - range;
  int64_t split = static_cast<int64_t>(pos) + range;
  int64_t end = static_cast<int64_t>(from) + bytes;
  int64_t firstEnd = end < split ? end : split;
  if (from < firstEnd) memmove(buffer_ + pos, buffer_ + from, static_cast<size_t>(firstEnd - from));
  int64_t secondStart = from > split ? from : split;
  if (secondStart < end) {
    memmove(buffer_ + pos + (secondStart - from), buffer_ + secondStart + growth,
            static_cast<size_t>(end - secondStart));
  }
  return true;
}

int String::ReplaceWithTextA(int pos, int count, const char* text) {
  int bytes = text != nullptr ? static_cast<int>(strlen(text)) : 0;
  Replace(pos, count, text, bytes);
  return bytes;
}

bool String::Assign(const void* data, int bytes) {
  if (data == nullptr || bytes <= 0) {
    Clear();
    return false;
  }
  if (bytes == WholeLength) {
    bytes = static_cast<int>(strlen(static_cast<const char*>(data)));
    if (bytes == 0) {
      Clear();
      return false;
    }
  }
  if (!HoldsInContent(data)) return Replace(0, WholeLength, data, bytes);
  // A range of the own content: cut away what follows it, then what
  // precedes it.
  int32_t from = static_cast<int32_t>(static_cast<const char*>(data) - buffer_);
  if (bytes > length_ - from) bytes = length_ - from;
  if (from + bytes < length_) ReplaceRange(from + bytes, WholeLength, 0);
  if (from > 0) ReplaceRange(0, from, 0);
  return true;
}

bool String::Append(const String& other) { return Replace(length_, 0, other.Text(), other.length_); }

bool String::Append(const void* data, int bytes) { return Replace(length_, 0, data, bytes); }

// ---------------------------------------------------------------------------
// Wide editing.

bool String::AssignW(const wchar_t* text, int count) {
  if (count == WholeLength) {
    if (text == nullptr) {
      Clear();
      return false;
    }
    count = static_cast<int>(wcslen(text));
  }
  if (count <= 0) {
    Clear();
    return false;
  }
  return Assign(text, WideBytes(count));
}

bool String::AppendW(const wchar_t* text, int count) {
  const int64_t chars = count == WholeLength ? WideLengthOf(text) : count;
  if (text == nullptr || chars <= 0) return false;
  return Append(text, WideBytes(chars));
}

namespace {

// The items' total length in wide characters, and whether an item lies in
// the text of own bytes [own, own + ownBytes]. An item at the very end (its
// terminator: an empty text) lies in it as well.
void MeasureItems(const wchar_t* first, va_list args, const char* own, int32_t ownBytes,
                  int64_t& total, bool& fromOwn) {
  va_list scan;
  va_copy(scan, args);
  total = 0;
  fromOwn = false;
  for (const wchar_t* item = first; item != nullptr; item = va_arg(scan, const wchar_t*)) {
    total += WideLengthOf(item);
    const char* p = reinterpret_cast<const char*>(item);
    if (own != nullptr && p >= own && p <= own + ownBytes) fromOwn = true;
  }
  va_end(scan);
}

// The bytes of an item at offset in an old text that still lies before end,
// but whose terminator may already be overwritten: measured only up to there.
size_t OldItemBytes(const char* source, size_t offset, int32_t end) {
  const wchar_t* unit = reinterpret_cast<const wchar_t*>(source);
  size_t units = 0;
  while (offset + units * 2 + 1 < static_cast<size_t>(end) && unit[units] != 0) ++units;
  return units * 2;
}

}  // namespace

void String::ListW(bool append, const wchar_t* first, va_list args) {
  // First the total, and whether an item lies in the own content; its
  // terminator is overwritten or moved like the rest.
  int64_t total = 0;
  bool fromSelf = false;
  MeasureItems(first, args, buffer_, length_, total, fromSelf);

  // Items from the own content are read by their offset once the block has
  // its new size. When assigning, they are needed until the last one is
  // copied, so the new text is built behind the old one, which is then cut
  // away.
  uintptr_t oldStart = reinterpret_cast<uintptr_t>(buffer_);
  uintptr_t oldEnd = oldStart + static_cast<uintptr_t>(length_);
  int32_t base = append ? CountW() * 2 : fromSelf ? length_ : 0;
  if (append && total == 0) return;
  int64_t bytes = base + total * 2;
  if (bytes > INT32_MAX) AllocationFailed(static_cast<size_t>(bytes));
  if (!append && !fromSelf && total == 0) {
    Clear();
    return;
  }
  GeneralLength(bytes, false);
  int64_t at = base;
  va_list copy;
  va_copy(copy, args);
  for (const wchar_t* item = first; item != nullptr; item = va_arg(copy, const wchar_t*)) {
    uintptr_t address = reinterpret_cast<uintptr_t>(item);
    const char* source = reinterpret_cast<const char*>(item);
    size_t itemBytes;
    if (fromSelf && address >= oldStart && address <= oldEnd) {
      size_t offset = address - oldStart;
      source = buffer_ + offset;
      itemBytes = OldItemBytes(source, offset, base);
    } else {
      itemBytes = wcslen(item) * 2;
    }
    memmove(buffer_ + at, source, itemBytes);
    at += static_cast<int64_t>(itemBytes);
  }
  va_end(copy);
  if (!append && fromSelf) ReplaceRange(0, base, 0);
}

void String::AssignListW(const wchar_t* first, ...) {
  va_list args;
  va_start(args, first);
  ListW(false, first, args);
  va_end(args);
}

void String::AppendListW(const wchar_t* first, ...) {
  va_list args;
  va_start(args, first);
  ListW(true, first, args);
  va_end(args);
}

void String::AppendWordW(const String& word) {
  int32_t wordChars = word.CountW();
  int32_t oldChars = CountW();
  GeneralLength((static_cast<int64_t>(oldChars) + wordChars + 1) * 2, false);
  // When the word is this string, its characters are still the first ones.
  const char* source = &word == this ? buffer_ : word.buffer_;
  if (wordChars > 0) memmove(buffer_ + oldChars * 2, source, static_cast<size_t>(wordChars) * 2);
  BufferW()[oldChars + wordChars] = L' ';
}

bool String::ReplaceW(int start, int count, const wchar_t* text, int length) {
  int32_t chars = CountW();
  if (start < 0 || start > chars) return false;
  int byteCount;
  if (count == WholeLength || count > chars - start) {
    byteCount = WholeLength;
  } else {
    byteCount = count <= 0 ? 0 : count * 2;
  }
  int64_t textChars = 0;
  if (text != nullptr) textChars = length == WholeLength ? WideLengthOf(text) : (length > 0 ? length : 0);
  return Replace(start * 2, byteCount, text, WideBytes(textChars));
}

bool String::InsertCharW(int index, wchar_t ch) {
  if (index < 0 || index > CountW()) return false;
  return Replace(index * 2, 0, &ch, 2);
}

bool String::KeepW(int start, int count) {
  int32_t chars = CountW();
  if (start < 0) start = 0;
  if (start >= chars || count <= 0) {
    Clear();
    return false;
  }
  if (count > chars - start) count = chars - start;
  return Assign(buffer_ + start * 2, count * 2);
}

bool String::MidW(String& dest, int count, int start) {
  if (&dest == this) return KeepW(start, count);
  int32_t chars = CountW();
  if (start < 0) start = 0;
  if (start >= chars || count <= 0) {
    dest.Clear();
    return false;
  }
  if (count > chars - start) count = chars - start;
  return dest.Assign(buffer_ + start * 2, count * 2);
}

bool String::EncloseW(wchar_t ch) {
  int32_t chars = CountW();
  GeneralLength((static_cast<int64_t>(chars) + 2) * 2, false);
  wchar_t* text = BufferW();
  memmove(text + 1, text, static_cast<size_t>(chars) * 2);
  text[0] = ch;
  text[chars + 1] = ch;
  return true;
}

bool String::StripEnclosingW(wchar_t ch) {
  int32_t chars = CountW();
  if (chars == 0) return false;
  const wchar_t* text = BufferW();
  if (text[0] != ch || text[chars - 1] != ch) return false;
  if (chars <= 2) {
    Clear();
  } else {
    Assign(buffer_ + 2, (chars - 2) * 2);
  }
  return true;
}

bool String::RemoveTrailingBackslashW() { return RemoveTrailingCharW(L'\\'); }

bool String::EnsureTrailingBackslashW() {
  if (LastCharW() == L'\\') return false;
  wchar_t backslash = L'\\';
  return Replace(CountW() * 2, 0, &backslash, 2);
}

bool String::RemoveTrailingCharA(char ch) {
  if (length_ == 0 || buffer_[length_ - 1] != ch) return false;
  return ReplaceRange(length_ - 1, 1, 0);
}

bool String::RemoveTrailingCharW(wchar_t ch) {
  int32_t chars = CountW();
  if (chars == 0 || BufferW()[chars - 1] != ch) return false;
  return ReplaceRange((chars - 1) * 2, 2, 0);
}

bool String::RemoveSuffixW(const wchar_t* text) {
  int64_t n = WideLengthOf(text);
  int32_t chars = CountW();
  if (n == 0 || n > chars) return false;
  if (memcmp(BufferW() + (chars - n), text, static_cast<size_t>(n) * 2) != 0) return false;
  return ReplaceRange(static_cast<int>((chars - n) * 2), static_cast<int>(n * 2), 0);
}

bool String::RemoveSuffixNoCaseW(const wchar_t* text) {
  int64_t n = WideLengthOf(text);
  int32_t chars = CountW();
  if (n == 0 || n > chars) return false;
  const wchar_t* tail = BufferW() + (chars - n);
  for (int64_t i = 0; i < n; ++i) {
    wchar_t a = tail[i], b = text[i];
    if (a >= L'A' && a <= L'Z') a = static_cast<wchar_t>(a + 32);
    if (b >= L'A' && b <= L'Z') b = static_cast<wchar_t>(b + 32);
    if (a != b) return false;
  }
  return ReplaceRange(static_cast<int>((chars - n) * 2), static_cast<int>(n * 2), 0);
}

int String::TrimLeftW() {
  int32_t chars = CountW();
  int32_t n = 0;
  while (n < chars && IsWhiteW(BufferW()[n])) ++n;
  if (n > 0) ReplaceRange(0, n * 2, 0);
  return n;
}

int String::TrimRightW() {
  int32_t chars = CountW();
  int32_t n = 0;
  while (n < chars && IsWhiteW(BufferW()[chars - 1 - n])) ++n;
  if (n > 0) ReplaceRange((chars - n) * 2, n * 2, 0);
  return n;
}

bool String::IsBlankW() const {
  int32_t chars = CountW();
  for (int32_t i = 0; i < chars; ++i) {
    if (!IsWhiteW(BufferW()[i])) return false;
  }
  return true;
}

bool String::EnsureLeadingBarA() {
  if (length_ > 0 && buffer_[0] == '|') return false;
  return Replace(0, 0, "|", 1);
}

bool String::EnsureTrailingNewlineA() {
  if (length_ > 0 && (buffer_[length_ - 1] == '\r' || buffer_[length_ - 1] == '\n')) return false;
  return Append("\r\n", 2);
}

void String::TakeLineW(String& out) {
  if (&out == this) {
    String line;
    TakeLineW(line);
    Take(line);
    return;
  }
  int32_t chars = CountW();
  if (chars == 0) {
    out.Clear();
    return;
  }
  const wchar_t* text = BufferW();
  for (int32_t i = 0; i < chars; ++i) {
    wchar_t ch = text[i];
    if (ch != 0 && ch != L'\r' && ch != L'\n') continue;
    int32_t removed = i + 1;
    if (ch != 0) {
      wchar_t partner = ch == L'\r' ? L'\n' : L'\r';
      if (i + 1 < chars && text[i + 1] == partner) removed = i + 2;
    }
    out.AssignW(text, i);
    ReplaceRange(0, removed * 2, 0);
    return;
  }
  out.Take(*this);
}

// ---------------------------------------------------------------------------
// Conversions in place.

void String::SwapBytes() {
  for (int32_t i = 0; i + 1 < length_; i += 2) {
    char low = buffer_[i];
    buffer_[i] = buffer_[i + 1];
    buffer_[i + 1] = low;
  }
}

bool String::AssignSwappedW(const wchar_t* text, int count) {
  if (!AssignW(text, count)) return false;
  SwapBytes();
  return true;
}

bool String::AssignNarrowedW(const wchar_t* text, int count) {
  if (text == nullptr) {
    Clear();
    return false;
  }
  if (count == WholeLength) count = static_cast<int>(wcslen(text));
  if (HoldsInContent(text)) {
    // Unit i lies at from + 2i, never before byte i: a forward walk reads
    // every unit before anything is written over it.
    int32_t from = static_cast<int32_t>(reinterpret_cast<const char*>(text) - buffer_);
    int32_t available = (length_ - from) / 2;
    if (count > available) count = available;
    if (count <= 0) {
      Clear();
      return false;
    }
    for (int32_t i = 0; i < count; ++i) buffer_[i] = buffer_[from + 2 * i];
    SetLengthExact(count);
    return true;
  }
  if (count <= 0) {
    Clear();
    return false;
  }
  SetLengthExact(count);
  for (int32_t i = 0; i < count; ++i) buffer_[i] = static_cast<char>(text[i] & 0xFF);
  return true;
}

void String::WidenInPlace() {
  int32_t n = length_;
  if (n == 0) return;
  GeneralLength(static_cast<int64_t>(n) * 2, false);
  // From the end: byte i goes to 2i, which is never before i.
  unsigned char* bytes = reinterpret_cast<unsigned char*>(buffer_);
  for (int32_t i = n - 1; i >= 0; --i) {
    unsigned char ch = bytes[i];
    bytes[2 * i] = ch;
    bytes[2 * i + 1] = 0;
  }
}

// ---------------------------------------------------------------------------
// Comparison and search.

bool String::Equals(const String& other) const {
  return length_ == other.length_ && (length_ == 0 || memcmp(buffer_, other.buffer_, length_) == 0);
}

bool String::EqualsW(const wchar_t* text) const {
  int64_t n = WideLengthOf(text);
  if (n != CountW()) return false;
  return n == 0 || memcmp(buffer_, text, static_cast<size_t>(n) * 2) == 0;
}

bool String::EqualsNoCaseW(const wchar_t* word, int count) const {
  if (count <= 0 || count != CountW() || word == nullptr) return false;
  return CompareNoCase(BufferW(), count, word, count) == 0;
}

int String::CompareNoCaseW(const wchar_t* text, int count) const {
  if (count == WholeLength) count = static_cast<int>(WideLengthOf(text));
  if (count <= 0) return length_ == 0 ? 0 : 1;
  if (buffer_ == nullptr) return -1;
  if (text == nullptr) return 1;
  // One unit more than the shorter side, so that its terminator takes part.
  int32_t chars = CountW();
  int32_t units = (count < chars ? count : chars) + 1;
  return CompareNoCase(BufferW(), units, text, units);
}

int String::FindCharW(wchar_t ch, int flags) const {
  int32_t chars = CountW();
  const wchar_t* text = BufferW();
  bool ignoreCase = (flags & IgnoreCase) != 0;
  if (ignoreCase) ch = UpperCharW(ch);
  int32_t i = 0;
  while (i < chars) {
    wchar_t c = text[i];
    if ((flags & SkipQuoted) != 0 && c == L'"') {
      ++i;
      while (i < chars && text[i] != L'"') ++i;
      if (i >= chars) break;   // an unclosed run ends the search
      ++i;
      continue;
    }
    if (ignoreCase) c = UpperCharW(c);
    if (c == ch) return i;
    ++i;
  }
  return (flags & CountWhenMissing) != 0 ? chars : -1;
}

int String::FindLastW(const wchar_t* text) const {
  int64_t n = WideLengthOf(text);
  int32_t chars = CountW();
  if (n == 0 || n > chars) return -1;
  for (int64_t i = chars - n; i >= 0; --i) {
    if (memcmp(BufferW() + i, text, static_cast<size_t>(n) * 2) == 0) return static_cast<int>(i);
  }
  return -1;
}

int String::FindFirstOfW(const wchar_t* set) const {
  if (set == nullptr || set[0] == 0) return -1;
  int32_t chars = CountW();
  for (int32_t i = 0; i < chars; ++i) {
    wchar_t c = BufferW()[i];
    if (c != 0 && wcschr(set, c) != nullptr) return i;
  }
  return -1;
}

// ---------------------------------------------------------------------------
// Numbers.

void String::AppendDecimalA(int32_t value) { AppendDecimalA(static_cast<int64_t>(value)); }

void String::AppendDecimalA(int64_t value) {
  if (value < 0) {
    char digits[24];
    int n = 0;
    // Negated as unsigned, so that the smallest value has a magnitude too.
    uint64_t magnitude = static_cast<uint64_t>(0) - static_cast<uint64_t>(value);
    do {
      digits[sizeof digits - 1 - n++] = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    digits[sizeof digits - 1 - n++] = '-';
    Append(digits + sizeof digits - n, n);
    return;
  }
  AppendDecimalA(static_cast<uint64_t>(value));
}

void String::AppendDecimalA(uint64_t value) {
  char digits[24];
  int n = 0;
  do {
    digits[sizeof digits - 1 - n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  Append(digits + sizeof digits - n, n);
}

int String::ToIntA() const {
  bool negative;
  return static_cast<int>(ParseNumber<char, uint32_t>(Text(), length_, negative));
}

int String::ToIntW() const {
  bool negative;
  return static_cast<int>(ParseNumber<wchar_t, uint32_t>(TextW(), CountW(), negative));
}

int64_t String::ToInt64W() const {
  bool negative;
  return static_cast<int64_t>(ParseNumber<wchar_t, uint64_t>(TextW(), CountW(), negative));
}

// ---------------------------------------------------------------------------
// Formatting.

char* String::FormatTail(int32_t keep, int64_t extra, bool fresh, char*& oldBlock) {
  oldBlock = nullptr;
  int64_t total = static_cast<int64_t>(keep) + extra;
  // The capacity the general rule gives the new length. Even where it keeps
  // the capacity, the formatter gets a new block: it writes over the
  // terminator of the content, which an argument taken from the content
  // still needs, and the old block is freed only after the second pass.
  bool keepsCapacity = !fresh && buffer_ != nullptr && total <= capacity_ - 2 && total >= capacity_ - 1024;
  int64_t capacity = keepsCapacity ? capacity_ : GrowthCapacity(total);
  if (capacity > INT32_MAX) AllocationFailed(static_cast<size_t>(capacity));
  char* block = static_cast<char*>(ReallocWithRelease(nullptr, static_cast<size_t>(capacity)));
  if (block == nullptr) AllocationFailed(static_cast<size_t>(capacity));
  if (keep > 0) memcpy(block, buffer_, static_cast<size_t>(keep));
  oldBlock = buffer_;
  buffer_ = block;
  capacity_ = static_cast<int32_t>(capacity);
  return FinishLength(static_cast<int32_t>(total));
}

namespace {

// Formats narrow text: the run-time's C99 formatter reports the full length
// even when the output is cut.
int FormatNarrow(char* target, size_t units, const char* format, va_list args) {
  return __mingw_vsnprintf(target, units, format, args);
}

// Formats wide text with the platform formatter, where "%s" takes wide text.
// It answers -1 without a length when the output is cut; a counting pass
// then measures it. Answers the full length, or a negative value on a
// format error; `fits` tells whether the output is complete in the target.
int FormatWide(wchar_t* target, size_t units, const wchar_t* format, va_list args, bool& fits) {
  va_list count;
  va_copy(count, args);
  int n = _vsnwprintf(target, units, format, args);
  fits = n >= 0 && static_cast<size_t>(n) < units;
  if (n < 0) n = _vscwprintf(format, count);
  va_end(count);
  return n;
}

}  // namespace

void String::AppendFormatVA(const char* format, va_list args) {
  if (format == nullptr) return;
  char local[kFormatUnits];
  va_list again;
  va_copy(again, args);
  int n = FormatNarrow(local, kFormatUnits, format, args);
  if (n > 0 && n < kFormatUnits) {
    Append(local, n);
  } else if (n > 0) {
    char* oldBlock;
    int32_t keep = length_;
    char* block = FormatTail(keep, n, false, oldBlock);
    FormatNarrow(block + keep, static_cast<size_t>(n) + 1, format, again);
    free(oldBlock);
  }
  va_end(again);
}

void String::AppendFormatVW(const wchar_t* format, va_list args) {
  if (format == nullptr) return;
  wchar_t local[kFormatUnits];
  va_list again;
  va_copy(again, args);
  bool fits;
  int n = FormatWide(local, kFormatUnits, format, args, fits);
  if (n > 0 && fits) {
    Append(local, n * 2);
  } else if (n > 0) {
    char* oldBlock;
    int32_t keep = length_;
    char* block = FormatTail(keep, WideBytes(n), false, oldBlock);
    _vsnwprintf(reinterpret_cast<wchar_t*>(block + keep), static_cast<size_t>(n) + 1, format, again);
    free(oldBlock);
  }
  va_end(again);
}

void String::AppendFormatA(const char* format, ...) {
  va_list args;
  va_start(args, format);
  AppendFormatVA(format, args);
  va_end(args);
}

void String::AppendFormatW(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  AppendFormatVW(format, args);
  va_end(args);
}

// Clear, then append; the arguments may be this string's own text, so the
// old block is freed only after the formatter has read them.
void String::FormatA(const char* format, ...) {
  va_list args, again;
  va_start(args, format);
  va_copy(again, args);
  char local[kFormatUnits];
  int n = format != nullptr ? FormatNarrow(local, kFormatUnits, format, args) : -1;
  if (n > 0 && n < kFormatUnits) {
    Clear();
    Append(local, n);
  } else if (n > 0) {
    char* oldBlock;
    length_ = 0;
    char* block = FormatTail(0, n, true, oldBlock);
    FormatNarrow(block, static_cast<size_t>(n) + 1, format, again);
    free(oldBlock);
  } else {
    Clear();
  }
  va_end(again);
  va_end(args);
}

void String::FormatW(const wchar_t* format, ...) {
  va_list args, again;
  va_start(args, format);
  va_copy(again, args);
  wchar_t local[kFormatUnits];
  bool fits = false;
  int n = format != nullptr ? FormatWide(local, kFormatUnits, format, args, fits) : -1;
  if (n > 0 && fits) {
    Clear();
    Append(local, n * 2);
  } else if (n > 0) {
    char* oldBlock;
    length_ = 0;
    char* block = FormatTail(0, WideBytes(n), true, oldBlock);
    _vsnwprintf(reinterpret_cast<wchar_t*>(block), static_cast<size_t>(n) + 1, format, again);
    free(oldBlock);
  } else {
    Clear();
  }
  va_end(again);
  va_end(args);
}

// ---------------------------------------------------------------------------
// Line wrapping.

bool String::FindWrapPointA(int& pos, int width) const { return sg_wrap::FindWrapPoint(Text(), length_, pos, width); }

bool String::FindWrapPointW(int& pos, int width) const { return sg_wrap::FindWrapPoint(TextW(), CountW(), pos, width); }
