#include "window/dialogs.h"

#include "platform/paths.h"
#include "source/filelist.h"
#include "source/scanner.h"
#include "source/sourcetext.h"
#include "window/editordocument.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <cerrno>
#include <cstring>
#include <new>

namespace kelmora {

TSaveAnswer AskSaveChanges(QWidget* parent) {
  QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"),
                  QStringLiteral("Файл был изменен - сохранить изменения?"), QMessageBox::NoButton,
                  parent);
  box.setObjectName(QStringLiteral("SaveQuestion"));
  QPushButton* yes = box.addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
  QPushButton* no = box.addButton(QStringLiteral("&No"), QMessageBox::NoRole);
  QPushButton* cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
  box.setDefaultButton(yes);
  box.setEscapeButton(cancel);
  box.exec();
  if (box.clickedButton() == yes)
    return TSaveAnswer::Yes;
  if (box.clickedButton() == no)
    return TSaveAnswer::No;
  return TSaveAnswer::Cancel;
}

bool AskSaveAsUtf8(QWidget* parent, const QString& codePage) {
  QMessageBox box(QMessageBox::Warning, QApplication::applicationName(),
                  QStringLiteral("В тексте есть символы, которых нет в кодировке ") + codePage +
                      QStringLiteral(".\r\nСохранить файл в кодировке UTF-8?"),
                  QMessageBox::NoButton, parent);
  box.setObjectName(QStringLiteral("EncodingQuestion"));
  QPushButton* utf8 = box.addButton(QStringLiteral("Сохранить в UTF-8"), QMessageBox::AcceptRole);
  QPushButton* back = box.addButton(QStringLiteral("Вернуться к правке"), QMessageBox::RejectRole);
  box.setDefaultButton(back);
  box.setEscapeButton(back);
  box.exec();
  return box.clickedButton() == utf8;
}

bool AskOverwriteChangedFile(QWidget* parent) {
  QMessageBox box(QMessageBox::Warning, QApplication::applicationName(),
                  QStringLiteral("Файл изменён другой программой. Перезаписать его?"), QMessageBox::NoButton,
                  parent);
  box.setObjectName(QStringLiteral("OverwriteQuestion"));
  QPushButton* yes = box.addButton(QStringLiteral("&Да"), QMessageBox::YesRole);
  QPushButton* no = box.addButton(QStringLiteral("&Нет"), QMessageBox::NoRole);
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

// Why a file call failed, as the user is told: in Russian for the usual
// reasons, in the system's words otherwise.
QString ErrorText(int error) {
  switch (error) {
    case ENOENT:
      return QStringLiteral("нет такого файла или папки");
    case EACCES:
    case EPERM:
      return QStringLiteral("нет доступа");
    case EROFS:
      return QStringLiteral("только для чтения");
    case ENOSPC:
      return QStringLiteral("на диске нет места");
#ifdef EDQUOT
    case EDQUOT:
      return QStringLiteral("на диске нет места, отведённого пользователю");
#endif
    case EISDIR:
      return QStringLiteral("это папка");
    case EINVAL:
      return QStringLiteral("это не обычный файл");
    case EFBIG:
      return QStringLiteral("файл слишком велик");
    case ENOMEM:
      return QStringLiteral("не хватает памяти");
    case EBUSY:
      return QStringLiteral("файл занят другой программой");
    case ENAMETOOLONG:
      return QStringLiteral("слишком длинный путь");
    case EIO:
      return QStringLiteral("ошибка чтения или записи");
    default:
      return QString::fromLocal8Bit(std::strerror(error));
  }
}

// "TEXT PATH: REASON." or, without a reason, "TEXT PATH."
QString Sentence(const QString& what, const std::string& path, int error) {
  QString text = what + PathToQString(path);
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
    return Sentence(QStringLiteral("Не удалось сохранить файл "), e.Path(), e.Error());
  } catch (const EFOpenError& e) {
    return Sentence(QStringLiteral("Не удалось прочитать файл "), e.Path(), e.Error());
  } catch (const EFolderError& e) {
    return Sentence(QStringLiteral("Не удалось прочитать папку "), e.Folder(), e.Error());
  } catch (const ETextTooLarge&) {
    return QStringLiteral("Файл слишком велик для редактора.");
  } catch (const std::bad_alloc&) {
    return QStringLiteral("Не удалось выполнить действие: не хватает памяти.");
  } catch (const std::exception& e) {
    return QStringLiteral("Не удалось выполнить действие: ") + QString::fromLocal8Bit(e.what());
  } catch (...) {
    return QStringLiteral("Не удалось выполнить действие.");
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
