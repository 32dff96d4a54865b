// The run over the files: build the file list, find the mailer, then for each
// file compose the mailer's command line, start the mailer and wait for it,
// move the file when asked to, and stop early on Esc. A file leaves its
// folder only after the mailer was really started with it; every file that
// is not handed over or not moved is named and makes the exit code 1.
#include "run.h"

#include "args.h"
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

// What the run keeps from file to file, and the host it runs on.
struct RunContext {
  RunContext(RunHost& runHost, HandOver& handOverOfRun, const MoveRecords& recordStore)
      : host(runHost), handOver(handOverOfRun), store(recordStore) {}
  RunHost& host;
  HandOver& handOver;
  const MoveRecords& store;
  String command;
};

// Waits for the other run that holds the lock of the claimed file (see
// WaitForLockOrEscape). kDone when the lock is this run's now; every other
// outcome is reported.
Outcome WaitForOtherRun(const String& file, const RunSettings& settings, RunContext& run,
                        FileClaim& claim) {
  String notice;
  notice.FormatW(L"Another Spindrel run is handing over \"%s\"; waiting for it to end.",
                 file.TextW());
  const LockWait waited = WaitForLockOrEscape(run.host, claim.Lock(), notice, kFileWaitMs);
  if (waited == LockWait::kAborted) return Outcome::kAborted;
  if (waited == LockWait::kTimedOut) {
    String reason;
    reason.FormatW(L"Another Spindrel run was still handing this file over after %s.",
                   LockWaitBoundText(run.host).TextW());
    ReportFailure(kNotSent, file, reason, settings.quiet);
    return Outcome::kNotDone;
  }
  return Outcome::kDone;
}

// Reports a file that the hand-over did not claim (its error).
Outcome ReportNotClaimed(const String& file, const FileClaim& claim, uint32_t error,
                         const RunSettings& settings) {
  String reason;
  const wchar_t* tag = kNotSent;
  Outcome outcome = Outcome::kNotDone;
  switch (error) {
    case kNameAltered:
      reason = L"The name ends in a dot or a space, which the system would read as another name.";
      break;
    case kLinkMetWhileWalking:
      reason = kWalkedLinkText;
      break;
    case kHandedOverEarlier:
      reason.FormatW(L"This file was handed over earlier in this run as \"%s\".",
                     claim.EarlierName().TextW());
      tag = kSkipped;
      outcome = Outcome::kSkipped;
      break;
    case kHandedOverElsewhere:
      reason = L"Another Spindrel run handed this file over.";
      tag = kSkipped;
      outcome = Outcome::kSkipped;
      break;
    case kNameFilledEarlier:
      reason = L"A file of this name was moved into the move folder earlier in this run.";
      break;
    default:
      // Gone, or held by another program (still being written).
      reason = IsMissingFileError(error) ? String(L"The file no longer exists.")
                                         : SystemErrorText(error);
      break;
  }
  ReportFailure(tag, file, reason, settings.quiet);
  return outcome;
}

// Claims the file for its hand-over, waiting for another run that is
// handing it over. kDone when the claim is this run's; every other outcome
// is reported.
Outcome ClaimFile(const String& file, bool named, const RunSettings& settings, RunContext& run,
                  FileClaim& claim) {
  uint32_t error = 0;
  if (run.handOver.Claim(file, named, claim, error)) return Outcome::kDone;
  if (error == kClaimedElsewhere) {
    const Outcome waited = WaitForOtherRun(file, settings, run, claim);
    if (waited != Outcome::kDone) return waited;
    if (run.handOver.ClaimAfterWait(claim, error)) return Outcome::kDone;
  }
  return ReportNotClaimed(file, claim, error, settings);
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

// Hands one file to the mailer and moves it when asked to: its claim, the
// command line, the mailer's start, and the completion. Every outcome but
// kDone is reported.
Outcome ProcessFile(const String& file, bool named, const String& mailer,
                    const RunSettings& settings, RunContext& run) {
  FileClaim claim;
  const Outcome claimed = ClaimFile(file, named, settings, run, claim);
  if (claimed != Outcome::kDone) return claimed;
  ComposeCommand(run.command, mailer, settings, file);
  if (run.command.CountW() > kMaxCommandLineChars) {
    String reason;
    reason.FormatW(L"The command line is %d characters long; the system accepts at most %d.",
                   run.command.CountW(), kMaxCommandLineChars);
    ReportFailure(kNotSent, file, reason, settings.quiet);
    return Outcome::kNotDone;
  }
  if (!settings.quiet) WriteFormatW(L"CMD: %s\r\n", run.command.TextW());
  uint32_t exitStatus = 0;
  uint32_t error = 0;
  // The mailer's exit status is of no concern to the run but for an
  // exception status (see MailerCrashed).
  if (!run.host.RunMailer(mailer, run.command, exitStatus, error)) {
    ReportFailure(kStartFailed, file, SystemErrorText(error, mailer), settings.quiet);
    return Outcome::kNotDone;
  }
  run.handOver.Started(claim);
  if (MailerCrashed(file, exitStatus, settings)) return Outcome::kNotDone;
  if (!run.handOver.Complete(claim, error)) {
    ReportMoveFailure(file, error, run.store, settings.quiet);
    return Outcome::kNotDone;
  }
  return Outcome::kDone;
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

// Hands over each file of the list in turn, naming what the walk passed
// over where it was met, until the list ends or the user presses Esc. True
// when a file was not handed over or not moved, or a part named nothing
// that is there.
bool RunOverFiles(Vector<String>& files, ExpansionReport& expansion, const String& mailer,
                  const RunSettings& settings, RunContext& run) {
  // A part that names nothing that is there (a folder that is missing or
  // cannot be reached, a named file that does not exist) is an outage, not
  // an empty outbox.
  bool someNotDone = expansion.missingParts > 0;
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
    const Outcome outcome = ProcessFile(*file, isNamed, mailer, settings, run);
    if (outcome == Outcome::kAborted) break;
    if (outcome == Outcome::kNotDone) someNotDone = true;
    if (AbortedByUser(run.host)) break;
  }
  return someNotDone;
}

}  // namespace

int RunSpindrel(const RunSettings& settings, RunHost& host) {
  CheckMoveFolder(settings.moveFolder);
  // The records of moves across volumes: this account's store of Spindrel,
  // made only for a run that moves.
  MoveRecords store;
  if (!settings.moveFolder.IsEmpty()) store.OpenAccountStore(kProgramNameW);
  HandOver handOver(kProgramNameW, store);
  const LockWait began = BeginMoving(host, handOver, store, settings.moveFolder);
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

  RunContext run(host, handOver, store);
  const bool someNotDone = RunOverFiles(files, expansion, FindMailer(), settings, run);

  // Keys typed while the mailers ran must not reach the command prompt.
  host.DiscardPendingInput();
  return someNotDone ? kSomeNotDone : 0;
}
