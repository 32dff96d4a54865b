#include "sg_dates.h"

// Placeholder until the date formatter lands: no date text yet.
bool DateTimeVariantText(int tag, const DateTime&, String& narrow) {
  narrow.Clear();
  return tag >= 13 && tag <= 15;
}
