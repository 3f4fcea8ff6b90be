#include "window/translation.h"

#include "platform/profile.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <memory>

namespace kelmora {
namespace {

const char* const kSettingsSection = "Config";
const char* const kLanguageKey = "Language";

// Ours, built from translations/*.ts into the resources.
const char* const kOwnTranslations = ":/kelmora/translations";

std::unique_ptr<QTranslator>& OwnTranslator() {
  static std::unique_ptr<QTranslator> translator;
  return translator;
}

std::unique_ptr<QTranslator>& QtTranslator() {
  static std::unique_ptr<QTranslator> translator;
  return translator;
}

// Where Qt's own translations are: beside the program (the Windows packages
// carry them there), where this Qt was built to find them, and Debian's folder.
QStringList QtTranslationFolders() {
  QStringList folders{QCoreApplication::applicationDirPath() + QStringLiteral("/translations"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
#ifndef _WIN32
  folders << QStringLiteral("/usr/share/qt6/translations");
#endif
  return folders;
}

void Install(std::unique_ptr<QTranslator>& slot, const QString& name, const QStringList& folders) {
  if (slot) {
    QCoreApplication::removeTranslator(slot.get());
    slot.reset();
  }
  if (name.isEmpty())
    return;
  auto translator = std::make_unique<QTranslator>();
  for (const QString& folder : folders)
    if (translator->load(name, folder)) {
      QCoreApplication::installTranslator(translator.get());
      slot = std::move(translator);
      return;
    }
}

}  // namespace

TLanguage InterfaceLanguage(const std::string& settingsFile) {
  return ChooseInterfaceLanguage(QLocale::system().uiLanguages(),
                                 ReadProfileString(settingsFile, kSettingsSection, kLanguageKey, ""));
}

void SetInterfaceLanguage(TLanguage language) {
  // The texts' own language needs none of ours; Qt's texts are English in theirs.
  QString own, qt;
  switch (language) {
    case TLanguage::Russian:
      qt = QStringLiteral("qtbase_ru");
      break;
    case TLanguage::English:
      own = QStringLiteral("kelmora_en");
      break;
    case TLanguage::Chinese:
      own = QStringLiteral("kelmora_zh_CN");
      qt = QStringLiteral("qtbase_zh_CN");
      break;
  }
  Install(OwnTranslator(), own, {QString::fromLatin1(kOwnTranslations)});
  Install(QtTranslator(), qt, QtTranslationFolders());
}

}  // namespace kelmora
