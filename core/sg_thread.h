// Locks of the core library.
#pragma once
#include "sg_latebind.h"

// Tries to enter the section for about 5 ms; true when the caller holds it.
// False at once when TryEnterCriticalSection is missing.
bool TryLockFor(CRITICAL_SECTION* section);
