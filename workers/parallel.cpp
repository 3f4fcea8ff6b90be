#include "workers/parallel.h"

#include <algorithm>
#include <exception>
#include <thread>
#include <vector>

namespace kelmora {

size_t ForEachPart(size_t count, size_t leastPart, const std::function<void(size_t, size_t, size_t)>& work) {
  // Asked once: the answer comes from a file of the system each time.
  static const size_t hardware = std::max(1u, std::thread::hardware_concurrency());
  const size_t parts = std::max<size_t>(1, std::min({hardware, kMostParts, count / std::max<size_t>(1, leastPart)}));
  if (parts == 1) {
    if (count)
      work(0, 0, count);
    return 1;
  }
  std::vector<std::exception_ptr> failures(parts);
  std::vector<std::thread> helpers;
  helpers.reserve(parts - 1);
  const auto run = [&](size_t i) {
    try {
      work(i, PartBegin(count, parts, i), PartBegin(count, parts, i + 1));
    } catch (...) {
      failures[i] = std::current_exception();
    }
  };
  try {
    for (size_t i = 1; i < parts; ++i)
      helpers.emplace_back(run, i);
  } catch (...) {
    // No thread could be started: the parts without one run here.
    for (size_t i = helpers.size() + 1; i < parts; ++i)
      run(i);
  }
  run(0);
  for (std::thread& helper : helpers)
    helper.join();
  for (const std::exception_ptr& failure : failures)
    if (failure)
      std::rethrow_exception(failure);
  return parts;
}

}  // namespace kelmora
