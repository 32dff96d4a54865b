// Dates and times: day numbers and calendar arithmetic, time zones, and the
// pattern and system texts of DateTime.
#include "sg_dates.h"

#include <string.h>
#include <wchar.h>

#include <initializer_list>

#include "sg_latebind.h"
#include "sg_numbers.h"
#include "sg_numtext.h"

const char* const DefaultDatePattern = "m/d/y h:ii:ssap";

namespace {

const char* const kMonthNames[12] = {"January", "February", "March",     "April",
                                     "May",     "June",     "July",      "August",
                                     "September", "October", "November", "December"};
const char* const kWeekdayNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                      "Thursday", "Friday", "Saturday"};

// Integer part, truncated toward zero.
int64_t Trunc(double v) { return static_cast<int64_t>(v); }

// 1 Sunday ... 7 Saturday; 0 for day number 0. Day number 2451544 (1 January
// 2000) is a Saturday.
int32_t WeekdayOf(int32_t dayNumber) {
  if (dayNumber == 0) return 0;
  int32_t r = static_cast<int32_t>((static_cast<int64_t>(dayNumber) + 2) % 7);
  if (r < 0) r += 7;
  return r + 1;
}

int32_t CurrentLocalYear() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return now.wYear;
}

// The record's date (and time, or noon without a valid time) as a platform
// time record; false without a valid date, or when the year does not fit,
// or (with asFileTime) when the platform cannot convert it to a file time.
bool ToSystemTime(const DateTime& dt, bool noonWithoutTime, SYSTEMTIME& st,
                  bool asFileTime = true) {
  if (!dt.HasValidDate() || dt.year < 1 || dt.year > 65535) return false;
  st = SYSTEMTIME();
  st.wYear = static_cast<WORD>(dt.year);
  st.wMonth = static_cast<WORD>(dt.month);
  st.wDay = static_cast<WORD>(dt.day);
  st.wDayOfWeek = static_cast<WORD>(dt.weekday - 1);
  if (dt.HasValidTime()) {
    st.wHour = static_cast<WORD>(dt.hour);
    st.wMinute = static_cast<WORD>(dt.minute);
    st.wSecond = static_cast<WORD>(dt.second);
  } else if (noonWithoutTime) {
    st.wHour = 12;
  } else {
    return false;
  }
  FILETIME ft;
  return !asFileTime || SystemTimeToFileTime(&st, &ft) != 0;
}

// ---- Time zones ----------------------------------------------------------

using ForYearFn = BOOL(WINAPI*)(USHORT, PDYNAMIC_TIME_ZONE_INFORMATION, LPTIME_ZONE_INFORMATION);

// Looked up in kernel32 once, on first use; null on systems without it.
ForYearFn TimeZoneForYear() {
  static const ForYearFn fn = [] {
    ForYearFn found = nullptr;
    const BindingEntry kernel[] = {
        {"GetTimeZoneInformationForYear", BindingSlot(&found), 1},
        {nullptr, nullptr, 0},
    };
    BindTable(GetModuleHandleW(L"kernel32.dll"), kernel);
    return found;
  }();
  return fn;
}

// The day of the month on which a transition rule falls in the given year.
// Rules of the weekday-in-month form (weekday 0 to 6) name the n-th weekday
// of the month for n of 1 to 4 and the last one for 5; the weekday of the
// month's first or last day comes from the platform's time conversions.
// Rules with a year, or with a weekday above 6, give their day directly.
bool TransitionDay(const SYSTEMTIME& rule, int32_t year, int32_t& day) {
  if (rule.wYear != 0 || rule.wDayOfWeek > 6) {
    day = rule.wDay;
    return true;
  }
  SYSTEMTIME probe = SYSTEMTIME();
  probe.wYear = static_cast<WORD>(year);
  probe.wMonth = rule.wMonth;
  probe.wDay = static_cast<WORD>(rule.wDay >= 5 ? DaysInMonth(rule.wMonth, year) : 1);
  FILETIME ft;
  SYSTEMTIME back;
  if (!SystemTimeToFileTime(&probe, &ft) || !FileTimeToSystemTime(&ft, &back)) return false;
  if (rule.wDay >= 5)
    day = probe.wDay - (back.wDayOfWeek - rule.wDayOfWeek + 7) % 7;
  else
    day = 1 + (rule.wDayOfWeek - back.wDayOfWeek + 7) % 7 + (rule.wDay - 1) * 7;
  return true;
}

