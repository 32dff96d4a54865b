// RegistryStore and Variant against the test prefix's registry. Values are
// set up with the registry functions directly, under a key of this process's
// own, removed again at the end.
#include <gtest/gtest.h>

#include <string>

#include "sg_core.h"
#include "sg_test_support.h"

namespace {

// Copies by count, because registry text may hold NULs inside: the "multi" value has to come back
// with five characters, which a copy up to the first NUL would cut to one.
std::wstring Text(const String& s) { return std::wstring(s.TextW(), s.CountW()); }
// The byte counterpart of Text(), also by count, for narrow text and binary data.
std::string Bytes(const String& s) { return std::string(s.Text(), s.Length()); }

// A scratch key under a root, deleted with everything below it.
class ScratchKey {
 public:
  // The process id keeps test runs at the same time apart. Process ids are reused, so a tree left
  // by a run that did not reach its destructor is deleted first; having nothing to delete is fine.
  // The name takes at most 29 characters plus 10 digits and a NUL, well within 96. If the key
  // cannot be created, key_ stays null and the first Set() reports it.
  explicit ScratchKey(HKEY root) : root_(root) {
    wchar_t name[96];
    swprintf(name, 96, L"Software\\SpindrelRegistryTest%lu", GetCurrentProcessId());
    path_ = name;
    RegDeleteTreeW(root_, path_.c_str());
    RegCreateKeyExW(root_, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr);
  }
  // The handle is closed before the delete, because Windows keeps a deleted key around until its
  // last handle is closed. Tests declare the ScratchKey ahead of their stores, so it is destroyed
  // after them.
  ~ScratchKey() {
    if (key_) RegCloseKey(key_);
    RegDeleteTreeW(root_, path_.c_str());
  }
  HKEY key() const { return key_; }
  const std::wstring& path() const { return path_; }
  // Writes through the key's own handle, so a mistake in RegistryStore cannot hide in the set-up.
  // A failed ASSERT_EQ leaves this helper alone: the calling test is marked as failed but runs on.
  void Set(const wchar_t* name, DWORD type, const void* data, DWORD size) {
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key_, name, 0, type, static_cast<const BYTE*>(data), size));
  }
  // The registry counts bytes, two for each character: "hello" is stored as 12 bytes with its NUL
  // and as 10 without. c_str() guarantees that the NUL is there to be read.
  void SetText(const wchar_t* name, DWORD type, const std::wstring& text, bool withNul) {
    Set(name, type, text.c_str(), static_cast<DWORD>((text.size() + (withNul ? 1 : 0)) * 2));
  }
  // Asks for the size first, then for the data into a buffer of that size. It returns false for a
  // missing value, which the tests also use to check that a value is gone.
  bool Raw(const wchar_t* name, DWORD* type, std::string* data) {
    DWORD size = 0;
    if (RegQueryValueExW(key_, name, nullptr, type, nullptr, &size) != ERROR_SUCCESS) return false;
    data->assign(size, '\0');
    return RegQueryValueExW(key_, name, nullptr, type, reinterpret_cast<BYTE*>(&(*data)[0]),
                            &size) == ERROR_SUCCESS;
  }

 private:
  HKEY root_;
  HKEY key_ = nullptr;
  std::wstring path_;
};

}  // namespace

