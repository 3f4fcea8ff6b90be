#include "source/sourcetext.h"
#include "support/tempdir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

namespace kelmora {
namespace {

using testing::kSep;

struct ScanRun {
  int exitCode;
  std::string out;
  std::string err;
};

QString ScanProgram() {
  QString program = QStringLiteral(KELMORA_SCAN_PATH);
  if (QDir::isRelativePath(program))
    program = QCoreApplication::applicationDirPath() + "/" + program;
  return program;
}

ScanRun Scan(const QStringList& args, const QString& program = ScanProgram()) {
  QProcess process;
#ifdef _WIN32
  // A copy elsewhere finds the libraries beside the original through the path.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("PATH", QDir::toNativeSeparators(QFileInfo(ScanProgram()).absolutePath()) + ";" +
                                 environment.value("PATH"));
  process.setProcessEnvironment(environment);
#endif
#ifndef _WIN32
  // A test acting as another user runs the tool wholly as that user: a
  // program started with only its effective user changed runs in the system's
  // secure mode, where LeakSanitizer cannot work.
  process.setChildProcessModifier([] {
    const uid_t user = ::geteuid();
    if (user != ::getuid() && ::setresuid(user, user, user) != 0)
      ::_exit(126);
  });
#endif
  process.start(program, args);
  EXPECT_TRUE(process.waitForFinished(60000));
  return {process.exitCode(), process.readAllStandardOutput().toStdString(),
          process.readAllStandardError().toStdString()};
}

QString Arg(const std::string& bytes) { return QString::fromLocal8Bit(bytes.c_str()); }

// A path as a JSON string holds it (Windows paths have backslashes to escape).
std::string JsonPath(const std::string& path) {
  std::string out;
  for (const char c : path)
    out += c == '\\' ? std::string("\\\\") : std::string(1, c);
  return out;
}

TEST(KelmoraScan, PrintsFilesNamesAndStatusLosslessly) {
  testing::TempDir dir;
  const std::string text = "(defun c:Go ()\r\n(defun \xcf\xf3\"\\\x01z (\r\n";
  dir.Write("b.lsp", text);
  dir.Write("a.lsp", "");
  const ScanRun run = Scan({Arg(dir.Path())});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::string d = JsonPath(dir.Path());
  const auto pos = run.out.find("\"name\": \"b.lsp\"");
  ASSERT_NE(pos, std::string::npos) << run.out;
  EXPECT_LT(run.out.find("\"name\": \"a.lsp\""), pos) << "files in list order";
  EXPECT_NE(run.out.find("\"path\": \"" + d + JsonPath(kSep) + "b.lsp\", \"size\": " + std::to_string(text.size()) + ", \"time\": "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\"names\": [\"c:Go\", \"\\u00cf\\u00f3\\\"\\\\\\u0001z\"]"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("\"status\": \"Функций:  2 . Из них команд:  1\"}\n"), std::string::npos)
      << run.out;
}

// Each name as its own file holds it, whatever the file's encoding, and each
// file with the encoding it was read in.
TEST(KelmoraScan, GivesEachFilesEncodingAndItsOwnBytes) {
  testing::TempDir dir;
  dir.Write("a.lsp", "(defun \xf2 ()");           // "т" in Windows-1251
  dir.Write("b.lsp", "(defun \xd1\x82 ()");       // "т" in UTF-8
  dir.Write("c.lsp", "\xEF\xBB\xBF(defun c ()");
  // The system's page is whatever the machine's is: Windows-1251 is named.
  const ScanRun list = Scan({"--code-pages", "1251", Arg(dir.Path())});
  ASSERT_EQ(list.exitCode, 0) << list.err;
  for (const char* expected : {"\"encoding\": \"windows-1251\", \"names\": [\"\\u00f2\"]",
                               "\"encoding\": \"utf-8\", \"names\": [\"\\u00d1\\u0082\"]",
                               "\"encoding\": \"utf-8-bom\", \"names\": [\"c\"]"})
    EXPECT_NE(list.out.find(expected), std::string::npos) << expected << "\n" << list.out;
  const ScanRun functions =
      Scan({"--code-pages", "1251", QStringLiteral("--tree"), QStringLiteral("functions"), Arg(dir.Path())});
  ASSERT_EQ(functions.exitCode, 0) << functions.err;
  EXPECT_NE(functions.out.find("{\"text\": \"\\u00f2\", \"file\": null, \"children\": [\n"
                               "    {\"text\": \"a.lsp\", \"file\": \"a.lsp\", \"children\": []},\n"
                               "    {\"text\": \"b.lsp\", \"file\": \"b.lsp\", \"children\": []}]}"),
            std::string::npos)
      << "one root, in the bytes of its first file\n" << functions.out;
}

TEST(KelmoraScan, ListsSubfoldersWhenAsked) {
  testing::TempDir dir;
  dir.Write("b.lsp", "(defun b ()");
  testing::MakeFolders(dir.Path() + kSep + "a");
  dir.Write("a" + kSep + "b.lsp", "(defun ab ()");
  const std::string d = JsonPath(dir.Path() + kSep);
  const ScanRun flat = Scan({Arg(dir.Path())});
  ASSERT_EQ(flat.exitCode, 0) << flat.err;
  EXPECT_EQ(flat.out.find("\"a"), std::string::npos) << "no subfolder without --subfolders";
  const ScanRun run = Scan({"--subfolders", Arg(dir.Path())});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const auto first = run.out.find("\"path\": \"" + d + "a" + JsonPath(kSep) + "b.lsp\"");
  const auto second = run.out.find("\"path\": \"" + d + "b.lsp\"");
  ASSERT_NE(first, std::string::npos) << run.out;
  EXPECT_LT(first, second) << run.out;
  EXPECT_NE(run.out.find("\"status\": \"Функций:  2 . Из них команд:  0\""), std::string::npos);
  const ScanRun tree = Scan({"--subfolders", "--tree", "files", Arg(dir.Path())});
  EXPECT_NE(tree.out.find("{\"text\": \"a" + JsonPath(kSep) + "b.lsp\""), std::string::npos) << tree.out;
}

#ifndef _WIN32
TEST(KelmoraScan, AFileLinkedIntoTwoSubfoldersIsListedOnce) {
  testing::TempDir dir;
  testing::MakeFolders(dir.Path() + kSep + "sub1");
  testing::MakeFolders(dir.Path() + kSep + "sub2");
  dir.Write("sub1" + kSep + "common.lsp", "(defun common ()");
  ASSERT_EQ(::symlink("../sub1/common.lsp", (dir.Path() + "/sub2/common.lsp").c_str()), 0);
  const ScanRun run = Scan({"--subfolders", Arg(dir.Path())});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("\"path\": \"" + dir.Path() + "/sub1/common.lsp\""), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("sub2"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\"status\": \"Функций:  1 . Из них команд:  0\""), std::string::npos) << run.out;
}

// A copy of the program that another user can start wherever the build lies
// (a checkout in a home folder that others cannot enter, /root for one).
std::string ProgramForOtherUser(const testing::TempDir& bin) {
  namespace fs = std::filesystem;
  const fs::path copy = fs::path(bin.Path()) / fs::path(ScanProgram().toStdString()).filename();
  fs::copy_file(ScanProgram().toStdString(), copy);
  fs::permissions(bin.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  return copy.string();
}

TEST(KelmoraScan, NamesASkippedSubfolderOnStderr) {
  testing::TempDir dir, bin;
  dir.Write("a.lsp", "(defun a ()");
  const testing::TUnlistableFolder locked(dir, "locked");
  const QString program = QString::fromStdString(ProgramForOtherUser(bin));
  ScanRun run;
  {
    // The child process inherits the user the test acts as (see Scan).
    const testing::TAsOtherUser nobody(dir);
    run = Scan({"--subfolders", Arg(dir.Path())}, program);
  }
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "kelmora-scan: skipped folder: " + locked.Path() + ": Permission denied\n");
  EXPECT_NE(run.out.find("a.lsp"), std::string::npos);
}
#endif

TEST(KelmoraScan, PrintsWhereANameIsUsedDefinitionsFirst) {
  testing::TempDir dir;
  dir.Write("a.lsp", "(foo)\r\n; foo\r\n(defun bar () 'FOO)");
  dir.Write("b.lsp", "\n\n(defun Foo (x)\r(foo x))");
  testing::MakeFolders(dir.Path() + kSep + "sub");
  dir.Write("sub" + kSep + "c.lsp", "(foo)");
  const std::string d = JsonPath(dir.Path() + kSep);
  const ScanRun run = Scan({"--uses", "foo", Arg(dir.Path())});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "{\"name\": \"foo\", \"uses\": [\n"
                     "  {\"path\": \"" + d + "b.lsp\", \"line\": 3, \"definition\": true},\n"
                     "  {\"path\": \"" + d + "a.lsp\", \"line\": 1, \"definition\": false},\n"
                     "  {\"path\": \"" + d + "a.lsp\", \"line\": 3, \"definition\": false},\n"
                     "  {\"path\": \"" + d + "b.lsp\", \"line\": 4, \"definition\": false}\n"
                     "]}\n");
  const ScanRun deep = Scan({"--uses", "foo", "--subfolders", Arg(dir.Path())});
  EXPECT_NE(deep.out.find("\"path\": \"" + d + "sub" + JsonPath(kSep) + "c.lsp\", \"line\": 1"),
            std::string::npos)
      << deep.out;
  const ScanRun none = Scan({"--uses", "nothing", Arg(dir.Path())});
  EXPECT_EQ(none.out, "{\"name\": \"nothing\", \"uses\": []}\n");
  EXPECT_EQ(Scan({"--uses", "foo", "--tree", "files", Arg(dir.Path())}).exitCode, 2);
}

