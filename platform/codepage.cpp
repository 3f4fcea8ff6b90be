#include "platform/codepage.h"

#include "platform/profile.h"

#include <QStringList>
#include <QStringView>
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <unicode/ucnv.h>
#endif

namespace kelmora {
namespace {

// The system's conversion of one page, a character at a time; used only to
// build the tables.
class TSystemConverter {
 public:
  explicit TSystemConverter(unsigned page) : FPage(page) {
#ifdef _WIN32
    CPINFO info;
    FMaxBytes = ::GetCPInfo(page, &info) ? int(info.MaxCharSize) : 0;
#else
    const std::string name = "windows-" + std::to_string(page);
    UErrorCode status = U_ZERO_ERROR;
    FConverter = ::ucnv_open(name.c_str(), &status);
    if (U_FAILURE(status)) {
      FConverter = nullptr;
      return;
    }
    FMaxBytes = ::ucnv_getMaxCharSize(FConverter);
    status = U_ZERO_ERROR;
    ::ucnv_setToUCallBack(FConverter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    ::ucnv_setFromUCallBack(FConverter, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
#endif
  }
  ~TSystemConverter() {
#ifndef _WIN32
    if (FConverter)
      ::ucnv_close(FConverter);
#endif
  }
  TSystemConverter(const TSystemConverter&) = delete;
  TSystemConverter& operator=(const TSystemConverter&) = delete;

  // 1 for a single-byte page, 2 for a double-byte one; 0 when unknown here.
  int MaxBytes() const { return FMaxBytes; }

  // The one character that the bytes stand for as a whole; none when they
  // are invalid, incomplete or more than one character.
  std::optional<char16_t> ToChar(const char* bytes, int n) {
#ifdef _WIN32
    wchar_t out[4];
    const int length = ::MultiByteToWideChar(FPage, MB_ERR_INVALID_CHARS, bytes, n, out, 4);
    if (length != 1)
      return std::nullopt;
    return char16_t(out[0]);
#else
    UErrorCode status = U_ZERO_ERROR;
    ::ucnv_resetToUnicode(FConverter);
    UChar out[4];
    const int32_t length = ::ucnv_toUChars(FConverter, out, 4, bytes, n, &status);
    if (U_FAILURE(status) || length != 1)
      return std::nullopt;
    return char16_t(out[0]);
#endif
  }

  // The bytes of one character; empty when the page lacks it.
  std::string FromChar(char16_t ch) {
    char out[8];
#ifdef _WIN32
    const wchar_t in = wchar_t(ch);
    BOOL usedDefault = FALSE;
    const int length = ::WideCharToMultiByte(FPage, WC_NO_BEST_FIT_CHARS, &in, 1, out, sizeof out, nullptr,
                                             FPage == 65001 ? nullptr : &usedDefault);
    if (length <= 0 || usedDefault)
      return {};
    return std::string(out, size_t(length));
#else
    UErrorCode status = U_ZERO_ERROR;
    ::ucnv_resetFromUnicode(FConverter);
    const UChar in = UChar(ch);
    const int32_t length = ::ucnv_fromUChars(FConverter, out, sizeof out, &in, 1, &status);
    if (U_FAILURE(status) || length <= 0)
      return {};
    return std::string(out, size_t(length));
#endif
  }

 private:
  unsigned FPage;
  int FMaxBytes = 0;
#ifndef _WIN32
  UConverter* FConverter = nullptr;
#endif
};

char16_t HighMark(unsigned char byte) { return char16_t(0xDC00 + ((kByteMarkBase + byte - 0x10000) & 0x3FF)); }
constexpr char16_t kMarkHigh = char16_t(0xD800 + ((kByteMarkBase - 0x10000) >> 10));

bool IsEditorBreak(char16_t ch) { return ch == u'\n' || ch == 0x2029 || ch == 0x2028; }

std::vector<unsigned> gPages{1251};
// Set with the pages, before other threads run; until then Windows-1251.
std::atomic<const TCodePage*> gAnsi{nullptr};

}  // namespace

void TCodePage::AddReverse(char16_t ch, uint16_t bytes) {
  if (FReverse.empty())
    FReverse.assign(0x10000, 0);
  if (FReverse[ch] == 0)
    FReverse[ch] = bytes;
}

std::unique_ptr<TCodePage> TCodePage::Build(unsigned number) {
  TSystemConverter system(number);
  const int maxBytes = system.MaxBytes();
  if (maxBytes != 1 && maxBytes != 2)
    return nullptr;
  std::unique_ptr<TCodePage> page(new TCodePage);
  page->FNumber = number;
  page->FDoubleByte = maxBytes == 2;
  page->FReverse.assign(0x10000, 0);
  for (unsigned byte = 0; byte < 0x80; ++byte)
    page->FSingle[byte] = char16_t(byte);
  // A character counts only when it is written back as the same bytes.
  auto exact = [&](const char* bytes, int n) -> std::optional<char16_t> {
    const std::optional<char16_t> ch = system.ToChar(bytes, n);
    if (!ch || *ch < 0x80 || (*ch >= 0xD800 && *ch <= 0xDFFF) || system.FromChar(*ch) != std::string(bytes, size_t(n)))
      return std::nullopt;
    return ch;
  };
  for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
    const char in = char(byte);
    if (const std::optional<char16_t> ch = exact(&in, 1)) {
      page->FSingle[byte] = *ch;
      page->FReverse[*ch] = uint16_t(byte);
    }
  }
  if (!page->FDoubleByte) {
    // A byte the page leaves undefined stands for the control character of
    // its number; the page is refused if that character is taken already.
    for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
      if (page->FSingle[byte])
        continue;
      if (page->FReverse[byte])
        return nullptr;
      page->FSingle[byte] = char16_t(byte);
      page->FReverse[byte] = uint16_t(byte);
    }
    return page;
  }
  page->FPairs.assign(0x80 * 256, 0);
  for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
    if (page->FSingle[lead])
      continue;
    for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
      const char in[2] = {char(lead), char(trail)};
      if (const std::optional<char16_t> ch = exact(in, 2)) {
        page->FPairs[(lead - 0x80) * 256 + trail] = *ch;
        page->FLead[lead] = true;
        if (!page->FReverse[*ch])
          page->FReverse[*ch] = uint16_t(lead << 8 | trail);
      }
    }
  }
  return page;
}

