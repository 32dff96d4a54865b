// Helpers shared by the test programs: child processes, temporary folders,
// console screen buffers and small file utilities.
#include "sg_test_support.h"

#include <stdio.h>
#include <wchar.h>

#include <algorithm>
#include <map>

#include <gtest/gtest.h>

namespace {

// Collects what a child writes to a pipe until every writer has closed it.
// Under Wine another process (a service started on the child's behalf, or a
// grandchild) may keep a copy of the write end open long after the child has
// gone; the wait for the end of the output is therefore bounded once the
// child has ended, and what arrived by then is the output.
struct PipeReader {
  HANDLE read = nullptr;
  std::string data;
  HANDLE thread = nullptr;
  CRITICAL_SECTION lock;
  HANDLE signal = nullptr;   // set once data holds signalText
  std::string signalText;

  PipeReader() { InitializeCriticalSection(&lock); }
  ~PipeReader() { DeleteCriticalSection(&lock); }

  static DWORD WINAPI Run(void* self) {
    auto* r = static_cast<PipeReader*>(self);
    char buf[4096];
    DWORD got = 0;
    while (ReadFile(r->read, buf, sizeof buf, &got, nullptr) && got > 0) {
      EnterCriticalSection(&r->lock);
      r->data.append(buf, got);
      if (r->signal && r->data.find(r->signalText) != std::string::npos) SetEvent(r->signal);
      LeaveCriticalSection(&r->lock);
    }
    return 0;
  }
  void Start() { thread = CreateThread(nullptr, 0, Run, this, 0, nullptr); }
  // Call once the child has ended. Returns the output.
  std::string Finish() {
    bool ended = true;
    if (thread) {
      if (WaitForSingleObject(thread, 15000) == WAIT_TIMEOUT) {
        CancelSynchronousIo(thread);
        ended = WaitForSingleObject(thread, 2000) == WAIT_OBJECT_0;
      }
    }
    EnterCriticalSection(&lock);
    std::string out = data;
    LeaveCriticalSection(&lock);
    if (ended) {
      if (thread) CloseHandle(thread);
      if (read) CloseHandle(read);
    } else {
      // The thread still waits in a read; leave it, its pipe and this object
      // alone for the rest of the test program's life.
      abandoned_ = true;
    }
    thread = nullptr;
    read = nullptr;
    return out;
  }
  bool abandoned_ = false;
};

bool MakePipe(HANDLE* read, HANDLE* write, bool parentReads) {
  SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
  if (!CreatePipe(read, write, &sa, 0)) return false;
  // Only the child's end is inherited.
  SetHandleInformation(parentReads ? *read : *write, HANDLE_FLAG_INHERIT, 0);
  return true;
}

std::vector<wchar_t> BuildEnvironment(const std::vector<std::wstring>& extra) {
  std::map<std::wstring, std::wstring> vars;   // upper-cased name -> entry
  wchar_t* block = GetEnvironmentStringsW();
  for (wchar_t* p = block; *p; p += wcslen(p) + 1) {
    std::wstring entry(p);
    size_t eq = entry.find(L'=', 1);
    std::wstring name = entry.substr(0, eq);
    for (auto& c : name) c = towupper(c);
    vars[name] = entry;
  }
  FreeEnvironmentStringsW(block);
  for (const auto& entry : extra) {
    size_t eq = entry.find(L'=', 1);
    std::wstring name = entry.substr(0, eq);
    for (auto& c : name) c = towupper(c);
    if (eq == std::wstring::npos || eq + 1 == entry.size())
      vars.erase(name);   // "NAME=" removes the variable
    else
      vars[name] = entry;
  }
  std::vector<wchar_t> out;
  for (const auto& kv : vars) {
    out.insert(out.end(), kv.second.begin(), kv.second.end());
    out.push_back(0);
  }
  out.push_back(0);
  return out;
}

// Places a process started suspended in the job and lets it run. A process
// that cannot join is ended: run outside the job it would escape the wait.
void JoinAndGo(HANDLE job, const PROCESS_INFORMATION& pi) {
  if (!AssignProcessToJobObject(job, pi.hProcess)) {
    ADD_FAILURE() << "a child could not join its job (error " << GetLastError() << ")";
    TerminateProcess(pi.hProcess, 0xDEAD);
    return;
  }
  ResumeThread(pi.hThread);
}

}  // namespace

