// Holds a file (or a folder) open without any sharing until told to let go.
//   run_hold_driver <file> <flag file>
// Opens the file for reading and writing with no sharing, creates the flag
// file, then keeps the file open until the flag file is removed (at most
// 60 seconds). Exit code 0 after holding, 1 when the file could not be opened.
#include "sg_win.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  // Backup semantics open a folder too; a file is opened as without them.
  HANDLE held = CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (held == INVALID_HANDLE_VALUE) return 1;
  HANDLE flag = CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (flag != INVALID_HANDLE_VALUE) CloseHandle(flag);
  for (int waited = 0; waited < 60000; waited += 10) {
    if (GetFileAttributesW(argv[2]) == INVALID_FILE_ATTRIBUTES) break;
    Sleep(10);
  }
  CloseHandle(held);
  return 0;
}
