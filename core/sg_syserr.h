// System error text and code-page conversion: the one place where narrow
// text in a code page and wide text are converted, and where Windows error
// codes become readable text.
#pragma once
#include <stdint.h>

#include "sg_string.h"

// Code page -1: the ANSI code page.
constexpr int AnsiCodePage = -1;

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

// Narrow text in a code page to wide text. count is in bytes; WholeLength
// measures up to the NUL. Code page 1200 copies UTF-16LE bytes, 1201 swaps
// UTF-16BE bytes, -1 is the ANSI code page, 20127 is read as 1252. The output
// is replaced; on failure it is empty and the result false. A count of 0 or
// less gives empty output and true.
bool ToWide(const char* source, int count, String& output, int codePage);

// Wide text to narrow text in a code page (raw UTF-16 bytes for 1200 and
// 1201). count is in characters; WholeLength measures up to the NUL.
// defaultChar replaces characters the code page lacks (null: the system's
// choice); UTF-7 and UTF-8 take none. Same result rules as ToWide.
bool FromWide(const wchar_t* source, int count, String& output, int codePage,
              const char* defaultChar);
// FromWide of a String's whole wide content with "?" as default character.
bool FromWide(const String& source, String& output, int codePage);
