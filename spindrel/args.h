// Spindrel's identity, its command line and switches, the banner and the
// usage text.
#pragma once
#include "settings.h"

// Identity, printed in the banner and the usage line.
extern const char kProgramNameA[];      // "Spindrel"
extern const wchar_t kProgramNameW[];   // L"Spindrel"
extern const char kProgramVersion[];    // "1.2"
constexpr int kBuildYear = 2024;        // the closing year of the rights line

// Takes the next argument off the front of `remaining` (wide text) and
// removes it, with the white-space character that ended it, from there.
// Leading white space is skipped. A double quote opens a quoted segment that
// keeps its spaces and its enclosing quotes; inside it two double quotes in a
// row stand for one, and a segment without a closing quote runs to the end
// of the text (the quote is then added in the result). A backslash has no
// special meaning. An empty result means the text held only white space.
String NextArgument(String& remaining);

// Splits and sorts a whole command line (the program's own name first) into
// settings, which must start out as constructed: switches set flags or the
// move folder, the first two positional arguments become the file
// specification and the project, and everything else goes, exactly as
// split off and followed by one space, to the pass-through text. A command
// line with nothing after the program name asks for the usage text. A null
// command line counts as empty.
void ReadArguments(const wchar_t* commandLine, RunSettings& settings);

// "Spindrel 1.2 - ..." with the rights line and an empty line.
void PrintBanner();
// The usage text, folded at the console width.
void PrintUsage();

// Everything between reading the command line and the run over the files:
// reads the arguments, prints the banner unless nologo or quiet is set, and
// the usage text when asked for it (then answers false: the program ends with
// exit code 0). Ends the process through a fatal error when the file
// specification or the project is missing. Answers true when the run over the
// files should start with these settings.
bool PrepareRun(const wchar_t* commandLine, RunSettings& settings);