// The name ends at its first blank: the tree shows it, and where it is used
// finds its definition under it.
TEST(KelmoraScan, TakesANameUpToItsFirstBlank) {
  testing::TempDir dir;
  dir.Write("a.lsp", "(defun LM:acdoc nil\r\n  (vla-get-activedocument))\r\n(LM:ACDOC)\r\n");
  const ScanRun tree = Scan({QStringLiteral("--tree"), QStringLiteral("functions"), Arg(dir.Path())});
  ASSERT_EQ(tree.exitCode, 0) << tree.err;
  EXPECT_NE(tree.out.find("{\"text\": \"LM:acdoc\", \"file\": \"a.lsp\", \"children\": []}"), std::string::npos)
      << tree.out;
  const ScanRun uses = Scan({"--uses", "LM:acdoc", Arg(dir.Path())});
  ASSERT_EQ(uses.exitCode, 0) << uses.err;
  const std::string a = JsonPath(dir.Path() + kSep + "a.lsp");
  EXPECT_EQ(uses.out, "{\"name\": \"LM:acdoc\", \"uses\": [\n"
                      "  {\"path\": \"" + a + "\", \"line\": 1, \"definition\": true},\n"
                      "  {\"path\": \"" + a + "\", \"line\": 3, \"definition\": false}\n"
                      "]}\n");
}

