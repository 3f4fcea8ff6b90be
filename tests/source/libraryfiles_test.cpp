#include "source/libraryfiles.h"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

TLibraryFiles::TFile File(const std::string& path) { return {std::make_shared<TFileFuncList>(path), path}; }

std::string Order(const TLibraryFiles& files) {
  std::string order;
  for (const auto& file : files.Files())
    order += file.Shown + " ";
  return order;
}

TEST(LibraryFiles, FollowFilesThatJoinChangeAndLeave) {
  TLibraryFiles files;
  files.Set({File("a"), File("c")});
  // A file joins where the list puts it, at most at the end, and only once.
  EXPECT_EQ(files.Add(File("b"), 1), std::optional<size_t>(1));
  EXPECT_EQ(files.Add(File("z"), 99), std::optional<size_t>(3));
  EXPECT_EQ(files.Add(File("b"), 0), std::nullopt);
  EXPECT_EQ(Order(files), "a b c z ");
  // Every file is found by its path after the files moved.
  for (const char* path : {"a", "b", "c", "z"})
    EXPECT_EQ(files.Find(path)->Shown, path);
  // A changed file takes its new record; an unknown one changes nothing.
  const TFileRecord again = std::make_shared<TFileFuncList>("c");
  EXPECT_TRUE(files.Changed(again));
  EXPECT_EQ(files.Find("c")->Record, again);
  EXPECT_FALSE(files.Changed(std::make_shared<TFileFuncList>("q")));
  // A file leaves; the others are still found where they now stand.
  EXPECT_TRUE(files.Remove(again));
  EXPECT_FALSE(files.Remove(again));
  EXPECT_EQ(Order(files), "a b z ");
  EXPECT_EQ(files.Find("c"), nullptr);
  EXPECT_EQ(files.Find("z")->Shown, "z");
  EXPECT_EQ(files.Paths(), (std::vector<std::string>{"a", "b", "z"}));
}

}  // namespace
}  // namespace kelmora
