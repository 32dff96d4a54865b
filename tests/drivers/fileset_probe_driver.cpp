// Test driver for the file-set, walker, file-test and environment code in a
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
//   fileset_probe_driver programfolder [length]
//                                              ProgramFolder(); with a length, after the
//                                              program's loader record was given the
//                                              full name "C:\ddd...d\p.exe" of that
//                                              many characters
#include <stdio.h>
#include <wchar.h>

#include "sg_environment.h"
#include "sg_filetests.h"

#include "sg_vector.h"

#include "sg_fileset.h"
#include "sg_syserr.h"
#include "sg_walker.h"
#include "sg_win.h"
#include <winternl.h>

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

// Gives the running program's record in the loader's list (which
// GetModuleFileNameW reads) the full name "C:\ddd...d\p.exe" of `length`
// characters, held in `name`. False when the record is not found.
bool RenameProgramInLoader(int length, String& name) {
  if (length < 10 || length > 32767) return false;
  wchar_t* p = name.SetCountW(length);
  p[0] = L'C';
  p[1] = L':';
  p[2] = L'\\';
  for (int i = 3; i < length - 6; ++i) p[i] = L'd';
  memcpy(p + length - 6, L"\\p.exe", 6 * sizeof(wchar_t));
  using QueryProcess = NTSTATUS(WINAPI*)(HANDLE, PROCESSINFOCLASS, PVOID, ULONG, PULONG);
  auto query = FunctionCast<QueryProcess>(
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess"));
  PROCESS_BASIC_INFORMATION basic;
  if (!query || query(GetCurrentProcess(), ProcessBasicInformation, &basic, sizeof basic, nullptr) != 0)
    return false;
  LIST_ENTRY* head = &basic.PebBaseAddress->Ldr->InMemoryOrderModuleList;
  for (LIST_ENTRY* link = head->Flink; link != head; link = link->Flink) {
    auto* entry = CONTAINING_RECORD(link, LDR_DATA_TABLE_ENTRY, InMemoryOrderLinks);
    if (entry->DllBase != GetModuleHandleW(nullptr)) continue;
    entry->FullDllName.Buffer = p;
    entry->FullDllName.Length = static_cast<USHORT>(length * sizeof(wchar_t));
    entry->FullDllName.MaximumLength = entry->FullDllName.Length;
    return true;
  }
  return false;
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
  if (wcscmp(command, L"programfolder") == 0 && argc <= 3) {
    String name;
    if (argc == 3 && !RenameProgramInLoader(static_cast<int>(wcstol(argv[2], nullptr, 10)), name))
      return 3;
    WriteWide(ProgramFolder());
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
