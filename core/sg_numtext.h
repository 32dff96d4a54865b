// Two small helpers shared by the number and date texts.
#pragma once
#include <string.h>

#include "sg_string.h"

// Rounds an intermediate result to double precision before its integer part
// is taken. The x87 unit that 32-bit builds compute on keeps more bits, which
// would move some day numbers across an integer boundary and leave
// 3000000 * 0.000001 just below 3.
inline double Exact(double v) {
  volatile double stored = v;
  return stored;
}

// Appends NUL-terminated narrow text.
inline void AppendText(String& out, const char* text) {
  out.Append(text, static_cast<int>(strlen(text)));
}
