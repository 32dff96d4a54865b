// System error text.
#include <gtest/gtest.h>

#include <string>

#include "sg_syserr.h"
#include "sg_test_support.h"
#include "sg_win.h"

namespace {

std::wstring W(const String& s) { return std::wstring(s.TextW(), s.CountW()); }

}  // namespace

TEST(SystemErrorText, FixedAnswers) {
  EXPECT_TRUE(SystemErrorText(0, GetThreadLocale()).IsEmpty());
  EXPECT_TRUE(SystemErrorText(0, 0x0407).IsEmpty());
  EXPECT_EQ(W(SystemErrorText(86, GetThreadLocale())), L"Incorrect password.");
  // Whatever the language asked for.
  EXPECT_EQ(W(SystemErrorText(86, 0x0407)), L"Incorrect password.");
  EXPECT_EQ(W(SystemErrorText(86)), L"Incorrect password.");
}

TEST(SystemErrorText, SystemSentenceWithoutLineEnd) {
  String text = SystemErrorText(ERROR_FILE_NOT_FOUND, GetThreadLocale());
  std::wstring t = W(text);
  // Wine's English sentence, or the one of an English Windows.
  EXPECT_TRUE(t == L"File not found." || t == L"The system cannot find the file specified.")
      << Narrow(t);
  EXPECT_EQ(W(SystemErrorText(ERROR_FILE_NOT_FOUND)), t);
}

TEST(SystemErrorText, LanguageWithoutMessagesFallsBackToDefault) {
  const DWORD kNoSuchLanguage = 0xF00F;
  // The system has no messages in this language at all...
  wchar_t* probe = nullptr;
  ASSERT_EQ(FormatMessageW(0x1300, nullptr, ERROR_FILE_NOT_FOUND, kNoSuchLanguage,
                           reinterpret_cast<wchar_t*>(&probe), 0, nullptr),
            0u);
  // ...so the second attempt in the default language answers.
  EXPECT_EQ(W(SystemErrorText(ERROR_FILE_NOT_FOUND, kNoSuchLanguage)),
            W(SystemErrorText(ERROR_FILE_NOT_FOUND, 0)));
  EXPECT_FALSE(SystemErrorText(ERROR_FILE_NOT_FOUND, kNoSuchLanguage).IsEmpty());
}

TEST(SystemErrorText, UnknownCodeGivesHexNumber) {
  EXPECT_EQ(W(SystemErrorText(0x2A7F1234u, GetThreadLocale())), L"Error 0x2A7F1234");
  EXPECT_EQ(W(SystemErrorText(0x00ABCDEFu, GetThreadLocale())), L"Error 0x00ABCDEF");
  EXPECT_EQ(W(SystemErrorText(0xE0000001u)), L"Error 0xE0000001");
}
