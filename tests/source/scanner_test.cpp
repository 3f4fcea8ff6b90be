#include "source/scanner.h"

#include "source/reference_scanner.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace kelmora {
namespace {

using testing::ReferenceScan;
using testing::ReferenceStrip;
using testing::TempDir;

TNameList ScanText(std::string_view text) {
  TDefinitionScanner scanner;
  scanner.Feed(text);
  return scanner.Finish();
}

struct ScanCase {
  const char* what;
  std::string text;
  TNameList names;
};

void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.what; }

class ScannerRules : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ScannerRules, FindsExactlyTheseNames) {
  const ScanCase& c = GetParam();
  EXPECT_EQ(ScanText(c.text), c.names) << c.what;
  EXPECT_EQ(ReferenceScan(c.text), c.names) << c.what << " (reference)";
}

const ScanCase kScanCases[] = {
    {"line cut at first semicolon", "(defun foo (a) ; (defun bar ()", {"foo"}},
    {"semicolon in a string starts a comment too", "(setq s \"a;b\") (defun hid (x)\r\n", {}},
    {"search ignores case, name keeps it", "(DEFUN Foo (a)", {"Foo"}},
    {"tab after defun", "(defun\tfoo (a)", {}},
    {"line break after defun", "(defun\r\nfoo (a)", {}},
    {"two spaces after defun", "(defun  foo (a)", {"foo"}},
    {"last definition without paren", "(defun a (x))\r\n(defun tail", {"a"}},
    {"no definitions", "(setq x 1)\r\n", {}},
    {"empty name", "(defun (x)", {""}},
    {"a name ends at the first space", "(defun foo bar (x)", {"foo"}},
    {"an empty argument list written nil", "(defun LM:acdoc nil (foo))", {"LM:acdoc"}},
    {"a documentation string before the first paren", "(defun block:readme nil \"see (x)\"\r\n  (princ))",
     {"block:readme"}},
    {"a name ends at a tab", "(defun foo\tbar (x)", {"foo"}},
    {"a name ends at a line break", "(defun foo\nbar (x)", {"foo"}},
    {"a name ends at a lone CR", "(DEFUN ,\n\r\r|(\x1d\r\x1d\r", {","}},
    {"blanks and line breaks before the name are passed over", "(defun \r\n\t foo (x)", {"foo"}},
    {"other control characters are trimmed, not ends", "(defun \x01" "foo\x1f" "bar\x02 baz (", {"foo\x1f" "bar"}},
    {"a name without a paren after its blank is no name", "(defun a nil (x))\r\n(defun tail nil", {"a"}},
    {"the search resumes inside what follows the name", "(defun a b (defun c (x)", {"a", "c"}},
    {"a comment between the name and its paren", "(defun foo ; (defun bar\r\n  (x)", {"foo"}},
    {"semicolon ending its line is no comment", "(defun foo;\r\n  (x)", {"foo;"}},
    {"block comment on one line", ";| (defun hidden () |;\r\n", {}},
    {"block comment over lines", ";|\r\n(defun hidden ()\r\n|;\r\n", {}},
    {"plain comment after block marker survives", "x ;| c |; ; (defun y (", {"y"}},
    {"unclosed block comment", "(defun a ()) ;| never closed (defun b ()", {"a"}},
    {"text before opening marker survives", "(defun x;|c|;(a)", {"x"}},
    {"stray closing marker leaves later comments in place",
     "|;\r\n;| (defun inside (x) |;\r\n", {"inside"}},
    {"comment nested in a comment after a stray closer is removed",
     "|;\r\n;| ;| (defun deep ( |; (defun shallow ( |;\r\n", {"shallow"}},
    {"semicolon before closing marker keeps comment open",
     ";| start\r\n text ; more |;\r\n(defun real (\r\n", {}},
    {"nested block comments go whole", ";| a ;| b |; (defun c ( |; (defun d (", {"d"}},
    {"CR-only line ends", "(defun a ;x\r(defun b (\r", {"a", "b"}},
    {"resume right after the consumed defun", "(defun a (defun b ( x))", {"a", "b"}},
    {"NUL ends the text", std::string("(defun a (\0(defun b (", 21), {"a"}},
    {"duplicates kept", "(defun a ()\r\n(defun A ()\r\n(defun a ()", {"a", "A", "a"}},
    {"8-bit bytes in names", "(defun \xc1\xe5\xe9 (\x98\xff)", {"\xc1\xe5\xe9"}},
    {"bar-semicolon-bar opens a comment", "(defun a (|;|(defun b (\r\n", {"a"}},
    {"empty text", "", {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ScannerRules, ::testing::ValuesIn(kScanCases));

// Random texts built from the characters the rules care about, fed to the
// scanner in random pieces: the names must equal the plain method's.
class SmallRandom {
 public:
  explicit SmallRandom(uint64_t seed) : FState(seed) {}
  uint64_t Next() {
    FState += 0x9E3779B97F4A7C15ULL;
    uint64_t z = FState;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  size_t Below(size_t n) { return size_t(Next() % n); }

 private:
  uint64_t FState;
};

std::string RandomText(SmallRandom& rnd) {
  static const std::vector<std::string> pieces = {
      "(defun ", "(DeFuN ", "(defun", ";", ";|", "|;", "|", "(", " ", "\r\n", "\r", "\n",
      "foo", "C:bar", "x", "\t", std::string(1, '\0'), "\xe9", "(defun  ", ")"};
  std::string text;
  const size_t count = rnd.Below(60);
  for (size_t i = 0; i < count; ++i)
    text += pieces[rnd.Below(pieces.size())];
  return text;
}

TEST(Scanner, AgreesWithThePlainMethodOnRandomTextsInRandomPieces) {
  SmallRandom rnd(20261215);
  for (int round = 0; round < 20000; ++round) {
    const std::string text = RandomText(rnd);
    // Now and then names longer than a few bytes are left out.
    const size_t limit = round % 4 ? kMaxNameLength : rnd.Below(6);
    TDefinitionScanner scanner(limit);
    for (size_t at = 0; at < text.size();) {
      const size_t piece = 1 + rnd.Below(text.size() - at);
      scanner.Feed(std::string_view(text).substr(at, piece));
      at += piece;
    }
    ASSERT_EQ(scanner.Finish(), ReferenceScan(text, limit))
        << "limit " << limit << ", text: " << ::testing::PrintToString(text);
  }
}

// The scanner keeps no more of a name than the longest it may keep; a longer
// name is left out, whatever pieces it came in and however it ends.
TEST(Scanner, LeavesOutANameLongerThanTheLimit) {
  const struct {
    const char* What;
    std::string Text;
    TNameList Names;
  } cases[] = {
      {"at the limit", "(defun abcd (x)", {"abcd"}},
      {"one byte over", "(defun abcde (x)(defun ok (", {"ok"}},
      {"over, ended by a blank", "(defun abcdefgh nil (x)", {}},
      {"trailing control characters do not count", "(defun abcd\x01\x01 (", {"abcd"}},
      {"a control character inside counts", "(defun ab\x01" "cd (", {}},
      {"leading blanks do not count", "(defun \r\n    abcd (", {"abcd"}},
  };
  for (const auto& c : cases) {
    for (size_t piece : {size_t(1), size_t(3), c.Text.size()}) {
      TDefinitionScanner scanner(4);
      for (size_t at = 0; at < c.Text.size(); at += piece)
        scanner.Feed(std::string_view(c.Text).substr(at, piece));
      EXPECT_EQ(scanner.Finish(), c.Names) << c.What << ", pieces of " << piece;
    }
    EXPECT_EQ(ReferenceScan(c.Text, 4), c.Names) << c.What << " (reference)";
  }
}

TEST(StripBlockComments, AgreesWithThePlainMethodOnRandomTexts) {
  SmallRandom rnd(7);
  for (int round = 0; round < 20000; ++round) {
    const std::string text = RandomText(rnd);
    ASSERT_EQ(StripBlockComments(text), ReferenceStrip(text)) << ::testing::PrintToString(text);
  }
}

TEST(StripBlockComments, FollowsTheDepthCounter) {
  EXPECT_EQ(StripBlockComments("a ;| b ;| c |; d |; e"), "a  e");
  EXPECT_EQ(StripBlockComments("a |; b ;| c |; d"), "a |; b ;| c |; d");
  EXPECT_EQ(StripBlockComments("a ;| b"), "a ");
  EXPECT_EQ(StripBlockComments(";|"), "");
}

TEST(ReadFileFunctions, StoresNamesAndTheStampOfTheFile) {
  TempDir dir;
  const std::string path = dir.Write("a.lsp", "(defun c:one ()\r\n(defun two (x)\r\n");
  testing::SetWriteTime(path, 1700000000, 123456789);

  TFileFuncList record(path);
  ReadFileFunctions(record);

  EXPECT_EQ(record.Names(), (TNameList{"c:one", "two"}));
  EXPECT_EQ(record.FileSize, 33u);
  // 1700000000 s after 1970 is 13344473600 s after 1601; the nanoseconds count in 100s.
  EXPECT_EQ(record.FileTime.Ticks(), 13344473600ULL * 10000000ULL + 1234567ULL);
  EXPECT_EQ(record.FileTime.Low, uint32_t(record.FileTime.Ticks()));
  EXPECT_EQ(record.FileTime.High, uint32_t(record.FileTime.Ticks() >> 32));
}

TEST(ReadFileFunctions, FileThatCannotBeOpenedLosesItsNamesAndKeepsItsStamp) {
  TempDir dir;
  const std::string path = dir.Write("a.lsp", "(defun one ()");
  TFileFuncList record(path);
  ReadFileFunctions(record);
  const TFileStamp before = record.Stamp();
  ASSERT_EQ(record.Count(), 1);

  ASSERT_TRUE(std::filesystem::remove(path));
  EXPECT_THROW(ReadFileFunctions(record), EFOpenError);
  EXPECT_EQ(record.Count(), 0);
  EXPECT_EQ(record.Stamp(), before);
}

#ifndef _WIN32
// Windows has no named pipes in its folders.
TEST(ReadFileFunctions, RefusesWhatIsNotARegularFileWithoutBlocking) {
  TempDir dir;
  const std::string fifo = dir.Path() + "/pipe.lsp";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  TFileFuncList record(fifo);
  EXPECT_THROW(ReadFileFunctions(record), EFOpenError);
}
#endif

TEST(ReadFileFunctions, FindsNamesAcrossTheReadingChunksOfALargeFile) {
  TempDir dir;
  // One long line; "(defun " and the names straddle the 1 MiB read boundaries.
  std::string text(size_t(1) << 20, 'x');
  text.replace(text.size() - 3, 3, "(de");
  text += "fun across-one (x) ";
  text += std::string((size_t(1) << 20) - text.size() % (size_t(1) << 20) - 4, ' ');
  text += "(defun split-name (";
  text += std::string(3 << 20, 'y');
  text += ";|";
  const std::string path = dir.Write("big.lsp", text);
  TFileFuncList record(path);
  ReadFileFunctions(record);
  EXPECT_EQ(record.Names(), ReferenceScan(text));
  EXPECT_EQ(record.Names(), (TNameList{"across-one", "split-name"}));
  EXPECT_EQ(record.FileSize, text.size());
}

}  // namespace
}  // namespace kelmora
