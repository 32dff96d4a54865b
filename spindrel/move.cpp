// The move step: the check of the move folder before the run, the lock that
// keeps two runs out of one move folder, and moving each processed file into
// it with a report of every failure.
#include "move.h"

#include "report.h"

namespace {

constexpr int kFilledBuckets = 81;
// How often the wait for another run looks at the keyboard.
constexpr uint32_t kWaitSliceMs = 200;

void ReportFinished(const String& source, void* /*context*/) {
  WriteFormatW(L"A run that ended early had moved \"%s\" into the move folder; the original "
               L"is removed now.\r\n\r\n",
               source.TextW());
}

}  // namespace

void CheckMoveFolder(const String& folder) {
  if (!folder.IsEmpty() && !FolderExists(folder))
    FatalErrorFormatW(L"The folder \"%s\" does not exist.", folder.TextW());
  if (!folder.IsEmpty() && IsLinkItself(folder))
    FatalErrorFormatW(L"The move folder \"%s\" is a link to another folder.", folder.TextW());
}

void RefuseMoveFolderOfAPart(const String& folder, const String& part) {
  FatalErrorFormatW(L"The move folder \"%s\" is the folder of \"%s\".", folder.TextW(),
                    part.TextW());
}

MoveStep::MoveStep(const String& folder) : folder_(folder), filled_(kFilledBuckets) {}

LockWait MoveStep::Begin(RunHost& host) {
  if (!Active()) return LockWait::kTaken;
  // A folder that cannot be held is not moved into: every move will say
  // why.
  if (!held_.Hold(folder_, heldError_)) return LockWait::kTaken;
  // Checked again on the folder held: a link put in its place since.
  if (held_.IsLink()) CheckMoveFolder(folder_);
  if (!lock_.TryTake(IdentityLockName(L"move", held_.Id()))) {
    String notice;
    notice.FormatW(L"Another Spindrel run is moving files into \"%s\"; waiting for it to end.",
                   folder_.TextW());
    const LockWait waited = WaitForLockOrEscape(host, lock_, notice, kWaitSliceMs);
    if (waited == LockWait::kTimedOut) {
      WriteFormatW(L"Another Spindrel run was still moving files into \"%s\" after %s; no "
                   L"file was sent.\r\n",
                   folder_.TextW(), LockWaitBoundText(host).TextW());
    }
    if (waited != LockWait::kTaken) return waited;
  }
  FinishRecordedMoves();
  return LockWait::kTaken;
}

void MoveStep::FinishRecordedMoves() {
  store_.OpenAccountStore();
  Vector<String> records;
  uint32_t error = 0;
  if (store_.IsLink()) store_.List(held_.Id(), records, error);
  if (records.Count() > 0) {
    WriteFormatW(L"The folder of move records \"%s\" is a link; the moves recorded there are "
                 L"not finished.\r\n\r\n",
                 store_.Folder().TextW());
  }
  // A store that cannot be used or listed leaves its moves to a later run;
  // a move to another drive names it (see Move).
  FinishInterruptedMoves(folder_, store_, ReportFinished, nullptr, error);
}

bool MoveStep::FilledThisRun(const String& path) const {
  FileId id;
  uint32_t error = 0;
  return FileIdOf(JoinPaths(folder_, NamePart(path)), id, error) && filled_.Find(id) != nullptr;
}

bool MoveStep::Move(const String& path, const FileState& before, bool quiet,
                    BriefLockRetry& retry) {
  // Moving a link would take what it leads to out of its folder, or copy
  // and delete it: it is handed over, and stays.
  if (before.linked) {
    ReportFailure(L"NOT MOVED", path,
                  String(L"The path is a link to a file elsewhere; links are never moved."), quiet);
    return false;
  }
  if (!held_.Held()) {
    ReportFailure(L"MOVE FAILED", path, SystemErrorText(heldError_), quiet);
    return false;
  }
  HeldFile held;
  held.RetryBriefLocks(retry);
  uint32_t error = 0;
  if (!held.Hold(path, before, error)) {
    ReportFailure(L"MOVE FAILED", path, SystemErrorText(error), quiet);
    return false;
  }
  if (held.State() != before) {
    ReportFailure(L"NOT MOVED", path,
                  String(L"The file was changed or replaced while the mailer ran."), quiet);
    return false;
  }
  FileId placed;
  if (!held.MoveInto(held_, &store_, placed, error)) {
    ReportMoveFailure(path, held, error, quiet);
    return false;
  }
  filled_.SetAndGrow(placed, true);
  return true;
}

// A move that did not happen: what the hand-over refused on purpose in
// words of its own, everything else with the system's reason.
void MoveStep::ReportMoveFailure(const String& path, const HeldFile& held, uint32_t error,
                                 bool quiet) {
  String reason;
  if (held.StoreRefused() && store_.IsLink()) {
    reason.FormatW(L"The folder of move records \"%s\" is a link; no move to another drive is "
                   L"made without its record.",
                   store_.Folder().TextW());
    ReportFailure(L"NOT MOVED", path, reason, quiet);
  } else if (held.StoreRefused()) {
    reason.FormatW(L"The folder of move records \"%s\" cannot be made: %s",
                   store_.Folder().TextW(), SystemErrorText(error).TextW());
    ReportFailure(L"MOVE FAILED", path, reason, quiet);
  } else if (error == kMoveFolderReplaced) {
    ReportFailure(L"NOT MOVED", path,
                  String(L"The move folder is no longer the folder it was when the run began."),
                  quiet);
  } else if (error == kNameOfAnotherFile) {
    ReportFailure(L"NOT MOVED", path,
                  String(L"The name is the short name of another file in the move folder."), quiet);
  } else {
    ReportFailure(L"MOVE FAILED", path, SystemErrorText(error), quiet);
  }
}
