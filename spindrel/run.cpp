// The run over the files: build the file list, find the mailer, then for each
// file compose the mailer's command line, start the mailer and wait for it,
// move the file when asked to, and stop early on Esc. A file leaves its
// folder only after the mailer was really started with it; every file that
// is not handed over or not moved is named and makes the exit code 1.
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
const wchar_t kNotSent[] = L"NOT SENT";
const wchar_t kStartFailed[] = L"START FAILED";
const wchar_t kSkipped[] = L"SKIPPED";
const wchar_t kMailerCrashed[] = L"MAILER CRASHED";
const wchar_t kNotSearched[] = L"NOT SEARCHED";
// A link met while walking leads wherever its maker wanted: never handed over.
const wchar_t kWalkedLinkText[] =
    L"The path is a link to a file elsewhere; links met while searching are never handed over.";
constexpr int kHandedBuckets = 81;
// How long each slice of the wait for a file that another run is handing
// over lasts before the keyboard is looked at.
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

// What the run keeps from file to file, and the host it runs on.
struct RunMemory {
  explicit RunMemory(RunHost& runHost) : host(runHost) {}
  RunHost& host;
  HandedOver handed{kHandedBuckets};
  FileStates states;
};

// Takes the machine-wide lock of the file whose state is before, held from
// before the start until after the move: another run that meets the same
// file meanwhile waits, then finds it gone or handed over. While another
// run holds it, this one waits (see WaitForLockOrEscape) and takes the
// file's state again. kDone when the lock is this run's and before is the
// file's state now; every other outcome is reported.
Outcome TakeFileLock(const String& file, const RunSettings& settings, RunMemory& memory,
                     MachineLock& fileLock, FileState& before) {
  if (fileLock.TryTake(IdentityLockName(L"file", before.id))) return Outcome::kDone;
  String notice;
  notice.FormatW(L"Another Spindrel run is handing over \"%s\"; waiting for it to end.",
                 file.TextW());
  const LockWait waited = WaitForLockOrEscape(memory.host, fileLock, notice, kFileWaitMs);
  if (waited == LockWait::kAborted) return Outcome::kAborted;
  if (waited == LockWait::kTimedOut) {
    String reason;
    reason.FormatW(L"Another Spindrel run was still handing this file over after %s.",
                   LockWaitBoundText(memory.host).TextW());
    ReportFailure(kNotSent, file, reason, settings.quiet);
    return Outcome::kNotDone;
  }
  FileState now;
  uint32_t error = 0;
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
  return Outcome::kDone;
}

// A mailer that ended with an exception status crashed: whatever it did
// with the file is unknown, so the file is not marked as done (not moved),
// and is named for the next run.
bool MailerCrashed(const String& file, uint32_t exitStatus, const RunSettings& settings) {
  if (!IsExceptionStatus(exitStatus)) return false;
  String reason;
  reason.FormatW(L"The mailer ended with the exception status 0x%08X.",
                 static_cast<unsigned>(exitStatus));
  ReportFailure(kMailerCrashed, file, reason, settings.quiet);
  return true;
}

// Composes the command line of the file whose state is before, starts the
// mailer with it and moves the file when asked to. Every outcome but kDone
// is reported.
Outcome HandOver(const String& file, const FileState& before, const String& mailer,
                 const RunSettings& settings, MoveStep& move, String& command,
                 RunMemory& memory, BriefLockRetry& retry) {
  ComposeCommand(command, mailer, settings, file);
  if (command.CountW() > kMaxCommandLineChars) {
    String reason;
    reason.FormatW(L"The command line is %d characters long; the system accepts at most %d.",
                   command.CountW(), kMaxCommandLineChars);
    ReportFailure(kNotSent, file, reason, settings.quiet);
    return Outcome::kNotDone;
  }
  if (!settings.quiet) WriteFormatW(L"CMD: %s\r\n", command.TextW());
  uint32_t exitStatus = 0;
  uint32_t error = 0;
  // The mailer's exit status is of no concern to the run but for an
  // exception status (see MailerCrashed).
  if (!memory.host.RunMailer(mailer, command, exitStatus, error)) {
    ReportFailure(kStartFailed, file, SystemErrorText(error, mailer), settings.quiet);
    return Outcome::kNotDone;
  }
  memory.handed.SetAndGrow(before.id, file);
  if (MailerCrashed(file, exitStatus, settings)) return Outcome::kNotDone;
  if (move.Active() && !move.Move(file, before, settings.quiet, retry)) return Outcome::kNotDone;
  return Outcome::kDone;
}

