#include "platform/profile.h"

#include "platform/paths.h"

#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <windows.h>
// The name of the old win.ini function, which windows.h makes a macro.
#undef WriteProfileString
#endif

namespace kelmora {
namespace {

using testing::ReadBytes;
using testing::kSep;
using testing::TempDir;

constexpr const char* kDefault = "<default>";

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Reading.

struct TReadCase {
  std::string Name;
  std::string Contents;
  std::string Section;
  std::string Key;
  std::string Expected;
};

std::ostream& operator<<(std::ostream& out, const TReadCase& c) { return out << c.Name; }

std::vector<TReadCase> ReadCases() {
  const std::string x2047(2047, 'x');
  return {
      {"PlainKey", "[Config]\r\nLastPath=/tmp/x\r\n", "Config", "LastPath", "/tmp/x"},
      {"LfLineEnds", "[Config]\nLastPath=/tmp/x\n", "Config", "LastPath", "/tmp/x"},
      {"LastLineWithoutEnd", "[Config]\r\nLastPath=/tmp/x", "Config", "LastPath", "/tmp/x"},
      {"SectionCaseIgnored", "[config]\nLastPath=/a\n", "CONFIG", "LastPath", "/a"},
      {"KeyCaseIgnored", "[Config]\nLastPath=/a\n", "Config", "lastPAth", "/a"},
      {"ValueCaseKept", "[Config]\nLastPath=/Mixed/Case\n", "Config", "LastPath", "/Mixed/Case"},
      {"NonAsciiNamesMatchTheirOwnBytes", "[\xcf\xf3\xf2\xfc]\n\xca\xeb\xfe\xf7=\xc7\xed\xe0\xf7\n",
       "\xcf\xf3\xf2\xfc", "\xca\xeb\xfe\xf7", "\xc7\xed\xe0\xf7"},
      {"BlanksAroundKeyAndValue", "[Config]\n  LastPath =  /tmp/x  \n", "Config", "LastPath", "/tmp/x"},
      {"TabsAroundKeyAndValue", "[Config]\n\tLastPath\t=\t/tmp/x\t\r\n", "Config", "LastPath", "/tmp/x"},
      {"BlanksInsideBrackets", "[ Config\t]\nLastPath=/a\n", "Config", "LastPath", "/a"},
      {"BlanksBeforeHeader", "  [Config]\nLastPath=/a\n", "Config", "LastPath", "/a"},
      {"BlanksInsideValueKept", "[Config]\nLastPath=/my  folder/x\n", "Config", "LastPath", "/my  folder/x"},
      {"TextAfterHeaderIgnored", "[Config] ; settings\nLastPath=/a\n", "Config", "LastPath", "/a"},
      {"DoubleQuotesRemoved", "[Config]\nLastPath=\" /a b \"\n", "Config", "LastPath", " /a b "},
      {"SingleQuotesRemoved", "[Config]\nLastPath='/a'\n", "Config", "LastPath", "/a"},
      {"QuotesInsideBlanksRemoved", "[Config]\nLastPath =  \"/a\"  \n", "Config", "LastPath", "/a"},
      {"UnmatchedQuotesKept", "[Config]\nLastPath=\"abc'\n", "Config", "LastPath", "\"abc'"},
      {"OnlyOnePairRemoved", "[Config]\nLastPath=\"\"abc\"\"\n", "Config", "LastPath", "\"abc\""},
      {"QuoteOnlyAtStartKept", "[Config]\nLastPath=\"abc\n", "Config", "LastPath", "\"abc"},
      {"LoneQuoteKept", "[Config]\nLastPath=\"\n", "Config", "LastPath", "\""},
      {"EmptyQuotesGiveEmpty", "[Config]\nLastPath=''\n", "Config", "LastPath", ""},
      {"EmptyValueIsNotMissing", "[Config]\nLastPath=\n", "Config", "LastPath", ""},
      {"BlankValueIsEmpty", "[Config]\r\nLastPath=  \t \r\n", "Config", "LastPath", ""},
      {"ValueKeepsEqualsAndSemicolon", "[Config]\nLastPath=a=b;c\n", "Config", "LastPath", "a=b;c"},
      {"MissingKey", "[Config]\nOther=1\n", "Config", "LastPath", kDefault},
      {"MissingSection", "[Other]\nLastPath=/o\n", "Config", "LastPath", kDefault},
      {"EmptyFile", "", "Config", "LastPath", kDefault},
      {"KeyBeforeAnySection", "LastPath=/top\n[Config]\nOther=1\n", "Config", "LastPath", kDefault},
      {"KeyOfNextSectionNotTaken", "[Config]\nOther=1\n[Next]\nLastPath=/n\n", "Config", "LastPath",
       kDefault},
      {"KeyPrefixIsNotTheKey", "[Config]\nLastPathX=/a\nLast=/b\n", "Config", "LastPath", kDefault},
      {"SectionPrefixIsNotTheSection", "[ConfigOld]\nLastPath=/a\n", "Config", "LastPath", kDefault},
      {"CommentIsNotAKey", "[Config]\n;LastPath=/c\nLastPath=/d\n", "Config", "LastPath", "/d"},
      {"IndentedCommentIsNotAKey", "[Config]\n  ;LastPath=/c\n", "Config", "LastPath", kDefault},
      {"CommentedHeaderIsNotASection", ";[Config]\nLastPath=/c\n", "Config", "LastPath", kDefault},
      {"LineWithoutEqualsIsNotAKey", "[Config]\nLastPath /a\nLastPath\n", "Config", "LastPath",
       kDefault},
      {"FirstKeyWins", "[Config]\nLastPath=/first\nlastpath=/second\n", "Config", "LastPath", "/first"},
      {"FirstSectionWins", "[Config]\nLastPath=/first\n[CONFIG]\nLastPath=/second\n", "Config",
       "LastPath", "/first"},
      {"LaterDuplicateSectionNotSearched", "[Config]\nOther=1\n[Config]\nLastPath=/second\n", "Config",
       "LastPath", kDefault},
      {"LongestValueKept", "[Config]\nLastPath=" + x2047 + "\n", "Config", "LastPath", x2047},
      {"LongerValueCut", "[Config]\nLastPath=" + x2047 + "yz\n", "Config", "LastPath", x2047},
      {"QuotesRemovedBeforeCut", "[Config]\nLastPath=\"" + x2047 + "\"\n", "Config", "LastPath", x2047},
  };
}

class ProfileRead : public ::testing::TestWithParam<TReadCase> {};

TEST_P(ProfileRead, GivesValueOrDefault) {
  const TReadCase& c = GetParam();
  TempDir dir;
  const std::string file = dir.Write("config.ini", c.Contents);
  EXPECT_EQ(ReadProfileString(file, c.Section, c.Key, kDefault), c.Expected);
}

#ifdef _WIN32
// The same tables against the system's own profile functions, to show that the
// layer answers as Windows does. The program reads into 2048 characters, hence
// the cut at 2047.
std::string SystemRead(const std::string& file, const std::string& section, const std::string& key) {
  std::string value(2048, '\0');
  const DWORD length = ::GetPrivateProfileStringA(section.c_str(), key.c_str(), kDefault, value.data(),
                                                  DWORD(value.size()), file.c_str());
  value.resize(length);
  return value;
}

bool UnderWine() {
  return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

TEST_P(ProfileRead, SystemGivesTheSameValue) {
  const TReadCase& c = GetParam();
  TempDir dir;
  const std::string file = dir.Write("config.ini", c.Contents);
  std::string expected = c.Expected;
  // Wine cuts a quoted value to the buffer before it removes the quotes, and
  // so gives one character less; checked as it is, so that a change shows.
  if (UnderWine() && c.Name == "QuotesRemovedBeforeCut")
    expected.pop_back();
  EXPECT_EQ(SystemRead(file, c.Section, c.Key), expected);
}
#endif

INSTANTIATE_TEST_SUITE_P(Cases, ProfileRead, ::testing::ValuesIn(ReadCases()),
                         [](const ::testing::TestParamInfo<TReadCase>& info) { return info.param.Name; });

TEST(ProfileReadFile, MissingFileGivesDefault) {
  TempDir dir;
  EXPECT_EQ(ReadProfileString(dir.Path() + kSep + "config.ini", "Config", "LastPath", "/fallback"), "/fallback");
}

TEST(ProfileReadFile, FolderInPlaceOfFileGivesDefault) {
  TempDir dir;
  std::filesystem::create_directory(dir.Path() + kSep + "config.ini");
  EXPECT_EQ(ReadProfileString(dir.Path() + kSep + "config.ini", "Config", "LastPath", "/fallback"), "/fallback");
}

// Writing.

struct TWriteCase {
  std::string Name;
  std::optional<std::string> Before;  // none: the file does not exist
  std::string Section;
  std::string Key;
  std::string Value;
  std::string After;
};

std::ostream& operator<<(std::ostream& out, const TWriteCase& c) { return out << c.Name; }

std::vector<TWriteCase> WriteCases() {
  return {
      {"ReplaceLeavesEveryOtherByte",
       "; settings\r\n"
       "\r\n"
       "[Other]\r\n"
       "LastPath = /other \r\n"
       "  Odd  =  spacing\t\r\n"
       "\r\n"
       "[ config ]  trailing\r\n"
       ";LastPath=/commented\r\n"
       "Before=1\n"
       "   lastpath =  \"/old\"  \r\n"
       "lastpath=/duplicate\r\n"
       "NoEquals\r\n"
       "\r\n"
       "[Unknown]\r\n"
       "X=y",
       "Config", "LastPath", "/new",
       "; settings\r\n"
       "\r\n"
       "[Other]\r\n"
       "LastPath = /other \r\n"
       "  Odd  =  spacing\t\r\n"
       "\r\n"
       "[ config ]  trailing\r\n"
       ";LastPath=/commented\r\n"
       "Before=1\n"
       "LastPath=/new\r\n"
       "lastpath=/duplicate\r\n"
       "NoEquals\r\n"
       "\r\n"
       "[Unknown]\r\n"
       "X=y"},
      {"ReplaceKeepsLfEnd", "[Config]\nLastPath=/old\nNext=1\n", "Config", "LastPath", "/new",
       "[Config]\nLastPath=/new\nNext=1\n"},
      {"ReplaceLastLineWithoutEnd", "[Config]\r\nLastPath=/old", "Config", "LastPath", "/new",
       "[Config]\r\nLastPath=/new"},
      {"ReplaceWithEmptyValue", "[Config]\nLastPath=/old\n", "Config", "LastPath", "",
       "[Config]\nLastPath=\n"},
      {"ReplaceEmptyValue", "[Config]\nLastPath=\n", "Config", "LastPath", "/new",
       "[Config]\nLastPath=/new\n"},
      {"AddKeyBeforeBlankLinesOfSection", "[Config]\r\nOther=1\r\n\r\n \t\r\n[Next]\r\nA=2\r\n", "Config",
       "LastPath", "/p", "[Config]\r\nOther=1\r\nLastPath=/p\r\n\r\n \t\r\n[Next]\r\nA=2\r\n"},
      {"AddKeyAfterCommentEndingSection", "[Config]\nOther=1\n; note\n\n[Next]\n", "Config", "LastPath",
       "/p", "[Config]\nOther=1\n; note\nLastPath=/p\n\n[Next]\n"},
      {"AddKeyToHeaderOnlySection", "[Config]\n[Next]\nA=2\n", "Config", "LastPath", "/p",
       "[Config]\nLastPath=/p\n[Next]\nA=2\n"},
      {"AddKeyToLastSectionWithTrailingBlankLines", "[Config]\nA=1\n\n\n", "Config", "LastPath", "/p",
       "[Config]\nA=1\nLastPath=/p\n\n\n"},
      {"AddKeyAfterLastLineWithoutEnd", "[Config]\r\nA=1", "Config", "LastPath", "/p",
       "[Config]\r\nA=1\r\nLastPath=/p\r\n"},
      {"AddKeyToFirstMatchingSection", "[config]\nA=1\n[CONFIG]\nB=2\n", "Config", "LastPath", "/p",
       "[config]\nA=1\nLastPath=/p\n[CONFIG]\nB=2\n"},
      {"CommentedKeyIsNotReplaced", "[Config]\n;LastPath=/c\n", "Config", "LastPath", "/p",
       "[Config]\n;LastPath=/c\nLastPath=/p\n"},
      {"AddSectionAtEndCrLf", "[Other]\r\nA=1\r\n", "Config", "LastPath", "/p",
       "[Other]\r\nA=1\r\n[Config]\r\nLastPath=/p\r\n"},
      {"AddSectionAtEndLf", "[Other]\nA=1\n", "Config", "LastPath", "/p",
       "[Other]\nA=1\n[Config]\nLastPath=/p\n"},
      {"AddSectionAfterLastLineWithoutEnd", "[Other]\r\nA=1", "Config", "LastPath", "/p",
       "[Other]\r\nA=1\r\n[Config]\r\nLastPath=/p\r\n"},
      {"KeyOfOtherSectionIsNotReplaced", "[Other]\nLastPath=/o\n", "Config", "LastPath", "/p",
       "[Other]\nLastPath=/o\n[Config]\nLastPath=/p\n"},
      {"FirstLineCrLfDecidesStyle", "; note\r\n[Other]\nA=1\n", "Config", "LastPath", "/p",
       "; note\r\n[Other]\nA=1\n[Config]\r\nLastPath=/p\r\n"},
      {"FirstLineLfDecidesStyle", "; note\n[Config]\r\nA=1\r\n", "Config", "LastPath", "/p",
       "; note\n[Config]\r\nA=1\r\nLastPath=/p\n"},
      {"EmptyFileGetsCrLf", "", "Config", "LastPath", "/p", "[Config]\r\nLastPath=/p\r\n"},
      {"MissingFileCreatedWithCrLf", std::nullopt, "Config", "LastPath", "/p",
       "[Config]\r\nLastPath=/p\r\n"},
  };
}

class ProfileWrite : public ::testing::TestWithParam<TWriteCase> {};

TEST_P(ProfileWrite, FileHoldsExactBytes) {
  const TWriteCase& c = GetParam();
  TempDir dir;
  const std::string file = dir.Path() + kSep + "config.ini";
  if (c.Before)
    dir.Write("config.ini", *c.Before);
  ASSERT_TRUE(WriteProfileString(file, c.Section, c.Key, c.Value));
  EXPECT_EQ(ReadBytes(file), c.After);
  EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"config.ini"})
      << "no temporary file is left beside the target";
}

#ifdef _WIN32
// Each side reads what the other wrote. The bytes are the layer's own: Wine
// writes the whole file again, with CR LF line ends, without blank lines,
// blanks around names and values or text after a section's bracket.
TEST_P(ProfileWrite, EachSideReadsWhatTheOtherWrote) {
  const TWriteCase& c = GetParam();
  TempDir ours, system;
  const std::string ourFile = ours.Path() + kSep + "config.ini";
  const std::string systemFile = system.Path() + kSep + "config.ini";
  if (c.Before) {
    ours.Write("config.ini", *c.Before);
    system.Write("config.ini", *c.Before);
  }
  ASSERT_TRUE(WriteProfileString(ourFile, c.Section, c.Key, c.Value));
  ASSERT_TRUE(::WritePrivateProfileStringA(c.Section.c_str(), c.Key.c_str(), c.Value.c_str(), systemFile.c_str()));
  // Makes the system write out what it may still hold in its cache.
  ::WritePrivateProfileStringA(nullptr, nullptr, nullptr, systemFile.c_str());
  EXPECT_EQ(SystemRead(ourFile, c.Section, c.Key), c.Value);
  EXPECT_EQ(ReadProfileString(systemFile, c.Section, c.Key, kDefault), c.Value);
}
#endif

INSTANTIATE_TEST_SUITE_P(Cases, ProfileWrite, ::testing::ValuesIn(WriteCases()),
                         [](const ::testing::TestParamInfo<TWriteCase>& info) { return info.param.Name; });

TEST(ProfileWriteFailure, MissingFolderFailsAndCreatesNothing) {
  TempDir dir;
  const std::string file = dir.Path() + kSep + "missing/config.ini";
  EXPECT_FALSE(WriteProfileString(file, "Config", "LastPath", "/p"));
  EXPECT_TRUE(FolderEntries(dir.Path()).empty());
}

TEST(ProfileWriteFailure, FolderInPlaceOfFileFailsAndStaysAsItWas) {
  TempDir dir;
  std::filesystem::create_directory(dir.Path() + kSep + "config.ini");
  EXPECT_FALSE(WriteProfileString(dir.Path() + kSep + "config.ini", "Config", "LastPath", "/p"));
  EXPECT_TRUE(std::filesystem::is_directory(dir.Path() + kSep + "config.ini"));
  EXPECT_TRUE(FolderEntries(dir.Path() + kSep + "config.ini").empty());
  EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"config.ini"});
}

