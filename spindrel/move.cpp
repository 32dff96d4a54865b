// The move step: the check of the move folder before the run, and moving
// each processed file into it with a report of every failure.
#include "move.h"

void CheckMoveFolder(const String& folder) {
  if (!folder.IsEmpty() && !FolderExists(folder))
    FatalErrorFormatW(L"The folder \"%s\" does not exist.", folder.TextW());
}

void MoveProcessedFile(const String& path, const String& folder) {
  uint32_t error = 0;
  if (MoveIntoFolder(path, folder, error)) return;
  String reason = SystemErrorText(error);
  String narrow;
  FromWide(reason, narrow, AnsiCodePage);
  WriteFormatA("MOVE FAILED: %s\r\n\r\n", narrow.Text());
}
