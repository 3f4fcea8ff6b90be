#pragma once
// The interface in the user's language: the program's texts are Russian in the
// source, English and simplified Chinese come from the translations built into
// the program, and Qt's own texts (standard buttons, the editor's context
// menu, the folder picker) from Qt's translations of that language.

#include "platform/language.h"

#include <string>

namespace kelmora {

// The language "Language=" of section "Config" in the settings file names,
// else the one the system's interface languages give (see ChooseInterfaceLanguage).
TLanguage InterfaceLanguage(const std::string& settingsFile);

// Installs the translations of `language`, replacing those installed before;
// windows made afterwards show their texts in it. Qt's translations are
// looked for in "translations" beside the program, then where this Qt keeps
// them; when they are missing, Qt's texts stay in English.
void SetInterfaceLanguage(TLanguage language);

}  // namespace kelmora
