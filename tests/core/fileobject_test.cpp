// FileObject and the file error codes, on real files under a temporary folder.
#include <gtest/gtest.h>

#include <string>

#include "sg_core.h"
#include "sg_test_support.h"

namespace {

// Comparing plain numbers lets a failed check print the code's value.
int Code(FileError e) { return static_cast<int>(e); }

// Open takes narrow and wide names through the same parameter, so WideName has to say which one
// the pointer leads to. Adding it here keeps the tests' own option lists down to what they
// examine.
FileError OpenW(FileObject& file, const std::wstring& path, uint32_t options) {
  return file.Open(path.c_str(), options | FileObject::WideName, FILE_ATTRIBUTE_NORMAL);
}

std::string ErrorText(const FileObject& file) { return std::string(file.ErrorText().Text()); }

// A drive letter with nothing behind it.
wchar_t MissingDriveLetter() {
  // Bit 0 of the mask stands for A, so Y is bit 24. The search runs from Y down to E and leaves
  // out Z and A to D.
  DWORD drives = GetLogicalDrives();
  for (wchar_t letter = L'Y'; letter > L'D'; --letter)
    if (!(drives & (1u << (letter - L'A')))) return letter;
  // 0 means that each letter tried is in use; callers assert against it before they build a path
  // from the letter.
  return 0;
}

// Starts a program and returns its process handle without waiting.
HANDLE StartDriver(const std::wstring& exe, const std::wstring& tail) {
  std::wstring line = L"\"" + exe + L"\" " + tail;
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  if (!StartProcess(exe.c_str(), &line[0], FALSE, 0, nullptr, nullptr, &si, &pi)) return nullptr;
  CloseHandle(pi.hThread);
  return pi.hProcess;
}

// Looks for the file, then sleeps 10 ms, until the sleeps add up to the limit. Sleep may take
// longer than asked, so the real wait can exceed the limit. With a limit of 0 it answers false
// without looking.
bool WaitForFile(const std::wstring& path, DWORD ms) {
  for (DWORD waited = 0; waited < ms; waited += 10) {
    if (PathExists(path)) return true;
    Sleep(10);
  }
  return false;
}

}  // namespace

TEST(FileError, EveryCodeHasItsMessage) {
  // The position in this table is the numeric code, so the order matters: "Success." is code 0 and
  // "The file is already open." is code 28.
  static const char* const kMessages[] = {
      "Success.",
      "An unknown error occurred.",
      "The filename is invalid.",
      "The file was not found.",
      "The directory does not exist.",
      "The file is locked by another application.",
      "Failed to read the file into memory.",
      "Failed to write data to the file.",
      "Too many files are already open.",
      "An invalid parameter was used.",
      "The file already exists.",
      "Too many indexed files exist.",
      "Access denied.",
      "The file's Read-Only attribute is set.",
      "The file's contents are corrupted.",
      "Deletion failed.",
      "The file is too large to load into memory.",
      "Aborted by the user.",
      "Failed to create the directory.",
      "The network path is not valid.",
      "The device is not ready (usually because no disk is inserted).",
      "The drive does not exist.",
      "Erasure verification failed.",
      "The filepath points to a folder, not a file.",
      "Too many tabs are open.",
      "No change was necessary.",
      "The file is not open.",
      "The file has changed.",
      "The file is already open.",
  };
  // An ASSERT and not an EXPECT: the loop below runs to FileErrorCount, and a larger count would
  // read past the 29 entries of the table.
  ASSERT_EQ(29, FileErrorCount);
  for (int code = 0; code < FileErrorCount; ++code) {
    SCOPED_TRACE(code);
    EXPECT_STREQ(kMessages[code], FileErrorMessage(code));
    String wide = FileErrorMessageW(code);
    EXPECT_EQ(Widen(kMessages[code]), std::wstring(wide.TextW()));
  }
  // 29 is the first value beyond the last code and -1 the one before the first. Both get the text
  // of code 1 instead of indexing outside the messages.
  EXPECT_STREQ("An unknown error occurred.", FileErrorMessage(29));
  EXPECT_STREQ("An unknown error occurred.", FileErrorMessage(-1));
  EXPECT_STREQ("The file is already open.", FileErrorMessage(FileError::AlreadyOpen));
}