ProcessJob::ProcessJob() : job_(CreateJobObjectW(nullptr, nullptr)) {
  if (!job_) ADD_FAILURE() << "no job could be made (error " << GetLastError() << ")";
}

ProcessJob::~ProcessJob() {
  if (job_) CloseHandle(job_);
}

HANDLE ProcessJob::Start(const std::wstring& commandLine, const std::wstring& currentFolder) {
  std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
  line.push_back(0);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;   // its output goes nowhere
  PROCESS_INFORMATION pi = {};
  if (!job_ ||
      !StartProcess(nullptr, line.data(), FALSE, CREATE_SUSPENDED, nullptr,
                    currentFolder.empty() ? nullptr : currentFolder.c_str(), &startup, &pi))
    return nullptr;
  JoinAndGo(job_, pi);
  CloseHandle(pi.hThread);
  return pi.hProcess;
}

bool ProcessJob::WaitUntilEmpty(DWORD ms) const {
  const DWORD start = GetTickCount();
  for (;;) {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info = {};
    if (!QueryInformationJobObject(job_, JobObjectBasicAccountingInformation, &info, sizeof info,
                                   nullptr)) {
      ADD_FAILURE() << "the job could not be asked (error " << GetLastError() << ")";
      return false;
    }
    if (info.ActiveProcesses == 0) return true;
    if (GetTickCount() - start >= ms) return false;
    Sleep(10);
  }
}

std::vector<std::pair<DWORD, std::wstring>> ProcessJob::Processes() const {
  struct {
    JOBOBJECT_BASIC_PROCESS_ID_LIST list;
    ULONG_PTR more[255];
  } ids = {};
  ids.list.NumberOfAssignedProcesses = 256;
  std::vector<std::pair<DWORD, std::wstring>> found;
  if (!QueryInformationJobObject(job_, JobObjectBasicProcessIdList, &ids, sizeof ids, nullptr))
    return found;
  for (DWORD i = 0; i < ids.list.NumberOfProcessIdsInList; ++i) {
    const DWORD id = static_cast<DWORD>(ids.list.ProcessIdList[i]);
    wchar_t image[MAX_PATH];
    DWORD size = MAX_PATH;
    std::wstring name = L"?";
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
    if (process) {
      if (QueryFullProcessImageNameW(process, 0, image, &size)) name = image;
      CloseHandle(process);
    }
    found.emplace_back(id, name);
  }
  return found;
}

std::string ProcessJob::Left() const {
  std::string text;
  for (const auto& process : Processes())
    text +=
        (text.empty() ? "" : ", ") + std::to_string(process.first) + " " + Narrow(process.second);
  return text.empty() ? "(none)" : text;
}

bool ProcessJob::OnlyProgram(const std::wstring& name) const {
  const auto processes = Processes();
  for (const auto& process : processes) {
    const std::wstring& path = process.second;
    if (path.size() <= name.size() || path.compare(path.size() - name.size(), name.size(), name) ||
        path[path.size() - name.size() - 1] != L'\\')
      return false;
  }
  return !processes.empty();
}

