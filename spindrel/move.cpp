// The move step: the check of the move folder before the run, and moving
// each processed file into it with a report of every failure.
#include "move.h"

#include "report.h"

namespace {

constexpr int kFilledBuckets = 81;

String NameKey(const String& path) {
  String key = NamePart(path);
  LowerCaseInPlaceW(key.BufferW(), key.CountW());
  return key;
}

}  // namespace

void CheckMoveFolder(const String& folder) {
  if (!folder.IsEmpty() && !FolderExists(folder))
    FatalErrorFormatW(L"The folder \"%s\" does not exist.", folder.TextW());
}

MoveStep::MoveStep(const String& folder) : folder_(folder), filled_(kFilledBuckets) {}

bool MoveStep::FilledThisRun(const String& path) const {
  return filled_.Find(NameKey(path)) != nullptr;
}

bool MoveStep::Move(const String& path, bool quiet) {
  uint32_t error = 0;
  if (!MoveIntoFolder(path, folder_, error)) {
    ReportFailure(L"MOVE FAILED", path, SystemErrorText(error), quiet);
    return false;
  }
  filled_.SetAndGrow(NameKey(path), true);
  return true;
}
