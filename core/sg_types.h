// Small records shared by several areas of the core library.
#pragma once
#include <stdint.h>

// A date and time as six plain values. Month 0 marks a stamp without date and
// hour -1 one without time. File times are stored as UTC.
struct TimeStamp {
  int32_t year = 0;
  int32_t month = 0;
  int32_t day = 0;
  int32_t hour = -1;
  int32_t minute = 0;
  int32_t second = 0;
};

// A calendar record with a day number for arithmetic (day number + 1 is the
// Julian day number; 0 means not set). Year INT32_MIN marks a record without
// date, second -1 one without time.
struct DateTime {
  int32_t dayNumber = 0;
  int32_t month = 0;
  int32_t day = 0;
  int32_t year = INT32_MIN;
  int32_t weekday = 0;
  int32_t hour = -1;
  int32_t minute = -1;
  int32_t second = -1;
};
