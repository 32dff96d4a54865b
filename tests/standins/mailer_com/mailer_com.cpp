// Stand-in for the mailer's in-process COM automation object: the same class
// and interface identifiers and method positions, answering from the
// pseudo-project file handed to LoadJob. That file is a small key=value text,
// one setting per line (CR LF or LF line ends, unknown keys are refused):
//
//   accept=0|1        LoadJob's flag (default 1)
//   succeed=0|1       RunJob's flag (default 1)
//   error=<text>      GetErrorText's text; "null" or no line: a null pointer
//   summary=<text>    GetSummaryText's text, the same way
//   stats=<text>      GetStatisticsText's text, the same way
//   fail=<method>:<result>
//                     the named method (LoadJob, RunJob, GetErrorText,
//                     GetSummaryText, GetStatisticsText) returns this COM
//                     result, e.g. fail=RunJob:0x80004005; may be repeated
//   faildesc=<text>   error information set with a failing result (through
//                     SetErrorInfo, offered via ISupportErrorInfo)
//   log=<path>        file to which each call is appended as one line
//
// Texts may hold the escapes \r, \n, \t and \\. A file that cannot be read
// is refused with an error text naming it.
//
// How the class factory behaves comes from the environment of the process
// that loads the DLL, as the factory runs before any project is read:
//
//   MAILER_COM_CREATE=null   CreateInstance answers S_OK but hands out no
//                            object (a null pointer)
//
// The log records, one line each: "LoadJob <path>", "RunJob", "GetErrorText",
// "GetSummaryText", "GetStatisticsText", "Unused<slot>" for the slots tarnet
// does not use, "Destroyed" when the last reference goes, "DllCanUnloadNow",
// and "Unloaded" when the DLL is freed (as opposed to "ProcessExit").
#include <stdlib.h>
#include <string.h>

#include <new>
#include <string>
#include <vector>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

