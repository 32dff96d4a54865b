// Helpers shared by the test programs: child processes with their exact
// output and exit code, temporary folders, small file utilities.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "sg_win.h"

struct ChildResult {
  std::string out;        // exact bytes written to standard output
  std::string err;        // exact bytes written to standard error
  DWORD exitCode = 0;     // 0xFFFFFFFF for exit code -1
  bool started = false;
  DWORD startError = 0;   // the system's error when the program could not be started
  bool timedOut = false;
};

struct ChildOptions {
  std::wstring currentFolder;        // empty: inherit
  std::vector<std::wstring> env;     // extra NAME=value entries (replace same names)
  std::string input;                 // bytes fed to standard input (then closed)
  bool inheritConsole = false;       // keep the console's standard handles
  DWORD timeoutMs = 60000;
  // When set, the child starts in this job, and with it everything it starts
  // (see WaitForJobToEmpty).
  HANDLE job = nullptr;
  // When set, the event is set once standard output holds outputSignalText.
  HANDLE outputSignal = nullptr;
  std::string outputSignalText;
};

// A job for the processes of a run, closed by the object. A process started
// by a process of the job belongs to it too, so the job sees when a program
// and everything it left running have ended.
class ProcessJob {
 public:
  ProcessJob();
  ~ProcessJob();
  ProcessJob(const ProcessJob&) = delete;
  ProcessJob& operator=(const ProcessJob&) = delete;
  HANDLE handle() const { return job_; }
  // Starts the process of the command line (suspended, then placed in the job
  // and let go), its output going nowhere; null when it could not be started.
  HANDLE Start(const std::wstring& commandLine, const std::wstring& currentFolder);
  // True once no process of the job is left, waiting at most ms.
  bool WaitUntilEmpty(DWORD ms) const;
  // The processes of the job, by id and program: listed for a message, or
  // whether there are some and all run the program of that file name.
  std::vector<std::pair<DWORD, std::wstring>> Processes() const;
  std::string Left() const;
  bool OnlyProgram(const std::wstring& name) const;
  // Ends every process of the job.
  void EndAll();

 private:
  HANDLE job_;
};

// CreateProcessW with the same arguments, made again (five times in all,
// 200 ms apart) when it fails with ERROR_INTERNAL_ERROR: under Wine a start
// is lost that way now and then, the new process gone before it began,
// which is no outcome of the code under test. The last error is the last
// attempt's. A Linux program started under Wine comes back with neither a
// process nor a thread handle (both null).
BOOL StartProcess(const wchar_t* application, wchar_t* commandLine, BOOL inheritHandles,
                  DWORD flags, void* environment, const wchar_t* currentFolder,
                  STARTUPINFOW* startup, PROCESS_INFORMATION* process);

// Runs exe with the given raw command line text after the quoted program
// path (commandTail is appended after one space unless it is empty). When
// rawCommandLine is set, commandTail is the whole command line.
ChildResult RunChild(const std::wstring& exe, const std::wstring& commandTail,
                     const ChildOptions& options = ChildOptions(),
                     bool rawCommandLine = false);

// Folder holding the running test program (and every other built program).
std::wstring BinFolder();
std::wstring BinPath(const std::wstring& name);

// A fresh, uniquely named folder under the temporary folder, removed with
// everything in it when the object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::wstring& path() const { return path_; }
  std::wstring operator/(const std::wstring& name) const { return path_ + L"\\" + name; }

 private:
  std::wstring path_;
};

// A console screen buffer of the test's own, made the standard output while
// the object lives (and inheritable, so a child started with the console's
// handles writes into it). What was written is read back cell by cell.
class ScreenBuffer {
 public:
  explicit ScreenBuffer(SHORT width = 80);
  ~ScreenBuffer();
  ScreenBuffer(const ScreenBuffer&) = delete;
  ScreenBuffer& operator=(const ScreenBuffer&) = delete;
  std::wstring Row(int row) const;                  // without trailing blanks
  std::vector<std::wstring> Rows(int count) const;  // rows 0 .. count - 1
  COORD Cursor() const;
  int Width() const;