// A name outside ASCII is found in any case, in files of either encoding, as
// the tree takes it for one name.
TEST(KelmoraScan, FindsWhereANameOutsideAsciiIsUsedInAnyCase) {
  testing::TempDir dir;
  dir.Write("a.lsp", "(defun \xcf\xd0\xc8\xc2\xc5\xd2 ()\r\n");  // "ПРИВЕТ" in Windows-1251
  dir.Write("b.lsp", "(ПРИВЕТ 3)\r\n(Привет)\r\n; привет\r\n");
  const std::string d = JsonPath(dir.Path() + kSep);
  const ScanRun run = Scan({"--uses", QStringLiteral("привет"), "--code-pages", "1251", Arg(dir.Path())});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const auto uses = run.out.find("\"uses\": [");
  ASSERT_NE(uses, std::string::npos) << run.out;
  EXPECT_EQ(run.out.substr(uses), "\"uses\": [\n"
                                  "  {\"path\": \"" + d + "a.lsp\", \"line\": 1, \"definition\": true},\n"
                                  "  {\"path\": \"" + d + "b.lsp\", \"line\": 1, \"definition\": false},\n"
                                  "  {\"path\": \"" + d + "b.lsp\", \"line\": 2, \"definition\": false}\n"
                                  "]}\n");
}