TEST(RegistryStoreQuery, ValuesOfEveryKindInBothWidths) {
  ScratchKey scratch(HKEY_CURRENT_USER);
  // The two texts lie at and just past 32 bytes. Stored without a NUL, they show that the reader
  // takes the end from the stored size and returns longer values whole.
  const std::wstring sixteen = L"0123456789abcdef";      // 32 bytes without NUL
  const std::wstring seventeen = L"0123456789abcdefg";   // 34 bytes without NUL
  scratch.SetText(L"withNul", REG_SZ, L"hello", true);
  scratch.SetText(L"withoutNul", REG_SZ, L"hello", false);
  scratch.SetText(L"exact32", REG_SZ, sixteen, false);
  scratch.SetText(L"over32", REG_SZ, seventeen, false);
  scratch.SetText(L"over32Nul", REG_SZ, seventeen, true);
  scratch.SetText(L"expand", REG_EXPAND_SZ, L"%SystemRoot%\\x", true);
  scratch.SetText(L"empty", REG_SZ, L"", true);
  scratch.SetText(L"nonAnsi", REG_SZ, L"\u0436\u00e9", true);
  // The explicit count of 3 keeps the inner NUL, which a plain literal would lose. With the
  // terminator, four characters are stored and three come back.
  scratch.SetText(L"twoNuls", REG_SZ, std::wstring(L"ab\0", 3), true);   // only one goes
  const wchar_t multi[] = L"a\0b\0";
  // sizeof includes the closing NUL of the literal, so five characters or 10 bytes are stored.
  // Unlike REG_SZ, where one final NUL is dropped, this type comes back with all five.
  scratch.Set(L"multi", REG_MULTI_SZ, multi, sizeof multi);   // a, b and two NULs
  DWORD ones = 0xFFFFFFFF, answer = 42;
  scratch.Set(L"ones", REG_DWORD, &ones, 4);
  scratch.Set(L"answer", REG_DWORD, &answer, 4);
  // The type promises four bytes but three are stored. The read has to fail instead of building a
  // number from a partial value; "shortQword" does the same with four bytes of eight.
  scratch.Set(L"shortDword", REG_DWORD, &answer, 3);
  // Too large for 32 bits, so a read that cuts the value short would show.
  int64_t big = -5000000000LL;
  scratch.Set(L"qword", REG_QWORD, &big, 8);
  scratch.Set(L"shortQword", REG_QWORD, &big, 4);
  scratch.Set(L"none", REG_NONE, "x", 1);

  RegistryStore store;
  // Open() returns the number of keys the store now has open, one on top of the other, and 0 on
  // failure. The first open therefore gives 1.
  ASSERT_EQ(1, store.Open(HKEY_CURRENT_USER, scratch.path().c_str(), RegistryStore::OpenOnly,
                          RegistryStore::ReadAccess));

  struct Case {
    const char* name;
    bool ok;
    int32_t tag;             // of the wide read
    std::wstring wide;       // ReadText
    std::string narrow;      // narrow QueryValue's text, as bytes
  } cases[] = {
      {"withNul", true, 18, L"hello", "hello"},
      {"withoutNul", true, 18, L"hello", "hello"},
      {"exact32", true, 18, sixteen, "0123456789abcdef"},
      {"over32", true, 18, seventeen, "0123456789abcdefg"},
      {"over32Nul", true, 18, seventeen, "0123456789abcdefg"},
      {"expand", true, 18, L"%SystemRoot%\\x", "%SystemRoot%\\x"},
      {"empty", true, 18, L"", ""},
      {"nonAnsi", true, 18, L"\u0436\u00e9", "?\xe9"},
      {"twoNuls", true, 18, std::wstring(L"ab\0", 3), std::string("ab\0", 3)},
      {"multi", true, 18, std::wstring(L"a\0b\0\0", 5), std::string("a\0b\0\0", 5)},
      {"ones", true, 6, L"-1", "-1"},
      {"answer", true, 6, L"42", "42"},
      {"qword", true, 8, L"-5000000000", "-5000000000"},
      {"shortDword", false, 0, L"", ""},
      {"shortQword", false, 0, L"", ""},
      {"none", false, 0, L"", ""},
      {"missing", false, 0, L"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::wstring wideName = Widen(c.name);
    Variant wide;
    EXPECT_EQ(c.ok, store.QueryValue(wideName.c_str(), wide));
    // Runs for the failing cases too: ReadText() has no result flag and answers a failed read with
    // empty text, the same as for the value "empty".
    EXPECT_EQ(c.wide, Text(store.ReadText(wideName.c_str())));
    if (!c.ok) continue;
    EXPECT_EQ(c.tag, wide.Tag());
    Variant narrow;
    ASSERT_TRUE(store.QueryValue(c.name, narrow));
    // The tag of a text follows the width of the call, 18 for the wide read and 12 for the narrow
    // one. Integers keep the same tag in both, 6 or 8.
    EXPECT_EQ(c.tag == 18 ? 12 : c.tag, narrow.Tag());
    EXPECT_EQ(c.narrow, Bytes(narrow.AsNarrow()));
  }
  Variant v;
  ASSERT_TRUE(store.QueryValue(L"ones", v));
  EXPECT_EQ(Variant::StoredInteger, v.Storage());
  EXPECT_EQ(-1, v.Integer());   // sign-extended

  // The query's own status never becomes the thread's last error.
  for (const char* name : {"missing", "none", "shortDword"}) {
    SCOPED_TRACE(name);
    // An arbitrary marker, set again before each call so that either overload is caught if it
    // changes the last error. Callers cannot learn from GetLastError() why a query on an open key
    // failed.
    SetLastError(4242);
    EXPECT_FALSE(store.QueryValue(name, v));
    EXPECT_EQ(4242u, GetLastError());
    SetLastError(4242);
    EXPECT_FALSE(store.QueryValue(Widen(name).c_str(), v));
    EXPECT_EQ(4242u, GetLastError());
  }
}

TEST(RegistryStoreQuery, SizeLimitOfOneMebibyte) {
  ScratchKey scratch(HKEY_CURRENT_USER);
  // The limit is inclusive: 1,048,576 bytes are read and one byte more is refused.
  std::string limit(1048576, 'a');
  std::string over(1048577, 'b');
  scratch.Set(L"limit", REG_BINARY, limit.data(), static_cast<DWORD>(limit.size()));
  scratch.Set(L"over", REG_BINARY, over.data(), static_cast<DWORD>(over.size()));
  RegistryStore store;
  ASSERT_NE(0, store.Open(HKEY_CURRENT_USER, scratch.path().c_str(), RegistryStore::OpenOnly,
                          RegistryStore::ReadAccess));
  Variant v;
  ASSERT_TRUE(store.QueryValue("limit", v));
  // Binary data reaches the Variant byte for byte when read through the narrow overload.
  EXPECT_EQ(limit, Bytes(v.Text()));
  EXPECT_FALSE(store.QueryValue("over", v));
  EXPECT_FALSE(store.QueryValue(L"over", v));
  EXPECT_TRUE(store.ReadText(L"over").IsEmpty());
}

TEST(RegistryStoreQuery, WithoutKey) {
  RegistryStore store;
  Variant v;
  // Cleared before each call so that the code checked afterwards comes from that call and not from
  // the one before.
  SetLastError(0);
  EXPECT_FALSE(store.QueryValue(L"x", v));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
  SetLastError(0);
  EXPECT_FALSE(store.SetValue("x", REG_SZ, "a", 1));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
  SetLastError(0);
  // The result 2 is also what a missing value gives on an open key. The last error tells the two
  // apart: ERROR_INVALID_HANDLE here, ERROR_FILE_NOT_FOUND there.
  EXPECT_EQ(2, store.DeleteValue("x"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
  EXPECT_FALSE(store.EnterKey("x"));
  EXPECT_FALSE(store.WriteValue("x", v));
}

TEST(RegistryStoreLocalMachine, MissingKeyMissingValueAndText) {
  // The process needs the right to create keys under this root; without it the set-up in the next
  // line fails.
  ScratchKey scratch(HKEY_LOCAL_MACHINE);
  scratch.SetText(L"InstallLocation", REG_SZ, L"C:\\Program Files\\Mailer", true);
  RegistryStore store;
  // Filled beforehand to show which outcomes touch it. A missing key returns false and leaves the
  // text alone.
  String out(L"previous");
  std::wstring missing = scratch.path() + L"\\NoSuchKey";
  EXPECT_FALSE(store.ReadLocalMachineText(missing.c_str(), L"InstallLocation", out));
  EXPECT_EQ(L"previous", Text(out));
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());

  // A missing value under an existing key counts as success with empty text, so true does not
  // prove that the value exists.
  EXPECT_TRUE(store.ReadLocalMachineText(scratch.path().c_str(), L"Nothing", out));
  EXPECT_TRUE(out.IsEmpty());
  EXPECT_TRUE(store.ReadLocalMachineText(scratch.path().c_str(), L"InstallLocation", out));
  EXPECT_EQ(L"C:\\Program Files\\Mailer", Text(out));
  // The store is left as it was found.
  EXPECT_EQ(nullptr, store.CurrentKey());
  EXPECT_TRUE(store.CurrentPath().IsEmpty());
  // Reading never creates the key.
  HKEY probe = nullptr;
  EXPECT_NE(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, missing.c_str(), 0, KEY_READ, &probe));
}

TEST(RegistryStoreKeys, OpenLeaveAndDisplayPaths) {
  ScratchKey scratch(HKEY_CURRENT_USER);
  RegistryStore store;
  // The display path ends in a backslash whether or not the subkey was given with one.
  std::wstring base = L"HKEY_CURRENT_USER\\" + scratch.path() + L"\\";

  SetLastError(0);
  EXPECT_EQ(0, store.Open(nullptr, L"x", 0, RegistryStore::ReadAccess));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());

  ASSERT_EQ(1, store.Open(HKEY_CURRENT_USER, scratch.path().c_str(), 0, RegistryStore::WriteAccess));
  EXPECT_EQ(base, Text(store.CurrentPath()));
  // Kept to compare handles and to serve as a parent below. The store goes on using this handle,
  // so the test does not close it.
  HKEY top = store.CurrentKey();

  // A failed open changes nothing.
  EXPECT_EQ(0, store.Open(store.CurrentKey(), L"absent", RegistryStore::OpenOnly,
                          RegistryStore::ReadAccess));
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
  EXPECT_EQ(base, Text(store.CurrentPath()));
  EXPECT_EQ(top, store.CurrentKey());

  // The second open stacks on the first and returns 2. The backslash in "child\" is not doubled in
  // the path.
  EXPECT_EQ(2, store.Open(store.CurrentKey(), L"child\\", 0, RegistryStore::WriteAccess));
  EXPECT_EQ(base + L"child\\", Text(store.CurrentPath()));
  EXPECT_EQ(0, store.Open(top, L"child", RegistryStore::FailIfExists, RegistryStore::WriteAccess));
  EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_EXISTS), GetLastError());
  EXPECT_TRUE(store.KeyExists(top, L"child"));
  EXPECT_FALSE(store.KeyExists(top, L"absent"));
  // KeyExists() refuses an empty name, although Open() accepts an empty subkey for a root.
  EXPECT_FALSE(store.KeyExists(top, L""));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());

  // A single LeaveKey() leads from the child back to the base, which also shows that the refused
  // FailIfExists open added no level.
  store.LeaveKey();
  EXPECT_EQ(base, Text(store.CurrentPath()));
  EXPECT_EQ(top, store.CurrentKey());
  store.LeaveKey();
  EXPECT_EQ(nullptr, store.CurrentKey());
  EXPECT_TRUE(store.CurrentPath().IsEmpty());
  store.LeaveKey();   // nothing left: harmless
  EXPECT_EQ(nullptr, store.CurrentKey());
}

