// The move folder's lines: the check of the move folder before the run, the
// wait for another run that moves into it, and the report of every file that
// was not moved.
#include "move.h"

#include "report.h"

namespace {

// How often the wait for another run looks at the keyboard.
constexpr uint32_t kWaitSliceMs = 200;

void ReportFinished(const String& source, void* /*context*/) {
  WriteFormatW(L"A run that ended early had moved \"%s\" into the move folder; the original "
               L"is removed now.\r\n\r\n",
               source.TextW());
}

[[noreturn]] void RefuseLinkedMoveFolder(const String& folder) {
  FatalErrorFormatW(L"The move folder \"%s\" is a link to another folder.", folder.TextW());
}

}  // namespace

void CheckMoveFolder(const String& folder) {
  if (!folder.IsEmpty() && !FolderExists(folder))
    FatalErrorFormatW(L"The folder \"%s\" does not exist.", folder.TextW());
  if (!folder.IsEmpty() && IsLinkItself(folder)) RefuseLinkedMoveFolder(folder);
}

void RefuseMoveFolderOfAPart(const String& folder, const String& part) {
  FatalErrorFormatW(L"The move folder \"%s\" is the folder of \"%s\".", folder.TextW(),
                    part.TextW());
}

LockWait BeginMoving(RunHost& host, HandOver& handOver, const MoveRecords& store,
                     const String& folder) {
  if (folder.IsEmpty()) return LockWait::kTaken;
  uint32_t error = 0;
  if (!handOver.OpenMoveFolder(folder, error)) {
    // A link put in the folder's place since the check.
    if (error == kMoveFolderIsLink) RefuseLinkedMoveFolder(folder);
    // A folder that cannot be held is not moved into: every move says why.
    if (error != kMoveFolderClaimedElsewhere) return LockWait::kTaken;
    String notice;
    notice.FormatW(L"Another Spindrel run is moving files into \"%s\"; waiting for it to end.",
                   folder.TextW());
    const LockWait waited =
        WaitForLockOrEscape(host, handOver.MoveFolderLock(), notice, kWaitSliceMs);
    if (waited == LockWait::kTimedOut) {
      WriteFormatW(L"Another Spindrel run was still moving files into \"%s\" after %s; no "
                   L"file was sent.\r\n",
                   folder.TextW(), LockWaitBoundText(host).TextW());
    }
    if (waited != LockWait::kTaken) return waited;
  }
  // A store that cannot be used or listed leaves its moves to a later run;
  // a move to another drive names it (see ReportMoveFailure).
  if (!handOver.FinishRecordedMoves(ReportFinished, nullptr, error) && error == kStoreIsLink) {
    WriteFormatW(L"The folder of move records \"%s\" is a link; the moves recorded there are "
                 L"not finished.\r\n\r\n",
                 store.Folder().TextW());
  }
  return LockWait::kTaken;
}

namespace {

// The words of a move that the hand-over refused on purpose; empty for the
// system's reasons.
String RefusalText(uint32_t error, const MoveRecords& store) {
  String text;
  switch (error) {
    case kLinkNeverMoved:
      text = L"The path is a link to a file elsewhere; links are never moved.";
      break;
    case kFileChanged:
      text = L"The file was changed or replaced while the mailer ran.";
      break;
    case kMoveFolderReplaced:
      text = L"The move folder is no longer the folder it was when the run began.";
      break;
    case kNameOfAnotherFile:
      text = L"The name is the short name of another file in the move folder.";
      break;
    case kStoreIsLink:
      text.FormatW(L"The folder of move records \"%s\" is a link; no move to another drive is "
                   L"made without its record.",
                   store.Folder().TextW());
      break;
    default:
      break;
  }
  return text;
}

}  // namespace

void ReportMoveFailure(const String& path, uint32_t error, const MoveRecords& store, bool quiet) {
  const String refused = RefusalText(error, store);
  if (!refused.IsEmpty()) {
    ReportFailure(L"NOT MOVED", path, refused, quiet);
    return;
  }
  if (error == kStoreNotMade) {
    uint32_t why = 0;
    store.Ready(why);
    String reason;
    reason.FormatW(L"The folder of move records \"%s\" cannot be made: %s",
                   store.Folder().TextW(), SystemErrorText(why).TextW());
    ReportFailure(L"MOVE FAILED", path, reason, quiet);
    return;
  }
  ReportFailure(L"MOVE FAILED", path, SystemErrorText(error), quiet);
}
