// Holds a file (or a folder) open until told to let go.
//   run_hold_driver <file> <flag file> [write|hold] [ms]
// Opens the file for reading and writing with no sharing (with "write": for
// writing only, sharing everything, as a program that is still writing a
// file others may read), creates the flag file, then keeps the file open
// until the flag file is removed (at most 60 seconds), or with ms for that
// many milliseconds from the open at most, as a scanner that lets go by
// itself. Exit code 0 after holding, 1 when the file could not be opened.
#include <stdlib.h>
#include <wchar.h>

#include "sg_win.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  const bool writer = argc > 3 && wcscmp(argv[3], L"write") == 0;
  // Backup semantics open a folder too; a file is opened as without them.
  HANDLE held = writer ? CreateFileW(argv[1], GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)
                       : CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (held == INVALID_HANDLE_VALUE) return 1;
  HANDLE flag = CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (flag != INVALID_HANDLE_VALUE) CloseHandle(flag);
  const DWORD opened = GetTickCount();
  const DWORD most = argc > 4 ? static_cast<DWORD>(_wtoi(argv[4])) : 60000;
  while (GetTickCount() - opened < most) {
    if (GetFileAttributesW(argv[2]) == INVALID_FILE_ATTRIBUTES) break;
    Sleep(10);
  }
  CloseHandle(held);
  return 0;
}