QString TCodePage::Name() const { return QStringLiteral("Windows-%1").arg(FNumber); }

QString TCodePage::Decode(std::string_view bytes) const { return DecodeText(bytes, false); }

QString TCodePage::DecodeText(std::string_view bytes, bool lines) const {
  // Written in place: a byte gives at most two units (its mark).
  QString text(qsizetype(FDoubleByte ? bytes.size() * 2 : bytes.size()), Qt::Uninitialized);
  char16_t* const start = reinterpret_cast<char16_t*>(text.data());
  char16_t* out = start;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  if (!FDoubleByte) {
    // Every byte of a single-byte page is a character of its own (the
    // ASCII ones themselves): a look in the table, without a branch on it.
    for (size_t i = 0; i < n; ++i) {
      const unsigned char c = p[i];
      if (c == '\r' && lines && i + 1 < n && p[i + 1] == '\n') {
        *out++ = u'\n';
        ++i;
      } else {
        *out++ = FSingle[c];
      }
    }
    text.resize(out - start);
    return text;
  }
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = p[i];
    if (c < 0x80) {
      // CR and LF are never part of a character of two bytes.
      if (lines && c == '\r' && i + 1 < n && p[i + 1] == '\n') {
        *out++ = u'\n';
        ++i;
      } else {
        *out++ = c;
      }
      continue;
    }
    if (FLead[c] && i + 1 < n) {
      if (const char16_t pair = Pair(c, p[i + 1])) {
        *out++ = pair;
        ++i;
        continue;
      }
    }
    if (const char16_t single = FSingle[c]) {
      *out++ = single;
    } else {
      *out++ = kMarkHigh;
      *out++ = HighMark(c);
    }
  }
  text.resize(out - start);
  return text;
}

