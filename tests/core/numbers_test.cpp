// Number formatting: compact decimals, cardinal words in every style,
// ordinals in digits and words.
#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>

#include <string>

#include "sg_core.h"

namespace {

// Runs the number formatters over tables of inputs and exact expected texts, and compares the
// results as standard strings. NumberWords, OrdinalDigits and OrdinalWords return a new String,
// while AssignRealA and AssignRealW write into one the caller passes. Besides the tables, a small
// parser turns plain words back into a number, which covers far more values than could be listed
// by hand.
std::string Narrow(const String& s) { return std::string(s.Text(), s.Length()); }

std::wstring Wide(const String& s) { return std::wstring(s.TextW(), s.CountW()); }

// The style is a plain integer so that rows can also hold selectors outside the known styles, such
// as 7 and -2.
struct WordsCase {
  double value;
  int32_t style;
  const char* expected;
};

TEST(NumberWords, EveryStyle) {
  // Rows are grouped by style. Check style always shows hundredths, with "No" for none. Fraction
  // style names halves, fourths and eighths and otherwise gives unreduced thousandths: 3.2 is
  // 200/1000, and 3.0625 rounds to 63. Point style rounds to three decimals and drops trailing
  // zeros, so 5.0625 reads as Zero Six Three. Year style splits 1984 into 19 and 84 and puts "Oh"
  // before a single digit, but 2005 and numbers outside four digits, such as 100 or 12000, read as
  // plain words.
  const WordsCase cases[] = {
      // Plain: units, tens, scales and the spaces between them.
      {0, PlainStyle, "Zero"},
      {7, PlainStyle, "Seven"},
      {15, PlainStyle, "Fifteen"},
      {19, PlainStyle, "Nineteen"},
      {20, PlainStyle, "Twenty"},
      {21, PlainStyle, "Twenty One"},
      {99, PlainStyle, "Ninety Nine"},
      {100, PlainStyle, "One Hundred"},
      {101, PlainStyle, "One Hundred One"},
      {110, PlainStyle, "One Hundred Ten"},
      {999, PlainStyle, "Nine Hundred Ninety Nine"},
      {1000, PlainStyle, "One Thousand"},
      {1001, PlainStyle, "One Thousand One"},
      {12345, PlainStyle, "Twelve Thousand Three Hundred Forty Five"},
      {1000005, PlainStyle, "One Million Five"},
      {2500000, PlainStyle, "Two Million Five Hundred Thousand"},
      // Exact multiples of a scale must not lose a unit in the product with
      // the reciprocal (x87 precision in 32-bit builds).
      {3000000, PlainStyle, "Three Million"},
      {7000, PlainStyle, "Seven Thousand"},
      {2147483647, PlainStyle,
       "Two Thousand One Hundred Forty Seven Million Four Hundred Eighty Three Thousand Six "
       "Hundred Forty Seven"},
      {-42, PlainStyle, "Negative Forty Two"},
      {0.75, PlainStyle, "Zero"},
      {12.9, PlainStyle, "Twelve"},
      {-0.0, PlainStyle, "Zero"},
      // Beyond 32 bits the millions keep counting.
      {3e9, PlainStyle, "Three Thousand Million"},
      // Unknown selectors read as plain.
      {12.5, 7, "Twelve"},
      {12.5, -2, "Twelve"},

      {12.34, CheckStyle, "Twelve and 34/100"},
      {12, CheckStyle, "Twelve and No/100"},
      {0.5, CheckStyle, "Zero and 50/100"},
      {-3.25, CheckStyle, "Negative Three and 25/100"},
      {1000000.07, CheckStyle, "One Million and 7/100"},
      {1200.1, CheckStyle, "One Thousand Two Hundred and 10/100"},
      // Exactly half a cent rounds up, as the platform's printf rounds.
      {12.125, CheckStyle, "Twelve and 13/100"},
      {12.625, CheckStyle, "Twelve and 63/100"},

      {3.5, FractionStyle, "Three and One Half"},
      {3.75, FractionStyle, "Three and Three Fourths"},
      {3.125, FractionStyle, "Three and One Eighth"},
      {3.25, FractionStyle, "Three and One Fourth"},
      {3.375, FractionStyle, "Three and Three Eighths"},
      {3.625, FractionStyle, "Three and Five Eighths"},
      {3.875, FractionStyle, "Three and Seven Eighths"},
      {3.125004, FractionStyle, "Three and One Eighth"},   // within 0.00001
      {3.2, FractionStyle, "Three and 200/1000"},
      {3.013, FractionStyle, "Three and 13/1000"},
      {3.0625, FractionStyle, "Three and 63/1000"},
      {3, FractionStyle, "Three"},
      {3.000001, FractionStyle, "Three and "},   // not zero, but too small to show

      {5.25, PointStyle, "Five Point Two Five"},
      {5.05, PointStyle, "Five Point Zero Five"},
      {5, PointStyle, "Five Point Zero"},
      {0.5, PointStyle, "Zero Point Five"},
      {1.123, PointStyle, "One Point One Two Three"},
      {2.0004, PointStyle, "Two Point Zero"},
      {-7.1, PointStyle, "Negative Seven Point One"},
      {5.0625, PointStyle, "Five Point Zero Six Three"},
      // Decimals that round up to a whole unit carry into the integer part.
      {5.9996, PointStyle, "Six Point Zero"},
      {19.9999, PointStyle, "Twenty Point Zero"},

      {1984, YearStyle, "Nineteen Eighty Four"},
      {1905, YearStyle, "Nineteen Oh Five"},
      {1900, YearStyle, "Nineteen Oh Zero"},
      {2005, YearStyle, "Two Thousand Five"},
      {2000, YearStyle, "Two Thousand"},
      {2024, YearStyle, "Twenty Twenty Four"},
      {1010, YearStyle, "Ten Ten"},
      {101, YearStyle, "One Oh One"},
      {9999, YearStyle, "Ninety Nine Ninety Nine"},
      {100, YearStyle, "One Hundred"},
      {99, YearStyle, "Ninety Nine"},
      {12000, YearStyle, "Twelve Thousand"},
      {10000, YearStyle, "Ten Thousand"},
  };
  for (const auto& c : cases) {
    // All rows fail at the same line, so the trace is what tells them apart.
    SCOPED_TRACE(testing::Message() << c.value << " style " << c.style);
    EXPECT_EQ(c.expected, Narrow(NumberWords(c.value, c.style)));
  }
}

// The text is empty as a whole: no "Negative" for minus infinity and no cents part in check style.
TEST(NumberWords, NotANumberGivesEmptyText) {
  EXPECT_EQ("", Narrow(NumberWords(NAN, PlainStyle)));
  EXPECT_EQ("", Narrow(NumberWords(INFINITY, CheckStyle)));
  EXPECT_EQ("", Narrow(NumberWords(-INFINITY, PointStyle)));
}

TEST(NumberWords, WholeNumbersReadBackAsDigits) {
  // Every number below 10,000 and a spread of larger ones: the words parse
  // back to the number, so no value skips or repeats a word.
  auto parse = [](const std::string& words) {
    // The index of a word is its value, from 0 to 19.
    static const char* const units[] = {"Zero",     "One",     "Two",       "Three",
                                        "Four",     "Five",    "Six",       "Seven",
                                        "Eight",    "Nine",    "Ten",       "Eleven",
                                        "Twelve",   "Thirteen", "Fourteen", "Fifteen",
                                        "Sixteen",  "Seventeen", "Eighteen", "Nineteen"};
    // Index i stands for 20 + 10 * i, so "Fifty" at index 3 is 50.
    static const char* const tens[] = {"Twenty", "Thirty",  "Forty",  "Fifty",
                                       "Sixty",  "Seventy", "Eighty", "Ninety"};
    // "One Thousand Million" is 10^9: a million multiplies all before it.
    int64_t total = 0, thousands = 0, group = 0;
    // Reads word by word, with group holding the part below one thousand. For "Twelve Thousand
    // Three Hundred Forty Five", group is 12, moves to thousands as 12000, restarts at 3, becomes
    // 300 and then 345, which gives 12345.
    size_t pos = 0;
    while (pos < words.size()) {
      size_t end = words.find(' ', pos);
      if (end == std::string::npos) end = words.size();
      std::string w = words.substr(pos, end - pos);
      pos = end + 1;
      bool known = false;
      for (int i = 0; i < 20; ++i)
        if (w == units[i]) group += i, known = true;
      for (int i = 0; i < 8; ++i)
        if (w == tens[i]) group += 20 + 10 * i, known = true;
      if (w == "Hundred") group *= 100, known = true;
      if (w == "Thousand") thousands += group * 1000, group = 0, known = true;
      // Thousands are kept apart from total because a million multiplies them too: "Two Thousand
      // One Hundred Forty Seven Million" has 2000 and 147 waiting and yields 2147 million. Both
      // are then cleared for the words that follow.
      if (w == "Million") total += (thousands + group) * 1000000, thousands = group = 0, known = true;
      // An unknown word gives -1, which matches no tested number. A doubled space fails the same
      // way, because it produces an empty word.
      if (!known) return int64_t(-1);
    }
    return total + thousands + group;
  };
  for (int64_t n = 0; n < 10000; ++n) ASSERT_EQ(n, parse(Narrow(NumberWords(double(n), PlainStyle)))) << n;
  // The step is 17 short of a million, so the last three digits change each time: 10000, 1009983,
  // 2009966. The 64-bit counter can pass the 32-bit limit on the last addition without
  // overflowing.
  for (int64_t n = 10000; n < 2147483647; n += 999983) {
    ASSERT_EQ(n, parse(Narrow(NumberWords(double(n), PlainStyle)))) << n;
    // Integer division clears the last three digits, 1009983 becoming 1009000, to test numbers
    // that end on a scale word with nothing after it.
    int64_t round = n / 1000 * 1000;
    ASSERT_EQ(round, parse(Narrow(NumberWords(double(round), PlainStyle)))) << round;
  }
}

// The last digit picks the suffix, except that 11 to 13 take "th", also after a hundred as in 111.
// Negative numbers take "th" whatever their last digit, so -22 gives "-22th" although 22 gives
// "22nd".
TEST(OrdinalDigits, Suffixes) {
  const struct {
    int32_t n;
    const char* expected;
  } cases[] = {
      {1, "1st"},     {2, "2nd"},     {3, "3rd"},       {4, "4th"},       {11, "11th"},
      {12, "12th"},   {13, "13th"},   {20, "20th"},     {21, "21st"},     {22, "22nd"},
      {23, "23rd"},   {101, "101st"}, {111, "111th"},   {112, "112th"},   {113, "113th"},
      {1002, "1002nd"}, {0, "0th"},   {-1, "-1th"},     {-22, "-22th"},   {-11, "-11th"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(c.expected, Narrow(OrdinalDigits(c.n)));
  }
}

// Only the last word takes the ordinal form: 21 is "Twenty First" and 1000 is "One Thousandth".
// INT32_MIN is included because its magnitude, 2147483648, does not fit in an int32_t, so negating
// it in that type would overflow.
TEST(OrdinalWords, Words) {
  const struct {
    int32_t n;
    const char* expected;
  } cases[] = {
      {1, "First"},
      {2, "Second"},
      {3, "Third"},
      {5, "Fifth"},
      {9, "Ninth"},
      {10, "Tenth"},
      {11, "Eleventh"},
      {12, "Twelfth"},
      {13, "Thirteenth"},
      {19, "Nineteenth"},
      {20, "Twentieth"},
      {21, "Twenty First"},
      {31, "Thirty First"},
      {40, "Fortieth"},
      {99, "Ninety Ninth"},
      {100, "One Hundredth"},
      {101, "One Hundred First"},
      {103, "One Hundred Third"},
      {112, "One Hundred Twelfth"},
      {115, "One Hundred Fifteenth"},
      {140, "One Hundred Fortieth"},
      {1000, "One Thousandth"},
      {1012, "One Thousand Twelfth"},
      {1000000, "One Millionth"},
      {0, "Zeroth"},
      {-1, "Negative First"},
      {-12, "Negative Twelfth"},
      {INT32_MIN,
       "Negative Two Thousand One Hundred Forty Seven Million Four Hundred Eighty Three "
       "Thousand Six Hundred Forty Eighth"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(c.expected, Narrow(OrdinalWords(c.n)));
  }
}

// At most six decimals are kept, then trailing zeros and a bare point are dropped: 2.0 gives "2"
// and 10.10 gives "10.1", while the zeros of 100 stay. 0.0078125 is 1/128 and exact in binary, so
// it is a true tie.
TEST(AssignReal, CompactDecimalForm) {
  const struct {
    double value;
    const char* expected;
  } cases[] = {
      {1.5, "1.5"},
      {-2.25, "-2.25"},
      {2.0, "2"},
      {100, "100"},
      {1e-7, "0"},
      {0.0000004, "0"},
      {-0.0, "0"},
      {0, "0"},
      // A negative value too small for six decimals prints as plain zero.
      {-1e-7, "0"},
      {123456.789, "123456.789"},
      {0.000001, "0.000001"},
      {10.10, "10.1"},
      {1e20, "100000000000000000000"},
      {-1000, "-1000"},
      // Halfway between two six-decimal results: narrow and wide round alike,
      // away from zero as the platform's printf does.
      {0.0078125, "0.007813"},
      {-2.0078125, "-2.007813"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    // Starting with text in the string shows that the call replaces the content instead of
    // appending to it.
    String narrow("previous content");
    AssignRealA(narrow, c.value);
    EXPECT_EQ(c.expected, Narrow(narrow));
    String wide(L"previous content");
    AssignRealW(wide, c.value);
    std::string e = c.expected;
    // Widening character by character is enough because the expected texts are plain ASCII.
    EXPECT_EQ(std::wstring(e.begin(), e.end()), Wide(wide));
  }
}

TEST(AssignReal, LargestDoubleFitsWhole) {
  String narrow;
  AssignRealA(narrow, 1.7976931348623157e308);
  // The largest double has 309 digits before the point and no decimals, so the conversion needs
  // room for all of them. The wide case is negative and needs one more character for the sign.
  EXPECT_EQ(309, narrow.Length());
  EXPECT_EQ("17976931348623157", Narrow(narrow).substr(0, 17));
  String wide;
  AssignRealW(wide, -1.7976931348623157e308);
  EXPECT_EQ(310, wide.CountW());
}

}  // namespace