// A file larger than the editor takes is skipped, named on stderr; the
// search goes on and succeeds.
TEST(KelmoraScan, SkipsAFileTooLargeToSearchNamingIt) {
  testing::TempDir dir;
  dir.Write("a.lsp", "(foo)");
  const std::string big = dir.Write("big.lsp", "(foo)\r\n" + std::string(kMaxEditorLine + 1, 'x'));
  const ScanRun run = Scan({"--uses", "foo", Arg(dir.Path())});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "kelmora-scan: skipped file: " + big + ": too large\n");
  EXPECT_EQ(run.out, "{\"name\": \"foo\", \"uses\": [\n"
                     "  {\"path\": \"" + JsonPath(dir.Path() + kSep) + "a.lsp\", \"line\": 1, \"definition\": false}\n"
                     "]}\n");
}

// Files not in UTF-8 are read in the code page that config.ini beside the
// tool names, as the program reads them, and the list names that code page.
TEST(KelmoraScan, ReadsFilesInTheCodePageOfTheSettingsBesideIt) {
  testing::TempDir home;  // a copy of the tool with settings of its own
  const QString copy = Arg(home.Path() + kSep) + QFileInfo(ScanProgram()).fileName();
  ASSERT_TRUE(QFile::copy(ScanProgram(), copy));
  home.Write("config.ini", "[Config]\r\nCodePage=1252\r\n");
  testing::TempDir dir;
  dir.Write("a.lsp", "(defun caf\xe9 ()\r\n");  // "café" in Windows-1252, "cafй" in Windows-1251
  const ScanRun list = Scan({Arg(dir.Path())}, copy);
  ASSERT_EQ(list.exitCode, 0) << list.err;
  EXPECT_NE(list.out.find("\"encoding\": \"windows-1252\", \"names\": [\"caf\\u00e9\"]"), std::string::npos)
      << list.out;
  const ScanRun uses = Scan({"--uses", QStringLiteral("CAFÉ"), Arg(dir.Path())}, copy);
  EXPECT_NE(uses.out.find("\"line\": 1, \"definition\": true"), std::string::npos) << uses.out;

  const ScanRun usual = Scan({"--uses", QStringLiteral("CAFÉ"), "--code-pages", "1251", Arg(dir.Path())});
  EXPECT_EQ(usual.out.find("\"line\""), std::string::npos) << "in Windows-1251 the name is another\n" << usual.out;
  EXPECT_NE(Scan({"--code-pages", "1251", Arg(dir.Path())}).out.find("\"encoding\": \"windows-1251\""),
            std::string::npos);
  // Without settings, the system's page.
  const std::string system = "\"encoding\": \"windows-" + std::to_string(SystemCodePage()) + "\"";
  EXPECT_NE(Scan({Arg(dir.Path())}).out.find(system), std::string::npos) << system;
}

// With several pages each file takes the one its words fit, and says which.
TEST(KelmoraScan, NamesEachFilesCodePage) {
  testing::TempDir dir;
  dir.Write("fr.lsp", "; S\xe9lectionnez le point de d\xe9part\r\n(defun d\xe9part ()\r\n");
  dir.Write("ru.lsp", "; \xcf\xf0\xee\xe2\xe5\xf0\xea\xe0 \xf2\xee\xf7\xea\xe8\r\n(defun a ()\r\n");
  dir.Write("zh.lsp", ";\xc1\xac\xbd\xd3\xcf\xdf\xb6\xce\r\n(defun \xd6\xd0\xce\xc4 ()\r\n");
  dir.Write("u8.lsp", "; \xe8\xbf\x9e\r\n(defun b ()\r\n");
  dir.Write("bom.lsp", "\xEF\xBB\xBF(defun c ()\r\n");
  const ScanRun run = Scan({"--code-pages", "1251,1252,936", Arg(dir.Path())});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  for (const char* expected : {"\"name\": \"fr.lsp\"", "\"encoding\": \"windows-1252\", \"names\": [\"d\\u00e9part\"]",
                               "\"encoding\": \"windows-1251\", \"names\": [\"a\"]",
                               "\"encoding\": \"windows-936\"", "\"encoding\": \"utf-8\", \"names\": [\"b\"]",
                               "\"encoding\": \"utf-8-bom\", \"names\": [\"c\"]"})
    EXPECT_NE(run.out.find(expected), std::string::npos) << expected << "\n" << run.out;
  // A Chinese name is found by its characters in a file in GBK.
  const ScanRun uses = Scan({"--uses", QStringLiteral("中文"), "--code-pages", "1251,1252,936", Arg(dir.Path())});
  EXPECT_NE(uses.out.find("\"line\": 2, \"definition\": true"), std::string::npos) << uses.out;

  for (const char* wrong : {"1251,54936", "x", ""}) {
    const ScanRun refused = Scan({"--code-pages", wrong, Arg(dir.Path())});
    EXPECT_EQ(refused.exitCode, 1) << wrong;
    EXPECT_EQ(refused.out, "") << wrong;
    EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << wrong << refused.err;
  }
}