// Orders the day of `when` against the day of a transition rule: negative
// before, 0 on the day, positive after. The hour of the transition is not
// considered. False when the transition day cannot be worked out.
bool CompareWithRule(const SYSTEMTIME& when, const SYSTEMTIME& rule, int& order) {
  if (rule.wYear != 0 && rule.wYear != when.wYear) {
    order = when.wYear < rule.wYear ? -1 : 1;
    return true;
  }
  if (when.wMonth != rule.wMonth) {
    order = when.wMonth < rule.wMonth ? -1 : 1;
    return true;
  }
  int32_t day;
  if (!TransitionDay(rule, when.wYear, day)) return false;
  order = when.wDay < day ? -1 : (when.wDay > day ? 1 : 0);
  return true;
}

// Whether `when` lies in the daylight period of the zone: from the day of
// the daylight transition up to the day before the standard transition. In
// zones whose daylight period spans the turn of the year (daylight starts
// later in the year than it ends, as in the southern hemisphere) the period
// is the part after the daylight transition plus the part before the
// standard one.
bool InDaylightTime(const SYSTEMTIME& when, const TIME_ZONE_INFORMATION& tz) {
  int toStandard, toDaylight;
  if (!CompareWithRule(when, tz.StandardDate, toStandard) ||
      !CompareWithRule(when, tz.DaylightDate, toDaylight))
    return false;
  bool afterDaylightStart = toDaylight >= 0;
  bool beforeStandardStart = toStandard < 0;
  // Where the daylight transition falls against the standard one this year.
  SYSTEMTIME daylightStart = SYSTEMTIME();
  daylightStart.wYear = tz.DaylightDate.wYear != 0 ? tz.DaylightDate.wYear : when.wYear;
  daylightStart.wMonth = tz.DaylightDate.wMonth;
  int32_t day;
  if (!TransitionDay(tz.DaylightDate, daylightStart.wYear, day)) return false;
  daylightStart.wDay = static_cast<WORD>(day);
  int daylightVsStandard;
  if (!CompareWithRule(daylightStart, tz.StandardDate, daylightVsStandard)) return false;
  if (daylightVsStandard > 0) return afterDaylightStart || beforeStandardStart;
  return afterDaylightStart && beforeStandardStart;
}

bool IsWeekdayInMonthRule(const SYSTEMTIME& rule) { return rule.wDay >= 1 && rule.wDay <= 5; }

// ---- Pattern helpers -------------------------------------------------------

// The system date and time: both texts, one space between them when both
// have something.
String SystemDateAndTime(const DateTime& dt) {
  if (!dt.HasValidDate()) return dt.SystemTimeText(0);
  String date = dt.SystemDateText();
  if (!dt.HasValidTime()) return date;
  String time = dt.SystemTimeText(0);
  if (!date.IsEmpty() && !time.IsEmpty()) AppendText(date, " ");
  date.Append(time);
  return date;
}

void AppendNumber(String& out, bool twoDigits, int32_t value) {
  out.AppendFormatA(twoDigits ? "%02d" : "%d", value);
}

}  // namespace

// ---- Calendar ----------------------------------------------------------------

