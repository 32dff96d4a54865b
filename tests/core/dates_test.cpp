// Dates and times: day numbers across the 1582 reform, leap years, minute
// arithmetic, two-digit years, the pattern language, the user's formats,
// date texts of registry values, and offsets from UTC in real zones.
#include <gtest/gtest.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "sg_core.h"
#include "sg_test_support.h"

namespace {

std::string Text(const String& s) { return std::string(s.Text(), s.Length()); }

// A record through SetDateTime (years from 0 to 100 are taken as two-digit
// years).
DateTime Make(int32_t y, int32_t m, int32_t d, int32_t h = -1, int32_t mi = -1, int32_t s = -1) {
  DateTime dt;
  dt.SetDateTime(y, m, d, h, mi, s);
  return dt;
}

// A record for any year: the date comes from its day number.
DateTime FromDayNumber(int32_t y, int32_t m, int32_t d, int32_t h, int32_t mi, int32_t s) {
  DateTime dt;
  dt.dayNumber = DayNumberOf(y, m, d);
  dt.DateOfDayNumber();
  dt.hour = h;
  dt.minute = mi;
  dt.second = s;
  return dt;
}

std::string Fields(const DateTime& dt) {
  char text[160];
  snprintf(text, sizeof text, "%d-%02d-%02d %02d:%02d:%02d wd%d n%d", dt.year, dt.month, dt.day,
           dt.hour, dt.minute, dt.second, dt.weekday, dt.dayNumber);
  return text;
}

TEST(DayNumber, KnownDates) {
  const struct {
    int32_t y, m, d, dayNumber, weekday;
  } cases[] = {
      {2000, 1, 1, 2451544, 7},    // Saturday
      {1970, 1, 1, 2440587, 5},    // Thursday
      {2024, 2, 29, 2460369, 5},   // Thursday
      {1582, 10, 4, 2299159, 5},   // last Julian day, a Thursday
      {1582, 10, 15, 2299160, 6},  // first Gregorian day, the Friday after
      {1, 1, 1, 1721423, 7},
      {-1, 12, 31, 1721422, 6},    // there is no year 0
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.y << "-" << c.m << "-" << c.d);
    EXPECT_EQ(c.dayNumber, DayNumberOf(c.y, c.m, c.d));
    if (c.y < 0 || c.y > 100) {
      DateTime dt = Make(c.y, c.m, c.d);
      EXPECT_EQ(c.dayNumber, dt.dayNumber);
      EXPECT_EQ(c.weekday, dt.weekday);
    }
    if (c.dayNumber == 0) continue;
    DateTime back;
    back.dayNumber = c.dayNumber;
    back.DateOfDayNumber();
    EXPECT_EQ(c.y, back.year);
    EXPECT_EQ(c.m, back.month);
    EXPECT_EQ(c.d, back.day);
    EXPECT_EQ(c.weekday, back.weekday);
  }
}

TEST(DayNumber, DayZeroClearsTheDate) {
  DateTime dt = Make(2024, 3, 5);
  dt.dayNumber = 0;
  dt.DateOfDayNumber();
  EXPECT_EQ(0, dt.year);
  EXPECT_EQ(0, dt.month);
  EXPECT_EQ(0, dt.day);
  EXPECT_EQ(3, dt.weekday);   // left alone
}

