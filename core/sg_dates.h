// Dates and times: calendar arithmetic, time zones, date patterns.
#pragma once
#include "sg_string.h"
#include "sg_types.h"

// Text of a date-typed registry value: tag 13 date, 14 date and time, 15 time
// of day. Fills narrow text (empty when the value has no valid date or time)
// and answers false for any other tag.
bool DateTimeVariantText(int tag, const DateTime& value, String& narrow);
