#include "platform/codepage.h"

#include "platform/profile.h"

#include <array>
#include <optional>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <unicode/ucnv.h>
#endif

namespace kelmora {
namespace {

constexpr std::array<char16_t, 128> kWindows1251 = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

std::array<char16_t, 128> kHighHalf = kWindows1251;
unsigned gCodePage = 1251;

int CharToAnsiByte(char16_t ch) {
  if (ch < 0x80)
    return ch;
  // The table is small; a linear walk keeps it obviously right.
  for (size_t i = 0; i < kHighHalf.size(); ++i)
    if (kHighHalf[i] == ch)
      return int(0x80 + i);
  return -1;
}

// The character of one byte in `codePage`; none when the byte is undefined there.
std::optional<char16_t> DecodeByte(unsigned codePage, unsigned char byte) {
#ifdef _WIN32
  wchar_t ch = 0;
  const char in = char(byte);
  if (::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, &in, 1, &ch, 1) != 1)
    return std::nullopt;
  return char16_t(ch);
#else
  const std::string name = "windows-" + std::to_string(codePage);
  UErrorCode status = U_ZERO_ERROR;
  UConverter* converter = ::ucnv_open(name.c_str(), &status);
  if (U_FAILURE(status))
    return std::nullopt;
  ::ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  UChar out[4];
  const char in = char(byte);
  const int32_t length = ::ucnv_toUChars(converter, out, 4, &in, 1, &status);
  ::ucnv_close(converter);
  if (U_FAILURE(status) || length != 1)
    return std::nullopt;
  return char16_t(out[0]);
#endif
}

bool IsSingleByte(unsigned codePage) {
#ifdef _WIN32
  CPINFO info;
  return ::GetCPInfo(codePage, &info) && info.MaxCharSize == 1;
#else
  const std::string name = "windows-" + std::to_string(codePage);
  UErrorCode status = U_ZERO_ERROR;
  UConverter* converter = ::ucnv_open(name.c_str(), &status);
  if (U_FAILURE(status))
    return false;
  const bool single = ::ucnv_getMaxCharSize(converter) == 1;
  ::ucnv_close(converter);
  return single;
#endif
}

}  // namespace

bool SetAnsiCodePage(unsigned codePage) {
  kHighHalf = kWindows1251;
  gCodePage = 1251;
  if (codePage == 1251)
    return true;
  if (!IsSingleByte(codePage))
    return false;
  std::array<char16_t, 128> table{};
  for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
    const std::optional<char16_t> ch = DecodeByte(codePage, static_cast<unsigned char>(byte));
    table[byte - 0x80] = ch ? *ch : char16_t(byte);
  }
  // Every byte must keep a character of its own, or saving could change bytes.
  for (size_t i = 0; i < table.size(); ++i) {
    if (table[i] < 0x80)
      return false;
    for (size_t k = i + 1; k < table.size(); ++k)
      if (table[i] == table[k])
        return false;
  }
  kHighHalf = table;
  gCodePage = codePage;
  return true;
}

unsigned AnsiCodePage() { return gCodePage; }

void ApplyCodePageSetting(const std::string& settingsFile) {
  const QString value = QString::fromStdString(ReadProfileString(settingsFile, "Config", "CodePage", "1251"));
  bool ok = false;
  const unsigned codePage = value.trimmed().toUInt(&ok);
  SetAnsiCodePage(ok ? codePage : 1251);
}

QString AnsiCodePageName() { return QStringLiteral("Windows-%1").arg(gCodePage); }

char16_t AnsiByteToChar(unsigned char byte) {
  return byte < 0x80 ? char16_t(byte) : kHighHalf[byte - 0x80];
}

QString AnsiToQString(std::string_view bytes) {
  QString text(qsizetype(bytes.size()), Qt::Uninitialized);
  QChar* out = text.data();
  for (size_t i = 0; i < bytes.size(); ++i)
    out[i] = QChar(AnsiByteToChar(static_cast<unsigned char>(bytes[i])));
  return text;
}

std::string QStringToAnsi(QStringView text, bool* lossless) {
  std::string bytes;
  bytes.resize(size_t(text.size()));
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t ch = text[i].unicode();
    int byte = ch < 0x80 ? ch : CharToAnsiByte(ch);
    if (byte < 0) {
      byte = '?';
      if (lossless)
        *lossless = false;
    }
    bytes[size_t(i)] = char(byte);
  }
  return bytes;
}

QString AnsiLinesToText(std::string_view bytes) {
  QString text;
  text.reserve(qsizetype(bytes.size()));
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      text += QChar(u'\n');
      ++i;
    } else {
      text += QChar(AnsiByteToChar(static_cast<unsigned char>(bytes[i])));
    }
  }
  return text;
}

std::string TextToAnsiLines(QStringView text, bool* lossless) {
  std::string bytes;
  bytes.reserve(size_t(text.size()));
  qsizetype start = 0;
  for (qsizetype i = 0; i <= text.size(); ++i) {
    const bool end = i == text.size();
    const char16_t ch = end ? 0 : text[i].unicode();
    if (end || ch == u'\n' || ch == 0x2029 || ch == 0x2028) {
      bytes += QStringToAnsi(text.mid(start, i - start), lossless);
      if (!end)
        bytes += "\r\n";
      start = i + 1;
    }
  }
  return bytes;
}

}  // namespace kelmora