TEST(KelmoraScan, MissingFolderFailsNamingIt) {
  const ScanRun run = Scan({QStringLiteral("/nonexistent/folder")});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("/nonexistent/folder"), std::string::npos);
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
}

TEST(KelmoraScan, UnreadableFileFailsNamingIt) {
  testing::TempDir dir;
  dir.Write("a.lsp", "(defun a ()");
  const testing::TUnreadableFile broken(dir, "broken.lsp");
  const ScanRun run = Scan({Arg(dir.Path())});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find(dir.Path() + kSep + "broken.lsp"), std::string::npos) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
}

// With --subfolders it is skipped and named, as the program does, and the rest is read.
TEST(KelmoraScan, WithSubfoldersAnUnreadableFileIsSkippedAndNamed) {
  testing::TempDir dir;
  dir.Write("a.lsp", "(defun a ()");
  testing::MakeFolders(dir.Path() + kSep + "sub");
  const testing::TUnreadableFile broken(dir, "sub" + kSep + "broken.lsp");
#ifdef _WIN32
  const std::string reason = "Permission denied";
#else
  const std::string reason = "No such file or directory";
#endif
  for (const QStringList& args : {QStringList{"--subfolders"}, QStringList{"--subfolders", "--tree", "files"},
                                  QStringList{"--uses", "a", "--subfolders"}}) {
    SCOPED_TRACE(args.join(' ').toStdString());
    const ScanRun run = Scan(args + QStringList{Arg(dir.Path())});
    EXPECT_EQ(run.exitCode, 0) << run.err;
#ifdef _WIN32
    // The search for uses shares the file with its writer, so it reads it.
    if (args.contains("--uses")) {
      EXPECT_EQ(run.err, "");
      continue;
    }
#endif
    EXPECT_EQ(run.err, "kelmora-scan: skipped file: " + broken.Path() + ": " + reason + "\n");
    EXPECT_NE(run.out.find("a.lsp"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("broken"), std::string::npos) << run.out;
  }
}

}  // namespace
}  // namespace kelmora

namespace kelmora {
namespace {

TEST(KelmoraScan, PrintsTheTreeOfEitherView) {
  testing::TempDir dir;
  dir.Write("a.lsp", "(defun foo ()\r\n(defun one ()");
  dir.Write("b.lsp", "(defun FOO ()");
  const ScanRun functions = Scan({QStringLiteral("--tree"), QStringLiteral("functions"), Arg(dir.Path())});
  ASSERT_EQ(functions.exitCode, 0) << functions.err;
  EXPECT_EQ(functions.out,
            "{\"tree\": [\n"
            "  {\"text\": \"foo\", \"file\": null, \"children\": [\n"
            "    {\"text\": \"a.lsp\", \"file\": \"a.lsp\", \"children\": []},\n"
            "    {\"text\": \"b.lsp\", \"file\": \"b.lsp\", \"children\": []}]},\n"
            "  {\"text\": \"one\", \"file\": \"a.lsp\", \"children\": []}\n"
            "], \"status\": \"Функций:  3 . Из них команд:  0\"}\n");
  const ScanRun files = Scan({QStringLiteral("--tree"), QStringLiteral("files"), Arg(dir.Path())});
  ASSERT_EQ(files.exitCode, 0) << files.err;
  EXPECT_NE(files.out.find("{\"text\": \"b.lsp\", \"file\": \"b.lsp\", \"children\": [\n"
                           "    {\"text\": \"FOO\", \"file\": \"b.lsp\", \"children\": []}]}"),
            std::string::npos)
      << files.out;
}

TEST(KelmoraScan, RefusesAnUnknownView) {
  testing::TempDir dir;
  const ScanRun run = Scan({QStringLiteral("--tree"), QStringLiteral("sideways"), Arg(dir.Path())});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.out, "");
}

}  // namespace
}  // namespace kelmora

