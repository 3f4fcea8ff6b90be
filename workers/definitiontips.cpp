#include "workers/definitiontips.h"

#include "source/encoding.h"

#include "platform/codepage.h"
#include "platform/paths.h"
#include "source/definitionnote.h"
#include "source/sourcetext.h"

namespace kelmora {

TDefinitionTips::TDefinitionTips(QObject* parent) : QObject(parent) { FPool.setMaxThreadCount(1); }

TDefinitionTips::~TDefinitionTips() { FPool.waitForDone(); }

std::optional<QString> TDefinitionTips::Tip(const TFileRecord& record, const QString& name) {
  if (!record)
    return std::nullopt;
  TKey key{record.get(), name.toCaseFolded()};
  const auto known = FTips.constFind(key);
  if (known != FTips.constEnd())
    return *known;
  FTips.insert(key, std::nullopt);
  const uint64_t generation = FGeneration;
  const std::string path = record->FileName;
  FPool.start([this, generation, key, path, name] {
    const QString fileName = PathToQString(ExtractFileName(path));
    const QString tooLarge = tr("%1\nСлишком большой файл").arg(fileName);
    QString tip = tooLarge;
    try {
      // No more than the editor would take, and without keeping another
      // program from saving the file meanwhile.
      const std::string bytes = LoadSourceText(path, kMaxEditorBytes, TReadSharing::ShareAll);
      if (EditorTakes(bytes)) {
        const QString text = LinesToText(bytes, FileEncoding(path, bytes));
        tip = DefinitionTipText(fileName, DescribeDefinition(text, name, FLexer));
      }
    } catch (const ETextTooLarge&) {
      tip = tooLarge;
    } catch (...) {
      tip = DefinitionTipText(fileName, std::nullopt);
    }
    QMetaObject::invokeMethod(
        this, [this, generation, key, tip] { Store(generation, key, tip); }, Qt::QueuedConnection);
  });
  return std::nullopt;
}

void TDefinitionTips::Store(uint64_t generation, TKey key, QString tip) {
  if (generation != FGeneration)
    return;
  FTips.insert(key, tip);
  emit Ready();
}

void TDefinitionTips::Clear() {
  ++FGeneration;
  FTips.clear();
}

void TDefinitionTips::Forget(const TFileRecord& record) {
  // Reads of other files that are still running are dropped too; they are
  // asked for again when their node is pointed at again.
  ++FGeneration;
  for (auto it = FTips.begin(); it != FTips.end();)
    it = it.key().first == record.get() || !*it ? FTips.erase(it) : std::next(it);
}

}  // namespace kelmora
