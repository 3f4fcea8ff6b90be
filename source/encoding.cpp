#include "source/encoding.h"

#include "platform/codepage.h"

#include <QCoreApplication>
#include <QStringDecoder>
#include <cstring>

namespace kelmora {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// UTF-8 to text, a byte-order mark at the start included: QString::fromUtf8
// drops it, and the bytes after a file's own byte-order mark may begin with another.
QString Utf8ToQString(std::string_view bytes) {
  QStringDecoder decoder(QStringConverter::Utf8,
                         QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
  return decoder.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
}

}  // namespace

bool IsEditorMark(char32_t ch) { return ch == 0x2028 || ch == 0x2029 || ch == 0xFDD0 || ch == 0xFDD1; }

void TEncodingDetector::Feed(std::string_view piece) {
  const auto* p = reinterpret_cast<const unsigned char*>(piece.data());
  const auto* const end = p + piece.size();
  if (FPrefix >= 0) {
    // Still inside what may be a byte-order mark.
    while (FPrefix < int(kBom.size()) && p < end && *p == static_cast<unsigned char>(kBom[size_t(FPrefix)])) {
      ++FPrefix;
      ++p;
    }
    if (FPrefix == int(kBom.size())) {
      FBom = FMultiByte = true;
      FPrefix = -1;
    } else if (p < end) {
      // Not a byte-order mark after all: the bytes taken so far are text.
      const int taken = FPrefix;
      FPrefix = -1;
      Feed(kBom.substr(0, size_t(taken)));
    } else {
      return;  // the piece ended inside it
    }
  }
  while (FValid && p < end) {
    if (FNeed == 0) {
      // Runs of ASCII go eight bytes at a time.
      while (end - p >= 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        if (word & 0x8080808080808080ull)
          break;
        p += 8;
      }
      if (p == end)
        break;
      const unsigned char c = *p++;
      if (c < 0x80)
        continue;
      FMultiByte = true;
      FLow = 0x80;
      FHigh = 0xBF;
      if (c >= 0xC2 && c <= 0xDF) {
        FNeed = 1;
        FChar = c & 0x1F;
      } else if (c >= 0xE0 && c <= 0xEF) {
        FNeed = 2;
        FChar = c & 0x0F;
        if (c == 0xE0)
          FLow = 0xA0;  // no overlong forms
        if (c == 0xED)
          FHigh = 0x9F;  // no surrogates
      } else if (c >= 0xF0 && c <= 0xF4) {
        FNeed = 3;
        FChar = c & 0x07;
        if (c == 0xF0)
          FLow = 0x90;
        if (c == 0xF4)
          FHigh = 0x8F;  // nothing above U+10FFFF
      } else {
        FValid = false;
      }
    } else {
      const unsigned char c = *p++;
      if (c < FLow || c > FHigh) {
        FValid = false;
        break;
      }
      FLow = 0x80;
      FHigh = 0xBF;
      FChar = (FChar << 6) | (c & 0x3F);
      if (--FNeed == 0 && IsEditorMark(FChar))
        FValid = false;
    }
  }
}

bool TEncodingDetector::Valid() const { return FValid && FNeed == 0 && FPrefix <= 0; }

TEncoding TEncodingDetector::Result() const {
  if (!Valid())
    return TEncoding::Ansi;
  if (FBom)
    return TEncoding::Utf8Bom;
  return FMultiByte ? TEncoding::Utf8 : TEncoding::Ansi;
}

TEncoding DetectEncoding(std::string_view bytes) {
  TEncodingDetector detector;
  detector.Feed(bytes);
  return detector.Result();
}

bool CanDecode(std::string_view bytes, TEncoding encoding) {
  if (encoding == TEncoding::Ansi)
    return true;
  TEncodingDetector detector;
  detector.Feed(bytes);
  return detector.Valid() && (encoding == TEncoding::Utf8Bom) == bytes.starts_with(kBom);
}

QString EncodingName(TEncoding encoding) {
  switch (encoding) {
    case TEncoding::Ansi:
      return AnsiCodePageName();
    case TEncoding::Utf8:
      return QStringLiteral("UTF-8");
    case TEncoding::Utf8Bom:
      return QCoreApplication::translate("kelmora::Encoding", "UTF-8 с BOM");
  }
  return {};
}

bool IsAscii(std::string_view bytes) {
  for (const char c : bytes)
    if (static_cast<unsigned char>(c) >= 0x80)
      return false;
  return true;
}

std::string NameFromFile(std::string_view bytes, TEncoding encoding) {
  if (encoding != TEncoding::Ansi || IsAscii(bytes))
    return std::string(bytes);
  return AnsiToQString(bytes).toStdString();
}

bool NameIsFileBytes(std::string_view name, TEncoding encoding) {
  return encoding != TEncoding::Ansi || IsAscii(name);
}

std::string NameToFile(std::string_view name, TEncoding encoding, bool* lossless) {
  if (NameIsFileBytes(name, encoding))
    return std::string(name);
  return QStringToAnsi(NameToQString(name), lossless);
}

QString LineToQString(std::string_view bytes, TEncoding encoding) {
  if (encoding == TEncoding::Ansi)
    return AnsiToQString(bytes);
  if (encoding == TEncoding::Utf8Bom && bytes.starts_with(kBom))
    bytes.remove_prefix(kBom.size());
  return Utf8ToQString(bytes);
}

QString NameToQString(std::string_view name) { return Utf8ToQString(name); }

std::string QStringToName(const QString& text) { return text.toStdString(); }

QString LinesToText(std::string_view bytes, TEncoding encoding) {
  if (encoding == TEncoding::Ansi)
    return AnsiLinesToText(bytes);
  if (encoding == TEncoding::Utf8Bom && bytes.substr(0, kBom.size()) == kBom)
    bytes.remove_prefix(kBom.size());
  QString text = Utf8ToQString(bytes);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return text;
}

std::string TextToLines(QStringView text, TEncoding encoding, bool* lossless) {
  QString lines = text.toString();
  for (QChar& ch : lines)
    if (IsEditorMark(ch.unicode()))
      ch = u'\n';
  if (encoding == TEncoding::Ansi)
    return TextToAnsiLines(lines, lossless);
  lines.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
  std::string bytes = encoding == TEncoding::Utf8Bom ? std::string(kBom) : std::string();
  bytes += lines.toStdString();
  return bytes;
}

}  // namespace kelmora