TEST(DayNumber, EveryDayFollowsTheDayBefore) {
  // From 100 BC to AD 3000 every day number maps to a valid date that
  // follows the previous one, maps back to itself, and advances the weekday;
  // the only jump is from 4 to 15 October 1582.
  int32_t first = DayNumberOf(-100, 1, 1);
  int32_t last = DayNumberOf(3000, 12, 31);
  DateTime prev;
  prev.dayNumber = first - 1;
  prev.DateOfDayNumber();
  for (int32_t n = first; n <= last; ++n) {
    DateTime dt;
    dt.dayNumber = n;
    dt.DateOfDayNumber();
    ASSERT_TRUE(dt.HasValidDate()) << Fields(dt);
    ASSERT_EQ(n, DayNumberOf(dt.year, dt.month, dt.day)) << Fields(dt);
    ASSERT_EQ(prev.weekday % 7 + 1, dt.weekday) << Fields(dt);
    bool nextDay = dt.year == prev.year && dt.month == prev.month && dt.day == prev.day + 1;
    bool nextMonth = dt.year == prev.year && dt.month == prev.month + 1 && dt.day == 1 &&
                     prev.day == DaysInMonth(prev.month, prev.year);
    bool nextYear = dt.month == 1 && dt.day == 1 && prev.month == 12 && prev.day == 31 &&
                    dt.year == (prev.year == -1 ? 1 : prev.year + 1);
    bool reform = prev.year == 1582 && prev.month == 10 && prev.day == 4 && dt.day == 15;
    ASSERT_TRUE(nextDay || nextMonth || nextYear || reform) << Fields(prev) << " -> " << Fields(dt);
    prev = dt;
  }
}

TEST(Calendar, LeapYearsAndMonthLengths) {
  const struct {
    int32_t month, year, days;
  } cases[] = {
      {2, 1500, 29},  // Julian: every fourth year
      {2, 1700, 28},  // Gregorian century
      {2, 1900, 28},  {2, 2000, 29}, {2, 2024, 29}, {2, 2023, 28}, {2, 1580, 29},
      {2, -4, 29},    {2, -1, 28},   {1, 2023, 31}, {4, 2024, 30}, {12, 2024, 31},
      {9, 1582, 30},  {0, 2024, 0},  {13, 2024, 0}, {-1, 2024, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.month << "/" << c.year);
    EXPECT_EQ(c.days, DaysInMonth(c.month, c.year));
  }
  // The day numbers agree: 29 February exists exactly in the leap years.
  EXPECT_EQ(2, DayNumberOf(1500, 3, 1) - DayNumberOf(1500, 2, 28));
  EXPECT_EQ(1, DayNumberOf(1700, 3, 1) - DayNumberOf(1700, 2, 28));
  EXPECT_EQ(2, DayNumberOf(2000, 3, 1) - DayNumberOf(2000, 2, 28));
}

TEST(DateTime, Validity) {
  DateTime none;
  EXPECT_FALSE(none.HasValidDate());
  EXPECT_FALSE(none.HasValidTime());
  EXPECT_TRUE(Make(2024, 2, 29, 0, 0, 0).HasValidDate());
  EXPECT_TRUE(Make(2024, 2, 29, 0, 0, 0).HasValidTime());
  EXPECT_TRUE(Make(2024, 12, 31, 23, 59, 59).HasValidTime());
  EXPECT_FALSE(Make(2023, 2, 29).HasValidDate());
  EXPECT_FALSE(Make(2024, 13, 1).HasValidDate());
  EXPECT_FALSE(Make(2024, 1, 0).HasValidDate());
  EXPECT_FALSE(Make(2024, 1, 1, 24, 0, 0).HasValidTime());
  EXPECT_FALSE(Make(2024, 1, 1, 12, 60, 0).HasValidTime());
  EXPECT_FALSE(Make(2024, 1, 1, 12, 0, -1).HasValidTime());
  DateTime noMonth = Make(2024, 0, 5, 1, 2, 3);
  EXPECT_EQ(0, noMonth.dayNumber);
  EXPECT_EQ(0, noMonth.weekday);
  EXPECT_FALSE(noMonth.HasValidDate());
  EXPECT_TRUE(noMonth.HasValidTime());
}

