#pragma once
// Releasing large structures (a whole tree, a whole file list) on a pool
// thread, so that the main thread does not wait while thousands of nodes are
// freed. What is handed over must no longer be used by anyone but through the
// shared references it holds.

#include <memory>

namespace kelmora {

void ReleaseInBackground(std::shared_ptr<void> garbage);

}  // namespace kelmora