namespace kelmora {
namespace {

// The checker's command: the findings of all the folder's files as one
// library, by file in list order, then by line, kind and name.
TEST(KelmoraScan, ChecksTheFolderAsOneLibrary) {
  testing::TempDir dir;
  dir.Write("b.lsp", "(defun c:go (/ unused)\r\n  (setq x 1)\r\n  (helper) (nowhere))\r\n");
  dir.Write("a.lsp", "(defun helper () (setq \xe0x 1))\n(defun lonely () 1)\n(princ \"open");
  testing::MakeFolders(dir.Path() + kSep + "sub");
  dir.Write("sub" + kSep + "c.lsp", "(nowhere)");
  const std::string d = JsonPath(dir.Path() + kSep);
  const ScanRun run = Scan({"--check", Arg(dir.Path())});
  EXPECT_EQ(run.exitCode, 2) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out,
            "{\"findings\": [\n"
            "  {\"path\": \"" + d + "a.lsp\", \"line\": 1, \"kind\": \"undeclared\", \"name\": \"\\u00e0x\", \"function\": \"helper\"},\n"
            "  {\"path\": \"" + d + "a.lsp\", \"line\": 2, \"kind\": \"unused-function\", \"name\": \"lonely\", \"function\": \"lonely\"},\n"
            "  {\"path\": \"" + d + "a.lsp\", \"line\": 3, \"kind\": \"unclosed-paren\", \"name\": \"\", \"function\": \"\"},\n"
            "  {\"path\": \"" + d + "a.lsp\", \"line\": 3, \"kind\": \"unclosed-string\", \"name\": \"\", \"function\": \"\"},\n"
            "  {\"path\": \"" + d + "b.lsp\", \"line\": 1, \"kind\": \"unused-local\", \"name\": \"unused\", \"function\": \"c:go\"},\n"
            "  {\"path\": \"" + d + "b.lsp\", \"line\": 2, \"kind\": \"undeclared\", \"name\": \"x\", \"function\": \"c:go\"},\n"
            "  {\"path\": \"" + d + "b.lsp\", \"line\": 3, \"kind\": \"unknown-function\", \"name\": \"nowhere\", \"function\": \"c:go\"}\n"
            "]}\n");
  const ScanRun deep = Scan({"--check", "--subfolders", Arg(dir.Path())});
  EXPECT_EQ(deep.exitCode, 2) << deep.err;
  const std::string last = "  {\"path\": \"" + d + "sub" + JsonPath(kSep) +
                           "c.lsp\", \"line\": 1, \"kind\": \"unknown-function\", \"name\": \"nowhere\", \"function\": \"\"}\n]}\n";
  ASSERT_GE(deep.out.size(), last.size());
  EXPECT_EQ(deep.out.substr(deep.out.size() - last.size()), last) << deep.out;
}

TEST(KelmoraScan, ACleanLibraryHasNoFindings) {
  testing::TempDir dir;
  dir.Write("a.lsp", "(defun c:ok (/ n) (setq n 1) (princ n))");
  const ScanRun run = Scan({"--check", Arg(dir.Path())});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "{\"findings\": []}\n");
  EXPECT_EQ(Scan({"--check", Arg(testing::TempDir().Path())}).out, "{\"findings\": []}\n");
}

