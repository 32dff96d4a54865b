// Late-bound system functions, the start-up bindings and the case helpers on
// top of them.
//
// The start-up bindings are made by a static object in this file. String
// calls UpperCharW, so every program that uses String links this object and
// with it the bindings.
#include "sg_latebind.h"

#include <string.h>
#include <wchar.h>


BOOL(WINAPI* p_TryEnterCriticalSection)(LPCRITICAL_SECTION) = nullptr;
BOOL(WINAPI* p_IsCharLowerW)(WCHAR) = nullptr;
BOOL(WINAPI* p_IsCharUpperW)(WCHAR) = nullptr;
BOOL(WINAPI* p_IsCharAlphaW)(WCHAR) = nullptr;
LPWSTR(WINAPI* p_CharLowerW)(LPWSTR) = nullptr;
LPWSTR(WINAPI* p_CharUpperW)(LPWSTR) = nullptr;
LONG(WINAPI* p_RtlGetVersion)(OSVERSIONINFOW*) = nullptr;
const char*(__cdecl* p_wine_get_version)() = nullptr;

HMODULE LoadSystemLibrary(const char* name) {
  if (name == nullptr) return nullptr;
  char path[1024];
  UINT folder = GetSystemDirectoryA(path, sizeof path);
  // 0: unknown; sizeof path or more: the size it would need.
  if (folder == 0 || folder >= sizeof path) return nullptr;
  size_t used = folder;
  if (path[used - 1] != '\\') path[used++] = '\\';
  size_t nameLength = strlen(name);
  if (nameLength >= sizeof path - used) return nullptr;   // no room for the terminator
  memcpy(path + used, name, nameLength + 1);
  return LoadLibraryExA(path, nullptr, 0);
}

bool BindTable(HMODULE module, const BindingEntry* table) {
  bool complete = true;
  for (const BindingEntry* entry = table; entry != nullptr && entry->name != nullptr; ++entry) {
    FARPROC proc = module != nullptr ? GetProcAddress(module, entry->name) : nullptr;
    // The variables have their own function pointer types: copy the bytes
    // rather than write through a pointer of another type.
    if (entry->target != nullptr) memcpy(entry->target, &proc, sizeof proc);
    if (proc == nullptr && entry->optional == 0) complete = false;
  }
  return complete;
}

namespace {

// String's WholeLength: through the terminating NUL.
constexpr int kWholeLength = 0x7FFFFFFF;

HMODULE g_ntdll = nullptr;

// Binds the optional functions before the program's own work starts, and
// gives back the system library it loaded when the process ends.
struct StartupBindings {
  StartupBindings() {
    const BindingEntry kernel[] = {
        {"TryEnterCriticalSection", BindingSlot(&p_TryEnterCriticalSection), 1},
        {nullptr, nullptr, 0},
    };
    BindTable(GetModuleHandleA("kernel32.dll"), kernel);

    // user32 is reached only when the program already has it loaded.
    const BindingEntry user[] = {
        {"IsCharLowerW", BindingSlot(&p_IsCharLowerW), 1},
        {"IsCharUpperW", BindingSlot(&p_IsCharUpperW), 1},
        {"IsCharAlphaW", BindingSlot(&p_IsCharAlphaW), 1},
        {"CharLowerW", BindingSlot(&p_CharLowerW), 1},
        {"CharUpperW", BindingSlot(&p_CharUpperW), 1},
        {nullptr, nullptr, 0},
    };
    BindTable(GetModuleHandleA("user32.dll"), user);

    g_ntdll = LoadSystemLibrary("ntdll.dll");
    const BindingEntry ntdll[] = {
        {"RtlGetVersion", BindingSlot(&p_RtlGetVersion), 1},
        {"wine_get_version", BindingSlot(&p_wine_get_version), 1},
        {nullptr, nullptr, 0},
    };
    BindTable(g_ntdll, ntdll);
  }

  ~StartupBindings() {
    if (g_ntdll == nullptr) return;
    // Nothing may call into the library once it is given back.
    p_RtlGetVersion = nullptr;
    p_wine_get_version = nullptr;
    FreeLibrary(g_ntdll);
    g_ntdll = nullptr;
  }
};

// Early among the static objects, so that the constructors of other static
// objects already map case through user32.
StartupBindings g_startupBindings __attribute__((init_priority(200)));

}  // namespace

// ---------------------------------------------------------------------------
// Case rules.

wchar_t Latin1UpperW(wchar_t ch) {
  if ((ch >= L'a' && ch <= L'z') || (ch >= 0xE0 && ch <= 0xFE && ch != 0xF7)) return static_cast<wchar_t>(ch - 32);
  if (ch == 0xFF) return static_cast<wchar_t>(0x178);
  return ch;
}

bool Latin1IsUpperW(wchar_t ch) { return (ch >= L'A' && ch <= L'Z') || (ch >= 0xC0 && ch <= 0xDE && ch != 0xD7); }

wchar_t Latin1LowerW(wchar_t ch) { return Latin1IsUpperW(ch) ? static_cast<wchar_t>(ch + 32) : ch; }

// CharUpperW and CharLowerW take a single character in the low word of
// their argument when the high word is zero, and answer it the same way.
wchar_t UpperCharW(wchar_t ch) {
  if (p_CharUpperW == nullptr) return Latin1UpperW(ch);
  if (ch == 0) return 0;
  return static_cast<wchar_t>(reinterpret_cast<ULONG_PTR>(p_CharUpperW(reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(ch)))));
}

wchar_t LowerCharW(wchar_t ch) {
  if (p_CharLowerW == nullptr) return Latin1LowerW(ch);
  if (ch == 0) return 0;
  return static_cast<wchar_t>(reinterpret_cast<ULONG_PTR>(p_CharLowerW(reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(ch)))));
}

bool IsUpperCharW(wchar_t ch) {
  if (p_IsCharUpperW == nullptr) return Latin1IsUpperW(ch);
  return p_IsCharUpperW(ch) != FALSE;
}

void LowerCaseInPlaceW(wchar_t* text, int count) {
  if (text == nullptr) return;
  if (count == kWholeLength) count = static_cast<int>(wcslen(text));
  for (int i = 0; i < count; ++i) {
    if (IsUpperCharW(text[i])) text[i] = LowerCharW(text[i]);
  }
}