TEST(RegistryStoreKeys, RootPrefixesOfTheDisplayPath) {
  struct Case {
    HKEY root;
    const wchar_t* subkey;
    std::wstring path;
  } cases[] = {
      {HKEY_CLASSES_ROOT, L"", L"HKEY_CLASSES_ROOT\\"},
      {HKEY_CURRENT_USER, L"Software", L"HKEY_CURRENT_USER\\Software\\"},
      {HKEY_LOCAL_MACHINE, L"Software\\", L"HKEY_LOCAL_MACHINE\\Software\\"},
      {HKEY_USERS, L".DEFAULT", L"HKEY_USERS\\.DEFAULT\\"},
      {HKEY_CURRENT_CONFIG, L"", L"HKEY_CURRENT_CONFIG\\"},
  };
  RegistryStore store;
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.path));
    // A root replaces whatever path the store had before.
    ASSERT_EQ(1, store.Open(c.root, c.subkey, RegistryStore::OpenOnly, RegistryStore::ReadAccess));
    EXPECT_EQ(c.path, Text(store.CurrentPath()));
  }
  // Walks back down the five open levels. Opening a root replaced the path shown but kept the
  // earlier one: leaving level 4 brings back the path of case 3, and leaving level 0 leaves it
  // empty.
  for (int i = 4; i >= 0; --i) {
    SCOPED_TRACE(i);
    EXPECT_NE(nullptr, store.CurrentKey());
    store.LeaveKey();
    EXPECT_EQ(i > 0 ? cases[i - 1].path : std::wstring(), Text(store.CurrentPath()));
  }
  EXPECT_EQ(nullptr, store.CurrentKey());
}

