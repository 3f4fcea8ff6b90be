/*
 * Checks which names a function index finds for typed letters and in what order, on small
 * hand-written libraries and on 140,000 generated names. The tests turn plain name lists into a
 * TFileList, build a TFunctionIndex from it and then search. One index may be searched many times
 * after a single Build, and its answers must not depend on what was typed before.
 */
#include "tree/functionfinder.h"

#include "source/filelist.h"

#include <gtest/gtest.h>
#include <random>

namespace kelmora {
namespace {

// Each inner list becomes a file of its own, /lib/f0.lsp, /lib/f1.lsp and so on, so a name given
// in two lists has two records.
TFileList ListOf(const std::vector<std::vector<std::string_view>>& files) {
  TFileList list;
  int n = 0;
  for (const auto& names : files) {
    auto record = std::make_shared<TFileFuncList>("/lib/f" + std::to_string(n++) + ".lsp");
    TNameList list_names;
    for (std::string_view name : names)
      list_names.push_back(name);
    record->SetNames(std::move(list_names));
    list.AddRecord(record);
  }
  return list;
}

// Drops the records, so comparisons made through it see only spelling and order.
std::vector<std::string> Names(const std::vector<TFunctionIndex::TFound>& found) {
  std::vector<std::string> names;
  for (const auto& f : found)
    names.push_back(f.Name);
  return names;
}

struct FindCase {
  const char* Title;
  std::vector<std::string_view> Library;
  const char* Typed;
  std::vector<std::string> Found;
};

class FunctionIndexTest : public ::testing::TestWithParam<FindCase> {};

// The limit of 10 is above the size of every case's library, so Found must list all matches, not
// just the best.
TEST_P(FunctionIndexTest, FindsByLettersInOrderBestFirst) {
  const FindCase& c = GetParam();
  TFunctionIndex index;
  index.Build(ListOf({c.Library}));
  EXPECT_EQ(Names(index.Find(QString::fromUtf8(c.Typed), 10)), c.Found) << c.Title;
}

const FindCase kCases[] = {
    {"a piece inside the name", {"_kpblc-acad-audit", "audit", "other"}, "acad-audit", {"_kpblc-acad-audit"}},
    {"pieces before word starts before letters in order",
     {"cadet", "acad-audit", "a-c-a-u", "xacau", "abc-cde-a-u"},
     "acau",
     {"xacau", "a-c-a-u", "acad-audit", "abc-cde-a-u"}},
    {"a piece nearer the start first, then the shorter name",
     {"zzline", "line-long", "line", "aline"},
     "line",
     {"line", "line-long", "aline", "zzline"}},
    {"case does not matter", {"LM:GetAttributes", "lm:other"}, "lmga", {"LM:GetAttributes"}},
    {"a change of case starts a word", {"drawLineNow", "drawlinenow"}, "dln", {"drawLineNow", "drawlinenow"}},
    {"a word may give nothing", {"add-audit", "zz"}, "au", {"add-audit"}},
    {"Cyrillic in any case", {"Привет-мир", "пока"}, "ПРИВ", {"Привет-мир"}},
    {"no letters, nothing", {"a"}, "", {}},
    {"letters out of order are no match", {"abc"}, "cb", {}},
};
INSTANTIATE_TEST_SUITE_P(Cases, FunctionIndexTest, ::testing::ValuesIn(kCases));

TEST(FunctionIndex, TypingOnAndBackGivesWhatAFreshSearchGives) {
  TFunctionIndex index;
  const TFileList list = ListOf({{"c:draw-line", "draw", "dline", "c:redraw", "ldraw"}});
  index.Build(list);
  // The letters grow, shrink back from "drl" to "dr", then start anew with "l".
  for (const char* typed : {"d", "dr", "drl", "dr", "l", "li", "lin"}) {
    TFunctionIndex again;
    again.Build(list);
    EXPECT_EQ(Names(index.Find(QString::fromUtf8(typed), 10)), Names(again.Find(QString::fromUtf8(typed), 10)))
        << typed;
  }
}

TEST(FunctionIndex, KeepsEachDefinitionWithItsFileAndTheLimit) {
  TFunctionIndex index;
  index.Build(ListOf({{"same", "same2"}, {"same"}}));
  // "same2" matches too, but the limit of 2 leaves room only for the two exact names, which must
  // not be merged.
  const auto found = index.Find(QStringLiteral("same"), 2);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].Name, "same");
  EXPECT_EQ(found[1].Name, "same");
  EXPECT_NE(found[0].Record, found[1].Record);
}

TEST(FunctionIndex, TheBestFewAreTheFirstFewOfAllMatches) {
  // Enough names, of few letters, that a search is shared out and most of
  // the matches of every kind fall outside a short list.
  std::mt19937 random(5);
  const char* const parts[] = {"a", "ab", "ba", "c", "ca", "d", "ad"};
  const char* const joins[] = {"", "-", "_", ":"};
  std::vector<std::string> names;
  for (int i = 0; i < 140000; ++i) {
    std::string name;
    for (int k = 0, n = 1 + int(random() % 5); k < n; ++k)
      name += std::string(k ? joins[random() % 4] : "") + parts[random() % 7];
    names.push_back(name);
  }
  // These views point into the strings of names, so names must be complete by now: growing it
  // could leave them dangling.
  std::vector<std::string_view> library(names.begin(), names.end());
  const TFileList list = ListOf({library});
  TFunctionIndex typing, all;
  typing.Build(list);
  all.Build(list);
  for (const char* word : {"abca", "dcb", "a-d", "cad"}) {
    QString typed;
    for (const char c : std::string_view(word)) {
      typed += QLatin1Char(c);
      for (const size_t limit : {1, 7, 40}) {
        // A limit of names.size() cuts nothing off, giving the full ranking. The min below keeps
        // resize from padding a short result with empty names.
        std::vector<std::string> first = Names(all.Find(typed, names.size()));
        first.resize(std::min(first.size(), limit));
        ASSERT_EQ(Names(typing.Find(typed, limit)), first) << typed.toStdString() << ", " << limit;
      }
    }
  }
}

}  // namespace
}  // namespace kelmora
