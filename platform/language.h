#pragma once
// The language of the interface texts. Russian is the language the texts are
// written in; English and simplified Chinese come from translations.

#include <QStringList>
#include <optional>
#include <string_view>

namespace kelmora {

enum class TLanguage { Russian, English, Chinese };

// The language that "Language=" in section "Config" names: "ru", "en" or "zh",
// in any letter case, blanks around it ignored; none for anything else,
// an empty value included.
std::optional<TLanguage> LanguageSetting(std::string_view value);

// The language of the interface: the setting's when it names one, otherwise
// the first of the system's interface languages (as QLocale::uiLanguages
// gives them, "ru-RU" or "ru_RU.UTF-8" alike) decides: Russian for Russian,
// Ukrainian and Belarusian, simplified Chinese for any Chinese, English for
// every other language, for the C and POSIX locales and for an empty list.
TLanguage ChooseInterfaceLanguage(const QStringList& uiLanguages, std::string_view setting);

}  // namespace kelmora
