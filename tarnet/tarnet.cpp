// TARNET.EXE: runs a mailer job from the command line. It hands the path of a
// pseudo-project file to the mailer's in-process COM automation object, lets
// the object run the job and prints the error, summary and statistics texts
// that the object returns.
//
// Output goes to the standard output through the run-time library's stream
// functions in text mode: fixed lines with puts, messages with printf. Its
// bytes are those of the ANSI code page, as the object's texts are, except
// when the output is redirected and the console is set to UTF-8 ("chcp
// 65001"): then they are UTF-8, so that a log holds every name whole.
//
// The command line is read as wide text. The object's interface takes the
// job's path as ANSI text: a path that the ANSI code page cannot hold goes to
// it in its short form, and where that cannot hold it either, tarnet refuses
// the path instead of handing the object one with "?" in it.
//
// Exit codes: 0 after a job that ran and after the usage text; ExitCode
// below for each failure; a failing COM call on the object (see
// CheckComResult) ends with the COM result, a negative number. A write to
// the standard output that fails (a full volume, no standard output, a pipe
// that nobody reads) is named on the standard error at the end, and turns
// the 0 of a job that ran into its own code.
//
// No DLL is loaded from the current folder (often a job's folder, which
// others may write to): the search for DLLs is set to the system's safe
// folders before anything else runs.
#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include <stddef.h>

#include <memory>
#include <string>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

// Arguments are taken as typed: no wildcard expansion by the start-up code.
extern "C" {
int _dowildcard = 0;
}

namespace {

// The exit codes of the failures that end tarnet before or instead of a
// successful job. A batch file tells them apart; "if errorlevel 1" catches
// them all (but not a negative COM result).
enum ExitCode : int {
  kExitJobRan = 0,        // the job ran (also: the usage was shown)
  kExitCommandLine = 1,   // an invalid switch, an unexpected parameter or a path
                          // that cannot be handed to the object: no job
  kExitNoObject = 2,      // the mailer's COM object could not be created
  kExitNotAccepted = 3,   // the mailer did not accept the job
  kExitJobFailed = 4,     // the job ran and failed
  kExitOutputLost = 5,    // the job ran (or the usage was shown), but what tarnet
                          // had to say could not all be written to the standard
                          // output; the codes above stay as they are then
};

// The mailer's automation object and the interface tarnet drives.
const CLSID kMailerClsid = {
    0x80FA9B80, 0x382E, 0x4A30, {0xA4, 0xF6, 0x0F, 0xE5, 0x6C, 0xA9, 0xB3, 0xF0}};
const IID kMailerJobIid = {
    0x2FFE7577, 0x907D, 0x4370, {0x84, 0x0B, 0x2C, 0xF1, 0xD5, 0xC1, 0x19, 0x12}};

struct MailerJob;

// The interface's method table, written out slot by slot because the mailer
// identifies its methods by position. Texts handed out stay owned by the
// object; tarnet neither copies nor frees them.
struct MailerJobVtbl {
  HRESULT(STDMETHODCALLTYPE* QueryInterface)(MailerJob* self, REFIID iid, void** object);  // 0
  ULONG(STDMETHODCALLTYPE* AddRef)(MailerJob* self);                                        // 1
  ULONG(STDMETHODCALLTYPE* Release)(MailerJob* self);                                       // 2
  void* unused3to7[5];                                                                      // 3-7
  HRESULT(STDMETHODCALLTYPE* LoadJob)(MailerJob* self, const char* path, LONG* accepted);   // 8
  HRESULT(STDMETHODCALLTYPE* RunJob)(MailerJob* self, LONG* succeeded);                     // 9
  HRESULT(STDMETHODCALLTYPE* GetErrorText)(MailerJob* self, const char** text);             // 10
  HRESULT(STDMETHODCALLTYPE* GetSummaryText)(MailerJob* self, const char** text);           // 11
  void* unused12to14[3];                                                                    // 12-14
  HRESULT(STDMETHODCALLTYPE* GetStatisticsText)(MailerJob* self, const char** text);        // 15
};

static_assert(offsetof(MailerJobVtbl, Release) == 2 * sizeof(void*), "Release is slot 2");
static_assert(offsetof(MailerJobVtbl, LoadJob) == 8 * sizeof(void*), "LoadJob is slot 8");
static_assert(offsetof(MailerJobVtbl, RunJob) == 9 * sizeof(void*), "RunJob is slot 9");
static_assert(offsetof(MailerJobVtbl, GetErrorText) == 10 * sizeof(void*), "slot 10");
static_assert(offsetof(MailerJobVtbl, GetSummaryText) == 11 * sizeof(void*), "slot 11");
static_assert(offsetof(MailerJobVtbl, GetStatisticsText) == 15 * sizeof(void*), "slot 15");

struct MailerJob {
  const MailerJobVtbl* vtbl;
};

// The command-line state.
enum class State { kNone, kHelp, kFile };

struct Options {
  const wchar_t* filePath = L"";
  State state = State::kNone;
  bool nologo = false;
  bool nostats = false;
  bool nosum = false;
  bool noerr = false;
};

void UninitializeCom() { CoUninitialize(); }

// ---------------------------------------------------------------------------
// The code page of the output.

// True when the output is written in UTF-8: the standard output is not a
// console (a file or a pipe) and the console is set to UTF-8. An ANSI code
// page that is UTF-8 itself needs no conversion.
bool g_utf8Output = false;

bool OutputWantsUtf8() {
  DWORD mode = 0;
  return !GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) &&
         GetConsoleOutputCP() == CP_UTF8 && GetACP() != CP_UTF8;
}

