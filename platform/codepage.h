#pragma once
// The 8-bit code page of the interface texts and of the files' bytes.
// Bytes are decoded as Windows-1251; the one byte that Windows-1251 leaves
// undefined (0x98) stands for U+0098, so every byte has a character of its own
// and decoding followed by encoding gives the same bytes back.

#include <QString>
#include <string>
#include <string_view>

namespace kelmora {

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