namespace {

const CLSID kClsid = {0x80fa9b80, 0x382e, 0x4a30, {0xa4, 0xf6, 0x0f, 0xe5, 0x6c, 0xa9, 0xb3, 0xf0}};
const IID kIid = {0x2ffe7577, 0x907d, 0x4370, {0x84, 0x0b, 0x2c, 0xf1, 0xd5, 0xc1, 0x19, 0x12}};

HMODULE g_module = nullptr;
LONG g_locks = 0;                 // live objects plus LockServer calls
char g_logPath[MAX_PATH * 2];     // log of the most recent job, for module events

void AppendLog(const char* path, const std::string& line) {
  if (path == nullptr || path[0] == 0) return;
  HANDLE h = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  std::string bytes = line + "\r\n";
  DWORD put = 0;
  WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
  CloseHandle(h);
}

// The interface as the mailer lays it out; the comments give the slot.
class IMailerJob : public IUnknown {
 public:
  virtual HRESULT STDMETHODCALLTYPE Unused3() = 0;
  virtual HRESULT STDMETHODCALLTYPE Unused4() = 0;
  virtual HRESULT STDMETHODCALLTYPE Unused5() = 0;
  virtual HRESULT STDMETHODCALLTYPE Unused6() = 0;
  virtual HRESULT STDMETHODCALLTYPE Unused7() = 0;
  virtual HRESULT STDMETHODCALLTYPE LoadJob(const char* path, LONG* accepted) = 0;  // 8
  virtual HRESULT STDMETHODCALLTYPE RunJob(LONG* succeeded) = 0;                    // 9
  virtual HRESULT STDMETHODCALLTYPE GetErrorText(const char** text) = 0;            // 10
  virtual HRESULT STDMETHODCALLTYPE GetSummaryText(const char** text) = 0;          // 11
  virtual HRESULT STDMETHODCALLTYPE Unused12() = 0;
  virtual HRESULT STDMETHODCALLTYPE Unused13() = 0;
  virtual HRESULT STDMETHODCALLTYPE Unused14() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetStatisticsText(const char** text) = 0;       // 15
};

struct OptionalText {
  bool present = false;
  std::string text;
  const char* get() const { return present ? text.c_str() : nullptr; }
};

std::string Unescape(const std::string& value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    if (c == '\\' && i + 1 < value.size()) {
      char next = value[i + 1];
      if (next == 'r' || next == 'n' || next == 't' || next == '\\') {
        out += next == 'r' ? '\r' : next == 'n' ? '\n' : next == 't' ? '\t' : '\\';
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

OptionalText TextValue(const std::string& value) {
  OptionalText t;
  if (value != "null") {
    t.present = true;
    t.text = Unescape(value);
  }
  return t;
}

class MailerJob final : public IMailerJob, public ISupportErrorInfo {
 public:
  MailerJob() { InterlockedIncrement(&g_locks); }
  ~MailerJob() {
    AppendLog(log_.c_str(), "Destroyed");
    InterlockedDecrement(&g_locks);
  }

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, kIid)) {
      *object = static_cast<IMailerJob*>(this);
    } else if (IsEqualIID(iid, IID_ISupportErrorInfo)) {
      *object = static_cast<ISupportErrorInfo*>(this);
    } else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&refs_); }
  ULONG STDMETHODCALLTYPE Release() override {
    LONG left = InterlockedDecrement(&refs_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

  // ISupportErrorInfo
  HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID iid) override {
    return IsEqualIID(iid, kIid) ? S_OK : S_FALSE;
  }

  HRESULT STDMETHODCALLTYPE Unused3() override { return Unused(3); }
  HRESULT STDMETHODCALLTYPE Unused4() override { return Unused(4); }
  HRESULT STDMETHODCALLTYPE Unused5() override { return Unused(5); }
  HRESULT STDMETHODCALLTYPE Unused6() override { return Unused(6); }
  HRESULT STDMETHODCALLTYPE Unused7() override { return Unused(7); }
  HRESULT STDMETHODCALLTYPE Unused12() override { return Unused(12); }
  HRESULT STDMETHODCALLTYPE Unused13() override { return Unused(13); }
  HRESULT STDMETHODCALLTYPE Unused14() override { return Unused(14); }

  HRESULT STDMETHODCALLTYPE LoadJob(const char* path, LONG* accepted) override {
    if (path == nullptr || accepted == nullptr) return E_POINTER;
    Load(path);
    AppendLog(log_.c_str(), std::string("LoadJob ") + path);
    if (HRESULT failure = Failure("LoadJob")) return failure;
    *accepted = accept_ ? 1 : 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE RunJob(LONG* succeeded) override {
    if (succeeded == nullptr) return E_POINTER;
    AppendLog(log_.c_str(), "RunJob");
    if (HRESULT failure = Failure("RunJob")) return failure;
    *succeeded = succeed_ ? 1 : 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetErrorText(const char** text) override {
    return Text("GetErrorText", error_, text);
  }
  HRESULT STDMETHODCALLTYPE GetSummaryText(const char** text) override {
    return Text("GetSummaryText", summary_, text);
  }
  HRESULT STDMETHODCALLTYPE GetStatisticsText(const char** text) override {
    return Text("GetStatisticsText", stats_, text);
  }

 private:
  HRESULT Unused(int slot) {
    AppendLog(log_.c_str(), "Unused" + std::to_string(slot));
    return E_NOTIMPL;
  }

  HRESULT Text(const char* method, const OptionalText& value, const char** text) {
    if (text == nullptr) return E_POINTER;
    AppendLog(log_.c_str(), method);
    if (HRESULT failure = Failure(method)) return failure;
    *text = value.get();
    return S_OK;
  }

  // The result configured for a method, with its error information set; 0
  // when the method is to succeed.
  HRESULT Failure(const char* method) {
    std::string prefix = std::string(method) + ":";
    for (const std::string& f : failures_) {
      if (f.compare(0, prefix.size(), prefix) != 0) continue;
      HRESULT result = static_cast<HRESULT>(strtoul(f.c_str() + prefix.size(), nullptr, 0));
      if (failDescription_.present) {
        ICreateErrorInfo* create = nullptr;
        if (SUCCEEDED(CreateErrorInfo(&create))) {
          std::wstring wide(failDescription_.text.size() + 1, L'\0');
          int n = MultiByteToWideChar(CP_ACP, 0, failDescription_.text.c_str(), -1, &wide[0],
                                      static_cast<int>(wide.size()));
          create->SetGUID(kIid);
          create->SetDescription(n > 0 ? &wide[0] : const_cast<wchar_t*>(L""));
          IErrorInfo* info = nullptr;
          if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)))) {
            SetErrorInfo(0, info);
            info->Release();
          }
          create->Release();
        }
      } else {
        SetErrorInfo(0, nullptr);
      }
      return result;
    }
    return 0;
  }

  // Reads the pseudo-project file; a file that cannot be read or holds an
  // unknown key is refused with an error text saying why.
  void Load(const char* path) {
    HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      Refuse(std::string("Cannot read the pseudo-project file \"") + path + "\".");
      return;
    }
    std::string content;
    char buf[4096];
    DWORD got = 0;
    while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) content.append(buf, got);
    CloseHandle(h);

    size_t start = 0;
    int lineNumber = 0;
    while (start < content.size()) {
      size_t end = content.find('\n', start);
      if (end == std::string::npos) end = content.size();
      std::string line = content.substr(start, end - start);
      start = end + 1;
      ++lineNumber;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty()) continue;
      size_t eq = line.find('=');
      std::string key = line.substr(0, eq);
      std::string value = eq == std::string::npos ? std::string() : line.substr(eq + 1);
      if (key == "accept") {
        accept_ = value != "0";
      } else if (key == "succeed") {
        succeed_ = value != "0";
      } else if (key == "error") {
        error_ = TextValue(value);
      } else if (key == "summary") {
        summary_ = TextValue(value);
      } else if (key == "stats") {
        stats_ = TextValue(value);
      } else if (key == "fail") {
        failures_.push_back(value);
      } else if (key == "faildesc") {
        failDescription_ = TextValue(value);
      } else if (key == "log") {
        log_ = value;
        lstrcpynA(g_logPath, value.c_str(), sizeof g_logPath);
      } else {
        Refuse("Line " + std::to_string(lineNumber) + ": unknown setting \"" + key + "\".");
        return;
      }
    }
  }

  void Refuse(const std::string& why) {
    accept_ = false;
    error_.present = true;
    error_.text = why + "\r\n";
  }

  LONG refs_ = 1;
  bool accept_ = true;
  bool succeed_ = true;
  OptionalText error_, summary_, stats_, failDescription_;
  std::string log_;
  std::vector<std::string> failures_;
};