TEST(RegistryStoreKeys, EnterPathForms) {
  ScratchKey scratch(HKEY_CURRENT_USER);
  std::wstring base = L"HKEY_CURRENT_USER\\" + scratch.path() + L"\\";
  {
    RegistryStore writer;
    // The mode decides what EnterPath() does about a missing key: write mode creates it, while the
    // readers below, left in their initial mode, stop there.
    writer.SetMode(RegistryStore::WriteMode);
    ASSERT_NE(0, writer.Open(HKEY_CURRENT_USER, scratch.path().c_str(), RegistryStore::OpenOnly,
                             RegistryStore::WriteAccess));
    EXPECT_TRUE(writer.EnterPath("a\\b\\"));   // creates both
    EXPECT_EQ(base + L"a\\b\\", Text(writer.CurrentPath()));
  }
  HKEY probe = nullptr;
  ASSERT_EQ(ERROR_SUCCESS,
            RegOpenKeyExW(scratch.key(), L"a\\b", 0, KEY_READ, &probe));
  RegCloseKey(probe);

  // A piece is entered when a backslash ends it, so "a\b" succeeds with just "a" entered. A
  // leading backslash makes the first piece empty, which fails at once.
  struct Case {
    const char* path;
    bool result;
    std::wstring entered;   // after the base
  } cases[] = {
      {"a\\b\\", true, L"a\\b\\"},
      {"a\\b", true, L"a\\"},        // the last piece is not entered
      {"a\\", true, L"a\\"},
      {"\\a\\", false, L""},
      {"", false, L""},
      {"a\\x\\b\\", false, L"a\\"},  // stops at the missing key, keeps a entered
      {"z\\", false, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // EnterPath() leaves the store at the key it reached and does not step back after a failure,
    // so each case needs a new store.
    RegistryStore reader;
    ASSERT_NE(0, reader.Open(HKEY_CURRENT_USER, scratch.path().c_str(), RegistryStore::OpenOnly,
                             RegistryStore::ReadAccess));
    EXPECT_EQ(c.result, reader.EnterPath(c.path));
    EXPECT_EQ(base + c.entered, Text(reader.CurrentPath()));
  }
  RegistryStore reader;
  EXPECT_FALSE(reader.EnterPath(nullptr));
}

TEST(RegistryStoreWrite, WriteDeleteAndExchange) {
  ScratchKey scratch(HKEY_CURRENT_USER);
  RegistryStore store;
  // ExchangeValue() takes its direction from the mode: in write mode it stores the Variant, in
  // read mode it fills it. The same call thus serves for saving and loading.
  store.SetMode(RegistryStore::WriteMode);
  ASSERT_NE(0, store.Open(HKEY_CURRENT_USER, scratch.path().c_str(), 0, RegistryStore::WriteAccess));

  Variant v;
  v.SetInt32(-7);
  EXPECT_TRUE(store.ExchangeValue("i32", v));
  v.SetUInt64(18446744073709551615ULL);
  EXPECT_TRUE(store.ExchangeValue("u64", v));
  v.SetInt64(-5);
  EXPECT_TRUE(store.WriteValue("i64", v));
  v.SetNarrow("caf\xe9");
  EXPECT_TRUE(store.WriteValue("narrow", v));
  v.SetWide(L"\u0436x");
  EXPECT_TRUE(store.WriteValue("wide", v));
  EXPECT_EQ(0u, GetLastError());

  DWORD type = 0;
  std::string data;
  ASSERT_TRUE(scratch.Raw(L"i32", &type, &data));
  EXPECT_EQ(static_cast<DWORD>(REG_DWORD), type);
  // -7 is 0xFFFFFFF9 and is stored low byte first, so F9 leads. The kind of integer in the Variant
  // picks the type: 32 bits become REG_DWORD, 64 bits REG_QWORD.
  EXPECT_EQ(std::string("\xf9\xff\xff\xff", 4), data);
  ASSERT_TRUE(scratch.Raw(L"u64", &type, &data));
  EXPECT_EQ(static_cast<DWORD>(REG_QWORD), type);
  EXPECT_EQ(std::string(8, '\xff'), data);
  ASSERT_TRUE(scratch.Raw(L"i64", &type, &data));
  EXPECT_EQ(static_cast<DWORD>(REG_QWORD), type);
  // The text goes without terminating NUL; the system itself adds one when
  // the byte after the given count is NUL, so compare without it.
  auto wideText = [](const std::string& raw) {
    std::wstring w(reinterpret_cast<const wchar_t*>(raw.data()), raw.size() / 2);
    if (!w.empty() && w.back() == L'\0') w.pop_back();
    return w;
  };
  ASSERT_TRUE(scratch.Raw(L"narrow", &type, &data));
  EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
  EXPECT_EQ(std::wstring(L"caf\u00e9"), wideText(data));
  ASSERT_TRUE(scratch.Raw(L"wide", &type, &data));
  EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
  EXPECT_EQ(std::wstring(L"?x"), wideText(data));   // written narrow: "?" for what 1252 lacks

  // Read back through the same protocol.
  store.SetMode(RegistryStore::ReadMode);
  Variant back;
  EXPECT_TRUE(store.ExchangeValue("i32", back));
  EXPECT_EQ(-7, back.AsInt32());
  EXPECT_TRUE(store.ExchangeValue("narrow", back));
  EXPECT_EQ("caf\xe9", Bytes(back.Text()));
  store.SetMode(RegistryStore::WriteMode);

  // An empty Variant deletes the value.
  Variant empty;
  EXPECT_TRUE(store.WriteValue("i32", empty));
  EXPECT_FALSE(scratch.Raw(L"i32", &type, &data));

  EXPECT_EQ(1, store.DeleteValue("narrow"));
  SetLastError(0);
  EXPECT_EQ(2, store.DeleteValue("narrow"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());

  // A store in write mode creates keys it enters.
  EXPECT_TRUE(store.EnterKey("made"));
  HKEY probe = nullptr;
  EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExW(scratch.key(), L"made", 0, KEY_READ, &probe));
  RegCloseKey(probe);
}

TEST(RegistryStoreWrite, RefusedWithoutSetAccess) {
  ScratchKey scratch(HKEY_CURRENT_USER);
  scratch.SetText(L"kept", REG_SZ, L"k", true);
  RegistryStore store;
  store.SetMode(RegistryStore::WriteMode);
  // Mode and access are separate: the store is in write mode, but its key is opened for reading,
  // so each write gets as far as the system and is denied there.
  ASSERT_EQ(1, store.Open(HKEY_CURRENT_USER, scratch.path().c_str(), RegistryStore::OpenOnly,
                          RegistryStore::ReadAccess));
  SetLastError(0);
  // A refused delete gives 3, distinct from 1 for a deleted value and 2 for one that was not
  // found.
  EXPECT_EQ(3, store.DeleteValue("kept"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
  Variant v;
  v.SetInt32(1);
  SetLastError(0);
  EXPECT_FALSE(store.WriteValue("new", v));
  EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
  v.SetNarrow("text");
  SetLastError(0);
  EXPECT_FALSE(store.ExchangeValue("new", v));
  EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
  // An empty Variant asks for a delete, which counts as done whatever it gives.
  Variant empty;
  EXPECT_TRUE(store.WriteValue("kept", empty));
  DWORD type = 0;
  std::string data;
  // The value is still there, so the true result above does not mean that it was deleted. Code
  // that depends on the removal should call DeleteValue() and look at its result.
  EXPECT_TRUE(scratch.Raw(L"kept", &type, &data));
}

TEST(RegistryStore, NoErrorBoxWithoutErrorText) {
  RegistryStore store;
  // With the last error at 0 there is nothing to report, and the call returns false. A message box
  // here would hold up an unattended run.
  SetLastError(0);
  EXPECT_FALSE(store.ShowRegistryError());
}

TEST(Variant, Conversions) {
  Variant v;
  // A new Variant is empty and converts to empty text and 0 instead of failing.
  EXPECT_TRUE(v.AsWide().IsEmpty());
  EXPECT_EQ(0, v.AsInt32());

  v.SetInt32(-1);
  EXPECT_EQ(L"-1", Text(v.AsWide()));
  EXPECT_EQ(-1, v.AsInt64());
  // The largest unsigned 64-bit number prints in full as text, while its low 32 bits, all ones,
  // read as -1.
  v.SetUInt64(18446744073709551615ULL);
  EXPECT_EQ(L"18446744073709551615", Text(v.AsWide()));
  EXPECT_EQ(-1, v.AsInt32());
  v.SetInt64(INT64_MIN);
  EXPECT_EQ("-9223372036854775808", Bytes(v.AsNarrow()));
  v.SetInt64(0x100000005LL);
  EXPECT_EQ(5, v.AsInt32());   // low 32 bits

  // The fraction survives in the text even though the type given is Int32. The integer conversions
  // cut toward zero: -2.75 becomes -2, not -3.
  v.SetFloating(Variant::Int32, -2.75);
  EXPECT_EQ(-2, v.AsInt32());
  EXPECT_EQ(-2, v.AsInt64());
  EXPECT_EQ(L"-2.75", Text(v.AsWide()));
  EXPECT_EQ("-2.75", Bytes(v.AsNarrow()));

  // Text converts to a number by its leading digits, and what follows them is ignored.
  v.SetNarrow("42 and \xe9");
  EXPECT_EQ(42, v.AsInt32());
  EXPECT_EQ(42, v.AsInt64());
  EXPECT_EQ(L"42 and \u00e9", Text(v.AsWide()));
  // This number needs more than 32 bits, so the text has to be parsed at full width. Going narrow,
  // the Cyrillic letter becomes "?", whereas the accented letter above has a single-byte form.
  v.SetWide(L"-12345678901 \u0436");
  EXPECT_EQ(-12345678901LL, v.AsInt64());
  EXPECT_EQ("-12345678901 ?", Bytes(v.AsNarrow()));

  DateTime d;
  // A date converts to an integer as its day number, unchanged.
  d.dayNumber = 2451544;
  v.SetDateTime(Variant::DateOnly, d);
  EXPECT_EQ(2451544, v.AsInt32());
  EXPECT_EQ(Variant::StoredDateTime, v.Storage());
}
