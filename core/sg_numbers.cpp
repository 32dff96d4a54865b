// Number texts: the compact decimal form of floating values, and numbers and
// ordinals in English words.
#include "sg_numbers.h"

#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "sg_numtext.h"

namespace {

const char* const kUnits[20] = {
    "Zero",    "One",     "Two",       "Three",    "Four",     "Five",    "Six",
    "Seven",   "Eight",   "Nine",      "Ten",      "Eleven",   "Twelve",  "Thirteen",
    "Fourteen", "Fifteen", "Sixteen",  "Seventeen", "Eighteen", "Nineteen"};

// Twenty to ninety.
const char* const kTens[8] = {"Twenty", "Thirty",  "Forty",  "Fifty",
                              "Sixty",  "Seventy", "Eighty", "Ninety"};

// Indexed 1 to 9.
const char* const kOrdinalUnits[10] = {nullptr, "First",  "Second",  "Third", "Fourth",
                                       "Fifth", "Sixth", "Seventh", "Eighth", "Ninth"};
const char* const kOrdinalTens[10] = {nullptr,      "Tenth",     "Twentieth",
                                      "Thirtieth",  "Fortieth",  "Fiftieth",
                                      "Sixtieth",   "Seventieth", "Eightieth",
                                      "Ninetieth"};

// One to seven eighths.
const char* const kEighths[7] = {"One Eighth",   "One Fourth",    "Three Eighths",
                                 "One Half",     "Five Eighths",  "Three Fourths",
                                 "Seven Eighths"};

// Room for "%.6f" of any double (309 digits, sign, point and decimals).
constexpr int kNumberBufferBytes = 512;

// Formats into buffer with the platform run-time library's narrow printf,
// the one whose wide twin the W forms use, so that narrow and wide texts
// agree digit for digit; it rounds a value exactly halfway between two
// results away from zero (0.0078125 gives 0.007813 with six decimals, 12.5
// gives 13 without). Returns the length.
__attribute__((format(ms_printf, 2, 3))) int PlatformFormat(char (&buffer)[kNumberBufferBytes],
                                                            const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = _vsnprintf(buffer, kNumberBufferBytes - 1, format, args);
  va_end(args);
  if (n < 0 || n > kNumberBufferBytes - 1) n = kNumberBufferBytes - 1;
  buffer[n] = 0;
  return n;
}

void AppendPlatformFormat(String& out, const char* format, double value) {
  char buffer[kNumberBufferBytes];
  int n = PlatformFormat(buffer, format, value);
  out.Append(buffer, n);
}

// Takes the whole multiples of scale out of x (x >= 0) and returns their
// count. Within the 32-bit range the count is the truncated product with the
// reciprocal; the checks only keep the remainder within [0, scale) where the
// product would be off by one, which it never is for 32-bit magnitudes.
double TakeScale(double& x, double scale, double reciprocal) {
  double count;
  if (x < 9007199254740992.0) {   // 2^53: every whole number is exact below it
    count = trunc(Exact(x * reciprocal));
    if (count * scale > x)
      count -= 1;
    else if ((count + 1) * scale <= x)
      count += 1;
    x -= count * scale;
  } else {
    double rest = fmod(x, scale);
    count = (x - rest) / scale;
    x = rest;
  }
  return count;
}

void AppendWords(String& out, double x, int32_t style);

// The suffix of the style for the fractional part f (0 <= f < 1).
void AppendSuffix(String& out, double f, int32_t style) {
  if (style == CheckStyle) {
    if (f == 0)
      AppendText(out, " and No/100");
    else
      AppendPlatformFormat(out, " and %.0f/100", f * 100);
  } else if (style == FractionStyle) {
    if (f == 0) return;
    AppendText(out, " and ");
    for (int k = 1; k <= 7; ++k) {
      if (fabs(f - k * 0.125) <= 0.00001) {
        AppendText(out, kEighths[k - 1]);
        return;
      }
    }
    if (f > 0.00001) AppendPlatformFormat(out, "%.0f/1000", f * 1000);
  } else if (style == PointStyle) {
    AppendText(out, " Point");
    char piece[kNumberBufferBytes];
    const int length = PlatformFormat(piece, "%.3f", f);
    const char* digits = piece + 2;   // after the leading digit and the point
    int count = length - 2;
    for (int i = 0; i < count; ++i) {
      AppendText(out, " ");
      AppendText(out, kUnits[digits[i] - '0']);
      bool onlyZeros = true;
      for (int j = i + 1; j < count; ++j)
        if (digits[j] != '0') onlyZeros = false;
      if (onlyZeros) break;
    }
  }
}

// A year above 100 and below 10000 whose last three digits are not below 10
// reads in two halves ("Nineteen Eighty Four", "Twenty Oh Five"); false for
// every other year, which reads as a plain number.
bool AppendYearHalves(String& out, double x) {
  if (!(x > 100 && x < 10000 && static_cast<int32_t>(x) % 1000 >= 10)) return false;
  AppendWords(out, Exact(x * 0.01), PlainStyle);
  int32_t rest = static_cast<int32_t>(x) % 100;
  AppendText(out, rest < 10 ? " Oh " : " ");
  AppendWords(out, rest, PlainStyle);
  return true;
}

// After the words of one step: whether a whole part is left, then with the
// space before its words.
bool SpaceIfMore(String& out, double x) {
  bool more = trunc(x) != 0;
  if (more) AppendText(out, " ");
  return more;
}

// The whole part of x (x >= 0) in words, a step at a time; leaves the
// fraction in x. Each step writes its words, then either stops when nothing
// whole is left or adds the space before the next words.
void AppendWholeWords(String& out, double& x) {
  bool whole = true;
  if (x >= 1000000) {
    AppendWords(out, TakeScale(x, 1000000, 0.000001), PlainStyle);
    AppendText(out, " Million");
    whole = SpaceIfMore(out, x);
  }
  if (whole && x >= 1000) {
    AppendWords(out, TakeScale(x, 1000, 0.001), PlainStyle);
    AppendText(out, " Thousand");
    whole = SpaceIfMore(out, x);
  }
  if (whole && x >= 100) {
    int32_t hundreds = static_cast<int32_t>(x) / 100;
    AppendWords(out, hundreds, PlainStyle);
    AppendText(out, " Hundred");
    x -= hundreds * 100;
    whole = SpaceIfMore(out, x);
  }
  if (whole && x >= 20) {
    x -= 20;
    int32_t tens = static_cast<int32_t>(x) / 10;
    AppendText(out, kTens[tens]);
    x -= tens * 10;
    whole = SpaceIfMore(out, x);
  }
  if (whole) {
    AppendText(out, kUnits[static_cast<int32_t>(x)]);
    x -= trunc(x);
  }
}

void AppendWords(String& out, double x, int32_t style) {
  if (style == YearStyle) {
    if (AppendYearHalves(out, x)) return;
    style = PlainStyle;
  }
  if (style != CheckStyle && style != FractionStyle && style != PointStyle) style = PlainStyle;

  if (x < 0) {
    AppendText(out, "Negative ");
    x = -x;
  }
  if (style == PointStyle) {
    // When the three decimals round up to a whole unit ("1.000"), the
    // integer part is read one higher: 5.9996 reads "Six Point Zero", not
    // "Five Point Zero".
    char decimals[kNumberBufferBytes];
    PlatformFormat(decimals, "%.3f", x - trunc(x));
    if (decimals[0] == '1') x = trunc(x) + 1;
  }
  AppendWholeWords(out, x);
  AppendSuffix(out, x - trunc(x), style);
}

// Drops trailing zeros and then a trailing decimal point from "%.6f" output.
// Sets start past a minus sign that only a zero would follow: a negative
// value too small for six decimals ("-0.000000") reads as plain zero.
template <typename Char>
int CompactLength(const Char* text, int length, int& start) {
  while (length > 0 && text[length - 1] == '0') --length;
  if (length > 0 && text[length - 1] == '.') --length;
  start = (length == 2 && text[0] == '-' && text[1] == '0') ? 1 : 0;
  return length - start;
}

}  // namespace

