// TARNET.EXE: runs a mailer job from the command line. It hands the path of a
// pseudo-project file to the mailer's in-process COM automation object, lets
// the object run the job and prints the error, summary and statistics texts
// that the object returns.
//
// Output goes to the standard output through the run-time library's stream
// functions in text mode: fixed lines with puts, messages with printf. Every
// path ends with exit code 0, except a failing COM call on the object (see
// CheckComResult), which ends with the COM result as exit code.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <stddef.h>

#include <memory>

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
  const char* filePath = "";
  State state = State::kNone;
  bool nologo = false;
  bool nostats = false;
  bool nosum = false;
  bool noerr = false;
};

void UninitializeCom() { CoUninitialize(); }

// Reads the arguments in order. Returns false after printing the message for
// a bad switch or an unexpected parameter; the program then ends.
bool ParseArguments(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (arg[0] == '/' || arg[0] == '+' || arg[0] == '-') {
      const char* word = arg + 1;
      if (strcmp(word, "?") == 0) {
        options->state = State::kHelp;
      } else if (_stricmp(word, "nologo") == 0) {
        options->nologo = true;
      } else if (_stricmp(word, "nostats") == 0) {
        options->nostats = true;
      } else if (_stricmp(word, "nosum") == 0) {
        options->nosum = true;
      } else if (_stricmp(word, "noerr") == 0) {
        options->noerr = true;
      } else if (_stricmp(word, "q") == 0) {
        options->nologo = options->nostats = options->nosum = options->noerr = true;
      } else {
        printf("Invalid command line switch: %s\r\n", word);
        return false;
      }
    } else if (options->state == State::kNone) {
      // An empty argument is not a switch: it is taken as the path.
      options->filePath = arg;
      options->state = State::kFile;
    } else {
      printf("Unexpected command line parameter: %s\r\n", arg);
      return false;
    }
  }
  return true;
}

void PrintUsage() {
  puts("Usage:  tarnet.exe [/noerr] [/nologo] [/nostats] [/nosum] [/q] filepath\r\n");
  puts("/noerr   Suppress output of error messages.");
  puts("/nologo  Suppress output of program banner.");
  puts("/nostats Suppress output of operation performance statistics.");
  puts("/nosum   Suppress output of operation summary.");
  puts("/q       Suppress all output.");
  puts("filepath The path and filename of the pseudo-project file.");
}

// A text that the system allocated, freed with LocalFree.
struct LocalFreeDeleter {
  void operator()(char* text) const { LocalFree(text); }
};
using LocalText = std::unique_ptr<char, LocalFreeDeleter>;

// The system's message for a code, from the system table in the user's
// default language, or an empty text. Inserts are left as written: the
// message is shown as a text, and a message such as "%1 is not a valid ..."
// would otherwise make FormatMessageA read arguments that nobody passed.
// The result owns the buffer that FormatMessageA allocated.
LocalText SystemMessage(DWORD code) {
  char* text = nullptr;
  DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<char*>(&text), 0,
      nullptr);
  if (length == 0) return LocalText();
  return LocalText(text);
}

// Removes white space (space, CR, LF, tab) from the end of a text in place.
void TrimEnd(char* text) {
  size_t n = strlen(text);
  while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\r' || text[n - 1] == '\n' ||
                   text[n - 1] == '\t'))
    text[--n] = 0;
}

// The object's error description for a failed call on the mailer interface,
// in the ANSI code page, when the object says it provides error information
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
    int n = WideCharToMultiByte(CP_ACP, 0, description, wideLength, nullptr, 0, nullptr, nullptr);
    text = static_cast<char*>(malloc(static_cast<size_t>(n) + 1));
    if (text != nullptr) {
      if (n > 0) WideCharToMultiByte(CP_ACP, 0, description, wideLength, text, n, nullptr, nullptr);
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
// the result. The object is released, COM is uninitialised by the exit
// handler, and the exit code is the COM result.
void CheckComResult(HRESULT result, MailerJob* job, const char* method) {
  if (result >= 0) return;
  char* description = ObjectErrorDescription(job);
  printf("COM error 0x%08X from %s.\r\n", static_cast<unsigned>(result), method);
  if (description != nullptr) {
    TrimEnd(description);
    if (description[0] != 0) printf("%s\r\n", description);
    free(description);
  } else if (LocalText message = SystemMessage(static_cast<DWORD>(result))) {
    TrimEnd(message.get());
    if (message.get()[0] != 0) printf("%s\r\n", message.get());
  }
  job->vtbl->Release(job);
  exit(static_cast<int>(result));
}

// Prints an object text with its own line end unless it is null (or, when
// skipEmpty is set, empty).
void PrintObjectText(const char* text, bool skipEmpty) {
  if (text == nullptr || (skipEmpty && text[0] == 0)) return;
  puts(text);
}

void PrintErrorText(MailerJob* job) {
  const char* text = nullptr;
  CheckComResult(job->vtbl->GetErrorText(job, &text), job, "GetErrorText");
  PrintObjectText(text, true);
}

// Loads and runs the job and prints what the object reports.
void RunJob(MailerJob* job, const Options& options) {
  LONG accepted = 0;
  CheckComResult(job->vtbl->LoadJob(job, options.filePath, &accepted), job, "LoadJob");
  if (accepted == 0) {
    if (!options.noerr) {
      puts("*** Pseudo-Project Error ***");
      PrintErrorText(job);
    }
    return;
  }

  LONG succeeded = 0;
  CheckComResult(job->vtbl->RunJob(job, &succeeded), job, "RunJob");
  if (!options.noerr) {
    if (succeeded == 0) puts("*** Pseudo-Project Error ***");
    PrintErrorText(job);
  }
  if (succeeded == 0) return;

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
}

}  // namespace

int main(int argc, char** argv) {
  // The result is not looked at: a thread that already has COM initialised
  // in another mode still creates in-process objects.
  CoInitialize(nullptr);
  atexit(UninitializeCom);

  Options options;
  if (!ParseArguments(argc, argv, &options)) return 0;

  if (!options.nologo) {
    puts("TARNET.EXE - Korvane Mailer Command Line Module");
    puts("Copyright (c) 2002-2024 Korvane Software. All rights reserved.\r\n");
  }
  if (options.state != State::kFile) {
    PrintUsage();
    return 0;
  }

  MailerJob* job = nullptr;
  HRESULT created = CoCreateInstance(kMailerClsid, nullptr, CLSCTX_INPROC_SERVER, kMailerJobIid,
                                     reinterpret_cast<void**>(&job));
  if (created != S_OK) {
    // The thread's last error tells more about a failed creation (a missing
    // or broken server file) than the COM result does.
    DWORD lastError = GetLastError();
    LocalText message;
    if (lastError != 0) message = SystemMessage(lastError);
    printf(
        "ERROR:  failed to create the COM object, code %d (0x%x)\r\n%s"
        "Reinstall Korvane Mailer so that the COM object is re-installed and\r\n"
        "re-registered.\r\n",
        static_cast<int>(created), static_cast<unsigned>(created), message ? message.get() : "");
    // A creation that reports success in another form (S_FALSE and the like)
    // may still have handed out an object.
    if (job != nullptr) job->vtbl->Release(job);
    return 0;
  }

  RunJob(job, options);
  job->vtbl->Release(job);
  return 0;
}
