// Test driver for the time-zone side of the date code: run it in the zone
// under test as "tz_driver <output file> <requests>" and it writes one line
// per request, then "end", into the output file. The file appears whole (it
// is written under another name first), so a caller that cannot wait for
// this process can wait for the file; an empty "<output file>.started" is
// made before anything else. Requests:
//   b Y M D [H I S]      FormatDateTime("b") of that local date (and time)
//   local Y M D H I S    that UTC moment after ToLocalTime, as "yy-mm-dd HH:ii:ss"
//   stamp Y M D H I S    FileTimeToLocalStamp of that UTC moment
//   now                  "b" of a record without date, then the current offset
//                        in minutes as GetTimeZoneInformation gives it
#include <stdlib.h>
#include <wchar.h>

#include <string>

#include "sg_core.h"
#include "sg_win.h"

namespace {

int Arg(int argc, wchar_t** argv, int& i) { return i < argc ? _wtoi(argv[i++]) : 0; }

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  // First of all, "<output file>.started": the caller sees that this start
  // was not lost on the way (it goes through a Unix program).
  HANDLE started = CreateFileW((std::wstring(argv[1]) + L".started").c_str(), GENERIC_WRITE, 0,
                               nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (started != INVALID_HANDLE_VALUE) CloseHandle(started);
  String out;
  for (int i = 2; i < argc;) {
    const wchar_t* request = argv[i++];
    DateTime dt;
    if (!wcscmp(request, L"b")) {
      int y = Arg(argc, argv, i), m = Arg(argc, argv, i), d = Arg(argc, argv, i);
      int h = -1, mi = -1, s = -1;
      if (i < argc && iswdigit(argv[i][0])) {
        h = Arg(argc, argv, i);
        mi = Arg(argc, argv, i);
        s = Arg(argc, argv, i);
      }
      dt.SetDateTime(y, m, d, h, mi, s);
      out.Append(dt.FormatDateTime("b"));
    } else if (!wcscmp(request, L"local")) {
      int y = Arg(argc, argv, i), m = Arg(argc, argv, i), d = Arg(argc, argv, i);
      int h = Arg(argc, argv, i), mi = Arg(argc, argv, i), s = Arg(argc, argv, i);
      dt.SetDateTime(y, m, d, h, mi, s);
      dt.ToLocalTime();
      out.Append(dt.FormatDateTime("yy-mm-dd HH:ii:ss"));
    } else if (!wcscmp(request, L"stamp")) {
      SYSTEMTIME utc = SYSTEMTIME();
      utc.wYear = static_cast<WORD>(Arg(argc, argv, i));
      utc.wMonth = static_cast<WORD>(Arg(argc, argv, i));
      utc.wDay = static_cast<WORD>(Arg(argc, argv, i));
      utc.wHour = static_cast<WORD>(Arg(argc, argv, i));
      utc.wMinute = static_cast<WORD>(Arg(argc, argv, i));
      utc.wSecond = static_cast<WORD>(Arg(argc, argv, i));
      FILETIME ft;
      TimeStamp stamp;
      if (SystemTimeToFileTime(&utc, &ft) && FileTimeToLocalStamp(ft, stamp))
        out.AppendFormatA("%04d-%02d-%02d %02d:%02d:%02d", stamp.year, stamp.month, stamp.day,
                          stamp.hour, stamp.minute, stamp.second);
      else
        out.AppendFormatA("failed");
    } else if (!wcscmp(request, L"now")) {
      out.Append(dt.FormatDateTime("b"));
      out.AppendFormatA(" %d", CurrentUtcOffsetMinutes());
    } else {
      out.AppendFormatA("unknown request %ls", request);
    }
    out.Append("\n", 1);
  }
  out.Append("end\n", 4);
  std::wstring target = argv[1];
  std::wstring part = target + L".part";
  HANDLE file = CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  BOOL ok = WriteFile(file, out.Text(), static_cast<DWORD>(out.Length()), &written, nullptr);
  CloseHandle(file);
  if (!ok || !MoveFileExW(part.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) return 1;
  return 0;
}