BOOL StartProcess(const wchar_t* application, wchar_t* commandLine, BOOL inheritHandles,
                  DWORD flags, void* environment, const wchar_t* currentFolder,
                  STARTUPINFOW* startup, PROCESS_INFORMATION* process) {
  for (int attempt = 0;; ++attempt) {
    if (CreateProcessW(application, commandLine, nullptr, nullptr, inheritHandles, flags,
                       environment, currentFolder, startup, process)) {
      // Wine starts a Linux program without a process handle: hProcess
      // comes back null and hThread is whatever lay on Wine's stack, which
      // may be the value of a live handle of this program (a job, a pipe)
      // that the caller would close.
      if (!process->hProcess) process->hThread = nullptr;
      return TRUE;
    }
    const DWORD failed = GetLastError();
    if (failed != ERROR_INTERNAL_ERROR || attempt == 4) return FALSE;
    fprintf(stderr, "StartProcess: a start was lost (error %lu); started again\n",
            static_cast<unsigned long>(failed));
    Sleep(200);
  }
}

void ProcessJob::EndAll() { TerminateJobObject(job_, 0xDEAD); }

ChildResult RunChild(const std::wstring& exe, const std::wstring& commandTail,
                     const ChildOptions& options, bool rawCommandLine) {
  ChildResult result;
  std::wstring cmd = rawCommandLine ? commandTail : L"\"" + exe + L"\"";
  if (!rawCommandLine && !commandTail.empty()) cmd += L" " + commandTail;
  std::vector<wchar_t> cmdBuf(cmd.begin(), cmd.end());
  cmdBuf.push_back(0);

  // Heap objects: a reader left waiting in a read keeps its state alive.
  PipeReader* out = new PipeReader();
  PipeReader* err = new PipeReader();
  HANDLE outWrite = nullptr, errWrite = nullptr, inRead = nullptr, inWrite = nullptr;
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  if (!options.inheritConsole) {
    if (!MakePipe(&out->read, &outWrite, true) || !MakePipe(&err->read, &errWrite, true) ||
        !MakePipe(&inRead, &inWrite, false)) {
      delete out;
      delete err;
      return result;
    }
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = outWrite;
    si.hStdError = errWrite;
    si.hStdInput = inRead;
  }
  std::vector<wchar_t> env;
  if (!options.env.empty()) env = BuildEnvironment(options.env);

  PROCESS_INFORMATION pi = {};
  BOOL ok = FALSE;
  // Under a heavily loaded Wine a start can fail now and then although the
  // program is there; such a failure is no outcome of the program under
  // test, so it is tried again a few times.
  for (int attempt = 0; attempt < 5 && !ok; ++attempt) {
    if (attempt > 0) Sleep(200);
    ok = StartProcess(
        exe.c_str(), cmdBuf.data(), TRUE,
        (env.empty() ? 0 : CREATE_UNICODE_ENVIRONMENT) | (options.job ? CREATE_SUSPENDED : 0),
        env.empty() ? nullptr : env.data(),
        options.currentFolder.empty() ? nullptr : options.currentFolder.c_str(), &si, &pi);
    if (!ok) {
      result.startError = GetLastError();
      fprintf(stderr, "RunChild: starting %ls failed with error %lu\n", exe.c_str(),
              static_cast<unsigned long>(result.startError));
      if (GetFileAttributesW(exe.c_str()) == INVALID_FILE_ATTRIBUTES) break;
    }
  }
  if (outWrite) CloseHandle(outWrite);
  if (errWrite) CloseHandle(errWrite);
  if (inRead) CloseHandle(inRead);
  if (!ok) {
    // Every caller means its program to run: a result that is all zeros
    // would read as a run that printed nothing and succeeded.
    ADD_FAILURE() << "could not start " << Narrow(exe) << " (error " << result.startError << ")";
    if (inWrite) CloseHandle(inWrite);
    if (out->read) CloseHandle(out->read);
    if (err->read) CloseHandle(err->read);
    delete out;
    delete err;
    return result;
  }
  result.started = true;
  if (options.job) JoinAndGo(options.job, pi);
  if (!options.inheritConsole) {
    out->signal = options.outputSignal;
    out->signalText = options.outputSignalText;
    out->Start();
    err->Start();
    DWORD put = 0;
    if (!options.input.empty())
      WriteFile(inWrite, options.input.data(), (DWORD)options.input.size(), &put, nullptr);
    CloseHandle(inWrite);
  }
  if (WaitForSingleObject(pi.hProcess, options.timeoutMs) == WAIT_TIMEOUT) {
    result.timedOut = true;
    TerminateProcess(pi.hProcess, 0xDEAD);
    WaitForSingleObject(pi.hProcess, INFINITE);
  }
  GetExitCodeProcess(pi.hProcess, &result.exitCode);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  result.out = out->Finish();
  result.err = err->Finish();
  if (!out->abandoned_) delete out;
  if (!err->abandoned_) delete err;
  return result;
}

