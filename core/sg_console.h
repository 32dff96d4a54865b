// Console output: every writer tries a console write on the standard output
// first and falls back to a plain file write when that fails (redirected
// output). Nothing is buffered.
#pragma once
#include <stdint.h>

class String;

// Wide text of count characters; nothing happens for a count of 0 or less.
// A file or pipe receives it in the ANSI code page ("?" for what it lacks).
void WriteTextW(const wchar_t* text, int count);
// Formatted with the platform's wide convention ("%s" takes wide text), no
// length limit, then written as WriteTextW.
void WriteFormatW(const wchar_t* format, ...);
// Formatted without length limit, then written as bytes when not empty.
void WriteFormatA(const char* format, ...);
// Null-terminated text folded at the console width minus 2; a file or pipe
// receives the text unfolded. Nothing happens for a null or empty text.
void WriteWrappedA(const char* text);
void WriteWrappedW(const wchar_t* text);
// Formatted into 16,384 bytes (longer output is cut to 16,383), then written
// as WriteWrappedA.
void WriteFormatWrappedA(const char* format, ...);
// Writes narrow bytes as they are (console write, then file write); nothing
// happens for a count of 0 or less.
void WriteBytesA(const char* text, int count);

// Converts wide text of count characters to the ANSI code page, with "?" for
// every character that the code page lacks (the form that redirected wide
// output takes). A null text or a count of 0 or less converts to an empty
// text. Answers false, with out empty, when the conversion fails.
bool WideToAnsiText(const wchar_t* text, int count, String& out);

// Key codes returned by PollKey: bits 0-15 hold the character, or the
// virtual-key code of a key without one; the bits below mark modifiers.
// A number typed with Alt on the numeric keypad is returned as it is.
constexpr uint32_t KeyEnhanced = 1u << 26;
constexpr uint32_t KeyShift = 1u << 27;
constexpr uint32_t KeyCtrl = 1u << 28;
constexpr uint32_t KeyAlt = 1u << 29;
constexpr uint32_t KeyVirtual = 1u << 30;

// Never waits while no input is pending; 0 means no key was read.
uint32_t PollKey();

// Discards every input event waiting in the console of the standard input,
// so that keys typed meanwhile do not reach the next program that reads it.
// Does nothing when the standard input is not a console.
void DiscardPendingInput();
