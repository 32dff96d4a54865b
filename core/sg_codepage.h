// Code-page conversion: where wide (UTF-16) text and narrow text in a code
// page are turned into each other. Every call of the platform's
// MultiByteToWideChar and WideCharToMultiByte in the core is here or in
// sg_convert.cpp.
//
// Two families, one set of rules:
// - into a buffer of the caller's (WideToCodePage, WideToAnsi, their Part
//   forms, AnsiToCodePagePart), here: these never touch the heap, so the
//   writers of sg_stdout.h and the fatal path use them, also when memory is
//   exhausted;
// - into a String (ToWide, FromWide, WideToAnsiText), in sg_convert.h: for
//   everything else. They stand above String, which reports exhausted
//   memory through the fatal path, which in turn uses the heap-free forms.
#pragma once

// Code page -1: the ANSI code page.
constexpr int AnsiCodePage = -1;
// UTF-8, the code page of a console set with "chcp 65001".
constexpr int Utf8CodePage = 65001;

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
