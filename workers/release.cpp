#include "workers/release.h"

#include <QThreadPool>

namespace kelmora {

void ReleaseInBackground(std::shared_ptr<void> garbage) {
  if (!garbage)
    return;
  QThreadPool::globalInstance()->start([garbage = std::move(garbage)]() mutable { garbage.reset(); });
}

}  // namespace kelmora
