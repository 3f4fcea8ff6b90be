#pragma once
// The encodings of source files. A file is UTF-8 when it starts with the UTF-8
// byte-order mark, or when its bytes are valid UTF-8 and hold at least one
// multi-byte sequence; every other file is in the 8-bit code page (Windows-1251
// unless the settings name another). Either way the bytes decode to characters
// and encode back to the same bytes, so a file opened and saved unedited keeps
// every byte.
//
// The names of the definitions are kept as UTF-8 whatever their file's encoding,
// so that one name read from files of different encodings is one text; the
// bytes of the file come back with NameToFile.

#include <QString>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelmora {

enum class TEncoding : uint8_t { Ansi, Utf8, Utf8Bom };

// The characters that the editor's text document takes for its own marks:
// the line separator U+2028 (which Shift+Enter types), and the block separator
// U+2029 and the frame marks U+FDD0 and U+FDD1, which it turns into block
// separators when they are put in. (It does the same with a lone CR, which
// loading has made a line end already.) A file that holds one cannot come
// back byte for byte through the editor, so it is never taken for UTF-8, and
// in the editor's text each stands for a line end.
bool IsEditorMark(char32_t ch);

// Decides the encoding of a text given in pieces of any size.
class TEncodingDetector {
 public:
  void Feed(std::string_view piece);
  TEncoding Result() const;
  // Valid UTF-8 so far (with or without a multi-byte sequence), ending where a
  // character ends.
  bool Valid() const;

 private:
  int FPrefix = 0;         // bytes of a byte-order mark seen at the start; -1 once decided
  bool FBom = false;       // the text starts with the byte-order mark
  bool FValid = true;      // valid UTF-8 so far, with no mark of the editor (IsEditorMark)
  bool FMultiByte = false; // at least one sequence of more than one byte
  int FNeed = 0;           // continuation bytes still expected
  uint32_t FChar = 0;      // the character being put together
  uint8_t FLow = 0x80, FHigh = 0xBF;  // the range of the next continuation byte
};

TEncoding DetectEncoding(std::string_view bytes);

// No byte of 0x80 or more: the same bytes in every encoding.
bool IsAscii(std::string_view bytes);

// Whether `bytes` can be read as `encoding`: the code page takes any bytes;
// UTF-8 needs valid text, with the byte-order mark for Utf8Bom and without it for Utf8.
bool CanDecode(std::string_view bytes, TEncoding encoding);

// "Windows-1251" (the code page in use), "UTF-8" or "UTF-8 с BOM".
QString EncodingName(TEncoding encoding);

// A name as the file holds it to the program's UTF-8 form, and back.
std::string NameFromFile(std::string_view bytes, TEncoding encoding);
// `lossless` (when given) is cleared when the code page lacks a character of the
// name: no file in it can hold the name then.
std::string NameToFile(std::string_view name, TEncoding encoding, bool* lossless = nullptr);
// Whether NameToFile gives the name's own bytes back, so that it need not be called.
bool NameIsFileBytes(std::string_view name, TEncoding encoding);
// A line of a file (without its line end) for the screen.
QString LineToQString(std::string_view bytes, TEncoding encoding);
// A name in the program's UTF-8 form, for the screen.
QString NameToQString(std::string_view name);
std::string QStringToName(const QString& text);

// Text with CR LF line ends as the editor shows it: each CR LF becomes "\n";
// the file's byte-order mark is not shown (a second one is a character of the text).
QString LinesToText(std::string_view bytes, TEncoding encoding);
// The editor's raw text back to the file's bytes: its marks (IsEditorMark) and
// "\n" become CR LF; a UTF-8 file with a byte-order mark gets it back. `lossless` (when given) is cleared when a character has no byte in the
// code page (it is written as "?").
std::string TextToLines(QStringView text, TEncoding encoding, bool* lossless = nullptr);

}  // namespace kelmora
