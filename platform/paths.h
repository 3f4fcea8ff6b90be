#pragma once
// The form paths take in the program, and the places it keeps things in.
//
// A path is an 8-bit string: on Linux the file system's bytes, shown as the
// locale decodes them; on Windows UTF-8 with "\" between the parts, so that a
// folder with a Chinese or Cyrillic name is a path like any other.

#include <QString>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace kelmora {

#ifdef _WIN32
inline constexpr char kPathDelim = '\\';
// A file name is what follows the last of these; Windows takes "/" for a
// backslash, so no file name holds one.
inline constexpr std::string_view kPathSeparators = "\\/:";
#else
inline constexpr char kPathDelim = '/';
inline constexpr std::string_view kPathSeparators = "/";
#endif

// A path for display in the interface, and back.
QString PathToQString(const std::string& path);
std::string QStringToPath(const QString& text);

// The folder of the running executable, ending with the separator; asked of
// the application object, or of the system in a program without one.
std::string ExecutableFolder();

// The user's own folder for "config.ini" when the executable's folder cannot be
// written: ~/.config/kelmora on Linux, the roaming application-data folder's
// Kelmora on Windows. Created when missing; ends with the separator.
std::string UserSettingsFolder();

// The program's command-line arguments in the path form (on Windows taken
// from the wide command line, so that any folder name arrives whole).
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Makes `stream` write bytes as they are (Windows would turn "\n" into CR LF).
void SetBinaryMode(std::FILE* stream);

}  // namespace kelmora