class ClassFactory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
      *object = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // The factory is static: its references only keep the module loaded.
  ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&g_locks); }
  ULONG STDMETHODCALLTYPE Release() override { return InterlockedDecrement(&g_locks); }

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    char mode[16] = "";
    DWORD n = GetEnvironmentVariableA("MAILER_COM_CREATE", mode, sizeof mode);
    if (n > 0 && n < sizeof mode && strcmp(mode, "null") == 0) return S_OK;
    MailerJob* job = new (std::nothrow) MailerJob();
    if (job == nullptr) return E_OUTOFMEMORY;
    HRESULT result = job->QueryInterface(iid, object);
    job->Release();
    return result;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    if (lock)
      InterlockedIncrement(&g_locks);
    else
      InterlockedDecrement(&g_locks);
    return S_OK;
  }
};

ClassFactory g_factory;

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void* reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    g_module = instance;
    DisableThreadLibraryCalls(instance);
  } else if (reason == DLL_PROCESS_DETACH) {
    // A null reserved value means FreeLibrary, not the end of the process.
    AppendLog(g_logPath, reserved == nullptr ? "Unloaded" : "ProcessExit");
  }
  return TRUE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (!IsEqualCLSID(clsid, kClsid)) return CLASS_E_CLASSNOTAVAILABLE;
  return g_factory.QueryInterface(iid, object);
}

STDAPI DllCanUnloadNow() {
  AppendLog(g_logPath, "DllCanUnloadNow");
  return g_locks == 0 ? S_OK : S_FALSE;
}
