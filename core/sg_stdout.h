// Writes to the standard output that never touch the heap. Every writer asks
// for the standard output handle on each call and tries the console write
// first; when that fails (the handle is a file or a pipe) it writes the bytes
// with WriteFile instead. Nothing is buffered between calls. The fatal path
// prints through these, so that a report reaches the user also when the heap
// is exhausted; the console writers of sg_console.h build on them.
//
// What a file or pipe receives is ANSI text ("?" for what the code page
// lacks), except when the process's console is set to UTF-8 (code page
// 65001, "chcp 65001"): then every writer writes UTF-8, wide text converted
// without loss and narrow text converted from the ANSI code page, so that a
// redirected log holds every name whole.
#pragma once

// Narrow text (ANSI) as it is; nothing happens for a count of 0 or less.
void WriteBytesA(const char* text, int count);
// Wide text of count characters; nothing happens for a count of 0 or less.
// A file or pipe receives it converted by WideToCodePagePart of
// sg_codepage.h, as said above.
void WriteTextW(const wchar_t* text, int count);
// Null-terminated text folded at the console width minus 2; a file or pipe
// receives the text unfolded. Nothing happens for a null or empty text.
void WriteWrappedA(const char* text);
void WriteWrappedW(const wchar_t* text);

// True when the system names the device of handle as a disk or network
// file, a pipe or the null device, which no console call takes: the writers
// write to it at once, and the console's questions are not asked of it (a
// refusal costs as much as a call). False for a console and whenever the
// system cannot say.
bool CannotBeConsole(void* handle);
