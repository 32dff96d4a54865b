// Test driver for the file-set, walker and environment code in a process of
// its own (tests that need a particular current folder or environment).
// Everything is printed as UTF-8 bytes on the standard output.
//
//   fileset_probe_driver collect <specification-file>   specification read from a UTF-8 file:
//                                              each path, "\n" after each, then
//                                              "--\n", then the messages
//   fileset_probe_driver expand <specification-file>    the same through ExpandFileSpecification
//   fileset_probe_driver find <pattern> [options]
//                                              each record's name, "\n" after each
//   fileset_probe_driver temp                  TempFolder()
//   fileset_probe_driver folderexists <path>   "1" or "0", then "\n" and the current folder
#include <stdio.h>
#include <wchar.h>

#include "sg_environment.h"
#include "sg_filetests.h"

#include "sg_vector.h"

#include "sg_fileset.h"
#include "sg_syserr.h"
#include "sg_walker.h"
#include "sg_win.h"

namespace {

void Write(const char* data, int bytes) {
  DWORD written = 0;
  if (bytes > 0) WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), data, bytes, &written, nullptr);
}

void WriteText(const char* text) { Write(text, static_cast<int>(strlen(text))); }

void WriteWide(const String& text) {
  String utf8;
  FromWide(text.TextW(), text.CountW(), utf8, CP_UTF8, nullptr);
  Write(utf8.Text(), utf8.Length());
}

bool ReadSpecification(const wchar_t* path, String& specification) {
  HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD size = GetFileSize(h, nullptr);
  String bytes;
  char* buffer = bytes.SetLength(static_cast<int>(size));
  DWORD read = 0;
  bool ok = size == 0 || (ReadFile(h, buffer, size, &read, nullptr) && read == size);
  CloseHandle(h);
  if (!ok) return false;
  return ToWide(bytes.Text(), bytes.Length(), specification, CP_UTF8);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  const wchar_t* command = argv[1];

  if ((wcscmp(command, L"collect") == 0 || wcscmp(command, L"expand") == 0) && argc == 3) {
    String specification;
    if (!ReadSpecification(argv[2], specification)) return 3;
    String messages;
    if (wcscmp(command, L"collect") == 0) {
      Vector<FileInfoW> records;
      CollectFiles(specification, records, messages);
      for (int i = 0; i < records.Count(); ++i) {
        WriteWide(records.Get(i)->name);
        WriteText("\n");
      }
    } else {
      Vector<String> paths;
      ExpandFileSpecification(specification, paths, messages);
      for (int i = 0; i < paths.Count(); ++i) {
        WriteWide(*paths.Get(i));
        WriteText("\n");
      }
    }
    WriteText("--\n");
    WriteWide(messages);
    return 0;
  }
  if (wcscmp(command, L"find") == 0 && argc >= 3) {
    Vector<FileInfoW> records;
    int options = argc >= 4 ? static_cast<int>(wcstol(argv[3], nullptr, 0)) : 0;
    FindFiles(String(argv[2]), records, options);
    for (int i = 0; i < records.Count(); ++i) {
      WriteWide(records.Get(i)->name);
      WriteText("\n");
    }
    return 0;
  }
  if (wcscmp(command, L"temp") == 0) {
    WriteWide(TempFolder());
    return 0;
  }
  if (wcscmp(command, L"folderexists") == 0 && argc == 3) {
    WriteText(FolderExists(argv[2]) ? "1\n" : "0\n");
    WriteWide(CurrentFolder());
    return 0;
  }
  return 2;
}
