// Small records shared by several areas of the core library.
#pragma once
#include <stdint.h>

struct _SYSTEMTIME;   // SYSTEMTIME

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
  void Set(const _SYSTEMTIME& time);
};
