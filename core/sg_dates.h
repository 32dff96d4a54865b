// Dates and times: calendar arithmetic across the 1582 reform, two-digit
// years, the local offset from UTC with the zone's daylight rules, the date
// pattern language, the user's date and time formats, and file times.
//
// Pattern language of DateTime::FormatDateTime (doubled tokens first; every
// other character is copied):
//   m mm    month number ("%d", "%02d")      d dd  day of the month
//   w ww    weekday number, 1 Sunday         y     year mod 100, "%02d"
//   yy      full year, "%04d"                M MM  month name, 3 letters / full
//   W WW    weekday name, 3 letters / full   D     day as "1st", "22nd" ...
//   DD      day in ordinal words             Y     last two digits in words
//   YY      year in words ("Nineteen Eighty Four")
//   H HH    hour 0-23                        h hh  hour 1-12
//   i ii    minute                           s ss  second
//   ap "a"/"p"   aP "am"/"pm"   AP "a.m."/"p.m."   Ap "AM"/"PM"
//   b       offset from UTC at this date, "+0100", "-0230"
// Whole patterns "~" (system date), "@" (system time), "~@" and "~ @" (both).
#pragma once
#include <stdint.h>

#include "sg_string.h"
#include "sg_types.h"

struct _FILETIME;   // FILETIME

// A calendar record with a day number for arithmetic (day number + 1 is the
// Julian day number; 0 means not set). Year INT32_MIN marks a record without
// date, hour, minute and second -1 one without time.
struct DateTime {
  int32_t dayNumber = 0;
  int32_t month = 0;
  int32_t day = 0;
  int32_t year = INT32_MIN;
  int32_t weekday = 0;   // 1 Sunday ... 7 Saturday; 0 without day number
  int32_t hour = -1;
  int32_t minute = -1;
  int32_t second = -1;

  // Stores the values, expanding a year from 0 to 100 against the current
  // local year (see ExpandTwoDigitYear). With a month above 0 the day number
  // and weekday follow from the date; otherwise both are 0. The time values
  // are stored unchanged.
  void SetDateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                   int32_t second);
  // Sets month, day, year and weekday from the day number; a day number of
  // 0 sets month, day and year to 0 and leaves the weekday alone.
  void DateOfDayNumber();
  // Moves the record by a signed number of minutes, carrying into hours and
  // days, and recomputes the date from the day number.
  void AddMinutes(int32_t minutes);

  // A valid date: a year other than INT32_MIN, month 1 to 12, weekday 1 to 7
  // and a day within the month. A valid time: hour 0 to 23, minute and second
  // 0 to 59.
  bool HasValidDate() const;
  bool HasValidTime() const;

  // Local time minus UTC in minutes (east positive) at this record's date,
  // with the daylight rules of the local zone. A record without a valid date
  // is taken as the current local time, one without a valid time as noon.
  int32_t UtcOffsetMinutes() const;
  // Converts a record holding UTC into local time. Records without a valid
  // date and time stay as they are.
  void ToLocalTime();

  // The record as text through a pattern (see sg_dates.h); an empty or null
  // pattern uses DefaultDatePattern.
  String FormatDateTime(const char* pattern) const;
  // The date in the user's short date format; empty without a valid date.
  String SystemDateText() const;
  // The time in the user's time format; empty without a valid time. Options
  // are the TimeText... flags of sg_dates.h.
  String SystemTimeText(int32_t options) const;
};

// The pattern used when FormatDateTime gets an empty one.
extern const char* const DefaultDatePattern;   // "m/d/y h:ii:ssap"

// Options of ShortDateFormat and DateTime::SystemTimeText.
constexpr int32_t DateTextWide = 0x400;                  // wide text instead of narrow
constexpr int32_t DateTextShortYear = 0x4000;            // first "yyyy" becomes "yy"
constexpr int32_t TimeTextNoMinutesOrSeconds = 0x10;     // TIME_NOMINUTESORSECONDS
constexpr int32_t TimeTextNoSeconds = 0x20;              // TIME_NOSECONDS
constexpr int32_t TimeTextNoMarker = 0x40;               // TIME_NOTIMEMARKER
constexpr int32_t TimeTextForce24Hour = 0x80;            // TIME_FORCE24HOURFORMAT

// Day number of a calendar date (Julian calendar before 15 October 1582,
// Gregorian from then on; there is no year 0, 1 BC is year -1).
// DayNumberOf(2000, 1, 1) is 2451544.
int32_t DayNumberOf(int32_t year, int32_t month, int32_t day);

// Leap years: every fourth year before 1582, the Gregorian rule from 1582.
bool IsLeapYear(int32_t year);
// 28 to 31, or 0 for a month outside 1 to 12.
int32_t DaysInMonth(int32_t month, int32_t year);

// A year from 0 to 100 becomes the one of C - 100 + year, C + year and
// C + 100 + year (C the century of currentYear) closest to currentYear, the
// later of two equally close ones. Other years are returned unchanged.
int32_t ExpandTwoDigitYear(int32_t year, int32_t currentYear);

// The zone's offset (local minus UTC, minutes) as GetTimeZoneInformation
// reports it for this moment; 0 when it fails. UtcOffsetMinutes falls back on
// it when the zone's rules for a year cannot be had.
int32_t CurrentUtcOffsetMinutes();

// The user's short date pattern (LOCALE_SSHORTDATE), narrow or, with
// DateTextWide, wide; empty on failure. With DateTextShortYear the first
// "yyyy" becomes "yy".
String ShortDateFormat(int32_t options);

// Converts a file time (UTC) into a local TimeStamp. On failure the stamp is
// left unchanged and the result is false.
bool FileTimeToLocalStamp(const _FILETIME& fileTime, TimeStamp& stamp);