std::wstring BinFolder() {
  wchar_t path[MAX_PATH * 4];
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
  std::wstring p(path, n);
  return p.substr(0, p.find_last_of(L'\\'));
}

std::wstring BinPath(const std::wstring& name) { return BinFolder() + L"\\" + name; }

// A name already taken (left by an earlier program of the same id, say) is
// passed over; any other refusal will not change, so the making is bounded
// and its failure fails the test.
TempDir::TempDir() {
  static LONG counter = 0;
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  std::wstring base(temp);
  if (!base.empty() && base.back() == L'\\') base.pop_back();
  DWORD error = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    wchar_t name[64];
    swprintf(name, 64, L"\\sgt_%lu_%ld_%lu", GetCurrentProcessId(), InterlockedIncrement(&counter),
             GetTickCount() & 0xFFFF);
    path_ = base + name;
    if (CreateDirectoryW(path_.c_str(), nullptr)) return;
    error = GetLastError();
    if (error != ERROR_ALREADY_EXISTS) break;
  }
  ADD_FAILURE() << "no test folder could be made below " << Narrow(base) << " (error " << error
                << ")";
}

// A folder that cannot be removed holds what a test left open or running:
// that is the test's fault, and shows here rather than in a later test.
TempDir::~TempDir() {
  if (!RemoveTree(path_))
    ADD_FAILURE() << "the test folder " << Narrow(path_) << " could not be removed (error "
                  << GetLastError() << ")";
}

ScreenBuffer::ScreenBuffer(SHORT width) {
  SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
  buffer_ = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      &sa, CONSOLE_TEXTMODE_BUFFER, nullptr);
  EXPECT_NE(buffer_, INVALID_HANDLE_VALUE);
  COORD size = {width, 200};
  EXPECT_TRUE(SetConsoleScreenBufferSize(buffer_, size));
  saved_ = GetStdHandle(STD_OUTPUT_HANDLE);
  SetStdHandle(STD_OUTPUT_HANDLE, buffer_);
}

ScreenBuffer::~ScreenBuffer() {
  SetStdHandle(STD_OUTPUT_HANDLE, saved_);
  CloseHandle(buffer_);
}

std::wstring ScreenBuffer::Row(int row) const {
  std::vector<wchar_t> cells(Width());
  DWORD read = 0;
  COORD at = {0, static_cast<SHORT>(row)};
  ReadConsoleOutputCharacterW(buffer_, cells.data(), static_cast<DWORD>(cells.size()), at, &read);
  std::wstring text(cells.data(), read);
  while (!text.empty() && text.back() == L' ') text.pop_back();
  return text;
}

std::vector<std::wstring> ScreenBuffer::Rows(int count) const {
  std::vector<std::wstring> rows;
  for (int i = 0; i < count; ++i) rows.push_back(Row(i));
  return rows;
}

COORD ScreenBuffer::Cursor() const {
  CONSOLE_SCREEN_BUFFER_INFO info = {};
  GetConsoleScreenBufferInfo(buffer_, &info);
  return info.dwCursorPosition;
}

int ScreenBuffer::Width() const {
  CONSOLE_SCREEN_BUFFER_INFO info = {};
  GetConsoleScreenBufferInfo(buffer_, &info);
  return info.dwSize.X;
}