// Wide text in the output's code page: UTF-8, or ANSI with the system's
// replacement for what the code page lacks.
std::string OutputText(const wchar_t* text, int count) {
  if (text == nullptr || count <= 0) return std::string();
  UINT codePage = g_utf8Output ? CP_UTF8 : CP_ACP;
  int n = WideCharToMultiByte(codePage, 0, text, count, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::string();
  std::string bytes(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(codePage, 0, text, count, &bytes[0], n, nullptr, nullptr);
  return bytes;
}

std::string OutputText(const std::wstring& text) {
  return OutputText(text.data(), static_cast<int>(text.size()));
}

// ANSI text (the object's texts, the system's narrow messages) in the
// output's code page: unchanged, or converted to UTF-8.
std::string OutputText(const char* text) {
  if (text == nullptr) return std::string();
  if (!g_utf8Output || text[0] == 0) return text;
  int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (n <= 1) return std::string();
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text, -1, &wide[0], n);
  return OutputText(wide.data(), n - 1);
}

// ---------------------------------------------------------------------------
// Writing the output.

// Whether a write to the standard output failed, and the system's code for
// the first one that did (0 where none is known). A job whose texts are
// lost has not reported its result, so the end of the run says so.
bool g_outputLost = false;
DWORD g_outputError = 0;

// Notes a failed write, once: the run-time's record of the system's code,
// or, where the run-time failed before it asked the system (a standard
// output that is not there at all), the code that its errno stands for.
void NoteOutputFailure() {
  if (g_outputLost) return;
  g_outputLost = true;
  DWORD code = static_cast<DWORD>(_doserrno);
  if (code == 0) {
    if (errno == EBADF) code = ERROR_INVALID_HANDLE;
    if (errno == ENOSPC) code = ERROR_DISK_FULL;
    if (errno == EPIPE) code = ERROR_NO_DATA;
  }
  g_outputError = code;
}

// The run-time's error records are cleared before each write, so that a
// failure reads the code of that write and not one left from before.
void ClearRuntimeError() {
  errno = 0;
  _doserrno = 0;
}

// puts and printf on the standard output, noting a write that failed. The
// stream buffers a file or a pipe: a failure may show in a later call or
// only when the output is flushed at the end (FinishOutput). A call can also
// answer success after a failed write of its own, with only the stream's
// error flag set (printf through a buffer of its own): that flag is looked
// at after every call, while the run-time still holds the system's code.
void PutLine(const char* text) {
  ClearRuntimeError();
  if (puts(text) < 0 || ferror(stdout)) NoteOutputFailure();
}

__attribute__((format(__MINGW_PRINTF_FORMAT, 1, 2))) void Print(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  ClearRuntimeError();
  int written = vprintf(format, arguments);
  va_end(arguments);
  if (written < 0 || ferror(stdout)) NoteOutputFailure();
}

// Reads the arguments in order. Returns false after printing the message for
// a bad switch or an unexpected parameter; the program then ends. The
// arguments are the wide ones: an ANSI form of the command line could turn a
// character that the code page lacks into a quote or a switch character and
// so split the arguments differently.
bool ParseArguments(int argc, wchar_t** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    const wchar_t* arg = argv[i];
    if (arg[0] == L'/' || arg[0] == L'+' || arg[0] == L'-') {
      const wchar_t* word = arg + 1;
      if (wcscmp(word, L"?") == 0) {
        options->state = State::kHelp;
      } else if (_wcsicmp(word, L"nologo") == 0) {
        options->nologo = true;
      } else if (_wcsicmp(word, L"nostats") == 0) {
        options->nostats = true;
      } else if (_wcsicmp(word, L"nosum") == 0) {
        options->nosum = true;
      } else if (_wcsicmp(word, L"noerr") == 0) {
        options->noerr = true;
      } else if (_wcsicmp(word, L"q") == 0) {
        options->nologo = options->nostats = options->nosum = options->noerr = true;
      } else {
        Print("Invalid command line switch: %s\r\n", OutputText(std::wstring(word)).c_str());
        return false;
      }
    } else if (options->state == State::kNone) {
      // An empty argument is not a switch: it is taken as the path.
      options->filePath = arg;
      options->state = State::kFile;
    } else {
      Print("Unexpected command line parameter: %s\r\n", OutputText(std::wstring(arg)).c_str());
      return false;
    }
  }
  return true;
}