bool IsLeapYear(int32_t year) {
  if (year < 1582) return year % 4 == 0;
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int32_t DaysInMonth(int32_t month, int32_t year) {
  static const int32_t kLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kLengths[month - 1];
}

int32_t DayNumberOf(int32_t year, int32_t month, int32_t day) {
  int64_t y = year < 0 ? static_cast<int64_t>(year) + 1 : year;   // there is no year 0
  int64_t m = month;
  if (m <= 2) {
    y -= 1;
    m += 12;
  }
  int64_t b = 0;
  if ((y * 100 + m) * 100 + day >= 15821015) {   // Gregorian from 15 October 1582
    int64_t c = y / 100;
    b = 2 - c + c / 4;
  }
  return static_cast<int32_t>(Trunc(Exact(365.25 * static_cast<double>(y))) +
                              Trunc(Exact(30.6001 * static_cast<double>(m + 1))) + day + b +
                              1720994);
}

int32_t ExpandTwoDigitYear(int32_t year, int32_t currentYear) {
  if (year < 0 || year > 100) return year;
  int32_t century = currentYear / 100 * 100;
  int32_t best = century - 100 + year;
  for (int32_t candidate : {century + year, century + 100 + year}) {
    int32_t distance = candidate > currentYear ? candidate - currentYear : currentYear - candidate;
    int32_t bestDistance = best > currentYear ? best - currentYear : currentYear - best;
    if (distance <= bestDistance) best = candidate;   // the later of two equally close
  }
  return best;
}

void DateTime::SetDateTime(int32_t y, int32_t mo, int32_t d, int32_t h, int32_t mi, int32_t s) {
  month = mo;
  day = d;
  year = (y >= 0 && y <= 100) ? ExpandTwoDigitYear(y, CurrentLocalYear()) : y;
  if (mo > 0) {
    dayNumber = DayNumberOf(year, mo, d);
    weekday = WeekdayOf(dayNumber);
  } else {
    dayNumber = 0;
    weekday = 0;
  }
  hour = h;
  minute = mi;
  second = s;
}

void DateTime::DateOfDayNumber() {
  if (dayNumber == 0) {
    month = day = year = 0;
    return;
  }
  int64_t a = static_cast<int64_t>(dayNumber) + 1;
  if (a > 2299160) {
    // The factors are the doubles nearest to 1/36524.25, 1/365.25 and
    // 1/30.6001; each product is taken in double precision.
    int64_t alpha = Trunc(Exact(Exact(static_cast<double>(a) - 1867216.25) * 0.000027379070069885075));
    a = a + 1 + alpha - alpha / 4;
  }
  int64_t b = a < 1721424 ? a + 1158 : a + 1524;
  int64_t c = Trunc(Exact(Exact(static_cast<double>(b) - 122.1) * 0.0027378507871321013));
  int64_t e = Trunc(Exact(365.25 * static_cast<double>(c)));
  int64_t f = Trunc(Exact(static_cast<double>(b - e) * 0.03267963176590926));
  day = static_cast<int32_t>(b - e - Trunc(Exact(30.6001 * static_cast<double>(f))));
  month = static_cast<int32_t>(f > 13 ? f - 13 : f - 1);
  weekday = WeekdayOf(dayNumber);
  year = static_cast<int32_t>(month >= 3 ? c - 4716 : c - 4715);
}

void DateTime::AddMinutes(int32_t minutes) {
  int32_t hours = minutes / 60;
  minute += minutes % 60;
  if (minutes > 0 && minute >= 60) {
    minute -= 60;
    ++hours;
  } else if (minutes <= 0 && minute < 0) {
    minute += 60;
    --hours;
  }
  int32_t days = hours / 24;
  hour += hours % 24;
  if (minutes > 0 && hour >= 24) {
    hour -= 24;
    ++days;
  } else if (minutes <= 0 && hour < 0) {
    hour += 24;
    --days;
  }
  dayNumber += days;
  DateOfDayNumber();
}

bool DateTime::HasValidDate() const {
  return year != INT32_MIN && month >= 1 && month <= 12 && weekday >= 1 && weekday <= 7 &&
         day >= 1 && day <= DaysInMonth(month, year);
}

bool DateTime::HasValidTime() const {
  return static_cast<uint32_t>(hour) <= 23 && static_cast<uint32_t>(minute) <= 59 &&
         static_cast<uint32_t>(second) <= 59;
}

// ---- Time zones ----------------------------------------------------------

int32_t CurrentUtcOffsetMinutes() {
  TIME_ZONE_INFORMATION tz;
  DWORD id = GetTimeZoneInformation(&tz);
  if (id == TIME_ZONE_ID_INVALID) return 0;
  if (id == TIME_ZONE_ID_DAYLIGHT) return -(tz.Bias + tz.DaylightBias);
  return tz.StandardDate.wMonth != 0 ? -(tz.Bias + tz.StandardBias) : -tz.Bias;
}

int32_t DateTime::UtcOffsetMinutes() const {
  SYSTEMTIME when;
  if (!ToSystemTime(*this, true, when)) GetLocalTime(&when);
  ForYearFn forYear = TimeZoneForYear();
  TIME_ZONE_INFORMATION tz;
  if (!forYear || !forYear(when.wYear, nullptr, &tz)) return CurrentUtcOffsetMinutes();
  bool hasDaylight = tz.DaylightDate.wMonth != 0;
  bool hasStandard = tz.StandardDate.wMonth != 0;
  if (hasDaylight && !hasStandard) return -tz.Bias;
  if (hasDaylight && hasStandard && IsWeekdayInMonthRule(tz.StandardDate) &&
      IsWeekdayInMonthRule(tz.DaylightDate) && InDaylightTime(when, tz))
    return -(tz.Bias + tz.DaylightBias);
  return hasStandard ? -(tz.Bias + tz.StandardBias) : -tz.Bias;
}

void DateTime::ToLocalTime() {
  if (HasValidDate() && HasValidTime()) AddMinutes(UtcOffsetMinutes());
}

bool FileTimeToLocalStamp(const FILETIME& fileTime, TimeStamp& stamp) {
  SYSTEMTIME utc;
  if (!FileTimeToSystemTime(&fileTime, &utc)) return false;
  DateTime dt;
  dt.SetDateTime(utc.wYear, utc.wMonth, utc.wDay, utc.wHour, utc.wMinute, utc.wSecond);
  dt.ToLocalTime();
  SYSTEMTIME local;
  FILETIME localFileTime;
  SYSTEMTIME back;
  if (!ToSystemTime(dt, false, local) || !SystemTimeToFileTime(&local, &localFileTime) ||
      !FileTimeToSystemTime(&localFileTime, &back))
    return false;
  stamp.Set(back);
  return true;
}

// ---- Text ------------------------------------------------------------------

namespace {

// A name of the month or weekday: its first three letters, or whole.
void AppendName(String& out, const char* name, bool whole) {
  out.Append(name, whole ? static_cast<int>(strlen(name)) : 3);
}

void AppendYearWords(const DateTime& t, bool twice, String& out) {
  if (twice) {
    out.Append(NumberWords(t.year, YearStyle));
    return;
  }
  int32_t lastTwo = t.year % 100;
  if (lastTwo < 10) AppendText(out, "Oh ");
  out.Append(NumberWords(lastTwo, PlainStyle));
}

// The letters of the pattern language that stand for a part of the date or
// time, once or doubled ("m" or "mm").
struct PatternLetter {
  char letter;
  void (*append)(const DateTime& t, bool twice, String& out);
};

const PatternLetter kPatternLetters[] = {
    {'m', [](const DateTime& t, bool twice, String& out) { AppendNumber(out, twice, t.month); }},
    {'d', [](const DateTime& t, bool twice, String& out) { AppendNumber(out, twice, t.day); }},
    {'w', [](const DateTime& t, bool twice, String& out) { AppendNumber(out, twice, t.weekday); }},
    {'y',
     [](const DateTime& t, bool twice, String& out) {
       if (twice)
         out.AppendFormatA("%04d", t.year);
       else
         out.AppendFormatA("%02d", t.year % 100);
     }},
    {'M',
     [](const DateTime& t, bool twice, String& out) {
       if (t.month >= 1 && t.month <= 12) AppendName(out, kMonthNames[t.month - 1], twice);
     }},
    {'W',
     [](const DateTime& t, bool twice, String& out) {
       if (t.HasValidDate()) AppendName(out, kWeekdayNames[t.weekday - 1], twice);
     }},
    {'D',
     [](const DateTime& t, bool twice, String& out) {
       out.Append(twice ? OrdinalWords(t.day) : OrdinalDigits(t.day));
     }},
    {'Y', AppendYearWords},
    {'H', [](const DateTime& t, bool twice, String& out) { AppendNumber(out, twice, t.hour); }},
    {'h',
     [](const DateTime& t, bool twice, String& out) {
       AppendNumber(out, twice, t.hour == 0 ? 12 : (t.hour > 12 ? t.hour - 12 : t.hour));
     }},
    {'i', [](const DateTime& t, bool twice, String& out) { AppendNumber(out, twice, t.minute); }},
    {'s', [](const DateTime& t, bool twice, String& out) { AppendNumber(out, twice, t.second); }},
};

// "ap", "aP", "Ap" or "AP" at p: the half of the day; an "a" or "A" before
// anything else is itself. Answers the pattern characters used.
int AppendDayHalf(const char* p, int32_t hour, String& out) {
  char c = p[0];
  char next = p[1];
  if (next != 'p' && next != 'P') {
    out.Append(p, 1);
    return 1;
  }
  bool morning = hour < 12;
  if (c == 'a' && next == 'p')
    AppendText(out, morning ? "a" : "p");
  else if (c == 'a')
    AppendText(out, morning ? "am" : "pm");
  else if (next == 'P')
    AppendText(out, morning ? "a.m." : "p.m.");
  else
    AppendText(out, morning ? "AM" : "PM");
  return 2;
}

// "b": the offset from UTC as +hhmm or -hhmm.
void AppendUtcOffset(const DateTime& t, String& out) {
  int32_t offset = t.UtcOffsetMinutes();
  int32_t magnitude = offset < 0 ? -offset : offset;
  out.AppendFormatA("%c%02d%02d", offset < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
}

// Appends what the pattern at p stands for; answers the pattern characters
// used. A character that stands for nothing is itself.
int AppendPatternPart(const DateTime& t, const char* p, String& out) {
  const char c = *p;
  if (c == 'a' || c == 'A') return AppendDayHalf(p, t.hour, out);
  if (c == 'b') {
    AppendUtcOffset(t, out);
    return 1;
  }
  for (const PatternLetter& entry : kPatternLetters) {
    if (entry.letter != c) continue;
    const bool twice = p[1] == c;
    entry.append(t, twice, out);
    return twice ? 2 : 1;
  }
  out.Append(p, 1);
  return 1;
}

}  // namespace

String DateTime::FormatDateTime(const char* pattern) const {
  if (!pattern || !*pattern) pattern = DefaultDatePattern;
  if (!strcmp(pattern, "~@") || !strcmp(pattern, "~ @")) return SystemDateAndTime(*this);
  if (!strcmp(pattern, "~")) return SystemDateText();
  if (!strcmp(pattern, "@")) return SystemTimeText(0);

  String out;
  for (const char* p = pattern; *p;) p += AppendPatternPart(*this, p, out);
  return out;
}

String ShortDateFormat(int32_t options) {
  String out;
  if (options & DateTextWide) {
    wchar_t buffer[1024];
    int n = GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE, buffer, 1024);
    if (n <= 0) return out;
    buffer[n - 1] = 0;   // n counts the terminating NUL
    if (options & DateTextShortYear) {
      if (wchar_t* yyyy = wcsstr(buffer, L"yyyy"))
        wmemmove(yyyy + 2, yyyy + 4, wcslen(yyyy + 4) + 1);
    }
    out.AssignW(buffer);
  } else {
    char buffer[1024];
    int n = GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE, buffer, 1024);
    if (n <= 0) return out;
    buffer[n - 1] = 0;
    if (options & DateTextShortYear) {
      if (char* yyyy = strstr(buffer, "yyyy")) memmove(yyyy + 2, yyyy + 4, strlen(yyyy + 4) + 1);
    }
    out.Assign(buffer, static_cast<int>(strlen(buffer)));
  }
  return out;
}

