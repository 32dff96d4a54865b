// Small records shared by several areas of the core library.
#pragma once
#include <stdint.h>

#include "sg_win.h"

// A date and time as six plain values. Month 0 marks a stamp without date and
// hour -1 one without time. File times are stored as UTC.
struct TimeStamp {
  int32_t year = 0;
  int32_t month = 0;
  int32_t day = 0;
  int32_t hour = -1;
  int32_t minute = 0;
  int32_t second = 0;

  // Takes over the six values of a platform time record.
  void Set(const SYSTEMTIME& time) {
    year = time.wYear;
    month = time.wMonth;
    day = time.wDay;
    hour = time.wHour;
    minute = time.wMinute;
    second = time.wSecond;
  }
};

class String;

// A calendar record with a day number for arithmetic (day number + 1 is the
// Julian day number; 0 means not set). Year INT32_MIN marks a record without
// date, hour, minute and second -1 one without time. The operations live in
// sg_dates.cpp; include sg_dates.h to use the ones that give text.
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
