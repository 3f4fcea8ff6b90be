#include "window/dialogs.h"

#include "platform/codepage.h"
#include "platform/paths.h"
#include "source/filelist.h"
#include "source/scanner.h"
#include "source/sourcetext.h"
#include "window/editordocument.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QListWidget>
#include <QVBoxLayout>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <cerrno>
#include <cstring>
#include <new>

namespace kelmora {
namespace {
// The context of the dialogs' texts in the translations.
struct Dialogs {
  Q_DECLARE_TR_FUNCTIONS(kelmora::Dialogs)
};
}  // namespace

TSaveAnswer AskSaveChanges(QWidget* parent) {
  QMessageBox box(QMessageBox::Question, Dialogs::tr("Confirm"),
                  Dialogs::tr("Файл был изменен - сохранить изменения?"), QMessageBox::NoButton, parent);
  box.setObjectName(QStringLiteral("SaveQuestion"));
  QPushButton* yes = box.addButton(Dialogs::tr("&Yes"), QMessageBox::YesRole);
  QPushButton* no = box.addButton(Dialogs::tr("&No"), QMessageBox::NoRole);
  QPushButton* cancel = box.addButton(Dialogs::tr("Cancel"), QMessageBox::RejectRole);
  box.setDefaultButton(yes);
  box.setEscapeButton(cancel);
  box.exec();
  if (box.clickedButton() == yes)
    return TSaveAnswer::Yes;
  if (box.clickedButton() == no)
    return TSaveAnswer::No;
  return TSaveAnswer::Cancel;
}

bool AskSaveAsUtf8(QWidget* parent, const QString& codePage, bool& bom) {
  QMessageBox box(QMessageBox::Warning, QApplication::applicationName(),
                  Dialogs::tr("В тексте есть символы, которых нет в кодировке %1.\r\nСохранить файл в кодировке UTF-8?")
                      .arg(codePage),
                  QMessageBox::NoButton, parent);
  box.setObjectName(QStringLiteral("EncodingQuestion"));
  QPushButton* utf8 = box.addButton(Dialogs::tr("Сохранить в UTF-8"), QMessageBox::AcceptRole);
  QPushButton* back = box.addButton(Dialogs::tr("Вернуться к правке"), QMessageBox::RejectRole);
  box.setDefaultButton(back);
  box.setEscapeButton(back);
  auto* mark = new QCheckBox(Dialogs::tr("С меткой BOM"), &box);
  mark->setObjectName(QStringLiteral("cbUtf8Bom"));
  mark->setChecked(bom);
  box.setCheckBox(mark);
  box.exec();
  if (box.clickedButton() != utf8)
    return false;
  bom = mark->isChecked();
  return true;
}

std::optional<unsigned> AskOtherCodePage(QWidget* parent, unsigned current) {
  QDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("OtherEncodingDialog"));
  dialog.setWindowTitle(Dialogs::tr("Другая кодировка"));
  auto* list = new QListWidget(&dialog);
  list->setObjectName(QStringLiteral("lbCodePages"));
  for (const unsigned page : SupportedCodePages()) {
    auto* item = new QListWidgetItem(FindCodePage(page)->Name(), list);
    item->setData(Qt::UserRole, page);
    if (page == current)
      list->setCurrentItem(item);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  QObject::connect(list, &QListWidget::itemActivated, &dialog, &QDialog::accept);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(list);
  layout->addWidget(buttons);
  if (dialog.exec() != QDialog::Accepted || !list->currentItem())
    return std::nullopt;
  return list->currentItem()->data(Qt::UserRole).toUInt();
}

bool AskOverwriteChangedFile(QWidget* parent) {
  QMessageBox box(QMessageBox::Warning, QApplication::applicationName(),
                  Dialogs::tr("Файл изменён другой программой. Перезаписать его?"), QMessageBox::NoButton,
                  parent);
  box.setObjectName(QStringLiteral("OverwriteQuestion"));
  QPushButton* yes = box.addButton(Dialogs::tr("&Да"), QMessageBox::YesRole);
  QPushButton* no = box.addButton(Dialogs::tr("&Нет"), QMessageBox::NoRole);
  box.setDefaultButton(no);
  box.setEscapeButton(no);
  box.exec();
  return box.clickedButton() == yes;
}

void ShowMessage(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(), text, QMessageBox::Ok,
                  parent);
  box.setObjectName(QStringLiteral("Message"));
  box.exec();
}

namespace {

// Why a file call failed, as the user is told: in the interface's language for
// the usual reasons, in the system's words otherwise.
QString ErrorText(int error) {
  switch (error) {
    case ENOENT:
      return Dialogs::tr("нет такого файла или папки");
    case EACCES:
    case EPERM:
      return Dialogs::tr("нет доступа");
    case EROFS:
      return Dialogs::tr("только для чтения");
    case ENOSPC:
      return Dialogs::tr("на диске нет места");
#ifdef EDQUOT
    case EDQUOT:
      return Dialogs::tr("на диске нет места, отведённого пользователю");
#endif
    case EISDIR:
      return Dialogs::tr("это папка");
    case EINVAL:
      return Dialogs::tr("это не обычный файл");
    case EFBIG:
      return Dialogs::tr("файл слишком велик");
    case ENOMEM:
      return Dialogs::tr("не хватает памяти");
    case EBUSY:
      return Dialogs::tr("файл занят другой программой");
    case ENAMETOOLONG:
      return Dialogs::tr("слишком длинный путь");
    case EIO:
      return Dialogs::tr("ошибка чтения или записи");
    default:
      return QString::fromLocal8Bit(std::strerror(error));
  }
}

// "WHAT: REASON." or, without a reason, "WHAT.", where WHAT is `what` with
// the path for its %1.
QString Sentence(const QString& what, const std::string& path, int error) {
  QString text = what.arg(PathToQString(path));
  if (error)
    text += QStringLiteral(": ") + ErrorText(error);
  return text + QLatin1Char('.');
}

}  // namespace

std::optional<QString> FailureText(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const ESaveAbandoned&) {
    return std::nullopt;
  } catch (const EFCreateError& e) {
    return Sentence(Dialogs::tr("Не удалось сохранить файл %1"), e.Path(), e.Error());
  } catch (const EFOpenError& e) {
    return Sentence(Dialogs::tr("Не удалось прочитать файл %1"), e.Path(), e.Error());
  } catch (const EFolderError& e) {
    return Sentence(Dialogs::tr("Не удалось прочитать папку %1"), e.Folder(), e.Error());
  } catch (const ETextTooLarge&) {
    return Dialogs::tr("Файл слишком велик для редактора.");
  } catch (const std::bad_alloc&) {
    return Dialogs::tr("Не удалось выполнить действие: не хватает памяти.");
  } catch (const std::exception& e) {
    return Dialogs::tr("Не удалось выполнить действие: %1").arg(QString::fromLocal8Bit(e.what()));
  } catch (...) {
    return Dialogs::tr("Не удалось выполнить действие.");
  }
}

void ShowFailure(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::Warning, QApplication::applicationName(), text, QMessageBox::Ok, parent);
  box.setObjectName(QStringLiteral("Failure"));
  box.exec();
}

std::optional<QString> BrowseForFolder(QWidget* parent, const QString& title, const QString& start) {
  QFileDialog dialog(parent, title, !start.isEmpty() && QDir(start).exists() ? start : QDir::homePath());
  dialog.setObjectName(QStringLiteral("FolderPicker"));
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    return std::nullopt;
  return QDir::toNativeSeparators(dialog.selectedFiles().first());
}

}  // namespace kelmora
