#include "window/navigator.h"

#include "window/dialogs.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <algorithm>

namespace kelmora {

TNavigator::TNavigator(QPlainTextEdit* editor, TEditorDocument& document, std::function<TSaveAnswer()> askSave,
                       std::function<void(const TFileRecord&)> shown)
    : FEditor(editor), FDocument(document), FAskSave(std::move(askSave)), FShown(std::move(shown)) {}

bool TNavigator::Holds(const TFileRecord& record) const {
  const TFileRecord& current = FDocument.CurrentFile();
  return record && current && FDocument.HoldsFile() &&
         (current == record || current->FileName == record->FileName);
}

bool TNavigator::CloseCurrentFile() { return FDocument.CloseCurrentFile(FAskSave); }

bool TNavigator::MayOpen(const TFileRecord& target, TAsk ask) {
  if (!FDocument.IsModified())
    return true;
  if (ask == TAsk::IfOtherFile && Holds(target))
    return true;
  return CloseCurrentFile();
}

bool TNavigator::Load(const TFileRecord& record) {
  if (FDocument.IsModified()) {
    // Modified text is never replaced here: the question has been settled
    // for a place in this same file, or a deletion moved the tree's selection.
    if (!Holds(record))
      return false;
  } else {
    FDocument.LoadFile(record->FileName);
  }
  FDocument.SetCurrentFile(record);
  if (FShown)
    FShown(record);
  return true;
}

void TNavigator::OpenDefinition(const TFileRecord& record, const QString& name) {
  if (!record || !Load(record))
    return;
  if (const auto place = FindDefinitionPlace(FDocument.PlainText(), name))
    ShowPlace(*place);
}

void TNavigator::OpenLine(const TFileRecord& record, int line) {
  if (!record || !Load(record))
    return;
  ShowPlace({line, 0});
}

void TNavigator::ShowPlace(TTextPlace place) {
  // A long text may still be loading: the place shows once its line is in.
  FDocument.WhenLineLoaded(place.Line, [this, place] { ShowLoadedPlace(place); });
}

void TNavigator::ShowLoadedPlace(TTextPlace place) {
  QTextDocument* document = FEditor->document();
  QTextBlock block = document->findBlockByNumber(std::clamp(place.Line, 0, document->blockCount() - 1));
  QTextCursor cursor(block);
  cursor.setPosition(block.position() + std::clamp(place.Column, 0, std::max(0, block.length() - 1)));
  FEditor->setTextCursor(cursor);
  // Lines of a pane without wrapping are one scroll step each. The line goes
  // a quarter of the way down, so that the comment above a definition shows.
  const int lineHeight = std::max(1, FEditor->fontMetrics().lineSpacing());
  const int visible = std::max(1, FEditor->viewport()->height() / lineHeight);
  QScrollBar* bar = FEditor->verticalScrollBar();
  bar->setValue(std::clamp(block.blockNumber() - visible / 4, 0, bar->maximum()));
  // The start of the line when the caret fits beside it, else as far as it takes.
  FEditor->horizontalScrollBar()->setValue(0);
  FEditor->ensureCursorVisible();
}

std::optional<TNavigator::TPlace> TNavigator::Here() const {
  if (!FDocument.HoldsFile() || !FDocument.CurrentFile())
    return std::nullopt;
  return TPlace{FDocument.CurrentFile(), FEditor->textCursor().blockNumber()};
}

void TNavigator::GoBack() {
  if (FBack.empty())
    return;
  const TPlace place = FBack.back();
  if (!MayOpen(place.Record, TAsk::IfOtherFile))
    return;
  FBack.pop_back();
  OpenLine(place.Record, place.Line);
}

void TNavigator::Forget(const TFileRecord& record) {
  std::erase_if(FBack, [&](const TPlace& place) { return place.Record == record; });
}

bool TNavigator::SelectionMayMove() { return IsQuiet() || !FDocument.IsModified() || CloseCurrentFile(); }

void TNavigator::SelectionMoved(const TFileRecord& record, const QString& name) {
  if (IsQuiet() || !record)
    return;
  OpenDefinition(record, name);
}

void TNavigator::FileChanged(const TFileRecord& record) {
  if (Holds(record))
    FDocument.FileChangedOnDisk();
}

void TNavigator::FileDeleted(const TFileRecord& record) {
  if (Holds(record))
    FDocument.FileDeletedOnDisk();
}

void TNavigator::FileListed(const TFileRecord& record) {
  if (Holds(record) && FDocument.CurrentFile() != record) {
    FDocument.SetCurrentFile(record);
    FDocument.FileChangedOnDisk();
  }
}

}  // namespace kelmora