TEST(FileObjectOpen, MapsRealFailuresToCodes) {
  TempDir dir;
  ASSERT_TRUE(WriteFileBytes(dir / L"present.txt", "x"));
  ASSERT_TRUE(MakeFolder(dir / L"sub"));
  wchar_t drive = MissingDriveLetter();
  ASSERT_NE(0, drive);
  // The missing drive has a folder in its path as well, so the result must name the drive, not the
  // folder, as the cause.
  std::wstring noDrive = std::wstring(1, drive) + L":\\folder\\a.txt";

  struct Case {
    std::wstring path;
    uint32_t options;
    FileError code;
    // Rows with 0 leave the system error open, because the code is found by looking at the folder
    // or drive and not from one fixed error.
    DWORD lastError;   // 0: not checked
  } cases[] = {
      {dir / L"sub", FileObject::OpenExisting | FileObject::NoWrite, FileError::IsFolder, 0},
      {dir / L"missing.txt", FileObject::OpenExisting, FileError::NotFound, ERROR_FILE_NOT_FOUND},
      {dir / L"nofolder\\a.txt", FileObject::OpenExisting, FileError::NoFolder,
       ERROR_PATH_NOT_FOUND},
      {dir / L"nofolder\\a.txt", FileObject::OpenOrCreate, FileError::NoFolder,
       ERROR_PATH_NOT_FOUND},
      {noDrive, FileObject::OpenExisting, FileError::NoDrive, 0},
      {dir / L"present.txt", FileObject::CreateNew, FileError::AlreadyExists, ERROR_FILE_EXISTS},
      {dir / L"a*b.txt", FileObject::OpenExisting, FileError::InvalidName, ERROR_INVALID_NAME},
      {dir / L"a:b.txt", FileObject::OpenOrCreate, FileError::InvalidName, ERROR_INVALID_NAME},
      {dir / L"trailing\\", FileObject::OpenOrCreate, FileError::InvalidName, ERROR_INVALID_NAME},
      {L"", FileObject::OpenOrCreate, FileError::InvalidName, ERROR_INVALID_NAME},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.path));
    FileObject file;
    // Clears what an earlier row left behind, so a matching error below must come from this open.
    SetLastError(0);
    EXPECT_EQ(Code(c.code), Code(OpenW(file, c.path, c.options)));
    DWORD error = GetLastError();
    if (c.lastError) {
      EXPECT_EQ(c.lastError, error);
    }
    EXPECT_FALSE(file.IsOpen());
    // After a failure the handle reads as null, not as INVALID_HANDLE_VALUE, which CreateFileW
    // itself answers.
    EXPECT_EQ(nullptr, file.Handle());
  }
  // Names that fail the syntax check never reach the system.
  FileObject file;
  EXPECT_EQ(Code(FileError::InvalidName), Code(OpenW(file, dir / L"a?.txt", 0)));
  EXPECT_EQ(0, file.LastOpenAttempts());
  EXPECT_EQ(Narrow(dir / L"a?.txt"), Narrow(file.Name().TextW()));   // kept after failure

  // RetryOnce tries once more whatever the cause; other failures than a
  // sharing violation are not retried otherwise.
  EXPECT_EQ(Code(FileError::NotFound), Code(OpenW(file, dir / L"missing.txt", FileObject::OpenExisting)));
  // The count belongs to the latest open alone: it was 0 after the refused name and is 1 here, not
  // a running total.
  EXPECT_EQ(1, file.LastOpenAttempts());
  EXPECT_EQ(Code(FileError::NotFound),
            Code(OpenW(file, dir / L"missing.txt", FileObject::OpenExisting | FileObject::RetryOnce)));
  EXPECT_EQ(2, file.LastOpenAttempts());
}

