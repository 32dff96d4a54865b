// Console output: every writer tries a console write on the standard output
// first and falls back to a plain file write when that fails (redirected
// output). Nothing is buffered.
#pragma once
#include <stdint.h>

void WriteTextW(const wchar_t* text, int count);
void WriteFormatW(const wchar_t* format, ...);
void WriteFormatA(const char* format, ...);
void WriteWrappedA(const char* text);
void WriteWrappedW(const wchar_t* text);
void WriteFormatWrappedA(const char* format, ...);
// Writes narrow bytes as they are (console write, then file write).
void WriteBytesA(const char* text, int count);

// Key codes returned by PollKey.
constexpr uint32_t KeyEnhanced = 1u << 26;
constexpr uint32_t KeyShift = 1u << 27;
constexpr uint32_t KeyCtrl = 1u << 28;
constexpr uint32_t KeyAlt = 1u << 29;
constexpr uint32_t KeyVirtual = 1u << 30;

// Never waits while no input is pending; 0 means no key was read.
uint32_t PollKey();