TEST(DateTime, AddMinutes) {
  const struct {
    int32_t y, m, d, h, mi, s, minutes;
    const char* expected;
  } cases[] = {
      {2024, 3, 1, 0, 0, 0, -1, "2024-02-29 23:59:00"},
      {2023, 3, 1, 0, 0, 0, -1, "2023-02-28 23:59:00"},
      {2023, 12, 31, 23, 59, 30, 1, "2024-01-01 00:00:30"},
      {2024, 3, 31, 23, 30, 0, 45, "2024-04-01 00:15:00"},
      {2024, 3, 1, 0, 0, 0, -60, "2024-02-29 23:00:00"},
      {2024, 3, 1, 0, 0, 0, -1441, "2024-02-28 23:59:00"},
      {2024, 3, 1, 0, 0, 0, -59, "2024-02-29 23:01:00"},
      {2024, 3, 1, 10, 15, 0, 0, "2024-03-01 10:15:00"},
      {2024, 3, 1, 10, 15, 0, 90, "2024-03-01 11:45:00"},
      {2024, 3, 1, 10, 15, 0, -90, "2024-03-01 08:45:00"},
      {2024, 1, 1, 0, 0, 0, 366 * 1440, "2025-01-01 00:00:00"},
      {2024, 1, 1, 12, 0, 0, -2000000, "2020-03-13 14:40:00"},
      {1582, 10, 15, 0, 0, 0, -1, "1582-10-04 23:59:00"},
      {1, 1, 1, 0, 30, 0, -31, "-1-12-31 23:59:00"},
  };
  for (const auto& c : cases) {
    DateTime dt = FromDayNumber(c.y, c.m, c.d, c.h, c.mi, c.s);
    SCOPED_TRACE(testing::Message() << Fields(dt) << " " << c.minutes);
    dt.AddMinutes(c.minutes);
    char text[80];
    snprintf(text, sizeof text, "%d-%02d-%02d %02d:%02d:%02d", dt.year, dt.month, dt.day, dt.hour,
             dt.minute, dt.second);
    EXPECT_EQ(c.expected, std::string(text));
    // The day number and weekday move with the date.
    DateTime check = FromDayNumber(dt.year, dt.month, dt.day, 0, 0, 0);
    EXPECT_EQ(check.dayNumber, dt.dayNumber);
    EXPECT_EQ(check.weekday, dt.weekday);
  }
}

TEST(TwoDigitYears, ClosestCandidateLaterOnTies) {
  const struct {
    int32_t year, current, expected;
  } cases[] = {
      {99, 2024, 1999},  {30, 2024, 2030},  {74, 2024, 2074},   {75, 2024, 1975},
      {100, 2024, 2000}, {0, 2024, 2000},   {24, 2024, 2024},   {0, 2050, 2100},
      {99, 1999, 1999},  {0, 1999, 2000},   {49, 1999, 2049},   {50, 1999, 1950},
      {1, 2099, 2101},   {98, 2001, 1998},  {101, 2024, 101},   {1999, 2024, 1999},
      {-5, 2024, -5},    {INT32_MIN, 2024, INT32_MIN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.year << " in " << c.current);
    EXPECT_EQ(c.expected, ExpandTwoDigitYear(c.year, c.current));
  }
}

TEST(TwoDigitYears, SetDateTimeUsesTheCurrentLocalYear) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  DateTime dt = Make(now.wYear % 100, 6, 15);
  EXPECT_EQ(now.wYear, dt.year);
  EXPECT_EQ(DayNumberOf(now.wYear, 6, 15), dt.dayNumber);
  EXPECT_EQ(1999, Make(1999, 6, 15).year);
  EXPECT_EQ(-44, Make(-44, 3, 15).year);   // years before Christ stay as given
}

struct PatternCase {
  const char* pattern;
  const char* expected;
};

void ExpectPatterns(const DateTime& dt, const std::vector<PatternCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern ? c.pattern : "(null)");
    EXPECT_EQ(c.expected, Text(dt.FormatDateTime(c.pattern)));
  }
}

