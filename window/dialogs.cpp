#include "window/dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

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
