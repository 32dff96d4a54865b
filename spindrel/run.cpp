// The run over the files: build the file list, find the mailer, then for each
// file compose the mailer's command line, start the mailer and wait for it,
// move the file when asked to, and stop early on Esc. A file leaves its
// folder only after the mailer was really started with it; every file that
// is not handed over or not moved is named and makes the exit code 1.
#include <stdio.h>

#include "run.h"

#include "command.h"
#include "move.h"
#include "report.h"
#include "sg_process.h"

namespace {

const wchar_t kUninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const wchar_t kProductName[] = L"Korvane Mailer";
const wchar_t kMailerName[] = L"pelmo.exe";
constexpr uint32_t kEscape = 27;
constexpr int kSomeNotDone = 1;   // a matched file was not handed over or not moved
// A refused start is tried once more: the mailer never ran, so it cannot
// send twice, and a start refused under load or while the mailer's file is
// being replaced often succeeds a moment later.
constexpr int kStartAttempts = 2;
const wchar_t kNotSent[] = L"NOT SENT";
const wchar_t kStartFailed[] = L"START FAILED";

// The mailer beside Spindrel, else in the folder its installer recorded;
// ends the program when neither holds it. Returns its short path.
String FindMailer() {
  String folder = ProgramFolder();
  String candidate = JoinPaths(folder, String(kMailerName));
  if (!FileExists(candidate)) {
    String key(kUninstallKey);
    key.AppendListW(L"\\", kProductName, nullptr);
    String location;
    RegistryStore store;
    store.ReadLocalMachineText(key.TextW(), L"InstallLocation", location);
    if (location.IsEmpty()) location = folder;
    candidate = JoinPaths(location, String(kMailerName));
  }
  if (!FileExists(candidate))
    FatalErrorFormatW(L"The file \"%s\" does not exist.", candidate.TextW());
  return ShortPath(candidate);
}

// True when a part of the path ends in a dot or a space ("." and ".."
// aside). Such names exist on disk, but the system's path rules drop those
// characters, so the path would reach another file, or none, when handed
// over or moved.
bool NameWouldBeAltered(const String& path) {
  const wchar_t* text = path.TextW();
  int count = path.CountW();
  int start = 0;
  for (int i = 0; i <= count; ++i) {
    if (i < count && text[i] != L'\\') continue;
    int length = i - start;
    bool dots = (length == 1 && text[start] == L'.') ||
                (length == 2 && text[start] == L'.' && text[start + 1] == L'.');
    if (length > 0 && !dots && (text[i - 1] == L'.' || text[i - 1] == L' ')) return true;
    start = i + 1;
  }
  return false;
}

// Starts the mailer directly, never through the command interpreter, which
// would expand percent signs and act on &, ^ and the like in file names: the
// mailer receives exactly the composed command line. It shares Spindrel's
// console and standard handles; its exit status is of no concern to the run.
// Answers false, with the system's reason, when it could not be started.
bool RunMailer(const String& mailer, const String& command, uint32_t& error) {
  fflush(nullptr);
  return RunProgramAndWait(mailer, command, kStartAttempts, error);
}

// Hands one file to the mailer and moves it when asked to. Answers false
// when the file was not handed over or not moved; the reason is reported.
bool ProcessFile(const String& file, const String& mailer, const RunSettings& settings,
                 MoveStep& move, String& command) {
  if (NameWouldBeAltered(file)) {
    ReportFailure(kNotSent, file,
                  String(L"The name ends in a dot or a space, which the system would read as "
                         L"another name."),
                  settings.quiet);
    return false;
  }
  if (move.Active() && move.FilledThisRun(file)) {
    ReportFailure(kNotSent, file,
                  String(L"A file of this name was moved into the move folder earlier in this "
                         L"run."),
                  settings.quiet);
    return false;
  }
  ComposeCommand(command, mailer, settings, file);
  if (command.CountW() > kMaxCommandLineChars) {
    String reason;
    reason.FormatW(L"The command line is %d characters long; the system accepts at most %d.",
                   command.CountW(), kMaxCommandLineChars);
    ReportFailure(kNotSent, file, reason, settings.quiet);
    return false;
  }
  if (!settings.quiet) WriteFormatW(L"CMD: %s\r\n", command.TextW());
  uint32_t error = 0;
  if (!RunMailer(mailer, command, error)) {
    ReportFailure(kStartFailed, file, SystemErrorText(error), settings.quiet);
    return false;
  }
  return !move.Active() || move.Move(file, settings.quiet);
}

}  // namespace

int RunSpindrel(const RunSettings& settings) {
  CheckMoveFolder(settings.moveFolder);

  Vector<String> files;
  String notices;
  ExpandFileSpecification(settings.fileSpecification, files, notices, settings.moveFolder);
  if (!notices.IsEmpty()) {
    WriteTextW(notices.TextW(), notices.CountW());
    WriteTextW(L"\r\n", 2);
  }

  String mailer = FindMailer();

  MoveStep move(settings.moveFolder);
  bool someNotDone = false;
  String command;
  Position position;
  files.IterReset(position);
  while (String* file = files.IterNext(position)) {
    if (!settings.quiet) WriteFormatW(L"SRC: %s\r\n", file->TextW());
    if (!ProcessFile(*file, mailer, settings, move, command)) someNotDone = true;
    if (PollKey() == kEscape) {
      WriteBytesA("Aborted by the user.", 20);
      break;
    }
  }

  // Keys typed while the mailers ran must not reach the command prompt.
  DiscardPendingInput();
  return someNotDone ? kSomeNotDone : 0;
}
