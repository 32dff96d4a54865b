// Number formatting: the compact decimal form of floating values, cardinal
// numbers in English words (plain, cheque, fraction, year and decimal-point
// styles) and ordinals in digits or words. Word output is narrow ASCII with
// capitalised words separated by single spaces.
#pragma once
#include <stdint.h>

#include "sg_string.h"

// NumberWords styles. Any other selector reads as PlainStyle.
constexpr int32_t PlainStyle = 0;      // integer part only
constexpr int32_t CheckStyle = 1;      // "... and 34/100" or "... and No/100"
constexpr int32_t FractionStyle = 2;   // "... and One Half", "... and 200/1000"
constexpr int32_t YearStyle = 3;       // 1984 reads "Nineteen Eighty Four"
constexpr int32_t PointStyle = -1;     // "... Point Two Five"

// Replaces the content with value formatted as "%.6f" without trailing zeros
// and without a trailing decimal point (1.5, 2, -2.25; 1e-7 gives 0; negative
// zero and negative values that round to zero give 0). The A form writes
// narrow text, the W form wide text; both format with the platform's printf,
// which rounds a value exactly halfway away from zero (0.0078125 gives
// 0.007813), so the two forms always agree.
String& AssignRealA(String& text, double value);
String& AssignRealW(String& text, double value);

// The value in English words in the given style. Words are defined for
// magnitudes below 2147483648; larger finite values keep counting in millions
// ("Three Thousand Million"), and a value that is not a number gives empty
// text.
String NumberWords(double value, int32_t style);

// n in decimal followed by "st", "nd", "rd" or "th" (every negative number
// ends in "th").
String OrdinalDigits(int32_t n);

// n as an ordinal in words: "First", "Twenty First", "One Hundred Twelfth",
// "Zeroth"; negative numbers start with "Negative ".
String OrdinalWords(int32_t n);