void PrintUsage() {
  PutLine("Usage:  tarnet.exe [/noerr] [/nologo] [/nostats] [/nosum] [/q] filepath\r\n");
  PutLine("/noerr   Suppress output of error messages.");
  PutLine("/nologo  Suppress output of program banner.");
  PutLine("/nostats Suppress output of operation performance statistics.");
  PutLine("/nosum   Suppress output of operation summary.");
  PutLine("/q       Suppress all output.");
  PutLine("filepath The path and filename of the pseudo-project file.");
}

// A text that the system allocated, freed with LocalFree.
struct LocalFreeDeleter {
  void operator()(void* text) const { LocalFree(text); }
};

// The message with its inserts ("%1", "%2!s!" and the like) replaced by
// insert: the system's text of a message such as "%1 is not a valid ..."
// has them, and shown as they stand they name nothing. "%%" stays as it is.
template <typename Char>
std::basic_string<Char> FillInserts(const Char* text, const std::basic_string<Char>& insert) {
  std::basic_string<Char> filled;
  for (size_t i = 0; text[i] != 0;) {
    if (text[i] == '%' && text[i + 1] == '%') {
      filled.append(text + i, 2);
      i += 2;
    } else if (text[i] == '%' && text[i + 1] >= '1' && text[i + 1] <= '9') {
      size_t end = i + 2;
      if (text[end] >= '0' && text[end] <= '9') ++end;
      if (text[end] == '!') {
        size_t close = end + 1;
        while (text[close] != 0 && text[close] != '!') ++close;
        if (text[close] == '!') end = close + 1;
      }
      filled += insert;
      i = end;
    } else {
      filled += text[i++];
    }
  }
  return filled;
}

// The system's message for a code, from the system table in the user's
// default language, in the output's code page, or an empty text. Its
// inserts are filled with what they name, insert: the message is fetched
// with the inserts left as written (the system would otherwise read
// arguments that nobody passed) and filled here.
std::string SystemMessage(DWORD code, const std::wstring& insert) {
  const DWORD flags =
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  const DWORD language = MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT);
  if (g_utf8Output) {
    wchar_t* text = nullptr;
    if (FormatMessageW(flags, nullptr, code, language, reinterpret_cast<wchar_t*>(&text), 0,
                       nullptr) == 0)
      return std::string();
    std::unique_ptr<wchar_t, LocalFreeDeleter> owner(text);
    return OutputText(FillInserts(text, insert));
  }
  char* text = nullptr;
  if (FormatMessageA(flags, nullptr, code, language, reinterpret_cast<char*>(&text), 0, nullptr) ==
      0)
    return std::string();
  std::unique_ptr<char, LocalFreeDeleter> owner(text);
  return FillInserts(text, OutputText(insert));
}

