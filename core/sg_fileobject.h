// File objects: one Windows file handle behind block reads and writes,
// positioning, a stack of saved positions and whole-file reads and rewrites,
// with every open reported as a FileError code.
#pragma once
#include <stdint.h>

#include "sg_handle.h"
#include "sg_list.h"
#include "sg_string.h"

// The file result codes of the whole library and their messages, written
// once: X(code, name, message).
#define SG_FILE_ERRORS(X)                                                                   \
  X(0, Success, "Success.")                                                                 \
  X(1, OtherError, "An unknown error occurred.")                                            \
  X(2, InvalidName, "The filename is invalid.")                                             \
  X(3, NotFound, "The file was not found.")                                                 \
  X(4, NoFolder, "The directory does not exist.")                                           \
  X(5, Locked, "The file is locked by another application.")                                \
  X(6, ReadIntoMemoryFailed, "Failed to read the file into memory.")                        \
  X(7, WriteFailed, "Failed to write data to the file.")                                    \
  X(8, TooManyOpen, "Too many files are already open.")                                     \
  X(9, InvalidParameter, "An invalid parameter was used.")                                  \
  X(10, AlreadyExists, "The file already exists.")                                          \
  X(11, TooManyIndexed, "Too many indexed files exist.")                                    \
  X(12, AccessDenied, "Access denied.")                                                     \
  X(13, ReadOnly, "The file's Read-Only attribute is set.")                                 \
  X(14, Corrupted, "The file's contents are corrupted.")                                    \
  X(15, DeleteFailed, "Deletion failed.")                                                   \
  X(16, TooLarge, "The file is too large to load into memory.")                             \
  X(17, Aborted, "Aborted by the user.")                                                    \
  X(18, CreateFolderFailed, "Failed to create the directory.")                              \
  X(19, BadNetworkPath, "The network path is not valid.")                                   \
  X(20, NotReady, "The device is not ready (usually because no disk is inserted).")         \
  X(21, NoDrive, "The drive does not exist.")                                               \
  X(22, EraseVerifyFailed, "Erasure verification failed.")                                  \
  X(23, IsFolder, "The filepath points to a folder, not a file.")                           \
  X(24, TooManyTabs, "Too many tabs are open.")                                             \
  X(25, NoChange, "No change was necessary.")                                               \
  X(26, NotOpen, "The file is not open.")                                                   \
  X(27, Changed, "The file has changed.")                                                   \
  X(28, AlreadyOpen, "The file is already open.")

enum class FileError : int32_t {
#define SG_FILE_ERROR_ENUM(code, name, message) name = code,
  SG_FILE_ERRORS(SG_FILE_ERROR_ENUM)
#undef SG_FILE_ERROR_ENUM
};

// Number of codes: they run from 0 to FileErrorCount - 1, one per row of
// the list above.
constexpr int32_t FileErrorCount = 0
#define SG_FILE_ERROR_COUNT(code, name, message) +1
    SG_FILE_ERRORS(SG_FILE_ERROR_COUNT)
#undef SG_FILE_ERROR_COUNT
    ;

// The message of a code (narrow, fixed English text); any value outside 0 to
// FileErrorCount - 1 gives the message of OtherError.
const char* FileErrorMessage(int32_t code);
inline const char* FileErrorMessage(FileError code) {
  return FileErrorMessage(static_cast<int32_t>(code));
}
// The same message as wide text, converted from the ANSI code page.
String FileErrorMessageW(int32_t code);
inline String FileErrorMessageW(FileError code) {
  return FileErrorMessageW(static_cast<int32_t>(code));
}

// The code for a CreateFileW failure with the given system error on a name
// (wide), as Open reports it. Folders, drives and the read-only attribute
// are probed on disk to tell the cases apart; the last error may change.
FileError FileErrorForOpenFailure(uint32_t systemError, const String& name, bool writeRequested);

// Reading side of a file object, in slot order.
class FileReader {
 public:
  virtual bool ReadExact(void* buffer, int32_t count) = 0;
  virtual int32_t ReadUpTo(void* buffer, int32_t count) = 0;
  // Reads a NUL-terminated narrow text (512-byte blocks) and leaves the
  // position just after the NUL; at the end of the file without a NUL the
  // text read so far is kept. False when nothing at all could be read.
  virtual bool ReadTerminatedA(String& out) = 0;
  // The same for wide text (1,024-byte blocks, a zero code unit ends it).
  virtual bool ReadTerminatedW(String& out) = 0;
  // Peeks read at the position and step back, so the position stays.
  virtual bool PeekByteInto(void* buffer) = 0;
  virtual bool PeekTwoBytesInto(void* buffer) = 0;
  virtual int32_t PeekByte() = 0;        // 0..255, or -1 on failure
  virtual int32_t PeekWord() = 0;        // 0..65535 (little-endian), or -1
  // The byte or 16-bit value just before the position; the position stays.
  virtual int32_t ByteBefore() = 0;      // or -1
  virtual int32_t WordBefore() = 0;      // or -1
  virtual bool Skip(int32_t distance) = 0;
  virtual int32_t Unused1() { return 0; }
  virtual int32_t Unused2() { return 0; }
  virtual int32_t Tell() = 0;
  virtual bool Seek(int32_t position) = 0;
  virtual bool SeekFromEnd(int32_t distance) = 0;
  virtual bool HasMore() = 0;

