#include "platform/language.h"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

struct TLanguageCase {
  const char* Name;
  QStringList UiLanguages;  // as QLocale::uiLanguages gives them
  std::string Setting;      // "Language=" of section "Config"
  TLanguage Expected;
};

std::ostream& operator<<(std::ostream& out, const TLanguageCase& c) { return out << c.Name; }

class InterfaceLanguage : public ::testing::TestWithParam<TLanguageCase> {};

TEST_P(InterfaceLanguage, IsChosen) {
  const TLanguageCase& c = GetParam();
  EXPECT_EQ(ChooseInterfaceLanguage(c.UiLanguages, c.Setting), c.Expected);
}

using enum TLanguage;
// The lists are those Qt 6 gives on Linux for the locale named in each case.
INSTANTIATE_TEST_SUITE_P(
    Cases, InterfaceLanguage,
    ::testing::Values(
        TLanguageCase{"Russian", {"ru-RU", "ru-Cyrl-RU", "ru"}, "", Russian},
        TLanguageCase{"Ukrainian", {"uk-UA", "uk-Cyrl-UA", "uk"}, "", Russian},
        TLanguageCase{"Belarusian", {"be-BY", "be-Cyrl-BY", "be"}, "", Russian},
        TLanguageCase{"SimplifiedChinese", {"zh-CN", "zh-Hans-CN", "zh"}, "", Chinese},
        TLanguageCase{"TraditionalChinese", {"zh-TW", "zh-Hant-TW"}, "", Chinese},
        TLanguageCase{"ChineseOfWindows", {"zh-Hans-CN"}, "", Chinese},
        TLanguageCase{"English", {"en-US", "en-Latn-US", "en"}, "", English},
        TLanguageCase{"German", {"de-DE", "de-Latn-DE", "de"}, "", English},
        TLanguageCase{"SerbianIsNotRussian", {"sr-RS", "sr-Cyrl-RS", "sr"}, "", English},
        TLanguageCase{"CLocale", {"C"}, "", English},
        TLanguageCase{"PosixName", {"POSIX"}, "", English},
        TLanguageCase{"LocaleNameWithEncoding", {"uk_UA.UTF-8"}, "", Russian},
        TLanguageCase{"LocaleNameWithModifier", {"be_BY@latin"}, "", Russian},
        TLanguageCase{"NoLanguages", {}, "", English},
        // LANGUAGE=uk:en: the first one the user put there decides.
        TLanguageCase{"FirstOfSeveral", {"uk", "uk-Cyrl-UA", "uk-UA", "en", "en-Latn-US", "en-US"}, "", Russian},
        TLanguageCase{"FirstOfSeveralUnknown", {"de", "ru"}, "", English},
        TLanguageCase{"SettingRussianOverEnglish", {"en-US"}, "ru", Russian},
        TLanguageCase{"SettingEnglishOverRussian", {"ru-RU"}, "en", English},
        TLanguageCase{"SettingChineseOverC", {"C"}, "zh", Chinese},
        TLanguageCase{"SettingInAnyCaseWithBlanks", {"ru-RU"}, " EN ", English},
        TLanguageCase{"SettingZhCnIsNotAName", {"ru-RU"}, "zh_CN", Russian},
        TLanguageCase{"UnknownSettingLeavesTheSystems", {"zh-CN"}, "de", Chinese},
        TLanguageCase{"EmptySettingLeavesTheSystems", {"uk-UA"}, "", Russian}),
    [](const ::testing::TestParamInfo<TLanguageCase>& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace kelmora
