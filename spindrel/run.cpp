// The run over the files: build the file list, find the mailer, then for each
// file compose the mailer's command line, start the mailer and wait for it,
// move the file when asked to, and stop early on Esc.
#include <stdio.h>

#include "run.h"

#include "command.h"
#include "move.h"
#include "sg_process.h"

namespace {

const wchar_t kUninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const wchar_t kProductName[] = L"Korvane Mailer";
const wchar_t kMailerName[] = L"pelmo.exe";
constexpr uint32_t kEscape = 27;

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

// Starts the mailer directly, never through the command interpreter, which
// would expand percent signs and act on &, ^ and the like in file names: the
// mailer receives exactly the composed command line. It shares Spindrel's
// console and standard handles; its exit status and a failure to start are
// of no concern to the run.
void RunMailer(const String& mailer, const String& command) {
  fflush(nullptr);
  uint32_t error = 0;
  RunProgramAndWait(mailer, command, 1, error);
}

}  // namespace

int RunSpindrel(const RunSettings& settings) {
  CheckMoveFolder(settings.moveFolder);

  Vector<String> files;
  String notices;
  ExpandFileSpecification(settings.fileSpecification, files, notices);
  if (!notices.IsEmpty()) {
    WriteTextW(notices.TextW(), notices.CountW());
    WriteTextW(L"\r\n", 2);
  }

  String mailer = FindMailer();

  String command;
  Position position;
  files.IterReset(position);
  while (String* file = files.IterNext(position)) {
    if (!settings.quiet) WriteFormatW(L"SRC: %s\r\n", file->TextW());
    ComposeCommand(command, mailer, settings, *file);
    if (!settings.quiet) WriteFormatW(L"CMD: %s\r\n", command.TextW());
    RunMailer(mailer, command);
    if (!settings.moveFolder.IsEmpty()) MoveProcessedFile(*file, settings.moveFolder);
    if (PollKey() == kEscape) {
      WriteBytesA("Aborted by the user.", 20);
      break;
    }
  }

  // Keys typed while the mailers ran must not reach the command prompt.
  DiscardPendingInput();
  return 0;
}