TEST(FormatDateTime, EveryToken) {
  // Tuesday 5 March 2024, 14:07:09.
  ExpectPatterns(Make(2024, 3, 5, 14, 7, 9),
                 {
                     {"m/d/y h:ii:ssap", "3/5/24 2:07:09p"},
                     {"", "3/5/24 2:07:09p"},
                     {nullptr, "3/5/24 2:07:09p"},
                     {"m/d/yy", "3/5/2024"},
                     {"HH:ii:ss", "14:07:09"},
                     {"mm/dd/yy", "03/05/2024"},
                     {"mmm", "033"},
                     {"w ww", "3 03"},
                     {"M MM", "Mar March"},
                     {"W WW", "Tue Tuesday"},
                     {"D DD", "5th Fifth"},
                     {"Y YY", "Twenty Four Twenty Twenty Four"},
                     {"H HH h hh", "14 14 2 02"},
                     {"i ii s ss", "7 07 9 09"},
                     {"ap aP AP Ap", "p pm p.m. PM"},
                     {"a A ax Ax", "a A ax Ax"},
                     {"[yy.mm.dd] <-> %!", "[2024.03.05] <-> %!"},
                 });
  // Saturday 1 January 2005, midnight.
  ExpectPatterns(Make(2005, 1, 1, 0, 0, 0),
                 {
                     {"Y|YY", "Oh Five|Two Thousand Five"},
                     {"h hh ap aP AP Ap", "12 12 a am a.m. AM"},
                     {"D DD W WW M", "1st First Sat Saturday Jan"},
                     {"y yy", "05 2005"},
                 });
  ExpectPatterns(Make(2000, 2, 21, 12, 0, 0), {{"Y h ap DD", "Oh Zero 12 p Twenty First"}});
  ExpectPatterns(Make(1984, 9, 11, 13, 5, 0), {{"YY h hh", "Nineteen Eighty Four 1 01"}});
  ExpectPatterns(Make(1905, 2, 12, 23, 59, 59), {{"YY MM DD h", "Nineteen Oh Five February Twelfth 11"}});
  ExpectPatterns(Make(789, 5, 3, 11, 0, 0), {{"yy y ap", "0789 89 a"}});
}

TEST(FormatDateTime, DayOrdinals) {
  const char* expected[] = {"1st",  "2nd",  "3rd",  "4th",  "5th",  "6th",  "7th",  "8th",
                            "9th",  "10th", "11th", "12th", "13th", "14th", "15th", "16th",
                            "17th", "18th", "19th", "20th", "21st", "22nd", "23rd", "24th",
                            "25th", "26th", "27th", "28th", "29th", "30th", "31st"};
  for (int day = 1; day <= 31; ++day) {
    SCOPED_TRACE(day);
    EXPECT_EQ(expected[day - 1], Text(Make(2024, 1, day).FormatDateTime("D")));
  }
}

TEST(FormatDateTime, NamesNeedAValidMonthOrDate) {
  DateTime badMonth = Make(2024, 3, 5, 10, 0, 0);
  badMonth.month = 13;
  ExpectPatterns(badMonth, {{"<M><MM>m", "<><>13"}, {"<W><WW>", "<><>"}});
  DateTime badDay = Make(2024, 2, 30, 10, 0, 0);   // month fine, date not valid
  ExpectPatterns(badDay, {{"M MM <W><WW>", "Feb February <><>"}});
  DateTime none;
  ExpectPatterns(none, {{"<W><WW><M><MM>", "<><><><>"}});
}