TEST(FileObjectOpen, ReadOnlyFileRefusesWriting) {
  TempDir dir;
  std::wstring path = dir / L"ro.txt";
  ASSERT_TRUE(WriteFileBytes(path, "data"));
  ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
  FileObject file;
  // Without NoWrite the open asks for reading and writing, and it is the writing that the
  // attribute forbids.
  FileError code = OpenW(file, path, FileObject::OpenExisting);
  DWORD error = GetLastError();
  // Wine running as root lets the open through (Unix permissions do not bind
  // root); Windows refuses it. The mapping itself is checked below on disk.
  if (code != FileError::Success) {
    EXPECT_EQ(Code(FileError::ReadOnly), Code(code));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), error);
  }
  // Where the first open went through, the object still holds that file here. Open is called again
  // without a Close, so it has to replace the earlier file and its recorded access.
  EXPECT_EQ(Code(FileError::Success),
            Code(OpenW(file, path, FileObject::OpenExisting | FileObject::NoWrite)));
  EXPECT_TRUE(file.Readable());
  EXPECT_FALSE(file.Writable());
  file.Close();
  // Windows refuses to delete a file marked read-only, so the attribute must go before the
  // temporary folder can be cleared.
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Hands system errors straight to the mapping, so causes that are hard to provoke, such as a lost
// network name, can be checked too. For some errors the number alone does not decide.
// ERROR_PATH_NOT_FOUND becomes IsFolder for an existing folder, NoDrive for a missing drive and
// NoFolder otherwise, which is why the names refer to real items on disk.
TEST(FileObjectOpen, SystemErrorsMapWithProbesOnDisk) {
  TempDir dir;
  std::wstring readOnly = dir / L"ro.txt";
  std::wstring plain = dir / L"plain.txt";
  ASSERT_TRUE(WriteFileBytes(readOnly, "r"));
  ASSERT_TRUE(WriteFileBytes(plain, "p"));
  ASSERT_TRUE(SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
  wchar_t drive = MissingDriveLetter();
  ASSERT_NE(0, drive);

  struct Case {
    DWORD error;
    std::wstring name;
    // Whether the open wanted to write. For ERROR_ACCESS_DENIED on the same read-only file it
    // separates ReadOnly (true) from AccessDenied (false), since the attribute does not hinder a
    // reader.
    bool write;
    FileError code;
  } cases[] = {
      {ERROR_FILE_NOT_FOUND, dir / L"x.txt", false, FileError::NotFound},
      {ERROR_FILE_NOT_FOUND, dir / L"x*.txt", false, FileError::InvalidName},
      {ERROR_PATH_NOT_FOUND, dir.path(), false, FileError::IsFolder},
      {ERROR_PATH_NOT_FOUND, dir / L"none\\x.txt", false, FileError::NoFolder},
      {ERROR_PATH_NOT_FOUND, std::wstring(1, drive) + L":\\x.txt", false, FileError::NoDrive},
      {ERROR_PATH_NOT_FOUND, L"none\\x.txt", false, FileError::NoFolder},
      {ERROR_TOO_MANY_OPEN_FILES, plain, false, FileError::TooManyOpen},
      {ERROR_ACCESS_DENIED, dir.path(), true, FileError::IsFolder},
      {ERROR_ACCESS_DENIED, readOnly, true, FileError::ReadOnly},
      {ERROR_ACCESS_DENIED, readOnly, false, FileError::AccessDenied},
      {ERROR_ACCESS_DENIED, plain, true, FileError::AccessDenied},
      {ERROR_INVALID_DRIVE, plain, false, FileError::NoDrive},
      {ERROR_NOT_READY, plain, false, FileError::NotReady},
      {ERROR_SHARING_VIOLATION, plain, false, FileError::Locked},
      {ERROR_LOCK_VIOLATION, plain, false, FileError::Locked},
      {ERROR_REM_NOT_LIST, plain, false, FileError::BadNetworkPath},
      {ERROR_BAD_NETPATH, plain, false, FileError::BadNetworkPath},
      {ERROR_NETNAME_DELETED, plain, false, FileError::BadNetworkPath},
      {ERROR_NETWORK_ACCESS_DENIED, plain, false, FileError::BadNetworkPath},
      {ERROR_BAD_NET_NAME, plain, false, FileError::BadNetworkPath},
      {ERROR_NO_NET_OR_BAD_PATH, plain, false, FileError::BadNetworkPath},
      {ERROR_FILE_EXISTS, plain, false, FileError::AlreadyExists},
      {ERROR_INVALID_PARAMETER, plain, false, FileError::InvalidParameter},
      {ERROR_INVALID_NAME, plain, false, FileError::InvalidName},
      {ERROR_DISK_FULL, plain, false, FileError::OtherError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.error << " " << Narrow(c.name) << " " << c.write);
    EXPECT_EQ(Code(c.code), Code(FileErrorForOpenFailure(c.error, String(c.name.c_str()), c.write)));
  }
  SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(FileObjectOpen, SharingViolationIsRetriedThenLocked) {
  TempDir dir;
  std::wstring path = dir / L"held.txt";
  std::wstring flag = dir / L"holding.flag";
  ASSERT_TRUE(WriteFileBytes(path, "held"));
  HANDLE driver =
      StartDriver(BinPath(L"run_hold_driver.exe"), L"\"" + path + L"\" \"" + flag + L"\"");
  ASSERT_NE(nullptr, driver);
  ASSERT_TRUE(WaitForFile(flag, 20000)) << "the holder did not make its flag";

  const uint32_t read = FileObject::OpenExisting | FileObject::NoWrite | FileObject::ShareRead;
  FileObject file;
  DWORD start = GetTickCount();
  EXPECT_EQ(Code(FileError::Locked), Code(OpenW(file, path, read)));
  DWORD elapsed = GetTickCount() - start;
  EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), GetLastError());
  EXPECT_EQ(6, file.LastOpenAttempts());
  EXPECT_GE(elapsed, 400u);   // five pauses of 100 ms, loosely

  EXPECT_EQ(Code(FileError::Locked), Code(OpenW(file, path, read | FileObject::NoSharingRetry)));
  EXPECT_EQ(1, file.LastOpenAttempts());

  EXPECT_EQ(Code(FileError::Locked), Code(OpenW(file, path, read | FileObject::RetryOnce)));
  EXPECT_EQ(4, file.LastOpenAttempts());

  EXPECT_EQ(Code(FileError::Locked),
            Code(OpenW(file, path, read | FileObject::RetryOnce | FileObject::NoSharingRetry)));
  EXPECT_EQ(2, file.LastOpenAttempts());

  DeleteFileW(flag.c_str());
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(driver, 20000)) << "the holder did not end";
  CloseHandle(driver);
  EXPECT_EQ(Code(FileError::Success), Code(OpenW(file, path, read)));
  EXPECT_EQ(1, file.LastOpenAttempts());
}