String& AssignRealA(String& text, double value) {
  if (value == 0) value = 0;   // negative zero prints as plain zero
  char buffer[kNumberBufferBytes];
  int length = PlatformFormat(buffer, "%.*f", 6, value);
  int start;
  length = CompactLength(buffer, length, start);
  String compact(buffer + start, length);
  text.Take(compact);
  return text;
}

String& AssignRealW(String& text, double value) {
  if (value == 0) value = 0;
  text.FormatW(L"%.*f", 6, value);
  int start;
  int count = CompactLength(text.TextW(), text.CountW(), start);
  String compact;
  compact.AssignW(text.TextW() + start, count);
  text.Take(compact);
  return text;
}

String NumberWords(double value, int32_t style) {
  String out;
  if (!isfinite(value)) return out;
  AppendWords(out, value, style);
  return out;
}

String OrdinalDigits(int32_t n) {
  String out;
  out.FormatA("%d", n);
  const char* suffix = "th";
  if (n < 4 || n > 20) {
    // C remainders keep the sign of n, so negative numbers fall through to "th".
    if (n % 10 == 1 && n % 100 != 11)
      suffix = "st";
    else if (n % 10 == 2 && n % 100 != 12)
      suffix = "nd";
    else if (n % 10 == 3 && n % 100 != 13)
      suffix = "rd";
  }
  AppendText(out, suffix);
  return out;
}

String OrdinalWords(int32_t value) {
  String out;
  // 64 bits so that the most negative value has a magnitude too.
  int64_t n = value;
  if (n < 0) {
    AppendText(out, "Negative ");
    n = -n;
  }
  int64_t r = n % 100;
  if (r == 12) {
    if (n - 12 != 0) {
      AppendWords(out, static_cast<double>(n - 12), PlainStyle);
      AppendText(out, " ");
    }
    AppendText(out, "Twelfth");
  } else if (r == 0 || (r >= 10 && r <= 19)) {
    AppendWords(out, static_cast<double>(n), PlainStyle);
    AppendText(out, "th");
  } else {
    int64_t u = n % 10;
    if (u != 0) {
      if (n - u != 0) {
        AppendWords(out, static_cast<double>(n - u), PlainStyle);
        AppendText(out, " ");
      }
      AppendText(out, kOrdinalUnits[u]);
    } else {
      int64_t hundreds = n / 100 * 100;
      if (hundreds != 0) {
        AppendWords(out, static_cast<double>(hundreds), PlainStyle);
        AppendText(out, " ");
      }
      AppendText(out, kOrdinalTens[r / 10]);
    }
  }
  return out;
}