 private:
  HANDLE buffer_ = INVALID_HANDLE_VALUE;
  HANDLE saved_ = nullptr;
};

bool WriteFileBytes(const std::wstring& path, const std::string& bytes);
bool ReadFileBytes(const std::wstring& path, std::string* bytes);
bool MakeFolder(const std::wstring& path);   // with missing parents
bool RemoveTree(const std::wstring& path);
bool PathExists(const std::wstring& path);
// True once the path exists (another process made it), waiting at most ms.
bool WaitForPath(const std::wstring& path, DWORD ms);
std::string Narrow(const std::wstring& text);       // to UTF-8
std::wstring Widen(const std::string& text);        // from UTF-8

// The short form of an existing path (the path itself when it has none).
std::wstring ShortForm(const std::wstring& path);
// What a redirected standard output receives for wide text (the ANSI code
// page, '?' for what it cannot show).
std::string Ansi(const std::wstring& text);
// The system's sentence for an error code without its trailing line end, as
// the programs' failure lines show it.
std::string SystemText(DWORD code);
// The same with its "%1" placeholders filled with subject.
std::string SystemText(DWORD code, const std::wstring& subject);

// The Linux path of a Windows path (empty where Wine cannot say).
std::wstring UnixPathOf(const std::wstring& path);

// A Linux symbolic link at linkPath to target (a Linux path, relative to the
// link's folder or absolute; quote it when it holds spaces), which Wine shows
// as a folder link (a link to a file, as that file). Made when the object is, removed again when it goes
// (Wine's own deletion leaves it). Made() is false where no link could be made.
class UnixLink {
 public:
  UnixLink(const std::wstring& target, const std::wstring& linkPath);
  ~UnixLink();
  UnixLink(const UnixLink&) = delete;
  UnixLink& operator=(const UnixLink&) = delete;
  bool Made() const { return made_; }

 private:
  std::wstring path_;
  bool made_ = false;
};

// A memory-backed file system (tmpfs) mounted on a new folder at path for
// the life of the object, where the machine lets the tests mount one (they
// run as root). Under Wine every such mount reports volume serial number 0
// and numbers its files from the same start: two of them are two volumes
// whose files share identities but for the volume's name. Made() is false
// where none could be mounted.
class TmpfsMount {
 public:
  explicit TmpfsMount(const std::wstring& path);
  ~TmpfsMount();
  TmpfsMount(const TmpfsMount&) = delete;
  TmpfsMount& operator=(const TmpfsMount&) = delete;
  bool Made() const { return made_; }

 private:
  std::wstring path_;
  bool made_ = false;
};

// A drive letter mapped to a folder for the life of the object, as subst
// maps one: a link in the Wine prefix's dosdevices folder. Made() is false
// where the letter is taken or no link could be made. Root() is "X:\".
//
// Wine names a file by the drive whose root folder has the same Linux
// identity (device and inode) as a folder above the file, from a table it
// reads again at most once a second in each process; Linux gives the inode
// of a folder removed to the next file or folder made. A mapped folder
// removed while other processes of the run may still have it in their
// table would have them name a new folder of theirs, and every file in it,
// by this drive for up to a second: another path, another volume key. So
// the mapped folder is never removed while the run lasts: TakeFolderAway,
// and the end of the object, move it into a folder of the run that no test
// removes.
class MappedDrive {
 public:
  MappedDrive(wchar_t letter, const std::wstring& folder);
  ~MappedDrive();
  MappedDrive(const MappedDrive&) = delete;
  MappedDrive& operator=(const MappedDrive&) = delete;
  bool Made() const { return made_; }
  const std::wstring& Root() const { return root_; }
  // The folder goes from where it was, the drive stays: a share that is
  // down.
  bool TakeFolderAway();

 private:
  std::wstring link_, root_, folder_;
  bool made_ = false;
};

// Renames the file at from to name in folder on the Linux side, which takes
// the name exactly as given: beside a file whose name differs from it in
// letter case alone, it makes a second file (a case twin), as a folder with
// case-sensitive names holds them. False where that cannot be done.
bool RenameOnUnixSide(const std::wstring& from, const std::wstring& folder,
                      const std::wstring& name);
