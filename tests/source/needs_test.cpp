#include "source/needs.h"

#include "platform/textcompare.h"
#include "source/reference_checker.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <map>
#include <set>

namespace kelmora {
namespace {

using testing::kSep;

// What a user reads of the needs: "FILE:LINE NAME" a line, then the files
// and the missing names, the files named without their folder.
std::string Shown(const TNeeds& needs, const std::string& folder) {
  const auto name = [&](const std::string& path) { return path.substr(folder.size() + kSep.size()); };
  std::string out;
  for (const TNeeds::TNeed& need : needs.Needs)
    out += name(need.Path) + ":" + std::to_string(need.Line) + " " + need.Name + "\n";
  out += "files:";
  for (const std::string& path : needs.Files)
    out += " " + name(path);
  out += "\nmissing:";
  for (const TNeeds::TMissing& missing : needs.Missing)
    out += " " + missing.Name;
  return out;
}

// A library of files written in this order, which is its list's order.
struct Library {
  testing::TempDir Dir;
  std::vector<std::string> Paths;
  explicit Library(const std::vector<std::pair<std::string, std::string>>& files) {
    for (const auto& [name, text] : files)
      Paths.push_back(Dir.Write(name, text));
  }
};

struct NeedsCase {
  const char* Title;
  std::vector<std::pair<std::string, std::string>> Files;
  const char* Name;
  std::string Expected;
};

class Needs : public ::testing::TestWithParam<NeedsCase> {};

// Read at once, or skimmed with the bodies read as they are needed: the same needs.
TEST_P(Needs, FollowsTheCallsOfAFunctionThroughTheLibrary) {
  const NeedsCase& c = GetParam();
  const Library library(c.Files);
  for (const char* how : {"read", "skimmed", "indexed"}) {
    TLibraryDefinitions definitions(AutoLispKnownNames());
    if (how[0] == 'i')
      definitions.IndexAll(library.Paths);
    else
      definitions.ReadAll(library.Paths, how[0] == 's');
    EXPECT_EQ(Shown(FindNeeds(definitions, c.Name), library.Dir.Path()), c.Expected) << c.Title << " (" << how << ")";
  }
}

const NeedsCase kCases[] = {
    {"a chain of calls, and what it does not reach",
     {{"a.lsp", "(defun c:go ()\n  (step1))\n(defun step1 () (step2))\n(defun unrelated () (step1))\n"
                "(defun step2 () (princ))"}},
     "c:go",
     "a.lsp:1 c:go\na.lsp:3 step1\na.lsp:5 step2\nfiles: a.lsp\nmissing:"},
    {"a cycle of two functions in two files",
     {{"a.lsp", "\n(defun ping (n)\n  (if (> n 0) (pong (1- n))))"}, {"b.lsp", "(defun pong (n) (ping n))"}},
     "pong",
     "a.lsp:2 ping\nb.lsp:1 pong\nfiles: a.lsp b.lsp\nmissing:"},
    {"every definition of a name defined twice, each with its own needs",
     {{"a.lsp", "(defun c:go () (util))"},
      {"b.lsp", "(defun util () (one))"},
      {"c.lsp", "(defun two () 2)\n(defun UTIL () (two))\n(defun one () 1)\n(defun three () 3)"}},
     "c:go",
     "a.lsp:1 c:go\nb.lsp:1 util\nc.lsp:1 two\nc.lsp:2 UTIL\nc.lsp:3 one\nfiles: a.lsp b.lsp c.lsp\nmissing:"},
    {"a quoted function name passed to mapcar",
     {{"a.lsp", "(defun c:go () (mapcar 'twice '(1 2)))"}, {"b.lsp", "(defun twice (x) (* 2 x))"}},
     "c:go",
     "a.lsp:1 c:go\nb.lsp:1 twice\nfiles: a.lsp b.lsp\nmissing:"},
    {"(function name) and a name in a quoted list",
     {{"a.lsp", "(defun c:go (l) (mapcar (function twice) l) (apply 'max '(thrice)))"},
      {"b.lsp", "(defun twice (x) (* 2 x))\n(defun thrice (x) (* 3 x))"}},
     "c:go",
     "a.lsp:1 c:go\nb.lsp:1 twice\nb.lsp:2 thrice\nfiles: a.lsp b.lsp\nmissing:"},
    {"a function held in a variable: the function is needed, the call of the variable misses nothing",
     {{"a.lsp", "(defun c:go (/ f)\n  (setq f helper)\n  (f 2)\n  (*action*))"},
      {"b.lsp", "(setq *action* 'other)\n(defun helper (x) x)\n(defun other () 1)"}},
     "c:go",
     "a.lsp:1 c:go\nb.lsp:2 helper\nfiles: a.lsp b.lsp\nmissing:"},
    {"a name only in a string or a comment is not needed",
     {{"a.lsp", "(defun c:go ()\n  (princ \"(helper)\") ; (helper)\n  ;| (helper) |;\n  (princ))"},
      {"b.lsp", "(defun helper () 1)"}},
     "c:go",
     "a.lsp:1 c:go\nfiles: a.lsp\nmissing:"},
    {"an argument named as a function is no need; the name in the defun is none",
     {{"a.lsp", "(defun c:go (helper / other) (princ))\n(defun other () 1)\n(defun helper () 1)"}},
     "c:go",
     "a.lsp:1 c:go\nfiles: a.lsp\nmissing:"},
    {"missing calls: each name once as first written, in the tree's order",
     {{"a.lsp", "(defun c:go (arg)\n  (Nowhere 1)\n  (arg)\n  (zeta)\n  (util)\n  (set-later))\n(nope)"},
      {"b.lsp", "(defun util () (nowhere 2) (alpha) (vla-get-name x) (princ))\n(setq set-later nil)"}},
     "c:go",
     "a.lsp:1 c:go\nb.lsp:1 util\nfiles: a.lsp b.lsp\nmissing: alpha Nowhere zeta"},
    {"a name the library does not define needs nothing",
     {{"a.lsp", "(defun c:go () (nowhere))\n(setq x 1)"}},
     "x",
     "files:\nmissing:"},
    {"the name in any letter case",
     {{"a.lsp", "(defun C:Go () (Step))\n(defun STEP () 1)"}},
     "c:gO",
     "a.lsp:1 C:Go\na.lsp:2 STEP\nfiles: a.lsp\nmissing:"},
    {"a defun inside another: its body is the outer one's, its name is no mention",
     {{"a.lsp", "(defun outer ()\n  (defun inner () (deep))\n  (later))\n(defun deep () 1)\n(defun later () 2)"}},
     "outer",
     "a.lsp:1 outer\na.lsp:4 deep\na.lsp:5 later\nfiles: a.lsp\nmissing:"},
    {"the inner defun alone",
     {{"a.lsp", "(defun outer ()\n  (defun inner () (deep) (gone))\n  (later))\n(defun deep () 1)\n(defun later () 2)"}},
     "inner",
     "a.lsp:2 inner\na.lsp:4 deep\nfiles: a.lsp\nmissing: gone"},
    {"a definition whose file is cut short still has its body",
     {{"a.lsp", "(defun c:go ()\n  (helper\n"}, {"b.lsp", "(defun helper () (nowhere))"}},
     "c:go",
     "a.lsp:1 c:go\nb.lsp:1 helper\nfiles: a.lsp b.lsp\nmissing: nowhere"},
    {"a file that begins with a UTF-8 byte order mark: its bodies are read where they stand",
     {{"a.lsp", "\xEF\xBB\xBF(defun c:go () (helper) (zz))\n(defun helper () (yy))"}},
     "c:go",
     "a.lsp:1 c:go\na.lsp:2 helper\nfiles: a.lsp\nmissing: yy zz"},
    {"names in a file's own code page",
     {{"a.lsp", "(defun c:\xef\xf3\xf1\xea () (\xf8\xe0\xe3))"}, {"b.lsp", "(defun \xd8\xc0\xc3 () (\xed\xe5\xf2))"}},
     "c:\xd0\x9f\xd0\xa3\xd0\xa1\xd0\x9a",
     "a.lsp:1 c:\xef\xf3\xf1\xea\nb.lsp:1 \xd8\xc0\xc3\nfiles: a.lsp b.lsp\nmissing: \xed\xe5\xf2"},
};

INSTANTIATE_TEST_SUITE_P(Cases, Needs, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<NeedsCase>& info) { return std::to_string(info.index); });

// The needs as the rules say them, from the plain reading of the tests.
std::string ReferenceNeeds(const Library& library, const std::vector<std::string>& texts, const std::string& name) {
  testing::TReferenceChecker reference(AutoLispKnownNames());
  reference.Check(texts);
  const std::vector<testing::TReferenceChecker::TDefinition>& definitions = reference.Definitions();
  std::set<std::string> reached{SortKeyCI(name)};
  std::vector<std::string> queue(reached.begin(), reached.end());
  std::vector<bool> needed(definitions.size());
  for (size_t next = 0; next < queue.size(); ++next)
    for (size_t d = 0; d < definitions.size(); ++d)
      if (definitions[d].Key == queue[next]) {
        needed[d] = true;
        for (const std::string& mentioned : definitions[d].Mentions)
          if (reference.DefinedAnywhere(mentioned) && reached.insert(mentioned).second)
            queue.push_back(mentioned);
      }
  std::string out, files = "files:";
  std::map<std::string, std::string> missing;  // by key
  size_t lastFile = SIZE_MAX;
  for (size_t d = 0; d < definitions.size(); ++d) {
    if (!needed[d])
      continue;
    const testing::TReferenceChecker::TDefinition& definition = definitions[d];
    const std::string file = library.Paths[definition.File].substr(library.Dir.Path().size() + kSep.size());
    out += file + ":" + std::to_string(definition.Line) + " " + definition.Bytes + "\n";
    if (definition.File != lastFile)
      files += " " + file;
    lastFile = definition.File;
    for (const auto& [key, written] : definition.Calls)
      if (!reference.DefinedAnywhere(key) && !reference.SetAnywhere(key))
        missing.emplace(key, written);
  }
  out += files + "\nmissing:";
  for (const auto& [key, written] : missing)
    out += " " + written;
  return out;
}

// Random libraries of three files made of the pieces that matter to the
// reading, the forms and the needs, followed from each name they define
// and from one they do not, against the plain reading.
TEST(Needs, AgreeWithAPlainReadingOnRandomLibraries) {
  static const char* const kPieces[] = {
      "(", "(", "(", ")", ")", ")", ")", "'", " ", " ", "\n", "\r\n", "\"", ";", ";|", "|;", "(defun f (a / b) ",
      "(defun g () ", "(DEFUN F ()", "(defun-q h (x)", "(defun c:go () ", "(f)", "(g 1)", "(h)", "(k)", "(K 2)",
      "(a)", "(b)", "(x)", "(setq k 1)", "(setq b ", "'f", "'(g h)", "(function h)", "(mapcar 'k l)",
      "(lambda (k) (k))", "(foreach x l (x))", "(cond ((m) n))", "(quote (m))", "(m)", "(n)", "(N)", "(princ)",
      "(setq m n)", "nil", "f", "g", "(defun m ()", "(defun ", "\xe0", "(\xe0)", "(\xc0)", "(defun \xe0 ()"};
  std::mt19937 random(20270412);
  for (int round = 0; round < 700; ++round) {
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> texts;
    for (int f = 0; f < 3; ++f) {
      std::string text;
      // Some files begin with a UTF-8 byte order mark, as Notepad saves them.
      if (random() % 4 == 0)
        text = "\xEF\xBB\xBF";
      const int pieces = int(random() % 30);
      for (int i = 0; i < pieces; ++i)
        text += kPieces[random() % std::size(kPieces)];
      files.push_back({"f" + std::to_string(f) + ".lsp", text});
      texts.push_back(text);
    }
    const Library library(files);
    TLibraryDefinitions definitions(AutoLispKnownNames());
    definitions.ReadAll(library.Paths, round % 2 == 1);
    TLibraryDefinitions indexed(AutoLispKnownNames());
    indexed.IndexAll(library.Paths);
    for (const char* name : {"f", "g", "h", "c:go", "m", "\xd0\xb0", "k", "x"}) {
      const std::string expected = ReferenceNeeds(library, texts, name);
      ASSERT_EQ(Shown(FindNeeds(definitions, name), library.Dir.Path()), expected)
          << "needs of " << name << "\nf0: " << texts[0] << "\nf1: " << texts[1] << "\nf2: " << texts[2];
      ASSERT_EQ(Shown(FindNeeds(indexed, name), library.Dir.Path()), expected)
          << "indexed, needs of " << name << "\nf0: " << texts[0] << "\nf1: " << texts[1] << "\nf2: " << texts[2];
    }
  }
}

// The index looks only at where definitions stand, and only in files that
// read simply; random libraries made of the pieces that decide whether one
// does (defuns within calls, within other defuns, quoted, behind comments,
// code that is not ASCII) give what the plain reading gives, also when the
// needs are asked for one name after another of the same library.
TEST(Needs, IndexedGiveWhatAPlainReadingGives) {
  static const char* const kPieces[] = {
      "(", "(", ")", ")", ")", "'", " ", "\n", "\r", "\"", ";", ";|", "|;", "\\", "(defun f (a / b) ",
      "(defun g () ", "(DEFUN F ()", "(defun-q h (x)", "(defun c:go (/ *error*) ", "(defun *error* (m) ",
      "(if (not f) (defun f () ", "(progn (if t (defun g () ", "( defun k ()", "(defun\tm ()", "(defun ; c\n f ()",
      "(defun f ; c\n ()", "(defun 12 () ", "(defun \"s\" () ", "(defun (x) () ", "'(defun g () ",
      "(quote (defun h () ", "(function (defun k () ", "(lambda (k) (defun m () ", "(foreach x l (defun x () ",
      "(cond ((defun f () ", "(setq f (defun g () ", "(f)", "(g 1)", "(h)", "(k)", "(K 2)", "(a)", "(b)", "(x)",
      "(m)", "(*error* 1)", "(setq k 1)", "(setq b ", "(setq zz 1 mm 2)", "(zz)", "(mm)", "(Zz)", "'f",
      "(mapcar 'k l)", "(function h)", "nil", "f", "defun", "defun-q", "(defun", "\xe0", "(\xe0)", "(defun \xe0 ()",
      "\x7f", "''(", "' ;c\n(", "(defun f () (defun g () ", "(defun c:go () (defun f (x) (x)) (f)) ",
      "(defun f (defun g () ", "(defun h x (defun k () ", "(defun m (/ (defun x () "};
  std::mt19937 random(20271216);
  for (int round = 0; round < 600; ++round) {
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> texts;
    for (int f = 0; f < 3; ++f) {
      std::string text;
      if (random() % 4 == 0)
        text = "\xEF\xBB\xBF";  // a UTF-8 byte order mark
      const int pieces = int(random() % 24);
      for (int i = 0; i < pieces; ++i)
        text += kPieces[random() % std::size(kPieces)];
      files.push_back({"f" + std::to_string(f) + ".lsp", text});
      texts.push_back(text);
    }
    const Library library(files);
    TLibraryDefinitions indexed(AutoLispKnownNames());
    indexed.IndexAll(library.Paths);
    for (const char* name : {"c:go", "f", "g", "h", "k", "m", "x", "*error*", "\xd0\xb0", "zz"})
      ASSERT_EQ(Shown(FindNeeds(indexed, name), library.Dir.Path()), ReferenceNeeds(library, texts, name))
          << "needs of " << name << "\nf0: " << texts[0] << "\nf1: " << texts[1] << "\nf2: " << texts[2];
  }
}

// Kept current a file at a time, the library gives what a fresh reading of
// it gives after every change: files that change, appear and go.
TEST(LibraryDefinitions, GiveWhatAFreshReadingGivesAfterEachChange) {
  static const char* const kPieces[] = {"(defun f () ", "(defun G (a / b) ", "(defun c:go () ", "(f)", "(g 1)",
                                        "(h)", "(setq h 1)", "'f", "(function g)", "(defun h () ", ")", ")",
                                        "(", "\n", "(k)", "(defun k () "};
  std::mt19937 random(20270413);
  testing::TempDir dir;
  const auto text = [&] {
    std::string out;
    const int pieces = int(random() % 12);
    for (int i = 0; i < pieces; ++i)
      out += kPieces[random() % std::size(kPieces)];
    return out;
  };
  std::vector<std::string> paths;
  for (int i = 0; i < 5; ++i)
    paths.push_back(dir.Write("f" + std::to_string(i) + ".lsp", text()));
  const TKnownNames& known = AutoLispKnownNames();
  TLibraryDefinitions library(known);
  const auto same = [&](const std::string& step) {
    TLibraryDefinitions fresh(known);
    fresh.ReadAll(paths);
    for (const char* wanted : {"f", "g", "h", "k", "c:go"})
      ASSERT_EQ(Shown(FindNeeds(library, wanted), dir.Path()), Shown(FindNeeds(fresh, wanted), dir.Path()))
          << step << ", needs of " << wanted;
  };
  for (int round = 0; round < 300; ++round) {
    // Now and then the library is read anew, skimmed or only indexed, and
    // at times its needs are asked for before it changes a file at a time
    // (an index numbers a name when it is first asked about).
    if (round % 10 == 0) {
      if (round / 10 % 2 == 0)
        library.IndexAll(paths);
      else
        library.ReadAll(paths, true);
      if (round / 10 % 3 == 0)
        ASSERT_NO_FATAL_FAILURE(same("round " + std::to_string(round) + ", read anew"));
    }
    const std::string name = "f" + std::to_string(random() % 8) + ".lsp";
    const std::string path = dir.Path() + kSep + name;
    const auto listed = std::find(paths.begin(), paths.end(), path);
    std::string step;
    if (listed != paths.end() && random() % 4 == 0) {
      std::remove(path.c_str());
      paths.erase(listed);
      library.Remove(path);
      step = "remove " + name;
    } else {
      step = "write " + name + ": " + text();
      dir.Write(name, step.substr(step.find(": ") + 2));
      if (listed == paths.end()) {
        const size_t at = random() % (paths.size() + 2);
        paths.insert(paths.begin() + long(std::min(at, paths.size())), path);
        library.Update(path, at);
      } else {
        library.Update(path, random());
      }
    }
    std::vector<std::string> kept;
    for (size_t f = 0; f < library.Count(); ++f)
      kept.push_back(library.Path(f));
    ASSERT_EQ(kept, paths) << step;
    ASSERT_NO_FATAL_FAILURE(same("round " + std::to_string(round) + ": " + step));
  }
}

}  // namespace
}  // namespace kelmora
