#pragma once
// Profile (INI) files with the rules of the Windows profile functions.

#include <string>
#include <string_view>

namespace kelmora {

// Value of `key` in `section` of the profile file `file`; `defaultValue` when
// the file, the section or the key is missing.
std::string ReadProfileString(const std::string& file, std::string_view section,
                              std::string_view key, std::string_view defaultValue);

// Sets `key` in `section`, creating the file, section or key as needed.
// Returns false when the file could not be written.
bool WriteProfileString(const std::string& file, std::string_view section,
                        std::string_view key, std::string_view value);

// The program's settings file: "config.ini" in `exeFolder` (the executable's
// folder, ending with the separator), or in UserSettingsFolder() when
// `exeFolder` cannot be written or (elsewhere than on Windows) lies under /usr.
std::string SettingsFileIn(const std::string& exeFolder);

}  // namespace kelmora
