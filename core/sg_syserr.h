// System error text: where Windows error codes become readable text. The
// text is wide; narrow users convert it with FromWide of sg_convert.h,
// which comes with this header.
#pragma once
#include <stdint.h>

#include "sg_convert.h"
#include "sg_string.h"

// Readable wide text for a Windows error code, in the language of the given
// locale identifier (its low 16 bits), falling back to the system's default
// language. 0 gives empty text; 86 gives "Incorrect password."; a code
// without any message gives "Error 0x%08X". Trailing white space (the CR LF
// of the system's messages) is removed.
String SystemErrorText(uint32_t code, uint32_t locale);
// The same in the calling thread's locale (GetThreadLocale), which is what
// every caller in this system passes.
String SystemErrorText(uint32_t code);
// The same with the system's placeholders for what the text is about
// ("%1" to "%99", with or without a "!...!" format after the number) filled
// with subject, for example the path of a program that could not start.
String SystemErrorText(uint32_t code, const String& subject);