// A CI job reads 2 as "the library has faults": no error may give it.
TEST(KelmoraScan, ACheckThatCannotRunFailsWithOne) {
  testing::TempDir dir;
  dir.Write("a.lsp", "(defun c:ok () 1)");
  const testing::TUnreadableFile broken(dir, "broken.lsp");
  const ScanRun unreadable = Scan({"--check", Arg(dir.Path())});
  EXPECT_EQ(unreadable.exitCode, 1);
  EXPECT_EQ(unreadable.out, "");
  EXPECT_NE(unreadable.err.find(dir.Path() + kSep + "broken.lsp"), std::string::npos) << unreadable.err;
  EXPECT_EQ(std::count(unreadable.err.begin(), unreadable.err.end(), '\n'), 1);
  // With subfolders, as the scan, the check skips the file and names it: the
  // library is the files that can be read.
  const ScanRun skipped = Scan({"--check", "--subfolders", Arg(dir.Path())});
  EXPECT_EQ(skipped.exitCode, 0) << skipped.err;
  EXPECT_EQ(skipped.out, "{\"findings\": []}\n");
  EXPECT_EQ(skipped.err.find("kelmora-scan: skipped file: " + dir.Path() + kSep + "broken.lsp: "), 0u) << skipped.err;
  EXPECT_EQ(std::count(skipped.err.begin(), skipped.err.end(), '\n'), 1);
  const ScanRun missing = Scan({"--check", QStringLiteral("/nonexistent/folder")});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.out, "");
  const ScanRun usage = Scan({"--check", "--uses", "x", Arg(dir.Path())});
  EXPECT_EQ(usage.exitCode, 1);
  EXPECT_EQ(usage.out, "");
}

#ifndef _WIN32
// The names and prefixes of [Check] Known in the config.ini beside the program
// are known. The program is copied beside a config.ini of the test's own.
TEST(KelmoraScan, TakesTheKnownNamesOfTheSettings) {
  testing::TempDir program;
  const std::string copy = program.Path() + kSep + "kelmora-scan";
  ASSERT_TRUE(QFile::copy(QStringLiteral(KELMORA_SCAN_PATH), QString::fromStdString(copy)));
  program.Write("config.ini", "[Config]\r\nLastPath=/tmp\r\n[Check]\r\nKnown=nowhere, dos_*\r\n");
  testing::TempDir dir;
  dir.Write("a.lsp", "(defun c:go () (nowhere) (DOS_MSGBOX) (elsewhere))");
  QProcess process;
  process.start(QString::fromStdString(copy), {"--check", Arg(dir.Path())});
  ASSERT_TRUE(process.waitForFinished(60000));
  const std::string out = process.readAllStandardOutput().toStdString();
  EXPECT_EQ(process.exitCode(), 2) << process.readAllStandardError().toStdString();
  EXPECT_EQ(out, "{\"findings\": [\n  {\"path\": \"" + JsonPath(dir.Path() + kSep) +
                     "a.lsp\", \"line\": 1, \"kind\": \"unknown-function\", \"name\": \"elsewhere\", "
                     "\"function\": \"c:go\"}\n]}\n");
}
#endif

}  // namespace
}  // namespace kelmora