// The file of the mailer's in-process server as registered for its class
// (in the registry view of tarnet's bitness; a REG_EXPAND_SZ value comes
// expanded), in double quotes; or, when none is registered, words that name
// it.
std::wstring ServerFileName() {
  const wchar_t key[] = L"CLSID\\{80FA9B80-382E-4A30-A4F6-0FE56CA9B3F0}\\InprocServer32";
  DWORD bytes = 0;
  if (RegGetValueW(HKEY_CLASSES_ROOT, key, nullptr, RRF_RT_REG_SZ, nullptr,
                   nullptr, &bytes) == ERROR_SUCCESS &&
      bytes > sizeof(wchar_t)) {
    std::wstring path(bytes / sizeof(wchar_t), L'\0');
    if (RegGetValueW(HKEY_CLASSES_ROOT, key, nullptr, RRF_RT_REG_SZ,
                     nullptr, &path[0], &bytes) == ERROR_SUCCESS) {
      path.resize(wcsnlen(path.c_str(), path.size()));
      if (!path.empty()) return L"\"" + path + L"\"";
    }
  }
  return L"the mailer's COM server";
}

// Removes white space (space, CR, LF, tab) from the end of a text in place.
void TrimEnd(char* text) {
  size_t n = strlen(text);
  while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\r' || text[n - 1] == '\n' ||
                   text[n - 1] == '\t'))
    text[--n] = 0;
}

void TrimEnd(std::string& text) {
  size_t n = text.size();
  while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\r' || text[n - 1] == '\n' ||
                   text[n - 1] == '\t'))
    --n;
  text.resize(n);
}

// Ends the output: flushes what the stream still holds and, when a write to
// the standard output failed, says so once on the standard error with the
// system's reason. Answers the exit code: kExitOutputLost in place of the 0
// of a job that ran (or of the usage); any other code stays, as it already
// tells that something went wrong and what.
int FinishOutput(int code) {
  ClearRuntimeError();
  if (fflush(stdout) != 0 || ferror(stdout)) NoteOutputFailure();
  if (!g_outputLost) return code;
  std::string reason;
  if (g_outputError != 0) reason = SystemMessage(g_outputError, L"the standard output");
  TrimEnd(reason);
  if (reason.empty())
    fputs("The output could not be written.\n", stderr);
  else
    fprintf(stderr, "The output could not be written: %s\n", reason.c_str());
  fflush(stderr);
  return code == kExitJobRan ? kExitOutputLost : code;
}

// The ANSI text of a wide text when the ANSI code page holds every character
// of it: converted without best-fit look-alikes and compared back, so that
// the narrow text names exactly what the wide one does. False otherwise.
bool ExactAnsi(const std::wstring& wide, std::string* narrow) {
  narrow->clear();
  if (wide.empty()) return true;
  // An ANSI code page that is UTF-8 takes no best-fit flag and no default
  // character; it cannot hold a lone surrogate.
  const bool utf8 = GetACP() == CP_UTF8;
  const UINT codePage = utf8 ? CP_UTF8 : CP_ACP;
  const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  const int count = static_cast<int>(wide.size());
  BOOL usedDefault = FALSE;
  BOOL* used = utf8 ? nullptr : &usedDefault;
  int n = WideCharToMultiByte(codePage, flags, wide.data(), count, nullptr, 0, nullptr, used);
  if (n <= 0 || usedDefault) return false;
  std::string bytes(static_cast<size_t>(n), '\0');
  if (WideCharToMultiByte(codePage, flags, wide.data(), count, &bytes[0], n, nullptr, used) != n ||
      usedDefault)
    return false;
  int back = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), n, nullptr, 0);
  if (back != count) return false;
  std::wstring again(static_cast<size_t>(back), L'\0');
  if (MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), n, &again[0], back) !=
          back ||
      again != wide)
    return false;
  *narrow = bytes;
  return true;
}