bool WriteFileBytes(const std::wstring& path, const std::string& bytes) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD put = 0;
  BOOL ok = bytes.empty() || WriteFile(h, bytes.data(), (DWORD)bytes.size(), &put, nullptr);
  CloseHandle(h);
  return ok && put == bytes.size();
}

bool ReadFileBytes(const std::wstring& path, std::string* bytes) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  bytes->clear();
  char buf[4096];
  DWORD got = 0;
  while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) bytes->append(buf, got);
  CloseHandle(h);
  return true;
}

bool MakeFolder(const std::wstring& path) {
  if (CreateDirectoryW(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) return true;
  size_t cut = path.find_last_of(L'\\');
  if (cut == std::wstring::npos || cut < 3) return false;
  return MakeFolder(path.substr(0, cut)) && CreateDirectoryW(path.c_str(), nullptr);
}

namespace {

// The form of a drive path that reaches names ending in a dot or a space.
std::wstring RawForm(const std::wstring& path) {
  if (path.size() >= 3 && path[1] == L':' && path[2] == L'\\') return L"\\\\?\\" + path;
  return path;
}

}  // namespace

bool RemoveTree(const std::wstring& path) {
  const std::wstring raw = RawForm(path);
  DWORD attrs = GetFileAttributesW(raw.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) return true;
  if (!(attrs & FILE_ATTRIBUTE_DIRECTORY) || (attrs & FILE_ATTRIBUTE_REPARSE_POINT)) {
    SetFileAttributesW(raw.c_str(), FILE_ATTRIBUTE_NORMAL);
    return DeleteFileW(raw.c_str()) || RemoveDirectoryW(raw.c_str());
  }
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((raw + L"\\*").c_str(), &fd);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = fd.cFileName;
      if (name == L"." || name == L"..") continue;
      // A name that Windows cannot hold (a Unix folder can) is reached by
      // its short name.
      if (name.find_first_of(L"*?\"<>|\\") != std::wstring::npos && fd.cAlternateFileName[0])
        name = fd.cAlternateFileName;
      RemoveTree(path + L"\\" + name);
    } while (FindNextFileW(h, &fd));
    FindClose(h);
  }
  SetFileAttributesW(raw.c_str(), FILE_ATTRIBUTE_NORMAL);
  return RemoveDirectoryW(raw.c_str());
}

bool PathExists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool WaitForPath(const std::wstring& path, DWORD ms) {
  const DWORD start = GetTickCount();
  while (!PathExists(path)) {
    if (GetTickCount() - start >= ms) return false;
    Sleep(10);
  }
  return true;
}

std::string Narrow(const std::wstring& text) {
  if (text.empty()) return std::string();
  int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), (int)text.size(), nullptr, 0, nullptr, nullptr);
  std::string out(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), (int)text.size(), &out[0], n, nullptr, nullptr);
  return out;
}

std::wstring Widen(const std::string& text) {
  if (text.empty()) return std::wstring();
  int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), (int)text.size(), nullptr, 0);
  std::wstring out(n, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), (int)text.size(), &out[0], n);
  return out;
}

std::wstring ShortForm(const std::wstring& path) {
  wchar_t buf[2048];
  DWORD n = GetShortPathNameW(path.c_str(), buf, 2048);
  return (n > 0 && n < 2048) ? std::wstring(buf, n) : path;
}

std::string Ansi(const std::wstring& text) {
  if (text.empty()) return std::string();
  int size = static_cast<int>(text.size());
  int n = WideCharToMultiByte(CP_ACP, 0, text.data(), size, nullptr, 0, "?", nullptr);
  std::string out(n, '\0');
  WideCharToMultiByte(CP_ACP, 0, text.data(), size, &out[0], n, "?", nullptr);
  return out;
}

std::string SystemText(DWORD code) {
  wchar_t* buffer = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                               FORMAT_MESSAGE_ALLOCATE_BUFFER,
                           nullptr, code, LANGIDFROMLCID(GetThreadLocale()),
                           reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text(buffer ? buffer : L"", n);
  if (buffer) LocalFree(buffer);
  while (!text.empty() && wcschr(L" \r\n\t", text.back())) text.pop_back();
  return Ansi(text);
}

