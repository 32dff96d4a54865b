// Console output: every writer tries a console write on the standard output
// first and falls back to a plain file write when that fails (redirected
// output). Nothing is buffered. The plain, wrapped and byte writers are the
// heap-free ones of sg_stdout.h; this adds formatting and the key poll.
// The code-page conversions that the writers use are sg_codepage.h's.
#pragma once
#include <stdint.h>

#include "sg_stdout.h"

class String;

// Formatted with the platform's wide convention ("%s" takes wide text), no
// length limit, then written as WriteTextW.
void WriteFormatW(const wchar_t* format, ...);
// Formatted without length limit, then written as bytes when not empty.
void WriteFormatA(const char* format, ...);
// Formatted into 16,384 bytes (longer output is cut to 16,383), then written
// as WriteWrappedA.
void WriteFormatWrappedA(const char* format, ...);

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
