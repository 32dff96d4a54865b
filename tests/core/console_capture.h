// The standard output pointed at a fresh file while the object lives, for
// the tests of the writers' redirected output. Take answers what was
// written so far and starts afresh.
#pragma once
#include <string>

#include "sg_test_support.h"
#include "sg_win.h"

class CapturedOutput {
 public:
  CapturedOutput() {
    file_ = CreateFileW((dir_ / L"out.bin").c_str(), GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
    saved_ = GetStdHandle(STD_OUTPUT_HANDLE);
    SetStdHandle(STD_OUTPUT_HANDLE, file_);
  }
  ~CapturedOutput() {
    SetStdHandle(STD_OUTPUT_HANDLE, saved_);
    CloseHandle(file_);
  }
  // Everything written so far; starts afresh.
  std::string Take() {
    std::string bytes;
    ReadFileBytes(dir_ / L"out.bin", &bytes);
    SetFilePointer(file_, 0, nullptr, FILE_BEGIN);
    SetEndOfFile(file_);
    return bytes;
  }

 private:
  TempDir dir_;
  HANDLE file_ = INVALID_HANDLE_VALUE;
  HANDLE saved_ = nullptr;
};
