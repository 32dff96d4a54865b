#include "move.h"

void CheckMoveFolder(const String& folder) {
  if (!folder.IsEmpty() && !FolderExists(folder))
    FatalErrorFormatW(L"The folder \"%s\" does not exist.", folder.TextW());
}

void MoveProcessedFile(const String& path, const String& folder) {
  if (MoveIntoFolder(path, folder)) return;
  // Taken first: the text lookup and the console write may change it.
  DWORD error = GetLastError();
  String reason = SystemErrorText(error, GetThreadLocale());
  String narrow;
  FromWide(reason, narrow, AnsiCodePage);
  WriteFormatA("MOVE FAILED: %s\r\n\r\n", narrow.Text());
}