std::string TCodePage::Encode(QStringView text, bool* lossless) const {
  std::string bytes;
  bytes.reserve(size_t(text.size()));
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t ch = text[i].unicode();
    if (ch < 0x80) {
      bytes += char(ch);
      continue;
    }
    if (ch == kMarkHigh && i + 1 < text.size()) {
      const char32_t full = QChar::surrogateToUcs4(ch, text[i + 1].unicode());
      if (IsByteMark(full)) {
        bytes += char(full - kByteMarkBase);
        ++i;
        continue;
      }
    }
    const uint16_t code = FReverse[ch];
    if (code == 0) {
      bytes += '?';
      if (lossless)
        *lossless = false;
      // A character outside the first plane is one character, one '?'.
      if (QChar::isHighSurrogate(ch) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode()))
        ++i;
    } else if (code > 0xFF) {
      bytes += char(code >> 8);
      bytes += char(code & 0xFF);
    } else {
      bytes += char(code);
    }
  }
  return bytes;
}

const TCodePage* FindCodePage(unsigned number) {
  static std::mutex mutex;
  static std::map<unsigned, std::unique_ptr<TCodePage>> pages;
  const std::lock_guard lock(mutex);
  const auto found = pages.find(number);
  if (found != pages.end())
    return found->second.get();
  // Numbers that are no Windows code page of text are never asked of the system.
  std::unique_ptr<TCodePage> page =
      number >= 37 && number <= 65000 ? TCodePage::Build(number) : nullptr;
  return pages.emplace(number, std::move(page)).first->second.get();
}

std::vector<unsigned> SupportedCodePages() {
  static const std::vector<unsigned> known = [] {
    std::vector<unsigned> pages;
    for (const unsigned number : {874u, 932u, 936u, 949u, 950u, 1250u, 1251u, 1252u, 1253u, 1254u, 1255u, 1256u,
                                  1257u, 1258u})
      if (FindCodePage(number))
        pages.push_back(number);
    return pages;
  }();
  return known;
}

unsigned CodePageOfLocale(std::string_view locale) {
  // "ll_TT.charset@modifier"
  const size_t dot = locale.find_first_of(".@");
  std::string_view name = locale.substr(0, dot);
  const std::string_view modifier =
      locale.find('@') == std::string_view::npos ? std::string_view() : locale.substr(locale.find('@') + 1);
  const size_t underscore = name.find_first_of("_-");
  const std::string language(name.substr(0, underscore));
  const std::string territory(underscore == std::string_view::npos ? std::string_view() : name.substr(underscore + 1));
  const auto in = [&](std::initializer_list<const char*> list) {
    return std::any_of(list.begin(), list.end(), [&](const char* item) { return language == item; });
  };
  if (in({"ru", "uk", "be", "bg", "mk", "kk", "ky", "tt", "mn", "ba", "sah", "tg"}))
    return 1251;
  if (in({"sr"}))
    return modifier == "latin" ? 1250 : 1251;
  if (in({"pl", "cs", "sk", "hu", "sl", "hr", "ro", "bs", "sq", "hsb", "dsb"}))
    return 1250;
  if (in({"en", "fr", "de", "es", "it", "pt", "nl", "da", "sv", "nb", "nn", "no", "fi", "is", "ga", "gd", "cy",
          "ca", "eu", "gl", "af", "ms", "id", "sw", "fo", "lb", "rm", "oc", "br", "fy", "wa", "fil", "zu", "xh",
          "st", "tn", "kl", "an", "ast", "co", "li", "nds", "mt"}))
    return 1252;
  if (in({"el"}))
    return 1253;
  if (in({"tr", "az"}))
    return 1254;
  if (in({"he", "yi"}))
    return 1255;
  if (in({"ar", "fa", "ur", "ps", "ug", "ckb"}))
    return 1256;
  if (in({"lt", "lv", "et", "ltg"}))
    return 1257;
  if (in({"vi"}))
    return 1258;
  if (in({"th"}))
    return 874;
  if (in({"ja"}))
    return 932;
  if (in({"ko"}))
    return 949;
  if (in({"zh"})) {
    if (territory == "TW" || territory == "HK" || territory == "MO" || modifier == "traditional")
      return 950;
    return 936;
  }
  return 1251;
}

