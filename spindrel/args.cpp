// Spindrel's command line: splitting, the switch table, banner and usage.
#include "args.h"

#include <wchar.h>

#include "sg_core.h"

const char kProgramNameA[] = "Spindrel";
const wchar_t kProgramNameW[] = L"Spindrel";
const char kProgramVersion[] = "1.2";

namespace {

constexpr wchar_t kQuote = L'"';

// Splits one argument off text[pos..count) into out and advances pos past
// it and the white-space character that ended it. Works with an index so that
// a long command line is split in one pass.
void SplitArgument(const wchar_t* text, int count, int& pos, String& out) {
  out.Clear();
  while (pos < count && IsWhiteW(text[pos])) ++pos;
  if (pos >= count) return;
  // The result is never longer than the rest of the text plus the closing
  // quote that an unterminated segment receives.
  wchar_t* buffer = out.SetCountW(count - pos + 1);
  int used = 0;
  while (pos < count) {
    wchar_t ch = text[pos];
    if (ch == kQuote) {
      // A quoted segment: keeps its quotes and spaces; "" inside is one ".
      buffer[used++] = kQuote;
      int scan = pos + 1;
      while (scan < count) {
        if (text[scan] == kQuote) {
          if (scan + 1 < count && text[scan + 1] == kQuote) {
            buffer[used++] = kQuote;
            scan += 2;
            continue;
          }
          break;   // the closing quote
        }
        buffer[used++] = text[scan++];
      }
      buffer[used++] = kQuote;
      pos = scan < count ? scan + 1 : count;
      continue;
    }
    ++pos;
    if (IsWhiteW(ch)) break;
    buffer[used++] = ch;
  }
  out.SetCountW(used);
}

// White space off both ends, one pair of enclosing double quotes off, white
// space off both ends again.
void CleanValue(String& value) {
  value.TrimLeftW();
  value.TrimRightW();
  value.StripEnclosingW(kQuote);
  value.TrimLeftW();
  value.TrimRightW();
}

// The switch words other than /move (nologo, quiet, attach, text, html and
// subject, in the order they are tried below): the whole word, in any letter
// case, by the invariant locale's comparison. Equal lengths are required as well (the
// comparison asks for them), because the platform skips characters it deems
// ignorable (a soft hyphen, say), and a switch word must be exactly the word.
bool IsSwitchWord(const wchar_t* word, int length, const wchar_t* name) {
  return String(name).EqualsNoCaseW(word, length);
}

// Sorts one argument that is not empty into the settings.
void ClassifyArgument(const String& argument, RunSettings& settings) {
  String value(argument);   // the unchanged copy stays for passing through
  int count = value.CountW();
  if (count >= 2 && value.CharW(0) == kQuote && value.CharW(count - 1) == kQuote) {
    value.KeepW(1, count - 2);
    count -= 2;
  }
  const wchar_t* text = value.TextW();
  if (count > 0 && (text[0] == L'/' || text[0] == L'-')) {
    const wchar_t* word = text + 1;
    int length = count - 1;
    if (length >= 4 && _wcsnicmp(word, L"move", 4) == 0) {
      // The folder follows the word without a space, usually in quotes.
      String folder;
      folder.AssignW(word + 4, length - 4);
      CleanValue(folder);
      settings.moveFolder.Take(folder);
    } else if (IsSwitchWord(word, length, L"nologo")) {
      settings.nologo = true;
    } else if (IsSwitchWord(word, length, L"quiet")) {
      settings.quiet = true;
    } else if (IsSwitchWord(word, length, L"attach")) {
      settings.attach = true;
    } else if (IsSwitchWord(word, length, L"text")) {
      settings.text = true;
    } else if (IsSwitchWord(word, length, L"html")) {
      settings.html = true;
    } else if (IsSwitchWord(word, length, L"subject")) {
      settings.subject = true;
    } else if (length == 1 && word[0] == L'?') {
      settings.help = true;
    } else {
      settings.passThrough.AppendWordW(argument);   // for the mailer
    }
    return;
  }
  // Positional: the file specification, then the project, then the mailer.
  // A value that is empty once cleaned leaves its slot for the next one.
  if (settings.fileSpecification.IsEmpty() || settings.project.IsEmpty()) {
    CleanValue(value);
    if (settings.fileSpecification.IsEmpty())
      settings.fileSpecification.Take(value);
    else
      settings.project.Take(value);
    return;
  }
  settings.passThrough.AppendWordW(argument);
}

}  // namespace

String NextArgument(String& remaining) {
  String argument;
  int pos = 0;
  int count = remaining.CountW();
  SplitArgument(remaining.TextW(), count, pos, argument);
  if (pos >= count)
    remaining.Clear();
  else
    remaining.KeepW(pos, count - pos);
  return argument;
}

void ReadArguments(const wchar_t* commandLine, RunSettings& settings) {
  String line(commandLine != nullptr ? commandLine : L"");
  const wchar_t* text = line.TextW();
  int count = line.CountW();
  int pos = 0;
  String argument;
  SplitArgument(text, count, pos, argument);   // the program itself
  while (pos < count && IsWhiteW(text[pos])) ++pos;
  if (pos >= count) {
    // Nothing after the program name: show the usage text.
    settings.help = true;
    return;
  }
  while (pos < count) {
    SplitArgument(text, count, pos, argument);
    if (argument.IsEmpty()) break;
    ClassifyArgument(argument, settings);
  }
}

void PrintBanner() {
  WriteFormatA("%s %s - Korvane Mailer File Processing Utility\r\n", kProgramNameA, kProgramVersion);
  WriteFormatA("Copyright (c) 2009-%d Korvane Software. All rights reserved.\r\n\r\n", kBuildYear);
}

void PrintUsage() {
  // The spaces after each switch align the descriptions.
  WriteFormatWrappedA(
      "Usage:\r\n"
      "%s filespec project [/attach] [/html] [/move\"dir\"] [/nologo] [/quiet] [/subject] [/text]\r\n"
      "\r\n"
      "filespec The specification of files, each of which will launch a Pelmo project.\r\n"
      "project  The Korvane Mailer project to launch.\r\n"
      "/attach  The source file is attached to the email.\r\n"
      "/html    The source file is used for the HTML body.\r\n"
      "/move    Move the source files to the specified target directory.\r\n"
      "/nologo  Suppress logo banner.\r\n"
      "/quiet   Quiet mode - no banner or operation status.\r\n"
      "/subject The source filename should be put in the subject.\r\n"
      "/text    The source file is used for the Text Body.\r\n"
      "\r\n"
      "Any other arguments are passed directly to Korvane Mailer.\r\n",
      kProgramNameA);
}

bool PrepareRun(const wchar_t* commandLine, RunSettings& settings) {
  ReadArguments(commandLine, settings);
  if (!settings.nologo && !settings.quiet) PrintBanner();
  if (settings.help) {
    PrintUsage();
    return false;
  }
  if (settings.fileSpecification.IsEmpty()) FatalError("The file specification is missing.");
  if (settings.project.IsEmpty()) FatalError("The project file is missing.");
  return true;
}
