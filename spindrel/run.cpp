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
constexpr int kSomeNotDone = 1;   // a matched file was not handed over or not moved
// A start that the system refuses is tried once more: the mailer never ran,
// so it cannot send twice, and a start refused under load or while the
// mailer's file is being replaced often succeeds a moment later. A mailer
// that ended with a loader status is not started again: it may have sent.
constexpr int kStartAttempts = 2;
const wchar_t kNotSent[] = L"NOT SENT";
const wchar_t kStartFailed[] = L"START FAILED";
const wchar_t kSkipped[] = L"SKIPPED";
constexpr int kHandedBuckets = 81;
// How long each wait for a file that another run is handing over lasts
// before it is tried again and the keyboard is looked at.
constexpr uint32_t kFileWaitMs = 250;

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
// console and standard handles; its exit status is of no concern to the run.
// Answers false, with the system's reason, when it could not be started.
bool RunMailer(const String& mailer, const String& command, uint32_t& error) {
  fflush(nullptr);
  return RunProgramAndWait(mailer, command, kStartAttempts, error);
}

// What became of one file.
enum class Outcome {
  kDone,      // handed over (and moved, when asked to)
  kNotDone,   // not handed over or not moved: named, and the exit code says so
  kSkipped,   // handed over already, by this run under another name or by another run
  kAborted,   // the user pressed Esc ("Aborted by the user." has been written)
};

// A file whose state could not be taken before its start: gone, or held by
// another program (still being written), with the system's reason.
void ReportNotThere(const String& file, uint32_t error, const RunSettings& settings) {
  ReportFailure(kNotSent, file,
                IsMissingFileError(error) ? String(L"The file no longer exists.")
                                          : SystemErrorText(error),
                settings.quiet);
}

// The files handed over in this run, by identity, with the path each was
// handed over under.
using HandedOver = HashTable<String, FileId>;

// What the run keeps from file to file.
struct RunMemory {
  HandedOver handed{kHandedBuckets};
  FileStates states;
};

// Hands one file to the mailer and moves it when asked to. Before the start
// the file must still be there; a file that this run has handed over under
// another name, or that another run is handing over, is not handed over
// again. Every outcome but kDone is reported.
Outcome ProcessFile(const String& file, const String& mailer, const RunSettings& settings,
                    MoveStep& move, String& command, RunMemory& memory) {
  if (PathHasAlteredPart(file)) {
    ReportFailure(kNotSent, file,
                  String(L"The name ends in a dot or a space, which the system would read as "
                         L"another name."),
                  settings.quiet);
    return Outcome::kNotDone;
  }
  // The state is taken with sharing that denies writers: a file that
  // another program is still writing is refused here, so that no partial
  // file reaches the mailer; the next run sends it once it is complete.
  FileState before;
  uint32_t error = 0;
  // Brief locks (a scanner's, an indexer's, a helper's that the mailer
  // left) are waited out within one bound for the whole of this file.
  BriefLockRetry retry;
  if (!memory.states.Of(file, before, error, true, &retry)) {
    ReportNotThere(file, error, settings);
    return Outcome::kNotDone;
  }
  if (const String* earlier = memory.handed.Find(before.id)) {
    String reason;
    reason.FormatW(L"This file was handed over earlier in this run as \"%s\".", earlier->TextW());
    ReportFailure(kSkipped, file, reason, settings.quiet);
    return Outcome::kSkipped;
  }
  // Held from before the start until after the move: another run that
  // meets the same file meanwhile waits, then finds it gone or handed over.
  MachineLock fileLock;
  if (!fileLock.TryTake(IdentityLockName(L"file", before.id))) {
    WriteFormatW(L"Another Spindrel run is handing over \"%s\"; waiting for it to end.\r\n\r\n",
                 file.TextW());
    if (!WaitForLockOrEscape(fileLock, kFileWaitMs)) return Outcome::kAborted;
    FileState now;
    const bool there = memory.states.Of(file, now, error, true);
    if ((!there && IsMissingFileError(error)) || (there && now.id != before.id)) {
      ReportFailure(kSkipped, file, String(L"Another Spindrel run handed this file over."),
                    settings.quiet);
      return Outcome::kSkipped;
    }
    if (!there) {
      ReportNotThere(file, error, settings);
      return Outcome::kNotDone;
    }
    before = now;
  }
  if (move.Active() && move.FilledThisRun(file)) {
    ReportFailure(kNotSent, file,
                  String(L"A file of this name was moved into the move folder earlier in this "
                         L"run."),
                  settings.quiet);
    return Outcome::kNotDone;
  }
  ComposeCommand(command, mailer, settings, file);
  if (command.CountW() > kMaxCommandLineChars) {
    String reason;
    reason.FormatW(L"The command line is %d characters long; the system accepts at most %d.",
                   command.CountW(), kMaxCommandLineChars);
    ReportFailure(kNotSent, file, reason, settings.quiet);
    return Outcome::kNotDone;
  }
  if (!settings.quiet) WriteFormatW(L"CMD: %s\r\n", command.TextW());
  if (!RunMailer(mailer, command, error)) {
    ReportFailure(kStartFailed, file, SystemErrorText(error, mailer), settings.quiet);
    return Outcome::kNotDone;
  }
  memory.handed.SetAndGrow(before.id, file);
  if (move.Active() && !move.Move(file, before, settings.quiet, retry)) return Outcome::kNotDone;
  return Outcome::kDone;
}

