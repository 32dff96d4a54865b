// Code-page conversion into a String: the forms for everything that may use
// the heap. The heap-free forms, into the caller's buffer, and the code-page
// constants are sg_codepage.h's, which comes with this header.
#pragma once
#include "sg_codepage.h"

class String;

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

// WideToAnsi into a String: count wide characters in the ANSI code page with
// "?" for what it lacks. A null text or a count of 0 or less converts to an
// empty text. Answers false, with out empty, when the conversion fails.
bool WideToAnsiText(const wchar_t* text, int count, String& out);
