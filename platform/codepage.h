#pragma once
// The 8-bit code page of the interface texts and of the files' bytes.
// Bytes are decoded as Windows-1251 (or the code page set at start); a byte
// that the code page leaves undefined (0x98 in Windows-1251) stands for the
// control character of the same number, so every byte has a character of its
// own and decoding followed by encoding gives the same bytes back.

#include <QString>
#include <string>
#include <string_view>

namespace kelmora {

// The code page of files that are not UTF-8: Windows-1251 unless the settings
// name another single-byte Windows code page. Set once at start, before any
// other thread runs; false, with Windows-1251 kept, for a code page that is
// unknown here or not single-byte.
bool SetAnsiCodePage(unsigned codePage);
unsigned AnsiCodePage();
// Sets the code page from "CodePage=" in section "Config" of the settings file
// `settingsFile`, as the program and kelmora-scan read it at start: a missing
// file or key, a text that is no number, or a code page refused above leaves
// Windows-1251.
void ApplyCodePageSetting(const std::string& settingsFile);
// "Windows-1251": the code page's name as the interface shows it.
QString AnsiCodePageName();

// The character that stands for one byte.
char16_t AnsiByteToChar(unsigned char byte);

QString AnsiToQString(std::string_view bytes);

// Characters that no byte stands for become '?'; `lossless` (when given) is
// cleared when that happened.
std::string QStringToAnsi(QStringView text, bool* lossless = nullptr);

// Text with CR LF line ends as an editor shows it: each CR LF becomes "\n",
// every other byte its own character.
QString AnsiLinesToText(std::string_view bytes);

// The editor's raw text back to bytes: its block separators (U+2029), line
// separators (U+2028) and "\n" become CR LF.
std::string TextToAnsiLines(QStringView text, bool* lossless = nullptr);

}  // namespace kelmora
