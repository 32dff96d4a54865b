// Locks of the core library.
#pragma once
struct _RTL_CRITICAL_SECTION;   // CRITICAL_SECTION

// Tries to enter the section for about 5 ms; true when the caller holds it.
// False at once when TryEnterCriticalSection is missing.
bool TryLockFor(_RTL_CRITICAL_SECTION* section);