// A file that the walk passed over, or a folder it could not search: named
// like a file that was not handed over.
void ReportPassedOver(const PassedOverEntry& entry, const RunSettings& settings) {
  if (!settings.quiet) WriteFormatW(L"SRC: %s\r\n", entry.path.TextW());
  if (entry.error == 0) {
    ReportFailure(kNotSent, entry.path,
                  String(L"The path holds a semicolon; such files are never handed over."),
                  settings.quiet);
  } else {
    ReportFailure(L"NOT SEARCHED", entry.path, SystemErrorText(entry.error), settings.quiet);
  }
}

}  // namespace

int RunSpindrel(const RunSettings& settings) {
  CheckMoveFolder(settings.moveFolder);
  MoveStep move(settings.moveFolder);
  if (!move.Begin()) {
    DiscardPendingInput();
    return 0;
  }

  Vector<String> files;
  ExpansionReport expansion;
  String notices;
  ExpandFileSpecification(settings.fileSpecification, files, notices, settings.moveFolder,
                          expansion);
  if (!notices.IsEmpty()) {
    WriteTextW(notices.TextW(), notices.CountW());
    WriteTextW(L"\r\n", 2);
  }
  // Files moved into the folder they were found in would stay there and be
  // sent again by every run.
  if (!expansion.partInExcludedFolder.IsEmpty())
    RefuseMoveFolderOfAPart(settings.moveFolder, expansion.partInExcludedFolder);

  String mailer = FindMailer();

  RunMemory memory;
  // A part that names nothing that is there (a folder that is missing or
  // cannot be reached, a named file that does not exist) is an outage, not
  // an empty outbox.
  bool someNotDone = expansion.missingParts > 0;
  String command;
  Position position, passedPosition;
  files.IterReset(position);
  expansion.passedOver.IterReset(passedPosition);
  PassedOverEntry* passed = expansion.passedOver.IterNext(passedPosition);
  int index = 0;
  for (;;) {
    // What the walk passed over comes where it was met.
    while (passed && passed->position <= index) {
      ReportPassedOver(*passed, settings);
      someNotDone = true;
      passed = expansion.passedOver.IterNext(passedPosition);
    }
    String* file = files.IterNext(position);
    if (!file) break;
    ++index;
    if (!settings.quiet) WriteFormatW(L"SRC: %s\r\n", file->TextW());
    const Outcome outcome = ProcessFile(*file, mailer, settings, move, command, memory);
    if (outcome == Outcome::kAborted) break;
    if (outcome == Outcome::kNotDone) someNotDone = true;
    if (AbortedByUser()) break;
  }

  // Keys typed while the mailers ran must not reach the command prompt.
  DiscardPendingInput();
  return someNotDone ? kSomeNotDone : 0;
}