TEST(FileObjectOpen, NoWriteWithShareReadAlsoSharesWriting) {
  TempDir dir;
  std::wstring path = dir / L"shared.txt";
  ASSERT_TRUE(WriteFileBytes(path, "abc"));
  FileObject writer;
  ASSERT_EQ(Code(FileError::Success),
            Code(OpenW(writer, path,
                       FileObject::OpenExisting | FileObject::ShareRead | FileObject::ShareWrite)));
  // The options of the same-file test: a writer elsewhere does not stop it.
  FileObject probe;
  EXPECT_EQ(Code(FileError::Success), Code(probe.Open(path.c_str(), 0x2111, FILE_ATTRIBUTE_NORMAL)));
  // Without write sharing implied, a reader that only shares reading is refused.
  FileObject strict;
  // The system checks sharing both ways. The writer permits others to write, but this object does
  // not, and the writer's existing write access is enough to refuse it. NoSharingRetry saves the
  // pauses.
  EXPECT_EQ(Code(FileError::Locked),
            Code(OpenW(strict, path,
                       FileObject::OpenExisting | FileObject::ShareRead | FileObject::NoSharingRetry)));
  // Both must be closed before the second half: an open handle with read access would make the
  // last open of the appender, which shares writing only, fail.
  writer.Close();
  probe.Close();

  // The other way round: a writer that does not read and shares writing also
  // shares reading, so a reader can come in beside it.
  FileObject appender;
  ASSERT_EQ(Code(FileError::Success),
            Code(OpenW(appender, path,
                       FileObject::OpenExisting | FileObject::NoRead | FileObject::ShareWrite)));
  // The reader has to share writing itself, as the appender already has write access. What is
  // being tested is the other direction, whether the appender lets a reader in.
  HANDLE reader = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(INVALID_HANDLE_VALUE, reader);
  // Left open, this reader would block the next open, which does not share reading.
  if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
  appender.Close();
  // Reading and writing with write sharing only: no reader may come in.
  ASSERT_EQ(Code(FileError::Success),
            Code(OpenW(appender, path, FileObject::OpenExisting | FileObject::ShareWrite)));
  // The same call as before, so the refusal can only come from the sharing mode of the object:
  // with read access of its own, ShareWrite no longer brings read sharing along.
  reader = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(INVALID_HANDLE_VALUE, reader);
  if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
}

TEST(FileObjectOpen, NarrowNamesAnsiAndUtf8) {
  TempDir dir;
  std::wstring ansiName = dir / L"\u00e9t\u00e9.txt";     // in code page 1252
  std::wstring utfName = dir / L"\u0436\u03a9.txt";       // outside it
  ASSERT_TRUE(WriteFileBytes(ansiName, "a"));
  ASSERT_TRUE(WriteFileBytes(utfName, "u"));
  const uint32_t read = FileObject::OpenExisting | FileObject::NoWrite;

  String ansi;
  // The conversion would put "?" for a letter the code page lacks. The name check after the open
  // would then fail, as it expects the accented name back.
  ASSERT_TRUE(FromWide(ansiName.c_str(), WholeLength, ansi, AnsiCodePage, "?"));
  FileObject file;
  EXPECT_EQ(Code(FileError::Success), Code(file.Open(ansi.Text(), read, FILE_ATTRIBUTE_NORMAL)));
  EXPECT_EQ(ansiName, std::wstring(file.Name().TextW()));

  // A leading bar marks a narrow name as UTF-8 instead of ANSI. It is not part of the name: Name()
  // gives the path back without it.
  std::string bar = "|" + Narrow(utfName);
  EXPECT_EQ(Code(FileError::Success), Code(file.Open(bar.c_str(), read, FILE_ATTRIBUTE_NORMAL)));
  EXPECT_EQ(utfName, std::wstring(file.Name().TextW()));
  char byte = 0;
  // The two files hold different bytes, so reading "u" shows that the name led to the right one.
  EXPECT_TRUE(file.ReadExact(&byte, 1));
  EXPECT_EQ('u', byte);
}