// Hands one file to the mailer and moves it when asked to. Before the start
// the file must still be there; a file that this run has handed over under
// another name, or that another run is handing over, is not handed over
// again, nor is a link that the walk met (one the user did not name). Every
// outcome but kDone is reported.
Outcome ProcessFile(const String& file, bool named, const String& mailer,
                    const RunSettings& settings, MoveStep& move, String& command,
                    RunMemory& memory) {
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
  if (before.linked && !named) {
    ReportFailure(kNotSent, file, String(kWalkedLinkText), settings.quiet);
    return Outcome::kNotDone;
  }
  if (const String* earlier = memory.handed.Find(before.id)) {
    String reason;
    reason.FormatW(L"This file was handed over earlier in this run as \"%s\".", earlier->TextW());
    ReportFailure(kSkipped, file, reason, settings.quiet);
    return Outcome::kSkipped;
  }
  MachineLock fileLock;
  const Outcome locked = TakeFileLock(file, settings, memory, fileLock, before);
  if (locked != Outcome::kDone) return locked;
  if (move.Active() && move.FilledThisRun(file)) {
    ReportFailure(kNotSent, file,
                  String(L"A file of this name was moved into the move folder earlier in this "
                         L"run."),
                  settings.quiet);
    return Outcome::kNotDone;
  }
  return HandOver(file, before, mailer, settings, move, command, memory, retry);
}

// Why the walk passed over a file or did not enter a folder.
String PassedOverReasonText(const PassedOverEntry& entry) {
  switch (entry.reason) {
    case PassedOverReason::kLink:
      return String(entry.folder ? L"The folder is a link to a folder elsewhere; links met while "
                                   L"searching are never followed."
                                 : kWalkedLinkText);
    case PassedOverReason::kUnusableName:
      return String(entry.folder ? L"The folder's name holds a character that Windows does not "
                                   L"allow in names; such folders are never searched."
                                 : L"The name holds a character that Windows does not allow in "
                                   L"names; such files are never handed over.");
    case PassedOverReason::kSemicolon:
      break;
  }
  return String(L"The path holds a semicolon; such files are never handed over.");
}

// A file that the walk passed over, or a folder it did not enter or could
// not search: named like a file that was not handed over.
void ReportPassedOver(const PassedOverEntry& entry, const RunSettings& settings) {
  if (!settings.quiet) WriteFormatW(L"SRC: %s\r\n", entry.path.TextW());
  if (entry.error != 0) {
    ReportFailure(kNotSearched, entry.path, SystemErrorText(entry.error), settings.quiet);
  } else {
    ReportFailure(entry.folder ? kNotSearched : kNotSent, entry.path,
                  PassedOverReasonText(entry), settings.quiet);
  }
}

// Tells, file by file in the order of the list, whether a part of the
// specification named the file as typed (the expansion's ascending indexes).
class NamedFiles {
 public:
  explicit NamedFiles(const Vector<int>& named) : named_(named) {
    named_.IterReset(position_);
    next_ = named_.IterNext(position_);
  }
  // For the file at index, the next one after the last asked.
  bool Next(int index) {
    if (!next_ || *next_ != index) return false;
    next_ = named_.IterNext(position_);
    return true;
  }

 private:
  const Vector<int>& named_;
  Position position_;
  const int* next_ = nullptr;
};

}  // namespace

int RunSpindrel(const RunSettings& settings, RunHost& host) {
  CheckMoveFolder(settings.moveFolder);
  MoveStep move(settings.moveFolder);
  const LockWait began = move.Begin(host);
  if (began != LockWait::kTaken) {
    host.DiscardPendingInput();
    return began == LockWait::kTimedOut ? kSomeNotDone : 0;   // nothing was sent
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

  RunMemory memory(host);
  // A part that names nothing that is there (a folder that is missing or
  // cannot be reached, a named file that does not exist) is an outage, not
  // an empty outbox.
  bool someNotDone = expansion.missingParts > 0;
  String command;
  Position position, passedPosition;
  files.IterReset(position);
  expansion.passedOver.IterReset(passedPosition);
  PassedOverEntry* passed = expansion.passedOver.IterNext(passedPosition);
  NamedFiles named(expansion.named);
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
    const bool isNamed = named.Next(index++);
    if (!settings.quiet) WriteFormatW(L"SRC: %s\r\n", file->TextW());
    const Outcome outcome = ProcessFile(*file, isNamed, mailer, settings, move, command, memory);
    if (outcome == Outcome::kAborted) break;
    if (outcome == Outcome::kNotDone) someNotDone = true;
    if (AbortedByUser(host)) break;
  }

  // Keys typed while the mailers ran must not reach the command prompt.
  host.DiscardPendingInput();
  return someNotDone ? kSomeNotDone : 0;
}
