// Code-page conversion: into a String (ToWide, FromWide, WideToAnsiText).
// The heap-free forms are proven through the writers that use them
// (console_test.cpp).
#include <gtest/gtest.h>

#include <string>

#include "sg_convert.h"
#include "sg_string.h"
#include "sg_test_support.h"
#include "sg_win.h"

namespace {

std::wstring W(const String& s) { return std::wstring(s.TextW(), s.CountW()); }
std::string Bytes(const String& s) { return std::string(s.Text(), s.Length()); }

}  // namespace

TEST(ToWide, CodePages) {
  struct Case {
    const char* name;
    std::string source;
    int codePage;
    std::wstring expected;
  };
  const Case cases[] = {
      {"ANSI", "caf\xE9", -1, L"caf\x00E9"},
      {"1252", "\x80 \xE9", 1252, L"\x20AC \x00E9"},
      // US-ASCII is read as 1252, so bytes above 127 keep their meaning.
      {"20127 as 1252", "\xE9", 20127, L"\x00E9"},
      {"UTF-8", "caf\xC3\xA9 \xE4\xB8\xAD", 65001, L"caf\x00E9 \x4E2D"},
      // UTF-7 refuses MB_PRECOMPOSED: the second attempt has no flags.
      {"UTF-7", "Hi +AOk-", 65000, L"Hi \x00E9"},
      {"UTF-16LE", std::string("A\0\xE9\0", 4), 1200, L"A\x00E9"},
      {"UTF-16BE", std::string("\0A\x4E\x2D", 4), 1201, L"A\x4E2D"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    String out(L"old content");
    EXPECT_TRUE(ToWide(c.source.data(), static_cast<int>(c.source.size()), out, c.codePage));
    EXPECT_EQ(W(out), c.expected);
  }
}

TEST(ToWide, CountsAndFailures) {
  String out(L"old");
  // WholeLength stops at the NUL, which is not converted.
  EXPECT_TRUE(ToWide("ab\0cd", WholeLength, out, 1252));
  EXPECT_EQ(out.Length(), 4);
  EXPECT_EQ(W(out), L"ab");
  // An explicit count goes through an embedded NUL.
  EXPECT_TRUE(ToWide("ab\0cd", 5, out, 1252));
  EXPECT_EQ(W(out), std::wstring(L"ab\0cd", 5));

  for (int count : {0, -5}) {
    String o(L"old");
    EXPECT_TRUE(ToWide("abc", count, o, 1252));
    EXPECT_TRUE(o.IsEmpty());
    EXPECT_EQ(o.Buffer(), nullptr);
  }
  String o(L"old");
  EXPECT_TRUE(ToWide(nullptr, WholeLength, o, 1252));
  EXPECT_TRUE(o.IsEmpty());

  // A code page the system does not know: false, empty, the system's error.
  String bad(L"old");
  SetLastError(0);
  EXPECT_FALSE(ToWide("abc", 3, bad, 12345));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_TRUE(bad.IsEmpty());

  // The source may be the output's own content.
  String self("hello");
  EXPECT_TRUE(ToWide(self.Text(), self.Length(), self, 1252));
  EXPECT_EQ(W(self), L"hello");
}

TEST(FromWide, CodePages) {
  struct Case {
    const char* name;
    std::wstring source;
    int codePage;
    std::string expected;
  };
  const Case cases[] = {
      {"ANSI", L"caf\x00E9", -1, "caf\xE9"},
      {"1252 with a missing character", L"a\x4E2D" L"b", 1252, "a?b"},
      {"ANSI with a missing character", L"\x0416", -1, "?"},
      {"UTF-8", L"caf\x00E9 \x4E2D", 65001, "caf\xC3\xA9 \xE4\xB8\xAD"},
      {"UTF-7", L"Hi \x00E9", 65000, "Hi +AOk-"},
      {"UTF-16LE", L"AB", 1200, std::string("A\0B\0", 4)},
      {"UTF-16BE", L"AB", 1201, std::string("\0A\0B", 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    String out("old content");
    EXPECT_TRUE(FromWide(c.source.data(), static_cast<int>(c.source.size()), out, c.codePage, "?"));
    EXPECT_EQ(Bytes(out), c.expected);
    // The String form passes "?" and the whole content.
    String whole(c.source.c_str());
    String out2;
    EXPECT_TRUE(FromWide(whole, out2, c.codePage));
    EXPECT_EQ(Bytes(out2), c.expected);
  }
}

TEST(FromWide, CountsAndFailures) {
  String out("old");
  EXPECT_TRUE(FromWide(L"ab\0cd", WholeLength, out, 1252, "?"));
  EXPECT_EQ(Bytes(out), "ab");
  EXPECT_TRUE(FromWide(L"abcd", 2, out, 1252, "?"));
  EXPECT_EQ(Bytes(out), "ab");

  String empty("old");
  EXPECT_TRUE(FromWide(L"abc", 0, empty, 1252, "?"));
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_TRUE(FromWide(String(), empty, 1252));
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_TRUE(FromWide(nullptr, WholeLength, empty, 1252, "?"));
  EXPECT_TRUE(empty.IsEmpty());

  String bad("old");
  EXPECT_FALSE(FromWide(L"abc", 3, bad, 12345, "?"));
  EXPECT_TRUE(bad.IsEmpty());

  // The symbol code page refuses WC_COMPOSITECHECK: the second attempt goes
  // without flags.
  String symbol("old");
  ASSERT_EQ(WideCharToMultiByte(42, WC_COMPOSITECHECK, L"\xF041", 1, nullptr, 0, nullptr, nullptr), 0);
  ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
  EXPECT_TRUE(FromWide(L"\xF041\xF062", 2, symbol, 42, nullptr));
  EXPECT_EQ(Bytes(symbol), "Ab");

  // Narrowing a String into itself.
  String self(L"caf\x00E9");
  EXPECT_TRUE(FromWide(self, self, 1252));
  EXPECT_EQ(Bytes(self), "caf\xE9");
}

TEST(WideToAnsiText, MissingCharactersAndComposition) {
  String narrow;
  ASSERT_TRUE(WideToAnsiText(L"A\u00fc\u20ac\u4e2d", 4, narrow));
  // The euro sign is 0x80 in code page 1252.
  EXPECT_EQ(std::string(narrow.Text(), narrow.Length()), "A\xfc\x80?");
  // e followed by a combining acute accent is composed into one character.
  ASSERT_TRUE(WideToAnsiText(L"e\u0301", 2, narrow));
  EXPECT_EQ(std::string(narrow.Text(), narrow.Length()), "\xe9");
  // An empty text converts to an empty text.
  EXPECT_TRUE(WideToAnsiText(L"", 0, narrow));
  EXPECT_TRUE(narrow.IsEmpty());
}