TEST(FileObjectOpen, AtEndCloseAfterOpenAndOpenRequired) {
  TempDir dir;
  std::wstring path = dir / L"five.txt";
  ASSERT_TRUE(WriteFileBytes(path, "12345"));
  FileObject file;
  // AtEnd puts the position behind the last byte: 5 in a file of five bytes, which leaves nothing
  // more to read.
  ASSERT_EQ(Code(FileError::Success), Code(OpenW(file, path, FileObject::AtEnd)));
  EXPECT_EQ(5, file.Tell());
  EXPECT_FALSE(file.HasMore());

  std::wstring made = dir / L"made.txt";
  // The answer is Success although the object is closed afterwards. With this option a caller has
  // to go by the code, not by IsOpen.
  EXPECT_EQ(Code(FileError::Success),
            Code(OpenW(file, made, FileObject::CreateNew | FileObject::CloseAfterOpen)));
  EXPECT_FALSE(file.IsOpen());
  EXPECT_TRUE(PathExists(made));

  std::wstring missing = dir / L"missing.txt";
  // OpenRequired comes back with the code here and leaves the matching message as the object's
  // error text.
  EXPECT_EQ(Code(FileError::NotFound),
            Code(file.OpenRequired(missing.c_str(), FileObject::WideName | FileObject::OpenExisting)));
  EXPECT_EQ("The file was not found.", ErrorText(file));
}

TEST(FileObjectOpen, RequiredOpenEndsTheProgram) {
  TempDir dir;
  std::wstring missing = dir / L"needed.dat";
  // A failed required open ends the process, so it runs in a child, where the report and the exit
  // code can be checked.
  ChildResult r = RunChild(BinPath(L"run_fileobject_driver.exe"), L"\"" + missing + L"\"");
  ASSERT_TRUE(r.started);
  EXPECT_EQ("\r\nFailed to open required file:\r\n" + Narrow(missing) +
                "\r\n\r\nThe file was not found.\r\n",
            r.out);
  EXPECT_EQ(0xFFFFFFFFu, r.exitCode);

  // The command line stays the same and only the file's existence changes, which ties the fatal
  // exit above to the missing file.
  ASSERT_TRUE(WriteFileBytes(missing, "x"));
  r = RunChild(BinPath(L"run_fileobject_driver.exe"), L"\"" + missing + L"\"");
  EXPECT_EQ("opened 0", r.out);
  EXPECT_EQ(0u, r.exitCode);
}

