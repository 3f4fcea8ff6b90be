#pragma once
// The encodings of source files. A file is UTF-8 when it starts with the UTF-8
// byte-order mark, or when its bytes are valid UTF-8 and hold at least one
// multi-byte sequence; every other file is in a Windows code page: the one the
// user picked for it, or of the configured pages (CodePages()) the one its
// bytes fit best, the default page when they fit none better. Either way the
// bytes decode to characters and encode back to the same bytes, so a file
// opened and saved unedited keeps every byte.
//
// The names of the definitions are kept as UTF-8 whatever their file's encoding,
// so that one name read from files of different encodings is one text; the
// bytes of the file come back with NameToFile.

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kelmora {

// UTF-8 with or without its byte-order mark, or a Windows code page by its
// number; Ansi is the default page (AnsiCodePage()), which is never named by
// its number, so that one page has one value.
enum class TEncoding : uint16_t { Ansi = 0, Utf8 = 65001, Utf8Bom = 65002 };

inline bool IsUtf8(TEncoding encoding) { return encoding == TEncoding::Utf8 || encoding == TEncoding::Utf8Bom; }
// The encoding of a code page: Ansi for the default page.
TEncoding CodePageEncoding(unsigned codePage);
// The number of an encoding's code page; 0 for UTF-8.
unsigned CodePageOf(TEncoding encoding);

// The characters that the editor's text document takes for its own marks:
// the line separator U+2028 (which Shift+Enter types), and the block separator
// U+2029 and the frame marks U+FDD0 and U+FDD1, which it turns into block
// separators when they are put in. (It does the same with a lone CR, which
// loading has made a line end already.) A file that holds one cannot come
// back byte for byte through the editor, so it is never taken for UTF-8, and
// in the editor's text each stands for a line end.
bool IsEditorMark(char32_t ch);

class TPageScorer;

// Decides the encoding of a text given in pieces of any size. With more than
// one configured code page, the non-ASCII words of the text are scored for
// each page, and a text that is not UTF-8 takes the page with the best score
// (the first of the best on a tie).
class TEncodingDetector {
 public:
  TEncodingDetector();
  ~TEncodingDetector();
  TEncodingDetector(const TEncodingDetector&) = delete;
  TEncodingDetector& operator=(const TEncodingDetector&) = delete;
  void Feed(std::string_view piece);
  TEncoding Result() const;
  // The result for the file at `path`: the encoding picked for it when the
  // text can be read so (see FileEncoding), otherwise Result().
  TEncoding ResultFor(std::string_view path) const;
  // Valid UTF-8 so far (with or without a multi-byte sequence), ending where a
  // character ends.
  bool Valid() const;

 private:
  void FeedUtf8(std::string_view piece);

  int FPrefix = 0;         // bytes of a byte-order mark seen at the start; -1 once decided
  bool FBom = false;       // the text starts with the byte-order mark
  bool FValid = true;      // valid UTF-8 so far, with no mark of the editor (IsEditorMark)
  bool FMultiByte = false; // at least one sequence of more than one byte
  int FNeed = 0;           // continuation bytes still expected
  uint32_t FChar = 0;      // the character being put together
  uint8_t FLow = 0x80, FHigh = 0xBF;  // the range of the next continuation byte
  std::unique_ptr<TPageScorer> FScorer;  // with more than one configured page
};

TEncoding DetectEncoding(std::string_view bytes);

// A page of two-byte characters, whose second byte may be an ASCII one:
// such a text is read as characters (TextToUtf8) before it is read as code.
bool IsDoubleByte(TEncoding encoding);
// The text of `bytes` in `encoding` as UTF-8, line ends as they are; a byte
// the page cannot read keeps its mark (see platform/codepage.h).
std::string TextToUtf8(std::string_view bytes, TEncoding encoding);

// The encoding a file is read in: the one the user picked for it when its
// bytes can be read so (ChooseFileEncoding), otherwise DetectEncoding's.
TEncoding FileEncoding(std::string_view path, std::string_view bytes);
// Whether the user picked an encoding for any file.
bool AnyChosenEncoding();
// The encoding the user picked for a file; none when not picked.
std::optional<TEncoding> ChosenEncoding(std::string_view path);
// Remembers (or, with none, forgets) the encoding picked for a file and
// writes the list. Safe on any thread, as ChosenEncoding is.
void ChooseFileEncoding(const std::string& path, std::optional<TEncoding> encoding);
// The list of picked encodings is kept in `file` ("encodings.txt" beside the
// settings): one line per file, "NUMBER<TAB>PATH", the number a code page's
// or 65001 for UTF-8. Reads it; a missing or unreadable file is an empty list.
void LoadChosenEncodings(const std::string& file);
// The name of the list beside a settings file.
std::string ChosenEncodingsFileBeside(const std::string& settingsFile);
// "utf-8", "utf-8-bom" or "windows-1251": the encoding for a program's output.
std::string EncodingLabel(TEncoding encoding);

// No byte of 0x80 or more: the same bytes in every encoding.
bool IsAscii(std::string_view bytes);

// Whether `bytes` can be read as `encoding`: a code page takes any bytes;
// UTF-8 needs valid text, with the byte-order mark for Utf8Bom and without it for Utf8.
bool CanDecode(std::string_view bytes, TEncoding encoding);

// "Windows-1251" (the code page), "UTF-8" or "UTF-8 с BOM".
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