// The user's formats under Wine's default English (United States) locale,
// which the test scripts select through LC_ALL.
TEST(SystemFormats, ShortDateAndTime) {
  EXPECT_EQ("M/d/yyyy", Text(ShortDateFormat(0)));
  EXPECT_EQ("M/d/yy", Text(ShortDateFormat(DateTextShortYear)));
  String wide = ShortDateFormat(DateTextWide | DateTextShortYear);
  EXPECT_EQ(std::wstring(L"M/d/yy"), std::wstring(wide.TextW(), wide.CountW()));

  DateTime dt = Make(2024, 3, 5, 14, 7, 9);
  EXPECT_EQ("3/5/2024", Text(dt.SystemDateText()));
  EXPECT_EQ("2:07:09 PM", Text(dt.SystemTimeText(0)));
  EXPECT_EQ("2:07 PM", Text(dt.SystemTimeText(TimeTextNoSeconds)));
  EXPECT_EQ("2 PM", Text(dt.SystemTimeText(TimeTextNoMinutesOrSeconds)));
  EXPECT_EQ("2:07:09", Text(dt.SystemTimeText(TimeTextNoMarker)));
  EXPECT_EQ("14:07:09", Text(dt.SystemTimeText(TimeTextForce24Hour | TimeTextNoMarker)));
  String wideTime = dt.SystemTimeText(DateTextWide);
  EXPECT_EQ(std::wstring(L"2:07:09 PM"), std::wstring(wideTime.TextW(), wideTime.CountW()));

  ExpectPatterns(dt, {{"~", "3/5/2024"},
                      {"@", "2:07:09 PM"},
                      {"~@", "3/5/2024 2:07:09 PM"},
                      {"~ @", "3/5/2024 2:07:09 PM"},
                      {"~@ ", "~@ "}});   // only whole patterns are special
  ExpectPatterns(Make(2024, 3, 5), {{"~@", "3/5/2024"}, {"@", ""}});
  DateTime timeOnly = Make(2024, 0, 0, 9, 30, 0);
  ExpectPatterns(timeOnly, {{"~@", "9:30:00 AM"}, {"~", ""}, {"@", "9:30:00 AM"}});
  ExpectPatterns(DateTime(), {{"~@", ""}, {"~ @", ""}});
  // The platform's date formatter decides which years it shows.
  ExpectPatterns(Make(1601, 1, 1), {{"~", "1/1/1601"}});
  ExpectPatterns(Make(1500, 1, 1, 10, 0, 0), {{"~", ""}, {"~@", "10:00:00 AM"}});
}

// Sets the user's short date pattern for the life of the object.
class ShortDateOverride {
 public:
  explicit ShortDateOverride(const char* pattern) {
    char old[256];
    had_ = GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE, old, sizeof old) > 0;
    if (had_) old_ = old;
    ok_ = SetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE, pattern) != 0;
  }
  ~ShortDateOverride() {
    if (had_) SetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE, old_.c_str());
  }
  bool ok() const { return ok_; }

 private:
  bool had_ = false;
  bool ok_ = false;
  std::string old_;
};

TEST(SystemFormats, AbbreviatingPatternKeepsMayWithoutPoint) {
  ShortDateOverride override("d MMM. yyyy");
  ASSERT_TRUE(override.ok());
  ASSERT_EQ("d MMM. yyyy", Text(ShortDateFormat(0)));
  EXPECT_EQ("d MMM. yy", Text(ShortDateFormat(DateTextShortYear)));
  EXPECT_EQ("5 May 2024", Text(Make(2024, 5, 5).SystemDateText()));
  EXPECT_EQ("5 Mar. 2024", Text(Make(2024, 3, 5).SystemDateText()));
}

TEST(VariantText, DateTags) {
  DateTime both = Make(2024, 3, 5, 14, 7, 9);
  DateTime dateOnly = Make(2024, 3, 5);
  DateTime timeOnly = Make(2024, 0, 0, 8, 0, 5);
  DateTime badTime = Make(2024, 3, 5, 24, 0, 0);
  DateTime neither;
  const struct {
    int tag;
    const DateTime* value;
    const char* expected;
  } cases[] = {
      {13, &both, "3/5/2024"},          {13, &timeOnly, ""},
      {14, &both, "3/5/2024 14:07:09"}, {14, &dateOnly, "3/5/2024"},
      {14, &badTime, "3/5/2024"},       {14, &timeOnly, "08:00:05"},
      {14, &neither, ""},               {15, &both, "14:07:09"},
      {15, &dateOnly, ""},              {15, &badTime, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "tag " << c.tag << " " << Fields(*c.value));
    String text("stale");
    EXPECT_TRUE(DateTimeVariantText(c.tag, *c.value, text));
    EXPECT_EQ(c.expected, Text(text));
  }
  String text("stale");
  EXPECT_FALSE(DateTimeVariantText(12, both, text));
  EXPECT_EQ("", Text(text));
}