// The job's path as the object takes it, ANSI text that names the same file:
// the path itself when the ANSI code page holds it (the bytes of the ANSI
// command line), else its short form when that holds only characters of the
// code page (volumes with short names give every file one). Where there is
// neither, prints why and answers false: a path with "?" in place of what
// the code page lacks would name no file, or another one.
bool PathForObject(const wchar_t* path, std::string* narrow) {
  const std::wstring wide(path);
  if (ExactAnsi(wide, narrow)) return true;
  DWORD reason = 0;
  DWORD size = GetShortPathNameW(path, nullptr, 0);
  if (size == 0) {
    reason = GetLastError();
  } else {
    std::wstring shortPath(size, L'\0');
    DWORD length = GetShortPathNameW(path, &shortPath[0], size);
    if (length == 0) {
      reason = GetLastError();
    } else if (length < size) {
      shortPath.resize(length);
      if (ExactAnsi(shortPath, narrow)) return true;
    }
  }
  Print("The path \"%s\" holds characters outside the ANSI code page, and it has no short "
        "form without them.\n",
        OutputText(wide).c_str());
  if (reason != 0) {
    std::string message = SystemMessage(reason, L"\"" + wide + L"\"");
    TrimEnd(message);
    if (!message.empty()) Print("%s\n", message.c_str());
  }
  return false;
}

// The object's error description for a failed call on the mailer interface,
// in the output's code page, when the object says it provides error information
// for that interface; null otherwise. The caller frees the result with free.
char* ObjectErrorDescription(MailerJob* job) {
  ISupportErrorInfo* support = nullptr;
  if (FAILED(job->vtbl->QueryInterface(job, IID_ISupportErrorInfo,
                                       reinterpret_cast<void**>(&support))) ||
      support == nullptr)
    return nullptr;
  HRESULT supported = support->InterfaceSupportsErrorInfo(kMailerJobIid);
  support->Release();
  if (supported != S_OK) return nullptr;
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) != S_OK || info == nullptr) return nullptr;
  BSTR description = nullptr;
  char* text = nullptr;
  if (SUCCEEDED(info->GetDescription(&description)) && description != nullptr) {
    int wideLength = static_cast<int>(SysStringLen(description));
    UINT codePage = g_utf8Output ? CP_UTF8 : CP_ACP;
    int n = WideCharToMultiByte(codePage, 0, description, wideLength, nullptr, 0, nullptr, nullptr);
    text = static_cast<char*>(malloc(static_cast<size_t>(n) + 1));
    if (text != nullptr) {
      if (n > 0) WideCharToMultiByte(codePage, 0, description, wideLength, text, n, nullptr, nullptr);
      text[n] = 0;
    }
    SysFreeString(description);
  }
  info->Release();
  return text;
}

// Every call on the object's methods goes through here. A negative COM result
// ends the program: the message names the result and the method, followed by
// the object's error description or, without one, the system's message for
// the result (its inserts filled with words for the object, since the
// result does not say what they named). The object is released, COM is uninitialised by the exit
// handler, and the exit code is the COM result.
void CheckComResult(HRESULT result, MailerJob* job, const char* method) {
  if (result >= 0) return;
  char* description = ObjectErrorDescription(job);
  Print("COM error 0x%08X from %s.\r\n", static_cast<unsigned>(result), method);
  if (description != nullptr) {
    TrimEnd(description);
    if (description[0] != 0) Print("%s\r\n", description);
    free(description);
  } else {
    std::string message = SystemMessage(static_cast<DWORD>(result), L"the mailer's COM object");
    TrimEnd(message);
    if (!message.empty()) Print("%s\r\n", message.c_str());
  }
  job->vtbl->Release(job);
  exit(FinishOutput(static_cast<int>(result)));
}

// Prints an object text with its own line end unless it is null (or, when
// skipEmpty is set, empty).
void PrintObjectText(const char* text, bool skipEmpty) {
  if (text == nullptr || (skipEmpty && text[0] == 0)) return;
  PutLine(OutputText(text).c_str());
}

void PrintErrorText(MailerJob* job) {
  const char* text = nullptr;
  CheckComResult(job->vtbl->GetErrorText(job, &text), job, "GetErrorText");
  PrintObjectText(text, true);
}