namespace kelmora {
namespace {

// What a command needs: the definitions by file in list order and by line,
// their files, and the calls nothing defines, each once as first written,
// in the tree's order; names in their files' bytes, NAME as typed.
TEST(KelmoraScan, PrintsWhatANameNeeds) {
  testing::TempDir dir;
  dir.Write("b.lsp", "(defun helper ()\r\n  (\xe0ux) (Zeta))\r\n(defun unused () (princ))\r\n");
  dir.Write("a.lsp", "(defun c:go ()\n  (mapcar 'helper l)\n  (nowhere))\n\n(defun \xc0UX () (deep) (ZETA) (alpha))\n");
  testing::MakeFolders(dir.Path() + kSep + "sub");
  dir.Write("sub" + kSep + "c.lsp", "(defun deep () 1)\n(defun helper () (nowhere))");
  const std::string d = JsonPath(dir.Path() + kSep);
  const ScanRun run = Scan({"--needs", "C:Go", Arg(dir.Path())});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out,
            "{\"name\": \"C:Go\", \"needs\": [\n"
            "  {\"path\": \"" + d + "a.lsp\", \"line\": 1, \"name\": \"c:go\"},\n"
            "  {\"path\": \"" + d + "a.lsp\", \"line\": 5, \"name\": \"\\u00c0UX\"},\n"
            "  {\"path\": \"" + d + "b.lsp\", \"line\": 1, \"name\": \"helper\"}\n"
            "], \"files\": [\n"
            "  \"" + d + "a.lsp\",\n"
            "  \"" + d + "b.lsp\"\n"
            "], \"missing\": [\n"
            "  \"alpha\",\n"
            "  \"deep\",\n"
            "  \"nowhere\",\n"
            "  \"ZETA\"\n"
            "]}\n");
  // The subfolder's definitions join the library: deep is defined, helper twice.
  const ScanRun deep = Scan({"--needs", "c:go", "--subfolders", Arg(dir.Path())});
  EXPECT_EQ(deep.exitCode, 0) << deep.err;
  const std::string c = d + "sub" + JsonPath(kSep) + "c.lsp";
  EXPECT_NE(deep.out.find("  {\"path\": \"" + d + "b.lsp\", \"line\": 1, \"name\": \"helper\"},\n"
                          "  {\"path\": \"" + c + "\", \"line\": 1, \"name\": \"deep\"},\n"
                          "  {\"path\": \"" + c + "\", \"line\": 2, \"name\": \"helper\"}\n"
                          "], \"files\": ["),
            std::string::npos)
      << deep.out;
  EXPECT_NE(deep.out.find("\"missing\": [\n  \"alpha\",\n  \"nowhere\",\n  \"ZETA\"\n]}\n"), std::string::npos)
      << deep.out;
}

TEST(KelmoraScan, ANameNothingDefinesNeedsNothing) {
  testing::TempDir dir;
  dir.Write("a.lsp", "(defun c:go () (nowhere))\n(setq x 1)");
  for (const char* name : {"x", "nowhere", "c:gone"}) {
    const ScanRun run = Scan({"--needs", name, Arg(dir.Path())});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "{\"name\": \"" + std::string(name) + "\", \"needs\": [], \"files\": [], \"missing\": []}\n");
  }
}

// As the rest of kelmora-scan: a file that cannot be read ends it, unless
// subfolders are read, when it is skipped and named; a wrong command line
// or a missing folder ends it too.
TEST(KelmoraScan, NeedsFailAsTheScanDoes) {
  testing::TempDir dir;
  dir.Write("a.lsp", "(defun c:go () 1)");
  const testing::TUnreadableFile broken(dir, "broken.lsp");
  const ScanRun unreadable = Scan({"--needs", "c:go", Arg(dir.Path())});
  EXPECT_EQ(unreadable.exitCode, 1);
  EXPECT_EQ(unreadable.out, "");
  EXPECT_NE(unreadable.err.find("cannot read file: " + dir.Path() + kSep + "broken.lsp"), std::string::npos)
      << unreadable.err;
  EXPECT_EQ(std::count(unreadable.err.begin(), unreadable.err.end(), '\n'), 1);
  const ScanRun skipped = Scan({"--needs", "c:go", "--subfolders", Arg(dir.Path())});
  EXPECT_EQ(skipped.exitCode, 0);
  EXPECT_NE(skipped.err.find("skipped file: " + dir.Path() + kSep + "broken.lsp"), std::string::npos)
      << skipped.err;
  EXPECT_NE(skipped.out.find("a.lsp\", \"line\": 1, \"name\": \"c:go\"}"), std::string::npos) << skipped.out;
  const ScanRun missing = Scan({"--needs", "c:go", QStringLiteral("/nonexistent/folder")});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.out, "");
  for (const QStringList& args : {QStringList{"--needs"}, QStringList{"--needs", "a", "--check"},
                                  QStringList{"--needs", "a", "--uses", "b"}, QStringList{"--needs", "a", "--tree", "files"}}) {
    const ScanRun usage = Scan(args + QStringList{Arg(dir.Path())});
    EXPECT_EQ(usage.exitCode, 2) << args.join(' ').toStdString();
    EXPECT_EQ(usage.out, "");
  }
}

}  // namespace
}  // namespace kelmora