TEST(FileTimes, UnrepresentableTimeLeavesTheStampAlone) {
  FILETIME bad = {0xFFFFFFFF, 0xFFFFFFFF};
  TimeStamp stamp;
  stamp.year = 1234;
  EXPECT_FALSE(FileTimeToLocalStamp(bad, stamp));
  EXPECT_EQ(1234, stamp.year);
  EXPECT_EQ(-1, stamp.hour);
}

// ---- Real time zones -------------------------------------------------------
//
// Wine takes the zone from the Unix TZ variable of the process, and a
// Windows program started by a Windows program inherits its parent's Unix
// environment, whatever Windows environment it is given. A Unix program
// started from Windows, though, gets its Unix environment from the Windows
// environment of its parent. So the driver is started through the Wine
// loader (a Unix program, named by WINELOADER) while TZ is set in this
// process's environment. (An explicit environment block would lose the
// prefix: Wine restores WINEPREFIX only for an inherited environment.)
// Neither the loader's process handle nor Wine's pipes follow the driver, so
// it writes its answers into a file, which appears whole when it is done.

// The Unix path of the Wine loader, empty when not running under Wine.
std::wstring WineLoader() {
  wchar_t path[1024];
  DWORD n = GetEnvironmentVariableW(L"WINELOADER", path, 1024);
  if (n == 0 || n >= 1024 || path[0] != L'/') return L"";
  return std::wstring(path, n);
}

// Starts the driver through the loader with TZ set to the zone; true once
// the driver shows that it runs.
bool StartInZone(const std::wstring& zone, const std::wstring& command, const std::wstring& mark) {
  std::wstring loaderFile = L"Z:" + WineLoader();   // drive Z: is the Unix root
  for (auto& c : loaderFile)
    if (c == L'/') c = L'\\';
  wchar_t saved[256];
  DWORD had = GetEnvironmentVariableW(L"TZ", saved, 256);
  SetEnvironmentVariableW(L"TZ", zone.c_str());
  ChildResult r = RunChild(loaderFile, command, ChildOptions(), true);
  SetEnvironmentVariableW(L"TZ", had > 0 && had < 256 ? saved : nullptr);
  EXPECT_TRUE(r.started);
  return r.started && WaitForPath(mark, 60000);
}

// The driver's answers. The loader's own process ends at once, so what
// shows that the driver runs is the mark it makes first. Under heavy load a
// start through the loader is lost now and then before the driver runs (no
// mark within a minute): such a start is no outcome of the code under test
// and is made again, at most three times in all.
std::string RunInZone(const std::wstring& zone, const std::wstring& requests) {
  TempDir dir;
  std::wstring answers = dir / L"answers.txt", mark = answers + L".started";
  std::wstring command = L"\"" + WineLoader() + L"\" \"" + BinPath(L"tz_driver.exe") + L"\" \"" +
                         answers + L"\" " + requests;
  int starts = 1;
  while (!StartInZone(zone, command, mark)) {
    if (++starts > 3) {
      ADD_FAILURE() << "the driver did not start, in three starts through the loader";
      return std::string();
    }
  }
  // Read until it reads: just after the rename the system may still refuse
  // the file to a reader for a moment.
  std::string text;
  const DWORD start = GetTickCount();
  while (!ReadFileBytes(answers, &text)) {
    if (GetTickCount() - start >= 60000) {
      ADD_FAILURE() << "the driver started but wrote no answers within a minute";
      return std::string();
    }
    Sleep(50);
  }
  return text;
}