TEST(FileObjectRead, MisuseAndReadingPastTheEnd) {
  TempDir dir;
  std::wstring path = dir / L"hello.txt";
  ASSERT_TRUE(WriteFileBytes(path, "hello"));
  FileObject file;
  char buf[16] = {};

  // A closed object has neither read nor write access recorded.
  EXPECT_FALSE(file.ReadExact(buf, 1));
  EXPECT_EQ("Read access denied", ErrorText(file));
  EXPECT_EQ(0, file.ReadUpTo(buf, 1));
  EXPECT_EQ("Read access denied", ErrorText(file));

  ASSERT_EQ(Code(FileError::Success), Code(OpenW(file, path, FileObject::OpenExisting)));
  // The two read routines differ on size 0: ReadExact succeeds without reading, while ReadUpTo
  // below reports an illegal block size.
  EXPECT_TRUE(file.ReadExact(buf, 0));
  EXPECT_FALSE(file.ReadExact(buf, -3));
  EXPECT_EQ("Illegal block size -3", ErrorText(file));
  EXPECT_FALSE(file.ReadExact(nullptr, 1));
  EXPECT_EQ("read(NULL)", ErrorText(file));
  EXPECT_EQ(0, file.ReadUpTo(buf, 0));
  EXPECT_EQ("Illegal block size 0", ErrorText(file));
  EXPECT_EQ(0, file.ReadUpTo(nullptr, 1));
  EXPECT_EQ("NULL block pointer", ErrorText(file));

  // From position 2 only 3 of the 5 bytes remain. The request for 10 fails as a whole and leaves
  // the position at 2, so the next read of exactly 3 still gets "llo".
  ASSERT_TRUE(file.Seek(2));
  EXPECT_FALSE(file.ReadExact(buf, 10));
  EXPECT_EQ("Read past end of file", ErrorText(file));
  EXPECT_EQ(2, file.Tell());
  EXPECT_TRUE(file.ReadExact(buf, 3));
  EXPECT_EQ("llo", std::string(buf, 3));
  // At the end of the file ReadUpTo answers 0, the same value as for misuse.
  EXPECT_EQ(0, file.ReadUpTo(buf, 4));

  ASSERT_EQ(Code(FileError::Success),
            Code(OpenW(file, path, FileObject::OpenExisting | FileObject::NoRead)));
  EXPECT_FALSE(file.ReadExact(buf, 1));
  EXPECT_EQ("Read access denied", ErrorText(file));
  EXPECT_EQ(0, file.ReadUpTo(buf, 1));
  EXPECT_EQ("Read access denied", ErrorText(file));

  // A failed open still records the access it asked for: the object has it
  // but no file behind it.
  ASSERT_EQ(Code(FileError::NotFound),
            Code(OpenW(file, dir / L"missing.txt", FileObject::OpenExisting)));
  EXPECT_TRUE(file.Readable());
  EXPECT_TRUE(file.Writable());
  EXPECT_FALSE(file.ReadExact(buf, 1));
  EXPECT_EQ("File not open", ErrorText(file));
  EXPECT_EQ(0, file.ReadUpTo(buf, 1));
  EXPECT_EQ("File not open", ErrorText(file));
  SetLastError(0);
  // Write looks at the recorded access before it looks for a file. Here the access is there and
  // the file is not, so the error is ERROR_INVALID_HANDLE; a fresh object gets ERROR_ACCESS_DENIED
  // instead.
  EXPECT_FALSE(file.Write(buf, 1));
  EXPECT_EQ("File not open", ErrorText(file));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
  // Closing forgets the access again.
  file.Close();
  EXPECT_FALSE(file.ReadExact(buf, 1));
  EXPECT_EQ("Read access denied", ErrorText(file));
}

TEST(FileObjectRead, TerminatedTextsPeeksAndLookBack) {
  TempDir dir;
  std::wstring path = dir / L"texts.bin";
  // The length must be given, because the text has a NUL inside and would otherwise end after
  // "abc".
  std::string bytes("abc\0de", 6);
  // Seven wide units, the inner NUL included, at two bytes each: 14 bytes that follow the 6 narrow
  // ones, so the file is 20 bytes long.
  bytes.append(reinterpret_cast<const char*>(L"\u0436z\0tail"), 2 * 7);
  ASSERT_TRUE(WriteFileBytes(path, bytes));
  FileObject file;
  ASSERT_EQ(Code(FileError::Success),
            Code(OpenW(file, path, FileObject::OpenExisting | FileObject::NoWrite)));

  String text;
  EXPECT_TRUE(file.ReadTerminatedA(text));
  EXPECT_EQ("abc", std::string(text.Text(), text.Length()));
  // Three letters and the NUL: the terminator is consumed but is not part of the text.
  EXPECT_EQ(4, file.Tell());
  EXPECT_EQ('d', file.PeekByte());
  // Words are little-endian, so the first byte, "d", is the low half. Peeking leaves the position
  // at 4.
  EXPECT_EQ('d' | ('e' << 8), file.PeekWord());
  EXPECT_EQ(4, file.Tell());
  EXPECT_EQ(0, file.ByteBefore());
  // The word before position 4 is made of bytes 2 and 3, "c" and the NUL, which gives the plain
  // value of "c".
  EXPECT_EQ('c', file.WordBefore());
  EXPECT_EQ(4, file.Tell());

  ASSERT_TRUE(file.Seek(6));
  EXPECT_TRUE(file.ReadTerminatedW(text));
  EXPECT_EQ(std::wstring(L"\u0436z"), std::wstring(text.TextW(), text.CountW()));
  // Two letters and their terminator take three units, 6 bytes, counted from the start at 6.
  EXPECT_EQ(6 + 6, file.Tell());
  // No terminator before the end: the rest is the text.
  EXPECT_TRUE(file.ReadTerminatedW(text));
  EXPECT_EQ(std::wstring(L"tail"), std::wstring(text.TextW(), text.CountW()));
  EXPECT_FALSE(file.HasMore());
  // With nothing left the read fails, unlike the read before it, which found text but no
  // terminator.
  EXPECT_FALSE(file.ReadTerminatedA(text));
  // -1 lies outside the range of a byte, so the end of the file cannot be mistaken for a zero
  // byte.
  EXPECT_EQ(-1, file.PeekByte());
}

