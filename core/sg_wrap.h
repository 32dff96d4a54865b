// The wrap-point search over plain text: where a line of a given width ends.
// Shared by String's FindWrapPointA/W and the heap-free console writer, so it
// works on a bare buffer and needs nothing else from the library.
#pragma once
#include <stdint.h>

namespace sg_wrap {

template <typename Char>
bool IsBreakChar(Char ch) {
  return ch == ' ' || ch == '-' || ch == ';' || ch == '>' || ch == '\t' || ch == '/' || ch == '\\';
}

// One step of folding `text` (count units) at `width` units, starting at pos.
// Answers true when a line end must be inserted at the position left in pos;
// false when the text breaks by itself (pos then moves past its line end) or
// the rest fits (pos at the end). Only units at pos or later are read, so a
// caller may write out what lies before pos and go on with the same text.
template <typename Char>
bool FindWrapPoint(const Char* text, int count, int& pos, int width) {
  if (pos < 0) {
    pos = count;
    return false;
  }
  if (pos >= count) return false;
  // A width below one would never move pos forward.
  if (width < 1) width = 1;
  auto at = [&](int64_t index) -> Char {
    return index >= 0 && index < count ? text[index] : Char(0);
  };
  int start = pos;
  int64_t lastBreak = -1;
  for (int i = 0; i < width; ++i) {
    int index = pos;
    Char ch = at(index);
    if (ch == 0) return false;   // the rest fits
    if (ch == '\r' || ch == '\n') {
      Char partner = ch == '\r' ? Char('\n') : Char('\r');
      pos = at(index + 1) == partner ? index + 2 : index + 1;
      return false;   // the text breaks here by itself
    }
    if (IsBreakChar(ch)) lastBreak = index + 1;
    ++pos;
  }
  int64_t end = static_cast<int64_t>(start) + width;
  Char next = at(end);
  int64_t cut = end;
  if (!(lastBreak < 0 || next == 0 || next == ' ' || next == '\n' || next == '\r' ||
        next == '\t')) {
    cut = lastBreak;
  }
  int64_t newPos = cut;
  Char there = at(cut);
  if (there == ' ' || there == '\t') {
    newPos = cut + 1;
    Char after = at(cut + 1);
    if (at(cut - 1) == '.' && (after == ' ' || after == '\t')) newPos = cut + 2;
  }
  pos = newPos > count ? count : static_cast<int>(newPos);
  if (pos >= count) return false;
  Char ch = text[pos];
  return ch != '\r' && ch != '\n';
}

}   // namespace sg_wrap
