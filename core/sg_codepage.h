// Code-page conversion: the one place where wide (UTF-16) text and narrow
// text in a code page are turned into each other. Every call of the
// platform's MultiByteToWideChar and WideCharToMultiByte in the core is here.
//
// Two families, one set of rules:
// - into a buffer of the caller's (WideToCodePage, WideToAnsi, their Part
//   forms, AnsiToCodePagePart): these never touch the heap, so the writers
//   of sg_stdout.h and the fatal path use them, also when memory is
//   exhausted;
// - into a String (ToWide, FromWide, WideToAnsiText): for everything else.
//   Only the definitions use String, which is declared here without its
//   header.
#pragma once

class String;

// Code page -1: the ANSI code page.
constexpr int AnsiCodePage = -1;
// UTF-8, the code page of a console set with "chcp 65001".
constexpr int Utf8CodePage = 65001;

// ---------------------------------------------------------------------------
// Into the caller's buffer, without the heap.

// Converts count wide characters to codePage: AnsiCodePage (or another
// code page of the system) with "?" for every character that the code page
// lacks, composing composite characters where the code page has the result;
// a system that rejects the flag, or (a UTF-8 ANSI code page) the default
// character, gets the plain conversion. Utf8CodePage loses nothing. With
// out null or outSize 0 it answers the bytes needed. Answers the bytes
// written, or 0 when the conversion fails or does not fit.
int WideToCodePage(const wchar_t* text, int count, char* out, int outSize, int codePage);
// Converts as much of the text as fits in outSize bytes: all of it when it
// fits, otherwise a part that ends before an ASCII character where there is
// one (so no character is split and nothing that composes is cut apart).
// Sets consumed to the characters converted; answers the bytes written, 0
// when the conversion fails.
int WideToCodePagePart(const wchar_t* text, int count, char* out, int outSize, int codePage,
                       int& consumed);
// The two for the ANSI code page.
int WideToAnsi(const wchar_t* text, int count, char* out, int outSize);
int WideToAnsiPart(const wchar_t* text, int count, char* out, int outSize, int& consumed);
// Converts narrow text in the ANSI code page to codePage, as much as fits
// in outSize bytes, never splitting a character of a double-byte code page
// between two parts. Sets consumed to the bytes of text converted; answers
// the bytes written, 0 when the conversion fails. When codePage is the
// ANSI code page itself, the bytes are copied unchanged.
int AnsiToCodePagePart(const char* text, int count, char* out, int outSize, int codePage,
                       int& consumed);

// ---------------------------------------------------------------------------
// Into a String.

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