TEST(FileObjectPosition, StackSizesAndClosedObject) {
  TempDir dir;
  std::wstring path = dir / L"ten.txt";
  ASSERT_TRUE(WriteFileBytes(path, "0123456789"));
  FileObject file;

  SetLastError(0);
  EXPECT_EQ(-1, file.Tell());
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
  EXPECT_EQ(-1, file.Size64());
  EXPECT_FALSE(file.Seek(0));
  EXPECT_FALSE(file.Skip(1));
  // Moving by 0 succeeds even on a closed object, although any real move fails.
  EXPECT_TRUE(file.Skip(0));
  EXPECT_FALSE(file.HasMore());

  ASSERT_EQ(Code(FileError::Success), Code(OpenW(file, path, FileObject::OpenExisting)));
  EXPECT_EQ(10, file.Size());
  EXPECT_EQ(10, file.Size64());
  ASSERT_TRUE(file.Seek(3));
  // An empty stack answers INT32_MIN, which no position can equal, and leaves the file where it
  // is.
  EXPECT_EQ(INT32_MIN, file.PopPosition());
  EXPECT_EQ(3, file.Tell());

  // The steps below, in numbers: 3 is pushed, 10 - 2 = 8 is pushed on top, and the pops return 8
  // and then 3, each moving the file there. Size is asked in between to show that measuring does
  // not disturb the position.
  EXPECT_EQ(3, file.PushPosition());
  ASSERT_TRUE(file.SeekFromEnd(-2));
  EXPECT_EQ(8, file.PushPosition());
  EXPECT_EQ(10, file.Size());
  EXPECT_EQ(8, file.Tell());
  ASSERT_TRUE(file.Seek(0));
  EXPECT_EQ(8, file.PopPosition());
  EXPECT_EQ(8, file.Tell());
  EXPECT_TRUE(file.Skip(-5));
  EXPECT_EQ(3, file.Tell64());
  EXPECT_EQ(3, file.PopPosition());
  EXPECT_EQ(INT32_MIN, file.PopPosition());
  EXPECT_TRUE(file.HasMore());
  EXPECT_TRUE(file.Seek64(10));
  EXPECT_FALSE(file.HasMore());
  // A position before the start is refused and the old one, 10, stays.
  EXPECT_FALSE(file.Seek(-1));
  EXPECT_EQ(10, file.Tell());

  // Closing empties the stack.
  file.PushPosition();
  file.Close();
  ASSERT_EQ(Code(FileError::Success), Code(OpenW(file, path, FileObject::OpenExisting)));
  EXPECT_EQ(INT32_MIN, file.PopPosition());
}

TEST(FileObjectWrite, MisuseChunksReadAllAndRewriteAll) {
  TempDir dir;
  std::wstring path = dir / L"big.bin";
  FileObject file;

  char byte = 'x';
  SetLastError(0);
  EXPECT_FALSE(file.Write(&byte, 1));
  EXPECT_EQ("Write access denied", ErrorText(file));
  EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());

  ASSERT_EQ(Code(FileError::Success), Code(OpenW(file, path, FileObject::CreateOrTruncate)));
  EXPECT_TRUE(file.Write(&byte, 0));
  EXPECT_FALSE(file.Write(&byte, -1));
  EXPECT_EQ("Illegal write size", ErrorText(file));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());

  // More than two chunks of 1 MiB, with a pattern that shows misplaced bytes.
  std::string content(2 * 1048576 + 12345, '\0');
  // i * 7 alone repeats every 256 bytes, and 1 MiB is a multiple of 256, so whole chunks in the
  // wrong place would look right. The i / 251 term breaks this: one chunk further on, the value
  // differs by 81 or 82.
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  ASSERT_TRUE(file.Write(content.data(), static_cast<int32_t>(content.size())));
  // ReadAll has to deliver the file from its first byte wherever the position is, and then put the
  // position back to 100.
  ASSERT_TRUE(file.Seek(100));
  String all;
  EXPECT_EQ(Code(FileError::Success), Code(file.ReadAll(all)));
  EXPECT_EQ(100, file.Tell());
  ASSERT_EQ(content.size(), static_cast<size_t>(all.Length()));
  EXPECT_TRUE(content == std::string(all.Text(), all.Length()));

  String shorter("new content");
  // The new text has 11 bytes against more than 2 MiB before, so RewriteAll must also cut the
  // file; otherwise the old bytes would follow the new ones.
  EXPECT_TRUE(file.RewriteAll(shorter));
  // The object was opened without sharing, so it has to let go of the file before the check reads
  // it by its path.
  file.Close();
  std::string onDisk;
  ASSERT_TRUE(ReadFileBytes(path, &onDisk));
  EXPECT_EQ("new content", onDisk);

  ASSERT_EQ(Code(FileError::Success),
            Code(OpenW(file, path, FileObject::OpenExisting | FileObject::NoWrite)));
  EXPECT_FALSE(file.Write(&byte, 1));
  EXPECT_EQ("Write access denied", ErrorText(file));
  EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
  EXPECT_FALSE(file.RewriteAll(shorter));

  file.Close();
  // Old text in the result shows that ReadAll empties it on failure too, so a caller never sees
  // left-over content.
  all = String("stale");
  EXPECT_EQ(Code(FileError::NotOpen), Code(file.ReadAll(all)));
  EXPECT_TRUE(all.IsEmpty());
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
  EXPECT_FALSE(file.RewriteAll(shorter));

  std::wstring empty = dir / L"empty.bin";
  ASSERT_TRUE(WriteFileBytes(empty, ""));
  ASSERT_EQ(Code(FileError::Success), Code(OpenW(file, empty, FileObject::OpenExisting)));
  // Both outcomes leave an empty text here, so only the code tells an empty file from a failed
  // read.
  all = String("stale");
  EXPECT_EQ(Code(FileError::Success), Code(file.ReadAll(all)));
  EXPECT_TRUE(all.IsEmpty());
}

