// Registry access: RegistryStore's stack of open keys, typed reads and writes
// of values, and the registry error box.
#include "sg_registry.h"

#include "sg_syserr.h"
#include "sg_win.h"

// ---------------------------------------------------------------------------
// RegistryStore

namespace {

// Upper bound in bytes, checked against the size the first query reports, so a larger value is
// turned down before any buffer is allocated for it. A value of exactly this size still passes.
// The bound also keeps the later casts from DWORD to int within range.
constexpr DWORD kMaxValueBytes = 1048576;

// The display prefix of a predefined root, or null for any other handle.
const wchar_t* RootPrefix(HKEY key) {
  // Predefined roots are fixed handle constants, so comparing handles is enough. An ordinary
  // opened key matches none of them, which tells Open to extend the path it has instead of
  // starting a new one.
  if (key == HKEY_CLASSES_ROOT) return L"HKEY_CLASSES_ROOT\\";
  if (key == HKEY_CURRENT_USER) return L"HKEY_CURRENT_USER\\";
  if (key == HKEY_LOCAL_MACHINE) return L"HKEY_LOCAL_MACHINE\\";
  if (key == HKEY_USERS) return L"HKEY_USERS\\";
  if (key == HKEY_CURRENT_CONFIG) return L"HKEY_CURRENT_CONFIG\\";
  return nullptr;
}

// The two widths of the registry query, so that one routine serves both.
LSTATUS QueryRaw(HKEY key, const char* name, DWORD* type, void* data, DWORD* size) {
  return RegQueryValueExA(key, name, nullptr, type, static_cast<BYTE*>(data), size);
}
LSTATUS QueryRaw(HKEY key, const wchar_t* name, DWORD* type, void* data, DWORD* size) {
  return RegQueryValueExW(key, name, nullptr, type, static_cast<BYTE*>(data), size);
}
// Chosen by overload on a typed null pointer, so the templates below can learn their text width at
// compile time.
constexpr bool IsWide(const char*) { return false; }
constexpr bool IsWide(const wchar_t*) { return true; }

// Key and value names arrive as ANSI text, while Open and RegDeleteValueW take wide text.
String Widen(const char* narrow) {
  String wide;
  ToWide(narrow, WholeLength, wide, AnsiCodePage);
  return wide;
}

}  // namespace

// The loop keeps the call depth constant however many levels are saved. The qualified call
// bypasses virtual dispatch. Since the first Open saves a level with no key in it, the last
// LeaveKey also leaves key_ empty.
RegistryStore::~RegistryStore() {
  // Level by level rather than through the chain's own destructors.
  while (saved_) RegistryStore::LeaveKey();
}

// The new handle stays in a local until the system call has succeeded, so each failure return
// leaves the key, path and saved levels alone. Every success adds exactly one level, which one
// LeaveKey removes.
int32_t RegistryStore::Open(HKEY parent, const wchar_t* subkey, uint32_t options, uint32_t access) {
  if (!parent) {
    // The error must be set before the box is shown, because ShowRegistryError reads the thread's
    // last error.
    SetLastError(ERROR_INVALID_PARAMETER);
    if (options & ShowErrors) ShowRegistryError();
    return 0;
  }
  if ((options & FailIfExists) && KeyExists(parent, subkey)) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return 0;
  }
  HKEY opened = nullptr;
  DWORD disposition = 0;
  LSTATUS status;
  if (options & OpenOnly) {
    status = RegOpenKeyExW(parent, subkey, 0, access, &opened);
    // RegOpenKeyExW reports no disposition; filling it in lets the return below answer 1 for both
    // ways of opening.
    disposition = REG_OPENED_EXISTING_KEY;
  } else {
    // The class parameter is a pointer to non-const text, so a literal cannot be passed.
    wchar_t noClass[1] = {0};
    status = RegCreateKeyExW(parent, subkey, 0, noClass, REG_OPTION_NON_VOLATILE, access, nullptr,
                             &opened, &disposition);
  }
  if (status != ERROR_SUCCESS) {
    SetLastError(static_cast<DWORD>(status));
    if (options & ShowErrors) ShowRegistryError();
    return 0;
  }

  auto level = std::make_unique<SavedKey>();
  // Take hands the handle over without closing it. The parent may be this very key, as in
  // EnterKey, so this has to come after the system call that uses it.
  level->key.Reset(key_.Take());
  level->path = path_;
  level->below = std::move(saved_);
  saved_ = std::move(level);
  key_.Reset(opened);
  // A predefined root restarts the path; any other parent extends the current one. Opening
  // "Software\X" under HKEY_CURRENT_USER gives "HKEY_CURRENT_USER\Software\X\", and entering "Y"
  // from there appends "Y\".
  if (const wchar_t* prefix = RootPrefix(parent)) path_ = String(prefix);
  String sub(subkey);
  path_.Append(sub);
  // Append counts bytes, so 2 is one wide backslash. The test avoids doubling it when the subkey
  // is empty or already ends in one.
  if (path_.IsEmpty() || path_.LastCharW() != L'\\') path_.Append(L"\\", 2);

  if (disposition == REG_OPENED_EXISTING_KEY) return 1;
  if (disposition == REG_CREATED_NEW_KEY) return 2;
  return 0;
}