 protected:
  ~FileReader() = default;
};

// Writing side of a file object.
class FileWriter {
 public:
  virtual bool Write(const void* bytes, int32_t count) = 0;

 protected:
  ~FileWriter() = default;
};

// One Windows file handle. Created closed; owns its handle and texts.
// Results are codes, booleans or -1 together with the thread's last error;
// reads and writes also leave a readable reason in ErrorText(). Nothing here
// prints or throws; only OpenRequired with Required ends the program.
class FileObject : public FileReader, public FileWriter {
 public:
  // Open options (bits not listed are 0).
  static constexpr uint32_t CreateMode = 0x3;        // mask of the values below
  static constexpr uint32_t OpenOrCreate = 0x0;      // OPEN_ALWAYS
  static constexpr uint32_t OpenExisting = 0x1;      // OPEN_EXISTING
  static constexpr uint32_t CreateNew = 0x2;         // CREATE_NEW
  static constexpr uint32_t CreateOrTruncate = 0x3;  // CREATE_ALWAYS
  static constexpr uint32_t NoRead = 0x8;
  static constexpr uint32_t NoWrite = 0x10;
  static constexpr uint32_t Required = 0x20;
  static constexpr uint32_t RetryOnce = 0x40;        // second attempt after 150 ms
  static constexpr uint32_t ShareRead = 0x100;
  static constexpr uint32_t ShareWrite = 0x200;
  static constexpr uint32_t AtEnd = 0x400;
  static constexpr uint32_t CloseAfterOpen = 0x800;
  static constexpr uint32_t NoSharingRetry = 0x1000;
  static constexpr uint32_t WideName = 0x2000;       // the name is wide text

  FileObject() = default;
  virtual ~FileObject();
  FileObject(const FileObject&) = delete;
  FileObject& operator=(const FileObject&) = delete;

  // Closes, then opens the named file. The name is wide text with WideName,
  // otherwise narrow text in the ANSI code page, or UTF-8 after a leading
  // vertical bar. A sharing violation is retried (six attempts 100 ms apart
  // unless NoSharingRetry). Returns Success or the mapped failure code; a
  // failed open leaves the object closed with its name kept.
  FileError Open(const void* name, uint32_t options, uint32_t attributesAndFlags);
  // Open with FILE_ATTRIBUTE_NORMAL. On failure the error text becomes the
  // code's message; with Required the program ends with a fatal error naming
  // the file instead of returning.
  FileError OpenRequired(const void* name, uint32_t options);
  void Close();

  bool IsOpen() const { return handle_.IsValid(); }
  void* Handle() const { return handle_.Get(); }   // HANDLE
  const String& Name() const { return name_; }       // wide
  const String& ErrorText() const { return errorText_; }  // narrow
  bool Readable() const { return readable_ != 0; }
  bool Writable() const { return writable_ != 0; }
  // How many times the last Open called CreateFileW (the retries included).
  int32_t LastOpenAttempts() const { return attempts_; }

  // FileReader.
  bool ReadExact(void* buffer, int32_t count) override;
  int32_t ReadUpTo(void* buffer, int32_t count) override;
  bool ReadTerminatedA(String& out) override;
  bool ReadTerminatedW(String& out) override;
  bool PeekByteInto(void* buffer) override;
  bool PeekTwoBytesInto(void* buffer) override;
  int32_t PeekByte() override;
  int32_t PeekWord() override;
  int32_t ByteBefore() override;
  int32_t WordBefore() override;
  bool Skip(int32_t distance) override;
  int32_t Tell() override;
  bool Seek(int32_t position) override;
  bool SeekFromEnd(int32_t distance) override;
  bool HasMore() override;

  // FileWriter: writes in chunks of at most 1 MiB.
  bool Write(const void* bytes, int32_t count) override;

  int64_t Tell64();
  bool Seek64(int64_t position);
  int32_t Size();      // -1 on failure or above 2,147,483,647 bytes
  int64_t Size64();    // -1 on failure
  // Saves the position on the stack and returns it (-1 when it cannot be had).
  int32_t PushPosition();
  // Restores and returns the last saved position; INT32_MIN when none is saved.
  int32_t PopPosition();

  // Reads the whole file into out (bytes) without moving the position.
  FileError ReadAll(String& out);
  // Replaces the file's content with the bytes of content.
  bool RewriteAll(const String& content);

 private:
  bool FailRead(const char* text);
  void SetSystemErrorText(uint32_t code);
  // Keeps the system's text for the thread's last error as the error text,
  // the last error unchanged; answers false.
  bool FailSystem();
  // Keeps text as the error text and error as the last error; answers false.
  bool FailWrite(const char* text, uint32_t error);
  // The error text for a read that cannot start (noBuffer without a buffer,
  // then access, then the handle); null when it can.
  const char* ReadMisuse(const void* buffer, const char* noBuffer) const;
  bool MoveBy(int64_t distance, uint32_t method, int64_t* newPosition);

  ScopedKernelHandle handle_;
  String name_;
  List<int32_t> positions_;
  String errorText_;
  uint8_t readable_ = 0;
  uint8_t writable_ = 0;
  int32_t attempts_ = 0;
};
