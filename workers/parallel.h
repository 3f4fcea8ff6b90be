#pragma once
// Work split over the processor's cores: the calling thread takes the first
// part, helper threads the others.

#include <cstddef>
#include <functional>

namespace kelmora {

constexpr size_t kMostParts = 8;

// Calls work(part, begin, end) for at most kMostParts contiguous parts that
// together cover [0, count) in order, each on a thread of its own, and returns
// their number once all have ended. A part has at least `leastPart` items, so
// small counts stay on the calling thread. What a part throws is thrown here
// once every part has ended (the first part's first).
size_t ForEachPart(size_t count, size_t leastPart,
                   const std::function<void(size_t part, size_t begin, size_t end)>& work);

// Where part `i` of `parts` begins when ForEachPart splits `count` items.
constexpr size_t PartBegin(size_t count, size_t parts, size_t i) { return count * i / parts; }

}  // namespace kelmora