class TimeZones : public testing::Test {
 protected:
  void SetUp() override {
    if (WineLoader().empty()) GTEST_SKIP() << "zones are chosen through the Wine loader";
  }

  void ExpectZone(const wchar_t* zone, const std::wstring& requests, const std::string& expected) {
    std::wstring zoneFile = std::wstring(L"Z:\\usr\\share\\zoneinfo\\") + zone;
    for (auto& c : zoneFile)
      if (c == L'/') c = L'\\';
    if (!PathExists(zoneFile)) {
      ADD_FAILURE() << "no zone information for " << Narrow(zone);
      return;
    }
    SCOPED_TRACE(Narrow(zone));
    EXPECT_EQ(expected + "end\n", RunInZone(zone, requests));
  }
};

TEST_F(TimeZones, EastWithoutDaylightTime) {
  ExpectZone(L"Africa/Lagos", L"b 2024 1 15 b 2024 7 15 12 0 0 local 2024 12 31 23 30 0 now",
             "+0100\n+0100\n2025-01-01 00:30:00\n+0100 60\n");
  ExpectZone(L"Asia/Kolkata", L"b 2024 6 1 local 2024 3 5 20 0 0 stamp 2024 3 5 20 0 0 now",
             "+0530\n2024-03-06 01:30:00\n2024-03-06 01:30:00\n+0530 330\n");
}

TEST_F(TimeZones, EuropeanDaylightTime) {
  // 2024: daylight time from Sunday 31 March to Sunday 27 October. The day
  // decides; the hour of the change is not considered.
  ExpectZone(L"Europe/Berlin",
             L"b 2024 3 30 b 2024 3 31 b 2024 3 31 0 30 0 b 2024 10 26 b 2024 10 27 "
             L"b 2023 3 25 b 2023 3 26 b 2024 1 1 b 2024 12 31 "
             L"local 2024 3 30 12 0 0 local 2024 3 31 12 0 0 local 2024 10 26 23 30 0 "
             L"local 2024 10 27 12 0 0 stamp 2024 7 1 10 0 0 stamp 2024 1 1 10 0 0",
             "+0100\n+0200\n+0200\n+0200\n+0100\n"
             "+0100\n+0200\n+0100\n+0100\n"
             "2024-03-30 13:00:00\n2024-03-31 14:00:00\n2024-10-27 01:30:00\n"
             "2024-10-27 13:00:00\n2024-07-01 12:00:00\n2024-01-01 11:00:00\n");
}

TEST_F(TimeZones, WestWithHalfHours) {
  // Newfoundland: -0330, and -0230 in daylight time from the second Sunday
  // of March (10 March 2024) to the first Sunday of November (3 November).
  ExpectZone(L"America/St_Johns",
             L"b 2024 3 9 b 2024 3 10 b 2024 11 2 b 2024 11 3 local 2024 3 10 1 0 0 "
             L"local 2024 1 1 2 0 0",
             "-0330\n-0230\n-0230\n-0330\n2024-03-09 22:30:00\n2023-12-31 22:30:00\n");
  ExpectZone(L"America/New_York",
             L"b 2024 3 9 b 2024 3 10 b 2024 11 2 b 2024 11 3 local 2024 3 10 3 0 0",
             "-0500\n-0400\n-0400\n-0500\n2024-03-09 23:00:00\n");
}

TEST_F(TimeZones, SouthernDaylightTimeSpansTheNewYear) {
  // Sydney: daylight time from the first Sunday of October (6 October 2024)
  // to the first Sunday of April (7 April 2024).
  ExpectZone(L"Australia/Sydney",
             L"b 2024 1 15 b 2024 4 6 b 2024 4 7 b 2024 7 1 b 2024 10 5 b 2024 10 6 "
             L"b 2024 12 31 local 2024 1 15 20 0 0",
             "+1100\n+1100\n+1000\n+1000\n+1000\n+1100\n+1100\n2024-01-16 07:00:00\n");
}

}  // namespace
