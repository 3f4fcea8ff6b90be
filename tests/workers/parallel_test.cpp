#include "workers/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace kelmora {
namespace {

TEST(ForEachPart, CoversEveryItemOnceInPartsInOrder) {
  for (const size_t count : {size_t(0), size_t(1), size_t(7), size_t(1000), size_t(100003)}) {
    std::vector<std::atomic<int>> seen(count);
    std::vector<std::pair<size_t, size_t>> parts(kMostParts, {0, 0});
    const size_t n = ForEachPart(count, 100, [&](size_t part, size_t begin, size_t end) {
      parts[part] = {begin, end};
      for (size_t i = begin; i < end; ++i)
        ++seen[i];
    });
    ASSERT_GE(n, 1u);
    ASSERT_LE(n, kMostParts);
    for (size_t i = 0; i < count; ++i)
      ASSERT_EQ(seen[i], 1) << "item " << i << " of " << count;
    for (size_t part = 0; part < n && count; ++part) {
      EXPECT_EQ(parts[part].first, PartBegin(count, n, part));
      EXPECT_EQ(parts[part].second, PartBegin(count, n, part + 1));
      EXPECT_TRUE(count < 200 || parts[part].second - parts[part].first >= 100) << "a part under the least";
    }
  }
}

TEST(ForEachPart, WhatAPartThrowsIsThrownOnceAllHaveEnded) {
  std::atomic<size_t> done{0};
  EXPECT_THROW(ForEachPart(100000, 10,
                           [&](size_t part, size_t begin, size_t end) {
                             done += end - begin;
                             if (part + 1 == kMostParts || end == 100000)
                               throw std::runtime_error("the last part fails");
                           }),
               std::runtime_error);
  EXPECT_EQ(done, 100000u);
}

}  // namespace
}  // namespace kelmora
