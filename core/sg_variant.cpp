// Variant: typed values, their conversions, and the text of the date tags.
#include "sg_variant.h"

#include <math.h>

#include "sg_numbers.h"
#include "sg_syserr.h"

// Each value has a tag, which says what it means, and a storage class, which says which member
// holds it. The setters run Clear before filling in their own member, so the members not in use
// stay at their defaults. Conversions read both: tags pick text, date and unsigned handling, while
// storage picks between integer and floating numbers, and whatever matches no branch gives empty
// text or 0.
void Variant::Clear() {
  tag_ = Empty;
  storage_ = StoredNothing;
  integer_ = 0;
  floating_ = 0;
  text_.Clear();
  dateTime_ = DateTime();
}

void Variant::SetInt32(int32_t value) {
  Clear();
  tag_ = Int32;
  storage_ = StoredInteger;
  integer_ = value;
}

void Variant::SetInt64(int64_t value) {
  Clear();
  tag_ = Int64;
  storage_ = StoredInteger;
  integer_ = value;
}

void Variant::SetUInt64(uint64_t value) {
  Clear();
  tag_ = UInt64;
  storage_ = StoredInteger;
  // The cast keeps the bit pattern, so 18446744073709551615 is held as -1; the text conversions
  // cast it back when the tag is UInt64.
  integer_ = static_cast<int64_t>(value);
}

void Variant::SetNarrow(const char* text) {
  // Built before TakeText runs Clear, so a pointer into this Variant's own text is read while that
  // text still exists.
  String copy(text);
  TakeText(NarrowText, copy);
}

void Variant::SetWide(const wchar_t* text) {
  String copy(text);
  TakeText(WideText, copy);
}

// The String passed in must not be this Variant's own text_, because Clear empties that before
// Take runs.
void Variant::TakeText(int32_t tag, String& text) {
  Clear();
  tag_ = tag;
  storage_ = StoredText;
  text_.Take(text);
}

// The tag may be an integer one such as Int32, so number conversions must test storage_ rather
// than tag_.
void Variant::SetFloating(int32_t tag, double value) {
  Clear();
  tag_ = tag;
  storage_ = StoredFloating;
  floating_ = value;
}

void Variant::SetDateTime(int32_t tag, const DateTime& value) {
  Clear();
  tag_ = tag;
  storage_ = StoredDateTime;
  dateTime_ = value;
}

String Variant::AsWide() const {
  String out;
  if (tag_ == WideText) return text_;
  if (tag_ == NarrowText) {
    ToWide(text_.Text(), text_.Length(), out, AnsiCodePage);
    return out;
  }
  if (tag_ == DateOnly || tag_ == DateAndTime || tag_ == TimeOfDay) {
    String narrow;
    DateTimeVariantText(tag_, dateTime_, narrow);
    ToWide(narrow.Text(), narrow.Length(), out, AnsiCodePage);
    return out;
  }
  if (storage_ == StoredInteger) {
    String narrow;
    if (tag_ == UInt64)
      narrow.AppendDecimalA(static_cast<uint64_t>(integer_));
    else
      narrow.AppendDecimalA(integer_);
    ToWide(narrow.Text(), narrow.Length(), out, AnsiCodePage);
    return out;
  }
  if (storage_ == StoredFloating) AssignRealW(out, floating_);
  return out;
}

String Variant::AsNarrow() const {
  String out;
  if (tag_ == NarrowText) return text_;
  if (tag_ == WideText) {
    FromWide(text_, out, AnsiCodePage);
    return out;
  }
  if (tag_ == DateOnly || tag_ == DateAndTime || tag_ == TimeOfDay) {
    DateTimeVariantText(tag_, dateTime_, out);
    return out;
  }
  if (storage_ == StoredInteger) {
    if (tag_ == UInt64)
      out.AppendDecimalA(static_cast<uint64_t>(integer_));
    else
      out.AppendDecimalA(integer_);
    return out;
  }
  if (storage_ == StoredFloating) {
    String wide;
    AssignRealW(wide, floating_);
    FromWide(wide, out, AnsiCodePage);
  }
  return out;
}

namespace {

// Truncates toward zero into the 64-bit range; out-of-range values saturate
// and NaN gives 0, so that no conversion is undefined.
int64_t TruncateToInt64(double value) {
  // NaN compares false with both bounds below and would otherwise reach the cast.
  if (isnan(value)) return 0;
  // As a double this literal rounds up to 2^63, the first value that no longer fits, hence >=
  // rather than >.
  if (value >= 9223372036854775807.0) return INT64_MAX;
  if (value <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(value);
}

}  // namespace

int32_t Variant::AsInt32() const {
  switch (storage_) {
    case StoredInteger:
      return static_cast<int32_t>(static_cast<uint32_t>(integer_));
    case StoredFloating:
      // Saturation applies to 64 bits and the low 32 are then kept: 1e10 gives 1410065408, and
      // 1e300 becomes INT64_MAX and gives -1.
      return static_cast<int32_t>(static_cast<uint32_t>(TruncateToInt64(floating_)));
    case StoredDateTime:
      return dateTime_.dayNumber;
    default:
      break;
  }
  if (tag_ == NarrowText) return text_.ToIntA();
  if (tag_ == WideText) return text_.ToIntW();
  return 0;
}

int64_t Variant::AsInt64() const {
  switch (storage_) {
    case StoredInteger:
      return integer_;
    case StoredFloating:
      return TruncateToInt64(floating_);
    case StoredDateTime:
      return dateTime_.dayNumber;
    default:
      break;
  }
  if (tag_ == WideText) return text_.ToInt64W();
  if (tag_ == NarrowText) {
    String wide;
    // Widened first so that both text tags go through the same 64-bit parser.
    ToWide(text_.Text(), text_.Length(), wide, AnsiCodePage);
    return wide.ToInt64W();
  }
  return 0;
}

bool DateTimeVariantText(int tag, const DateTime& value, String& narrow) {
  narrow.Clear();
  const char* pattern = nullptr;
  bool date = value.HasValidDate();
  bool time = value.HasValidTime();
  switch (tag) {
    case Variant::DateOnly:
      if (date) pattern = "m/d/yy";
      break;
    case Variant::DateAndTime:
      if (date)
        pattern = time ? "m/d/yy HH:ii:ss" : "m/d/yy";
      else if (time)
        pattern = "HH:ii:ss";
      break;
    case Variant::TimeOfDay:
      if (time) pattern = "HH:ii:ss";
      break;
    default:
      return false;
  }
  // A date tag whose value lacks the needed valid part leaves pattern null: narrow stays empty,
  // yet the answer is still true.
  if (pattern) {
    String text = value.FormatDateTime(pattern);
    narrow.Take(text);
  }
  return true;
}
