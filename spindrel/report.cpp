// Failure lines of the run over the files.
#include "report.h"

void ReportFailure(const wchar_t* tag, const String& path, const String& reason, bool quiet) {
  String line;
  if (quiet) {
    line.AssignListW(tag, L": \"", path.TextW(), L"\": ", reason.TextW(), L"\r\n\r\n", nullptr);
  } else {
    line.AssignListW(tag, L": ", reason.TextW(), L"\r\n\r\n", nullptr);
  }
  WriteTextW(line.TextW(), line.CountW());
}