bool RegistryStore::KeyExists(HKEY parent, const wchar_t* subkey) {
  // With a null or empty name the system would open the parent itself, which would then count as
  // an existing subkey.
  if (!subkey || !*subkey) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  ScopedRegKey key;
  LSTATUS status = RegOpenKeyExW(parent, subkey, 0, KEY_READ, key.Receive());
  if (status != ERROR_SUCCESS) {
    SetLastError(static_cast<DWORD>(status));
    return false;
  }
  return true;
}

void RegistryStore::LeaveKey() {
  key_.Close();
  if (saved_) {
    key_.Reset(saved_->key.Take());
    path_.Take(saved_->path);
    // The level below is moved out before the old level is destroyed, so only that one level goes.
    saved_ = std::move(saved_->below);
  }
}

namespace {

// The text of a value larger than the first query's buffer, read by a second
// query into the value's own text.
template <typename Char>
bool QueryWholeText(HKEY key, const Char* name, DWORD size, Variant& value) {
  constexpr bool wide = IsWide(static_cast<const Char*>(nullptr));
  String text;
  // Sets the kind of text first, so a value without bytes still ends up as an empty text of the
  // right width.
  value.TakeText(wide ? Variant::WideText : Variant::NarrowText, text);
  if (static_cast<int32_t>(size) <= 0) return true;
  String& buffer = value.Text();
  // The wide branch ends the program when memory runs out; the narrow one reports failure to the
  // caller.
  if (wide) {
    buffer.SetLengthExact(static_cast<int>(size));
  } else if (!buffer.TrySetLengthExact(static_cast<int>(size))) {
    SetLastError(ERROR_OUTOFMEMORY);
    return false;
  }
  // The call overwrites its size argument, and the original is still needed as the limit. A value
  // that grew since the first query fails here, and its text is emptied.
  DWORD second = size;
  if (QueryRaw(key, name, nullptr, buffer.Buffer(), &second) != ERROR_SUCCESS) {
    buffer.Clear();
    return false;
  }
  // The second query reports what it really delivered, which for narrow
  // text converted from the stored wide text may be less than the first
  // estimate. Wide text keeps whole code units only.
  if (second > size) second = size;
  if (wide) second &= ~1u;
  buffer.SetLength(static_cast<int>(second));
  return true;
}

// A value that the first query delivered whole: text kinds as text, the two
// numbers as numbers. False for any other type or a number of the wrong size.
bool TakeValue(DWORD type, const unsigned char* data, DWORD size, bool wide, Variant& value) {
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
    case REG_BINARY:
    case REG_MULTI_SZ: {
      // An odd trailing byte is cut off: 7 bytes become 6, or three wide characters.
      DWORD bytes = wide ? (size & ~1u) : size;
      if (wide && size < 2) bytes = 0;
      String text(data, static_cast<int>(bytes));
      value.TakeText(wide ? Variant::WideText : Variant::NarrowText, text);
      return true;
    }
    case REG_DWORD: {
      if (size != 4) return false;
      int32_t v;
      // The stored bits are taken as signed, so a REG_DWORD of 0xFFFFFFFF reads as -1.
      memcpy(&v, data, 4);
      value.SetInt32(v);
      return true;
    }
    case REG_QWORD: {
      if (size != 8) return false;
      int64_t v;
      memcpy(&v, data, 8);
      value.SetInt64(v);
      return true;
    }
    default:
      return false;
  }
}

// One terminating NUL of a string value is not part of its text; other
// types (REG_MULTI_SZ among them) keep every byte.
void DropTerminator(DWORD type, bool wide, Variant& value) {
  if (type != REG_SZ && type != REG_EXPAND_SZ) return;
  String& text = value.Text();
  const int unit = wide ? 2 : 1;
  const int n = text.Length();
  // Wide "ab" with its terminator has 6 bytes; bytes 5 and 4 are both zero, so 4 remain. Wide "a"
  // without one ends in a zero byte too, but its byte 0 is not zero, so it stays whole.
  if (n >= unit && text.Text()[n - 1] == 0 && text.Text()[n - unit] == 0) text.SetLength(n - unit);
}

}  // namespace