unsigned SystemCodePage() {
#ifdef _WIN32
  return ::GetACP();
#else
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value && *value)
      return CodePageOfLocale(value);
  }
  return CodePageOfLocale("C");
#endif
}

bool SetCodePages(const std::vector<unsigned>& pages) {
  if (pages.empty())
    return false;
  std::vector<unsigned> unique;
  for (const unsigned number : pages) {
    if (!FindCodePage(number))
      return false;
    if (std::find(unique.begin(), unique.end(), number) == unique.end())
      unique.push_back(number);
  }
  gPages = std::move(unique);
  gAnsi.store(FindCodePage(gPages.front()));
  return true;
}

const std::vector<unsigned>& CodePages() { return gPages; }

bool SetAnsiCodePage(unsigned codePage) { return SetCodePages({codePage}); }

unsigned AnsiCodePage() { return gPages.front(); }

const TCodePage& AnsiPage() {
  if (const TCodePage* page = gAnsi.load(std::memory_order_acquire))
    return *page;
  static const TCodePage* const windows1251 = FindCodePage(1251);
  return *windows1251;
}

bool ParseCodePages(std::string_view text, std::vector<unsigned>& pages) {
  std::vector<unsigned> numbers;
  const QString list = QString::fromUtf8(text.data(), qsizetype(text.size()));
  for (const QString& item : list.split(u',')) {
    bool ok = false;
    const unsigned number = item.trimmed().toUInt(&ok);
    if (!ok || !FindCodePage(number))
      return false;
    numbers.push_back(number);
  }
  if (numbers.empty())
    return false;
  pages = std::move(numbers);
  return true;
}

void ApplyCodePageSetting(const std::string& settingsFile) { ApplyCodePageSetting(settingsFile, SystemCodePage()); }

void ApplyCodePageSetting(const std::string& settingsFile, unsigned systemPage) {
  std::vector<unsigned> pages;
  const std::string list = ReadProfileString(settingsFile, "Config", "CodePages", "");
  const std::string one = ReadProfileString(settingsFile, "Config", "CodePage", "");
  if ((!list.empty() && ParseCodePages(list, pages)) || (!one.empty() && ParseCodePages(one, pages) && pages.size() == 1))
    SetCodePages(pages);
  else if (!SetAnsiCodePage(systemPage))
    SetAnsiCodePage(1251);
}

QString AnsiCodePageName() { return AnsiPage().Name(); }

char16_t AnsiByteToChar(unsigned char byte) {
  const char16_t ch = AnsiPage().Single(byte);
  return ch ? ch : char16_t(byte);
}



QString PageLinesToText(const TCodePage& page, std::string_view bytes) { return page.DecodeText(bytes, true); }


std::string TextToPageLines(const TCodePage& page, QStringView text, bool* lossless) {
  std::string bytes;
  bytes.reserve(size_t(text.size()));
  qsizetype start = 0;
  for (qsizetype i = 0; i <= text.size(); ++i) {
    const bool end = i == text.size();
    if (end || IsEditorBreak(text[i].unicode())) {
      bytes += page.Encode(text.mid(start, i - start), lossless);
      if (!end)
        bytes += "\r\n";
      start = i + 1;
    }
  }
  return bytes;
}


}  // namespace kelmora
