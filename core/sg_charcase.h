// Single-character case rules: through user32 when the program has it
// (sg_latebind), with the Latin-1 rules otherwise.
#pragma once

// Single-character case mapping through user32, with the Latin-1 rules when
// the functions are missing.
wchar_t UpperCharW(wchar_t ch);
wchar_t LowerCharW(wchar_t ch);
bool IsUpperCharW(wchar_t ch);
// Lower-cases every character for which IsUpperCharW holds. A count of
// 0x7FFFFFFF (WholeLength) runs to the terminating NUL.
void LowerCaseInPlaceW(wchar_t* text, int count);

// File names: the one rule by which the project tells whether two names, or
// two paths, are the same to the file system. Each character for which
// IsUpperCharW holds becomes its LowerCharW (ASCII without a call): the
// system's own case mapping, one character at a time, as the file system
// folds names; nothing is ignored or combined, as a linguistic comparison
// would. Two names are the same when their folded forms are equal. Beyond
// Latin-1 the mapping needs user32 in the process: every program built on
// the core imports it (sg_charcase.cpp), so it is there before start-up.
void FoldFileName(const wchar_t* text, int count, wchar_t* out);
bool SameFileName(const wchar_t* a, int aCount, const wchar_t* b, int bCount);

// The Latin-1 rules themselves.
// Upper: a-z and U+00E0...U+00FE except U+00F7 become 32 lower; U+00FF
// becomes U+0178; everything else is unchanged.
wchar_t Latin1UpperW(wchar_t ch);
// Capital: A-Z and U+00C0...U+00DE except U+00D7.
bool Latin1IsUpperW(wchar_t ch);
// Lower: a capital as above becomes 32 higher; everything else is unchanged.
wchar_t Latin1LowerW(wchar_t ch);