template <typename Char>
bool RegistryStore::Query(const Char* name, Variant& value) {
  if (!key_) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  constexpr bool wide = IsWide(static_cast<const Char*>(nullptr));
  // Small values need just one system call. A wide text of 20 characters plus terminator takes 42
  // bytes, so the call answers ERROR_MORE_DATA with size 42, QueryWholeText fetches it, and
  // DropTerminator leaves 40.
  alignas(8) unsigned char first[32];
  DWORD type = REG_NONE;
  DWORD size = sizeof first;
  LSTATUS status = QueryRaw(key_.Get(), name, &type, first, &size);
  if (size > kMaxValueBytes) return false;

  if (status == ERROR_MORE_DATA) {
    if (!QueryWholeText(key_.Get(), name, size, value)) return false;
    if (static_cast<int32_t>(size) <= 0) return true;
  } else if (status != ERROR_SUCCESS || !TakeValue(type, first, size, wide, value)) {
    return false;
  }
  DropTerminator(type, wide, value);
  return true;
}

bool RegistryStore::QueryValue(const char* name, Variant& value) { return Query(name, value); }

bool RegistryStore::QueryValue(const wchar_t* name, Variant& value) { return Query(name, value); }

String RegistryStore::ReadText(const wchar_t* name) {
  Variant value;
  if (!QueryValue(name, value)) return String();
  return value.AsWide();
}

bool RegistryStore::ReadLocalMachineText(const wchar_t* subkey, const wchar_t* name, String& out) {
  if (!Open(HKEY_LOCAL_MACHINE, subkey, OpenOnly, ReadAccess)) return false;
  out = ReadText(name);
  // Balances the Open above, whether or not the value was found; a missing value gives an empty
  // text and still true.
  LeaveKey();
  return true;
}

bool RegistryStore::SetValue(const char* name, uint32_t type, const void* bytes, uint32_t count) {
  if (!key_) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  LSTATUS status =
      RegSetValueExA(key_.Get(), name, 0, type, static_cast<const BYTE*>(bytes), count);
  // Registry calls return their status instead of setting the last error, so it is copied here, on
  // success as zero.
  SetLastError(static_cast<DWORD>(status));
  return status == ERROR_SUCCESS;
}

bool RegistryStore::WriteValue(const char* name, const Variant& value) {
  if (!key_) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  if (value.Tag() == Variant::Empty) {
    DeleteValue(name);
    return true;
  }
  if (value.Tag() == Variant::Int64 || value.Tag() == Variant::UInt64) {
    int64_t v = value.AsInt64();
    return SetValue(name, REG_QWORD, &v, 8);
  }
  if (value.Storage() == Variant::StoredInteger) {
    int32_t v = value.AsInt32();
    return SetValue(name, REG_DWORD, &v, 4);
  }
  String narrow = value.AsNarrow();
  return SetValue(name, REG_SZ, narrow.Text(), static_cast<DWORD>(narrow.Length()));
}

int32_t RegistryStore::DeleteValue(const char* name) {
  String wide = Widen(name);
  if (!key_) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 2;
  }
  LSTATUS status = RegDeleteValueW(key_.Get(), wide.TextW());
  if (status == ERROR_SUCCESS) return 1;
  SetLastError(static_cast<DWORD>(status));
  return status == ERROR_FILE_NOT_FOUND ? 2 : 3;
}

// Any mode other than ReadMode writes.
bool RegistryStore::ExchangeValue(const char* name, Variant& value) {
  if (mode_ == ReadMode) return QueryValue(name, value);
  return WriteValue(name, value);
}

bool RegistryStore::EnterKey(const char* child) {
  if (!key_) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  String wide = Widen(child);
  // Reading never creates a key, so a missing child is a failure; writing creates it.
  if (mode_ == ReadMode) return Open(key_.Get(), wide.TextW(), OpenOnly, ReadAccess) != 0;
  return Open(key_.Get(), wide.TextW(), 0, WriteAccess) != 0;
}

// With the default separator, "A\B\" enters A and then B, while "A\B" enters only A. Each
// component entered needs its own LeaveKey from the caller.
bool RegistryStore::EnterPath(const char* path) {
  if (!path || !*path || *path == separator_) return false;
  String component;
  for (const char* p = path; *p; ++p) {
    if (*p == separator_) {
      if (!EnterKey(component.Text())) return false;
      component.Clear();
    } else {
      component.Append(p, 1);
    }
  }
  return true;
}

bool RegistryStore::ShowRegistryError() {
  // Read before anything else, since later calls may replace the thread's last error.
  DWORD error = GetLastError();
  String text = SystemErrorText(error, GetThreadLocale());
  if (text.IsEmpty()) return false;
  MessageBoxW(nullptr, text.TextW(), L"Registry Error", MB_ICONERROR);
  return true;
}