// Positions and sizes around 2 GiB, on a file extended without writing data.
TEST(FileObjectPosition, ThirtyTwoBitLimits) {
  TempDir dir;
  std::wstring path = dir / L"large.bin";
  FileObject file;
  ASSERT_EQ(Code(FileError::Success), Code(OpenW(file, path, FileObject::CreateOrTruncate)));
  // Seeking past the end does not change the size; SetEndOfFile then places the end at the current
  // position.
  ASSERT_TRUE(file.Seek64(2147483647LL));
  ASSERT_TRUE(SetEndOfFile(file.Handle()));

  // Exactly 2,147,483,647 bytes: the 32-bit size still holds it, but it is
  // too large to read into memory.
  ASSERT_TRUE(file.Seek(5));
  EXPECT_EQ(2147483647, file.Size());
  EXPECT_EQ(5, file.Tell());
  EXPECT_TRUE(file.HasMore());
  String all("stale");
  SetLastError(0);
  EXPECT_EQ(Code(FileError::TooLarge), Code(file.ReadAll(all)));
  EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY), GetLastError());
  EXPECT_TRUE(all.IsEmpty());
  EXPECT_EQ(5, file.Tell());

  // One byte more: the 32-bit size fails, the 64-bit one does not.
  ASSERT_TRUE(file.Seek64(2147483648LL));
  ASSERT_TRUE(SetEndOfFile(file.Handle()));
  ASSERT_TRUE(file.Seek(5));
  SetLastError(0);
  // -1 is the 32-bit form's answer for any failure; the last error tells a size that does not fit
  // from a closed object.
  EXPECT_EQ(-1, file.Size());
  EXPECT_EQ(static_cast<DWORD>(ERROR_ARITHMETIC_OVERFLOW), GetLastError());
  EXPECT_EQ(2147483648LL, file.Size64());
  EXPECT_EQ(5, file.Tell());

  // A position beyond 2,147,483,647: only the 64-bit forms give it.
  ASSERT_TRUE(file.Seek64(2147483648LL));
  SetLastError(0);
  EXPECT_EQ(-1, file.Tell());
  EXPECT_EQ(static_cast<DWORD>(ERROR_ARITHMETIC_OVERFLOW), GetLastError());
  EXPECT_EQ(2147483648LL, file.Tell64());
  SetLastError(0);
  // Position and size are equal here, so false would also be right for a plain end of file. The
  // overflow error shows that the answer comes from the position not fitting into 32 bits.
  EXPECT_FALSE(file.HasMore());
  EXPECT_EQ(static_cast<DWORD>(ERROR_ARITHMETIC_OVERFLOW), GetLastError());
  EXPECT_EQ(-1, file.PushPosition());
  EXPECT_EQ(2147483648LL, file.Size64());
  EXPECT_EQ(2147483648LL, file.Tell64());   // measuring kept the position
  // 2147483648 - 2 = 2147483646: a relative move works from a position beyond the limit, and once
  // back below it the 32-bit Tell answers again.
  EXPECT_TRUE(file.Skip(-2));
  EXPECT_EQ(2147483646, file.Tell());
  // One byte before the end is 2147483647, the largest position that the 32-bit form can return.
  EXPECT_TRUE(file.SeekFromEnd(-1));
  EXPECT_EQ(2147483647, file.Tell());
  // The file is open without delete sharing, so DeleteFileW would fail while the object still
  // holds it.
  file.Close();
  DeleteFileW(path.c_str());
}
