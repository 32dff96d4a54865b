// The small shared records of sg_types.h that need the platform's types.
#include "sg_types.h"

#include "sg_win.h"

void TimeStamp::Set(const SYSTEMTIME& time) {
  year = time.wYear;
  month = time.wMonth;
  day = time.wDay;
  hour = time.wHour;
  minute = time.wMinute;
  second = time.wSecond;
}
