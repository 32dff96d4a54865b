// Writes to the standard output that never touch the heap. Every writer asks
// for the standard output handle on each call and tries the console write
// first; when that fails (the handle is a file or a pipe) it writes the bytes
// with WriteFile instead. Nothing is buffered between calls. The fatal path
// prints through these, so that a report reaches the user also when the heap
// is exhausted; the console writers of sg_console.h build on them.
#pragma once

// Narrow bytes as they are; nothing happens for a count of 0 or less.
void WriteBytesA(const char* text, int count);
// Wide text of count characters; nothing happens for a count of 0 or less.
// A file or pipe receives it in the ANSI code page ("?" for what it lacks),
// converted by WideToAnsiPart of sg_codepage.h.
void WriteTextW(const wchar_t* text, int count);
// Null-terminated text folded at the console width minus 2; a file or pipe
// receives the text unfolded. Nothing happens for a null or empty text.
void WriteWrappedA(const char* text);
void WriteWrappedW(const wchar_t* text);