// The settings file is beside the executable while that folder can be
// written, else in the user's settings folder.
TEST(SettingsFileIn, IsBesideTheExecutableOrInTheUsersFolder) {
  TempDir dir;
  EXPECT_EQ(SettingsFileIn(dir.Path() + kSep), dir.Path() + kSep + "config.ini");
  EXPECT_EQ(SettingsFileIn(dir.Path() + kSep + "missing" + kSep), UserSettingsFolder() + "config.ini");
#ifndef _WIN32
  // Installed by a package: each user's own, root's too.
  EXPECT_EQ(SettingsFileIn("/usr/bin/"), UserSettingsFolder() + "config.ini");
#endif
}

#ifndef _WIN32
// Folder permissions are Linux's; a Windows folder that cannot be written is a
// matter of access rights, which Wine does not keep.
TEST(ProfileWriteFailure, ReadOnlyFolderFailsAndKeepsOldFile) {
  if (::geteuid() == 0)
    GTEST_SKIP() << "the superuser writes into read-only folders";
  TempDir dir;
  const std::string old = "[Config]\r\nLastPath=/old\r\n";
  const std::string file = dir.Write("config.ini", old);
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0555), 0);
  EXPECT_FALSE(WriteProfileString(file, "Config", "LastPath", "/new"));
  EXPECT_EQ(ReadBytes(file), old);
  EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"config.ini"});
}
#endif