String DateTime::SystemDateText() const {
  String out;
  SYSTEMTIME st;
  // The date formatter decides for itself which years it can show.
  if (!ToSystemTime(*this, true, st, false)) return out;
  String pattern = ShortDateFormat(0);
  char buffer[1024];
  // Without a pattern of the user's the locale's own short date applies.
  int n = GetDateFormatA(LOCALE_USER_DEFAULT, 0, &st, pattern.IsEmpty() ? nullptr : pattern.Text(),
                         buffer, 1024);
  if (n <= 0) return out;
  buffer[n - 1] = 0;   // n counts the terminating NUL
  // An abbreviating pattern ("MMM.") would print the full name May with a
  // point after it.
  if (strstr(pattern.Text(), "MMM.")) {
    if (char* may = strstr(buffer, "May.")) memmove(may + 3, may + 4, strlen(may + 4) + 1);
  }
  out.Assign(buffer, static_cast<int>(strlen(buffer)));
  return out;
}

String DateTime::SystemTimeText(int32_t options) const {
  String out;
  if (!HasValidTime()) return out;
  SYSTEMTIME st = SYSTEMTIME();
  if (!ToSystemTime(*this, false, st)) {
    // Only the time of day matters here; a record without a date gets one
    // the platform accepts.
    st.wYear = 2000;
    st.wMonth = 1;
    st.wDay = 1;
    st.wDayOfWeek = 6;
    st.wHour = static_cast<WORD>(hour);
    st.wMinute = static_cast<WORD>(minute);
    st.wSecond = static_cast<WORD>(second);
  }
  DWORD flags = 0;
  if (options & TimeTextNoMinutesOrSeconds) flags |= TIME_NOMINUTESORSECONDS;
  if (options & TimeTextNoSeconds) flags |= TIME_NOSECONDS;
  if (options & TimeTextNoMarker) flags |= TIME_NOTIMEMARKER;
  if (options & TimeTextForce24Hour) flags |= TIME_FORCE24HOURFORMAT;
  if (options & DateTextWide) {
    wchar_t buffer[512];
    int n = GetTimeFormatW(LOCALE_USER_DEFAULT, flags, &st, nullptr, buffer, 512);
    if (n > 0) out.AssignW(buffer, n - 1);   // n counts the terminating NUL
  } else {
    char buffer[1024];
    int n = GetTimeFormatA(LOCALE_USER_DEFAULT, flags, &st, nullptr, buffer, 1024);
    if (n > 0) out.Assign(buffer, n - 1);
  }
  return out;
}

