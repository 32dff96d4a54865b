// Variant: a typed value exchanged with a settings store (the registry store
// of sg_registry.h reads and writes them), and the text of its date tags.
#pragma once
#include <stdint.h>

#include "sg_dates.h"
#include "sg_string.h"

// A typed value exchanged with a settings store. It owns its text.
class Variant {
 public:
  // Type tags.
  static constexpr int32_t Empty = 0;
  static constexpr int32_t Int32 = 6;
  static constexpr int32_t Int64 = 8;
  static constexpr int32_t UInt64 = 9;
  static constexpr int32_t NarrowText = 12;
  static constexpr int32_t DateOnly = 13;
  static constexpr int32_t DateAndTime = 14;
  static constexpr int32_t TimeOfDay = 15;
  static constexpr int32_t WideText = 18;
  // Storage classes (0 while the Variant is empty).
  static constexpr int32_t StoredNothing = 0;
  static constexpr int32_t StoredInteger = 1;
  static constexpr int32_t StoredFloating = 2;
  static constexpr int32_t StoredText = 3;
  static constexpr int32_t StoredDateTime = 4;

  int32_t Tag() const { return tag_; }
  int32_t Storage() const { return storage_; }
  int64_t Integer() const { return integer_; }
  double Floating() const { return floating_; }
  const String& Text() const { return text_; }
  String& Text() { return text_; }
  const DateTime& DateValue() const { return dateTime_; }

  void Clear();                          // tag 0, storage none
  void SetInt32(int32_t value);          // tag 6
  void SetInt64(int64_t value);          // tag 8
  void SetUInt64(uint64_t value);        // tag 9
  // Text of the given width; the Variant takes over the text's buffer.
  void SetNarrow(const char* text);      // tag 12
  void SetWide(const wchar_t* text);     // tag 18
  void TakeText(int32_t tag, String& text);   // tag 12 or 18
  // Floating storage under a caller's tag (for example 6 or 8).
  void SetFloating(int32_t tag, double value);
  void SetDateTime(int32_t tag, const DateTime& value);   // DateOnly, DateAndTime or TimeOfDay

  // Conversions. Text: tag 18 as is, tag 12 from the ANSI code page, integers
  // in decimal (unsigned for tag 9), floating values in compact decimal, the
  // date tags by the date formatter; anything else empty.
  String AsWide() const;
  // The same as narrow text in the ANSI code page ("?" for what it lacks).
  String AsNarrow() const;
  // Integers: low bits of integer storage, floating values truncated toward
  // zero, the day number of a date, the first number of a text, else 0.
  int32_t AsInt32() const;
  int64_t AsInt64() const;

 private:
  int32_t tag_ = Empty;
  int32_t storage_ = StoredNothing;
  int64_t integer_ = 0;
  double floating_ = 0;
  String text_;
  DateTime dateTime_;
};

// Text of a date-typed value: DateOnly ("m/d/yy"), DateAndTime ("m/d/yy
// HH:ii:ss", or the date alone without a valid time, or the time alone
// without a valid date), TimeOfDay ("HH:ii:ss"). Fills narrow text (empty
// when the value has no valid date or time) and answers false, with empty
// text, for any other tag.
bool DateTimeVariantText(int tag, const DateTime& value, String& narrow);
