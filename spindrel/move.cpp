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
}

void RefuseMoveFolderOfAPart(const String& folder, const String& part) {
  FatalErrorFormatW(L"The move folder \"%s\" is the folder of \"%s\".", folder.TextW(),
                    part.TextW());
}

MoveStep::MoveStep(const String& folder) : folder_(folder), filled_(kFilledBuckets) {}

LockWait MoveStep::Begin(RunHost& host) {
  FileId id;
  uint32_t error = 0;
  // A folder that cannot be asked cannot be moved into either: every move
  // will say why.
  if (!Active() || !FileIdOf(folder_, id, error)) return LockWait::kTaken;
  if (!lock_.TryTake(IdentityLockName(L"move", id))) {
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
  FinishInterruptedMoves(folder_, ReportFinished, nullptr);
  return LockWait::kTaken;
}

bool MoveStep::FilledThisRun(const String& path) const {
  FileId id;
  uint32_t error = 0;
  return FileIdOf(JoinPaths(folder_, NamePart(path)), id, error) && filled_.Find(id) != nullptr;
}

bool MoveStep::Move(const String& path, const FileState& before, bool quiet) {
  // Moving a link would take what it leads to out of its folder, or copy
  // and delete it: it is handed over, and stays.
  if (before.linked) {
    ReportFailure(L"NOT MOVED", path,
                  String(L"The path is a link to a file elsewhere; links are never moved."), quiet);
    return false;
  }
  HeldFile held;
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
  if (!held.MoveInto(folder_, placed, error)) {
    ReportFailure(L"MOVE FAILED", path, SystemErrorText(error), quiet);
    return false;
  }
  filled_.SetAndGrow(placed, true);
  return true;
}
