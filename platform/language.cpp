#include "platform/language.h"

#include <QRegularExpression>
#include <QString>

namespace kelmora {

std::optional<TLanguage> LanguageSetting(std::string_view value) {
  const QString name = QString::fromUtf8(value.data(), qsizetype(value.size())).trimmed().toLower();
  if (name == QLatin1String("ru"))
    return TLanguage::Russian;
  if (name == QLatin1String("en"))
    return TLanguage::English;
  if (name == QLatin1String("zh"))
    return TLanguage::Chinese;
  return std::nullopt;
}

TLanguage ChooseInterfaceLanguage(const QStringList& uiLanguages, std::string_view setting) {
  if (const std::optional<TLanguage> chosen = LanguageSetting(setting))
    return *chosen;
  if (uiLanguages.isEmpty())
    return TLanguage::English;
  // The language is what comes before the territory, the script, the
  // encoding or the modifier: "zh" of "zh-Hans-CN", "uk" of "uk_UA.UTF-8".
  const QString first = uiLanguages.first().trimmed().toLower();
  const QString language = first.left(first.indexOf(QRegularExpression(QStringLiteral("[-_.@]"))));
  if (language == QLatin1String("ru") || language == QLatin1String("uk") || language == QLatin1String("be"))
    return TLanguage::Russian;
  if (language == QLatin1String("zh"))
    return TLanguage::Chinese;
  return TLanguage::English;
}

}  // namespace kelmora
