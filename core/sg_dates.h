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
#include "sg_win.h"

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
bool FileTimeToLocalStamp(const FILETIME& fileTime, TimeStamp& stamp);

// Text of a date-typed registry value: tag 13 date ("m/d/yy"), 14 date and
// time ("m/d/yy HH:ii:ss", or the date alone without a valid time, or the
// time alone without a valid date), 15 time of day ("HH:ii:ss"). Fills
// narrow text (empty when the value has no valid date or time) and answers
// false, with empty text, for any other tag.
bool DateTimeVariantText(int tag, const DateTime& value, String& narrow);