#ifdef _WIN32
// A read-only config.ini stays as it is, as Windows' own profile functions
// leave it (Wine's write it all the same when run as the superuser). On Linux
// a read-only file in a writable folder is replaced, as editors replace files.
TEST(ProfileWriteFailure, ReadOnlyFileFailsAndKeepsIt) {
  TempDir dir;
  const std::string old = "[Config]\r\nLastPath=C:\\old\r\n";
  const std::string file = dir.Write("config.ini", old);
  testing::MakeReadOnly(file);
  EXPECT_FALSE(WriteProfileString(file, "Config", "LastPath", "C:\\new"));
  EXPECT_EQ(ReadBytes(file), old);
  EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"config.ini"});
}
#endif

// Round trip.

struct TRoundTripCase {
  std::string Name;
  std::string Value;
};

std::ostream& operator<<(std::ostream& out, const TRoundTripCase& c) { return out << c.Name; }

class ProfileRoundTrip : public ::testing::TestWithParam<TRoundTripCase> {};

TEST_P(ProfileRoundTrip, ReadGivesWhatWasWritten) {
  const std::string& value = GetParam().Value;
  TempDir dir;
  const std::string file = dir.Path() + kSep + "config.ini";
  ASSERT_TRUE(WriteProfileString(file, "Config", "LastPath", "/first"));
  ASSERT_TRUE(WriteProfileString(file, "Config", "Other", "kept"));
  ASSERT_TRUE(WriteProfileString(file, "config", "LASTPATH", value));
  EXPECT_EQ(ReadProfileString(file, "Config", "LastPath", kDefault), value);
  EXPECT_EQ(ReadProfileString(file, "Config", "Other", kDefault), "kept");
  EXPECT_EQ(ReadBytes(file), "[Config]\r\nLASTPATH=" + value + "\r\nOther=kept\r\n");
}

INSTANTIATE_TEST_SUITE_P(Values, ProfileRoundTrip,
                         ::testing::Values(TRoundTripCase{"Path", "/home/user/lisp"},
                                           TRoundTripCase{"Empty", ""},
                                           TRoundTripCase{"InnerBlanks", "/my  lisp files/a b"},
                                           TRoundTripCase{"EqualsAndSemicolon", "/a=b;c"},
                                           TRoundTripCase{"CyrillicBytes", "/\xcf\xf3\xf2\xfc/\xa8\xb8"},
                                           TRoundTripCase{"LongestValue", std::string(2047, 'p')}),
                         [](const ::testing::TestParamInfo<TRoundTripCase>& info) {
                           return info.param.Name;
                         });

}  // namespace
}  // namespace kelmora
