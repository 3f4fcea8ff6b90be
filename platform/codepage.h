#pragma once
// The Windows code pages of the files' bytes: the single-byte pages (874,
// 1250 to 1258 and the others the system knows) and the double-byte pages of
// East Asia (932 Shift-JIS, 936 GBK, 949 Korean, 950 Big5).
//
// Every byte sequence decodes to characters that encode back to the same
// bytes, so a file opened and saved unedited keeps every byte:
//  - in a single-byte page a byte that the page leaves undefined (0x98 in
//    Windows-1251) stands for the control character of the same number;
//  - in a double-byte page a byte that starts no character of the page (a
//    lead byte without its trail byte, an undefined byte, a pair whose
//    character would be written back as other bytes) stands for a character
//    of its own from the end of the private use planes, U+10FE80 to U+10FEFF,
//    which no page decodes to; it is shown as a mark and written back as the byte.
//
// One page is the default: that of files that are not UTF-8 when no other
// page fits them better (see CodePages() and the encoding detector).

#include <QString>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kelmora {

class TCodePage {
 public:
  unsigned Number() const { return FNumber; }
  bool DoubleByte() const { return FDoubleByte; }
  // "Windows-1251": the page's name as the interface shows it.
  QString Name() const;

  QString Decode(std::string_view bytes) const;
  // The same, each CR LF given as "\n" when `lines`.
  QString DecodeText(std::string_view bytes, bool lines) const;
  // Characters the page lacks become '?'; `lossless` (when given) is then cleared.
  std::string Encode(QStringView text, bool* lossless = nullptr) const;

  // The tables, for the decoder's inner loop. A byte below 0x80 is itself.
  // Single: the character of one byte; 0 when the byte starts a pair or
  // stands for nothing. Pair: the character of a lead byte and a trail byte, 0 for none.
  char16_t Single(unsigned char byte) const { return FSingle[byte]; }
  char16_t Pair(unsigned char lead, unsigned char trail) const {
    return FPairs.empty() || lead < 0x80 ? 0 : FPairs[size_t(lead - 0x80) * 256 + trail];
  }
  bool IsLead(unsigned char byte) const { return FLead[byte]; }

  // Built from the system's conversion tables; none for a page unknown here,
  // or one whose bytes would not come back.
  static std::unique_ptr<TCodePage> Build(unsigned number);

 private:
  TCodePage() = default;
  void AddReverse(char16_t ch, uint16_t bytes);

  unsigned FNumber = 0;
  bool FDoubleByte = false;
  char16_t FSingle[256] = {};
  bool FLead[256] = {};
  std::vector<char16_t> FPairs;     // (lead - 0x80) * 256 + trail
  std::vector<uint16_t> FReverse;   // character to its byte, or lead << 8 | trail; 0 for none
};

// The stand-in for a byte a double-byte page cannot read, and back.
inline constexpr char32_t kByteMarkBase = 0x10FE00;
inline bool IsByteMark(char32_t ch) { return ch >= kByteMarkBase + 0x80 && ch <= kByteMarkBase + 0xFF; }

// The page of a number, built on first use and kept; null for a page unknown
// here. Safe on any thread.
const TCodePage* FindCodePage(unsigned number);

// The pages offered in the "other encoding" list, in number order.
std::vector<unsigned> SupportedCodePages();

// The Windows ANSI code page of a locale name such as "fr_FR.UTF-8" or
// "sr_RS@latin": 1251 for Russian, 1252 for French and English, 936 for
// simplified Chinese...; 1251 for a locale without a language (C, POSIX,
// C.UTF-8) and for a language without a page of its own.
unsigned CodePageOfLocale(std::string_view locale);
// The system's ANSI code page: GetACP() on Windows; elsewhere that of the
// locale of character types (LC_ALL, LC_CTYPE, LANG).
unsigned SystemCodePage();

// The pages that files which are not UTF-8 may be in, the default first.
// Set once at start, before any other thread runs; false, with the list
// unchanged, when a page is unknown here or the list is empty.
bool SetCodePages(const std::vector<unsigned>& pages);
const std::vector<unsigned>& CodePages();
// Sets the default page alone (the list then holds only it).
bool SetAnsiCodePage(unsigned codePage);
unsigned AnsiCodePage();
const TCodePage& AnsiPage();
// "1251,1252,936" to its numbers; none when a number is unknown here or missing.
bool ParseCodePages(std::string_view text, std::vector<unsigned>& pages);
// Sets the pages from section "Config" of the settings file `settingsFile`,
// as the program and kelmora-scan read it at start: "CodePages=" (a list,
// the default first) or else "CodePage=" (one page); when neither names
// pages known here, `systemPage` (the system's page, SystemCodePage()).
void ApplyCodePageSetting(const std::string& settingsFile, unsigned systemPage);
void ApplyCodePageSetting(const std::string& settingsFile);
// "Windows-1251": the default page's name as the interface shows it.
QString AnsiCodePageName();

// The default page's character for one byte (single-byte pages; for a
// double-byte default, the byte's mark when it is no character alone).
char16_t AnsiByteToChar(unsigned char byte);

// Text with CR LF line ends as an editor shows it: each CR LF becomes "\n".
QString PageLinesToText(const TCodePage& page, std::string_view bytes);

// The editor's raw text back to bytes: its block separators (U+2029), line
// separators (U+2028) and "\n" become CR LF.
std::string TextToPageLines(const TCodePage& page, QStringView text, bool* lossless = nullptr);

}  // namespace kelmora
