#pragma once
// The tooltips of the tree's definition nodes: read on demand on a thread of
// their own, kept once read, forgotten at a scan or when the file changes.
// Made and asked on the main thread; the reading runs on a private pool
// thread, and its result comes back to the main thread as a queued call.

#include "source/filerecord.h"
#include "source/lisplexer.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <cstdint>
#include <optional>

namespace kelmora {

class TDefinitionTips : public QObject {
  Q_OBJECT

 public:
  explicit TDefinitionTips(QObject* parent = nullptr);
  // Waits for a read in progress (one file's), so that none outlives the cache.
  ~TDefinitionTips() override;

  // The tip of the definition of `name` in the record's file when it has been
  // read; otherwise starts reading it (once) and answers none, and Ready
  // follows when the tip is there. A file that cannot be read gives a tip
  // with its name alone; one larger than the editor takes says so. The file
  // is read letting other programs write it meanwhile.
  std::optional<QString> Tip(const TFileRecord& record, const QString& name);
  // Drops every tip; reads still running are dropped when they end.
  void Clear();
  // Drops the tips of one file, whose text changed.
  void Forget(const TFileRecord& record);

 signals:
  void Ready();

 private:
  using TKey = std::pair<const TFileFuncList*, QString>;
  void Store(uint64_t generation, TKey key, QString tip);

  const TLispLexer FLexer;
  QHash<TKey, std::optional<QString>> FTips;  // none: being read
  uint64_t FGeneration = 0;
  QThreadPool FPool;
};

}  // namespace kelmora