std::string SystemText(DWORD code, const std::wstring& subject) {
  std::string text = SystemText(code);
  std::string filled = Ansi(subject);
  for (size_t at; (at = text.find("%1")) != std::string::npos;) text.replace(at, 2, filled);
  return text;
}

namespace {

// The Unix path of a Windows path, through Wine's own export.
std::wstring UnixPath(const std::wstring& path) {
  using UnixName = char*(CDECL*)(LPCWSTR);
  auto unixName = FunctionCast<UnixName>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name"));
  if (!unixName) return std::wstring();
  char* name = unixName(path.c_str());
  if (!name) return std::wstring();
  std::wstring result = Widen(name);
  HeapFree(GetProcessHeap(), 0, name);
  return result;
}

// Runs a program of the Linux side (reached on drive Z:) and waits for it.
bool RunUnix(const std::wstring& program, const std::wstring& arguments) {
  std::wstring windowsPath = L"Z:" + program;
  std::replace(windowsPath.begin(), windowsPath.end(), L'/', L'\\');
  if (GetFileAttributesW(windowsPath.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
  std::wstring command = program + L" " + arguments;
  std::vector<wchar_t> line(command.begin(), command.end());
  line.push_back(0);
  STARTUPINFOW si = {};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi = {};
  if (!StartProcess(windowsPath.c_str(), line.data(), FALSE, 0, nullptr, nullptr, &si, &pi)) {
    return false;
  }
  // Under Wine there is no handle of a Linux program to wait on (see
  // StartProcess): the callers look for the program's result.
  WaitForSingleObject(pi.hProcess, 10000);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return true;
}

}  // namespace

std::wstring UnixPathOf(const std::wstring& path) { return UnixPath(path); }

UnixLink::UnixLink(const std::wstring& target, const std::wstring& linkPath) : path_(linkPath) {
  std::wstring link = UnixPath(linkPath);
  if (link.empty() || !RunUnix(L"/bin/ln", L"-s " + target + L" " + link)) return;
  // The process Wine reports on may end before the Unix program is done:
  // wait for the link to show.
  for (int i = 0; i < 100 && !made_; ++i) {
    DWORD attributes = GetFileAttributesW(linkPath.c_str());
    // A link to a folder shows as a folder link; one to a file shows as
    // the file.
    made_ = attributes != INVALID_FILE_ATTRIBUTES;
    if (!made_) Sleep(50);
  }
}

UnixLink::~UnixLink() {
  std::wstring unix = UnixPath(path_);
  if (unix.empty()) return;
  RunUnix(L"/bin/rm", L"-f " + unix);
  for (int i = 0; i < 100 && GetFileAttributesW(path_.c_str()) != INVALID_FILE_ATTRIBUTES; ++i)
    Sleep(50);
}

TmpfsMount::TmpfsMount(const std::wstring& path) : path_(path) {
  if (!CreateDirectoryW(path.c_str(), nullptr)) return;
  const std::wstring unix = UnixPath(path);
  if (unix.empty() || !RunUnix(L"/bin/mount", L"-t tmpfs -o size=16m tmpfs " + unix)) return;
  // Mounted when a file made in it is on another volume than its parent.
  // The process Wine reports on may end before the mount is done: tried
  // for a while.
  const std::wstring probe = path + L"\\probe", aside = path + L".probe";
  for (int i = 0; i < 100 && !made_; ++i) {
    if (!WriteFileBytes(probe, "p")) return;
    BOOL renamed = MoveFileExW(probe.c_str(), aside.c_str(), 0);
    DWORD error = GetLastError();
    DeleteFileW(renamed ? aside.c_str() : probe.c_str());
    made_ = !renamed && error == ERROR_NOT_SAME_DEVICE;
    if (!made_) Sleep(50);
  }
}

TmpfsMount::~TmpfsMount() {
  const std::wstring unix = UnixPath(path_);
  if (!unix.empty()) RunUnix(L"/bin/umount", L"-l " + unix);
  RemoveDirectoryW(path_.c_str());
}

MappedDrive::MappedDrive(wchar_t letter, const std::wstring& folder) : folder_(folder) {
  wchar_t prefix[1024];
  DWORD n = GetEnvironmentVariableW(L"WINEPREFIX", prefix, 1024);
  std::wstring target = UnixPath(folder);
  if (n == 0 || n >= 1024 || target.empty()) return;
  letter = static_cast<wchar_t>(towlower(letter));
  link_ = std::wstring(prefix, n) + L"/dosdevices/" + letter + L":";
  root_ = std::wstring(1, static_cast<wchar_t>(towupper(letter))) + L":\\";
  if (GetFileAttributesW(root_.c_str()) != INVALID_FILE_ATTRIBUTES) {
    link_.clear();   // the letter is taken
    return;
  }
  if (!RunUnix(L"/bin/ln", L"-s \"" + target + L"\" \"" + link_ + L"\"")) return;
  // Ready once the root opens and is named by its own letter. Wine names a
  // file by the deepest drive that holds it, from a table of the drives
  // that it reads again at most once a second: until the table has the new
  // letter, a file under the folder is named (and its volume asked) through
  // the old drive, then through the new one. Waiting for the table keeps
  // every name and volume the test sees on one drive.
  for (int i = 0; i < 100 && !made_; ++i) {
    HANDLE root = CreateFileW(root_.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    wchar_t final[MAX_PATH + 1] = L"";
    DWORD length = 0;
    if (root != INVALID_HANDLE_VALUE) {
      length = GetFinalPathNameByHandleW(root, final, MAX_PATH + 1, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
      CloseHandle(root);
    }
    const wchar_t* name = wcsncmp(final, L"\\\\?\\", 4) == 0 ? final + 4 : final;
    made_ = length > 0 && length <= MAX_PATH && towupper(name[0]) == root_[0] && name[1] == L':';
    if (!made_) Sleep(50);
  }
}

MappedDrive::~MappedDrive() {
  if (link_.empty()) return;
  RunUnix(L"/bin/rm", L"-f \"" + link_ + L"\"");
  for (int i = 0; i < 100 && GetFileAttributesW(root_.c_str()) != INVALID_FILE_ATTRIBUTES; ++i)
    Sleep(50);
  TakeFolderAway();
}

bool MappedDrive::TakeFolderAway() {
  if (GetFileAttributesW(folder_.c_str()) == INVALID_FILE_ATTRIBUTES) return true;
  // Kept below the run's temporary folder, which goes with the run's prefix.
  static LONG counter = 0;
  wchar_t temp[MAX_PATH];
  const DWORD n = GetTempPathW(MAX_PATH, temp);
  if (n == 0 || n >= MAX_PATH) return false;
  const std::wstring kept = std::wstring(temp, n) + L"sgt_mapped_folders";
  CreateDirectoryW(kept.c_str(), nullptr);
  wchar_t name[64];
  swprintf(name, 64, L"\\%lu_%ld", GetCurrentProcessId(), InterlockedIncrement(&counter));
  return MoveFileW(folder_.c_str(), (kept + name).c_str()) != FALSE;
}

bool RenameOnUnixSide(const std::wstring& from, const std::wstring& folder,
                      const std::wstring& name) {
  std::wstring source = UnixPath(from), target = UnixPath(folder);
  if (source.empty() || target.empty()) return false;
  if (!RunUnix(L"/bin/mv", L"\"" + source + L"\" \"" + target + L"/" + name + L"\"")) return false;
  // The process Wine reports on may end before the Unix program is done.
  for (int i = 0; i < 100 && PathExists(from); ++i) Sleep(50);
  return !PathExists(from);
}