// Loads and runs the job and prints what the object reports. Answers the
// exit code: the job ran, was not accepted, or failed.
ExitCode RunJob(MailerJob* job, const Options& options, const std::string& path) {
  LONG accepted = 0;
  CheckComResult(job->vtbl->LoadJob(job, path.c_str(), &accepted), job, "LoadJob");
  if (accepted == 0) {
    if (!options.noerr) {
      PutLine("*** Pseudo-Project Error ***");
      PrintErrorText(job);
    }
    return kExitNotAccepted;
  }

  LONG succeeded = 0;
  CheckComResult(job->vtbl->RunJob(job, &succeeded), job, "RunJob");
  if (!options.noerr) {
    if (succeeded == 0) PutLine("*** Pseudo-Project Error ***");
    PrintErrorText(job);
  }
  if (succeeded == 0) return kExitJobFailed;

  if (!options.nosum) {
    const char* summary = nullptr;
    CheckComResult(job->vtbl->GetSummaryText(job, &summary), job, "GetSummaryText");
    PrintObjectText(summary, false);
  }
  if (!options.nostats) {
    const char* statistics = nullptr;
    CheckComResult(job->vtbl->GetStatisticsText(job, &statistics), job, "GetStatisticsText");
    PrintObjectText(statistics, false);
  }
  return kExitJobRan;
}

// Keeps the current folder out of the search for DLLs, for the COM server
// registered by a bare file name and for every DLL that is loaded later:
// only the program's own folder, the system folder and folders added on
// purpose are searched. SetDefaultDllDirectories is missing on Windows 7
// without its 2011 update; SetDllDirectoryW(L"") then takes the current
// folder out of the search order. Both are looked up by name, so that the
// program still starts on a system that lacks them.
void KeepDllsOutOfTheCurrentFolder() {
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (kernel == nullptr) return;
  using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
  using SetDllDirectoryWFn = BOOL(WINAPI*)(const wchar_t*);
  auto setDefault = reinterpret_cast<SetDefaultDllDirectoriesFn>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
  if (setDefault != nullptr && setDefault(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS)) return;
  auto setDirectory = reinterpret_cast<SetDllDirectoryWFn>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetDllDirectoryW")));
  if (setDirectory != nullptr) setDirectory(L"");
}

// Creates the mailer's object. A creation that fails, and one that reports
// success without handing out an object, prints the ERROR message and
// answers null.
MailerJob* CreateMailerJob() {
  MailerJob* job = nullptr;
  HRESULT created = CoCreateInstance(kMailerClsid, nullptr, CLSCTX_INPROC_SERVER, kMailerJobIid,
                                     reinterpret_cast<void**>(&job));
  if (created == S_OK && job != nullptr) return job;
  // The thread's last error tells more about a failed creation (a missing
  // or broken server file) than the COM result does. After S_OK it tells
  // nothing: no call failed, the object's factory simply gave no object.
  DWORD lastError = GetLastError();
  std::string message;
  if (created != S_OK && lastError != 0) message = SystemMessage(lastError, ServerFileName());
  Print(
      "ERROR:  failed to create the COM object, code %d (0x%x)\r\n%s"
      "Reinstall Korvane Mailer so that the COM object is re-installed and\r\n"
      "re-registered.\r\n",
      static_cast<int>(created), static_cast<unsigned>(created), message.c_str());
  // A creation that reports success in another form (S_FALSE and the like)
  // may still have handed out an object.
  if (job != nullptr) job->vtbl->Release(job);
  return nullptr;
}

// Everything after COM is initialised; answers the exit code before the
// output is finished.
int RunTarnet(int argc, wchar_t** argv) {
  Options options;
  if (!ParseArguments(argc, argv, &options)) return kExitCommandLine;
  // A path that cannot reach the object is refused with the command line,
  // before anything else is printed.
  std::string path;
  if (options.state == State::kFile && !PathForObject(options.filePath, &path))
    return kExitCommandLine;

  if (!options.nologo) {
    PutLine("TARNET.EXE - Korvane Mailer Command Line Module");
    PutLine("Copyright (c) 2002-2024 Korvane Software. All rights reserved.\r\n");
  }
  if (options.state != State::kFile) {
    PrintUsage();
    return kExitJobRan;
  }

  MailerJob* job = CreateMailerJob();
  if (job == nullptr) return kExitNoObject;
  ExitCode code = RunJob(job, options, path);
  job->vtbl->Release(job);
  return code;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  KeepDllsOutOfTheCurrentFolder();
  // The result is not looked at: a thread that already has COM initialised
  // in another mode still creates in-process objects.
  CoInitialize(nullptr);
  atexit(UninitializeCom);
  g_utf8Output = OutputWantsUtf8();
  return FinishOutput(RunTarnet(argc, argv));
}
