#include "source/encoding.h"

#include "platform/codepage.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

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


bool IsAsciiLetter(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

// Whether a byte goes on a word: letters, bytes of 0x80 or more, and after
// one of those a byte that may be the second of a pair.
bool InWord(unsigned char c, unsigned char before) {
  return c >= 0x80 || IsAsciiLetter(c) || (c >= 0x40 && c <= 0x7E && before >= 0x80);
}

// The letters French and the other languages of Western Europe use most.
bool IsWesternLetter(char16_t ch) {
  static constexpr std::u16string_view kLetters =
      u"àâäçéèêëîïôöùûüÿœæáíóúñãõßÀÂÄÇÉÈÊËÎÏÔÖÙÛÜŒÆÁÍÓÚÑ";
  return kLetters.find(ch) != std::u16string_view::npos;
}

}  // namespace

// Scores the words of a text that hold a byte of 0x80 or more, for each
// configured code page: letters of the page's script score, letters of
// another script in the same word, capitals inside a word, long runs of
// accented letters in a Latin script and bytes the page cannot read cost;
// in a double-byte page, characters of the language's frequent range score
// most. What each byte or pair is worth is worked out once per page.
class TPageScorer {
 public:
  explicit TPageScorer(const std::vector<unsigned>& pages) {
    for (const unsigned number : pages)
      if (const TWeights* weights = WeightsOf(number))
        FPages.push_back(weights);
    FScores.assign(FPages.size(), 0);
  }

  // One page leads by so much that no more words are needed.
  bool Decided() const { return FDecided; }

  void Feed(std::string_view piece) {
    const auto* p = reinterpret_cast<const unsigned char*>(piece.data());
    const size_t n = piece.size();
    size_t i = 0;
    while (i < n && !FDecided) {
      if (FInWord) {
        while (i < n && InWord(p[i], FLast)) {
          FLast = p[i];
          if (FWord.size() < kMaxWord)
            FWord += char(p[i]);
          ++i;
        }
        if (i < n)
          EndWord();
        continue;
      }
      // Outside words, runs of ASCII go eight bytes at a time.
      size_t j = i;
      while (n - j >= 8) {
        uint64_t word;
        std::memcpy(&word, p + j, 8);
        if (word & 0x8080808080808080ull)
          break;
        j += 8;
      }
      while (j < n && p[j] < 0x80)
        ++j;
      if (j == n) {
        // Letters at the end may begin a word that goes on in the next piece.
        size_t k = n;
        while (k > i && n - k < kMaxWord && IsAsciiLetter(p[k - 1]))
          --k;
        if (k != 0)
          FCarry.clear();
        if (FCarry.size() < kMaxWord)
          FCarry.append(piece.substr(k));
        return;
      }
      size_t k = j;
      while (k > i && IsAsciiLetter(p[k - 1]))
        --k;
      FWord.clear();
      if (k == 0)
        FWord = FCarry;
      FCarry.clear();
      FWord.append(piece.substr(k, j - k));
      FInWord = true;
      FLast = 0;
      i = j;
    }
  }

  // The page of the best score so far, the word being read included.
  unsigned Best() const {
    if (FPages.empty())
      return AnsiCodePage();
    std::vector<double> scores = FScores;
    if (FInWord)
      AddScores(scores);
    size_t best = 0;
    for (size_t i = 1; i < scores.size(); ++i)
      if (scores[i] > scores[best])
        best = i;
    return FPages[best]->Page->Number();
  }

 private:
  static constexpr size_t kMaxWord = 256;
  static constexpr double kLead = 60;  // a lead that no text turns round

  enum : uint8_t { kLetter = 1, kUpper = 2, kLower = 4, kOwn = 8, kSign = 16, kUndefined = 32 };
  struct TByte {
    float Score = 0;
    uint8_t Flags = 0;
  };
  struct TWeights {
    const TCodePage* Page;
    bool Latin;
    TByte Bytes[128];      // single-byte pages: bytes 0x80-0xFF
    std::vector<float> Pairs;  // double-byte pages: (lead - 0x80) * 256 + trail; 0 for no pair
    float Single[128];     // double-byte pages: a byte alone
  };

  static QChar::Script ScriptOf(unsigned page) {
    switch (page) {
      case 1251:
      case 866:
        return QChar::Script_Cyrillic;
      case 1253:
        return QChar::Script_Greek;
      case 1255:
        return QChar::Script_Hebrew;
      case 1256:
        return QChar::Script_Arabic;
      case 874:
        return QChar::Script_Thai;
      default:
        return QChar::Script_Latin;
    }
  }

  static bool Frequent(unsigned page, unsigned char lead, unsigned char trail) {
    switch (page) {
      case 936:
        return lead >= 0xB0 && lead <= 0xD7 && trail >= 0xA1;
      case 950:
        return lead >= 0xA4 && lead <= 0xC6;
      case 932:
        return lead >= 0x82 && lead <= 0x98;
      case 949:
        return lead >= 0xB0 && lead <= 0xC8 && trail >= 0xA1;
      default:
        return false;
    }
  }

  static TWeights Weigh(const TCodePage& page) {
    TWeights weights{};
    weights.Page = &page;
    const QChar::Script script = ScriptOf(page.Number());
    weights.Latin = script == QChar::Script_Latin;
    if (!page.DoubleByte()) {
      for (unsigned c = 0x80; c <= 0xFF; ++c) {
        TByte& byte = weights.Bytes[c - 0x80];
        const QChar ch(page.Single(static_cast<unsigned char>(c)));
        if (ch.unicode() < 0xA0) {
          byte.Flags = kUndefined;
        } else if (!ch.isLetter()) {
          byte.Flags = kSign;
        } else if (ch.script() != script) {
          byte.Flags = kLetter;
          byte.Score = -1;
        } else {
          byte.Flags = kLetter | kOwn | (ch.isUpper() ? kUpper : 0) | (ch.isLower() ? kLower : 0);
          if (weights.Latin)
            byte.Score = page.Number() == 1252 ? (IsWesternLetter(ch.unicode()) ? 2 : 0.5) : 1;
          else if (ch.unicode() >= 0x0410 && ch.unicode() <= 0x044F)
            // Small letters are most of a text; capitals most of what other pages' bytes read as.
            byte.Score = ch.isLower() ? 1.5 : 1;
          else if (script != QChar::Script_Cyrillic)
            byte.Score = 1;
        }
      }
      return weights;
    }
    weights.Pairs.assign(0x80 * 256, 0);
    for (unsigned lead = 0x80; lead <= 0xFF; ++lead) {
      weights.Single[lead - 0x80] = page.Single(static_cast<unsigned char>(lead)) ? 0 : -4;
      if (!page.IsLead(static_cast<unsigned char>(lead)))
        continue;
      for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
        const char16_t ch = page.Pair(static_cast<unsigned char>(lead), static_cast<unsigned char>(trail));
        float score = 0;
        if (!ch)
          continue;
        if ((ch >= 0x4E00 && ch <= 0x9FFF) || (ch >= 0x3040 && ch <= 0x30FF) || (ch >= 0xAC00 && ch <= 0xD7A3))
          score = Frequent(page.Number(), static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)) ? 2 : 0.5;
        else if ((ch >= 0x3000 && ch <= 0x303F) || (ch >= 0xFF00 && ch <= 0xFFEF))
          score = 1;
        else if (ch >= 0xE000 && ch <= 0xF8FF)
          score = -4;
        else
          score = -1;
        weights.Pairs[(lead - 0x80) * 256 + trail] = score;
      }
    }
    return weights;
  }

  void AddScores(std::vector<double>& scores) const {
    for (size_t i = 0; i < FPages.size(); ++i)
      scores[i] += FPages[i]->Page->DoubleByte() ? ScoreDoubleByte(*FPages[i], FWord) : ScoreSingleByte(*FPages[i], FWord);
  }

  void EndWord() {
    AddScores(FScores);
    FWord.clear();
    FInWord = false;
    FLast = 0;
    if (FScores.size() > 1) {
      std::vector<double> sorted = FScores;
      std::partial_sort(sorted.begin(), sorted.begin() + 2, sorted.end(), std::greater<>());
      FDecided = sorted[0] - sorted[1] >= kLead;
    }
  }

  static double ScoreSingleByte(const TWeights& weights, std::string_view word) {
    double score = 0;
    bool ascii = false, own = false, lower = false;
    int letters = 0, capitals = 0, run = 0;
    for (const unsigned char c : word) {
      if (c < 0x80) {
        run = 0;
        if (IsAsciiLetter(c)) {
          ascii = true;
          lower = lower || c >= 'a';
          ++letters;
        }
        continue;
      }
      const TByte& byte = weights.Bytes[c - 0x80];
      if (byte.Flags & kUndefined) {
        score -= 3;
        run = 0;
      } else if (byte.Flags & kSign) {
        // A sign among letters is rare; one at the end of a word ("90°", "»") is not.
        score -= letters > 0 ? 2 : 0.5;
        run = 0;
      } else if (!(byte.Flags & kOwn)) {
        score += byte.Score;
      } else {
        own = true;
        if ((byte.Flags & kUpper) && letters > 0)
          ++capitals;
        lower = lower || (byte.Flags & kLower);
        ++letters;
        score += byte.Score;
        if (weights.Latin && ++run > 2)
          score -= 1.5;
      }
    }
    if (!weights.Latin && own && ascii)
      score -= 3;  // two scripts in one word
    if (lower)
      score -= 2 * capitals;  // capitals inside a word that is not all capitals
    return score;
  }

  static double ScoreDoubleByte(const TWeights& weights, std::string_view word) {
    const TCodePage& page = *weights.Page;
    const auto* p = reinterpret_cast<const unsigned char*>(word.data());
    const size_t n = word.size();
    double score = 0;
    for (size_t i = 0; i < n; ++i) {
      const unsigned char c = p[i];
      if (c < 0x80)
        continue;
      if (page.IsLead(c) && i + 1 < n && page.Pair(c, p[i + 1])) {
        score += weights.Pairs[size_t(c - 0x80) * 256 + p[i + 1]];
        ++i;
        continue;
      }
      score += weights.Single[c - 0x80];
    }
    return score;
  }

  // The weights of a page, worked out on first use and kept. Safe on any thread.
  static const TWeights* WeightsOf(unsigned number) {
    static std::mutex mutex;
    static std::map<unsigned, std::unique_ptr<TWeights>> known;
    const std::lock_guard lock(mutex);
    std::unique_ptr<TWeights>& weights = known[number];
    if (!weights)
      if (const TCodePage* page = FindCodePage(number))
        weights = std::make_unique<TWeights>(Weigh(*page));
    return weights.get();
  }

  std::vector<const TWeights*> FPages;
  std::vector<double> FScores;
  std::string FWord;   // the word being read
  std::string FCarry;  // letters that ended the last piece
  bool FInWord = false;
  bool FDecided = false;
  unsigned char FLast = 0;
};

namespace {

// The encodings the user picked, by path.
struct TChosen {
  std::mutex Mutex;
  std::string File;
  std::map<std::string, TEncoding, std::less<>> ByPath;
};

TChosen& Chosen() {
  static TChosen chosen;
  return chosen;
}

}  // namespace

TEncoding CodePageEncoding(unsigned codePage) {
  if (codePage == AnsiCodePage())
    return TEncoding::Ansi;
  if (codePage == 65001)
    return TEncoding::Utf8;
  return TEncoding(codePage);
}

unsigned CodePageOf(TEncoding encoding) {
  if (IsUtf8(encoding))
    return 0;
  return encoding == TEncoding::Ansi ? AnsiCodePage() : unsigned(encoding);
}

namespace {

const TCodePage& PageOf(TEncoding encoding) {
  if (encoding == TEncoding::Ansi)
    return AnsiPage();
  const TCodePage* page = FindCodePage(unsigned(encoding));
  return page ? *page : AnsiPage();
}

}  // namespace

bool IsEditorMark(char32_t ch) { return ch == 0x2028 || ch == 0x2029 || ch == 0xFDD0 || ch == 0xFDD1; }

TEncodingDetector::TEncodingDetector() {
  if (CodePages().size() > 1)
    FScorer = std::make_unique<TPageScorer>(CodePages());
}

TEncodingDetector::~TEncodingDetector() = default;

void TEncodingDetector::Feed(std::string_view piece) {
  if (FScorer && !FScorer->Decided())
    FScorer->Feed(piece);
  FeedUtf8(piece);
}

void TEncodingDetector::FeedUtf8(std::string_view piece) {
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
      FeedUtf8(kBom.substr(0, size_t(taken)));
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
  if (Valid() && FBom)
    return TEncoding::Utf8Bom;
  if (Valid() && FMultiByte)
    return TEncoding::Utf8;
  if (!FScorer || (Valid() && !FMultiByte))
    return TEncoding::Ansi;
  return CodePageEncoding(FScorer->Best());
}

TEncoding DetectEncoding(std::string_view bytes) {
  TEncodingDetector detector;
  detector.Feed(bytes);
  return detector.Result();
}

TEncoding TEncodingDetector::ResultFor(std::string_view path) const {
  if (const std::optional<TEncoding> chosen = ChosenEncoding(path)) {
    if (!IsUtf8(*chosen))
      return *chosen;
    if (Valid())
      return FBom ? TEncoding::Utf8Bom : TEncoding::Utf8;
  }
  return Result();
}

bool IsDoubleByte(TEncoding encoding) { return !IsUtf8(encoding) && PageOf(encoding).DoubleByte(); }

// A whole text takes the conversion a name takes.
std::string TextToUtf8(std::string_view bytes, TEncoding encoding) { return NameFromFile(bytes, encoding); }

TEncoding FileEncoding(std::string_view path, std::string_view bytes) {
  TEncodingDetector detector;
  // A code page picked for the file takes any bytes: they need no look.
  const std::optional<TEncoding> chosen = ChosenEncoding(path);
  if (!chosen || IsUtf8(*chosen))
    detector.Feed(bytes);
  return detector.ResultFor(path);
}

bool AnyChosenEncoding() {
  TChosen& chosen = Chosen();
  const std::lock_guard lock(chosen.Mutex);
  return !chosen.ByPath.empty();
}

std::optional<TEncoding> ChosenEncoding(std::string_view path) {
  TChosen& chosen = Chosen();
  const std::lock_guard lock(chosen.Mutex);
  if (chosen.ByPath.empty())
    return std::nullopt;
  const auto found = chosen.ByPath.find(path);
  if (found == chosen.ByPath.end())
    return std::nullopt;
  return IsUtf8(found->second) ? found->second : CodePageEncoding(unsigned(found->second));
}

namespace {

// Writes the list whole, replacing the file only once it is written.
void SaveChosen(const TChosen& chosen) {
  if (chosen.File.empty())
    return;
  QSaveFile file(QString::fromStdString(chosen.File));
  if (!file.open(QIODevice::WriteOnly))
    return;
  for (const auto& [path, encoding] : chosen.ByPath) {
    const unsigned number = IsUtf8(encoding) ? 65001 : CodePageOf(encoding);
    file.write((std::to_string(number) + "\t" + path + "\n").c_str());
  }
  file.commit();
}

}  // namespace

void ChooseFileEncoding(const std::string& path, std::optional<TEncoding> encoding) {
  TChosen& chosen = Chosen();
  const std::lock_guard lock(chosen.Mutex);
  if (encoding) {
    // The default page by its number: it stays the same page if the default changes.
    chosen.ByPath[path] = *encoding == TEncoding::Ansi ? TEncoding(AnsiCodePage()) : *encoding;
  } else if (chosen.ByPath.erase(path) == 0) {
    return;
  }
  SaveChosen(chosen);
}

void LoadChosenEncodings(const std::string& file) {
  TChosen& chosen = Chosen();
  const std::lock_guard lock(chosen.Mutex);
  chosen.File = file;
  chosen.ByPath.clear();
  QFile in(QString::fromStdString(file));
  if (!in.open(QIODevice::ReadOnly))
    return;
  while (!in.atEnd()) {
    QByteArray line = in.readLine();
    while (line.endsWith('\n') || line.endsWith('\r'))
      line.chop(1);
    const qsizetype tab = line.indexOf('\t');
    if (tab <= 0)
      continue;
    bool ok = false;
    const unsigned number = line.left(tab).toUInt(&ok);
    const std::string path = line.mid(tab + 1).toStdString();
    if (!ok || path.empty())
      continue;
    if (number == 65001)
      chosen.ByPath[path] = TEncoding::Utf8;
    else if (FindCodePage(number))
      chosen.ByPath[path] = TEncoding(number);
  }
}

std::string ChosenEncodingsFileBeside(const std::string& settingsFile) {
  const size_t slash = settingsFile.find_last_of("/\\");
  return (slash == std::string::npos ? std::string() : settingsFile.substr(0, slash + 1)) + "encodings.txt";
}

std::string EncodingLabel(TEncoding encoding) {
  switch (encoding) {
    case TEncoding::Utf8:
      return "utf-8";
    case TEncoding::Utf8Bom:
      return "utf-8-bom";
    default:
      return "windows-" + std::to_string(CodePageOf(encoding));
  }
}

bool CanDecode(std::string_view bytes, TEncoding encoding) {
  if (!IsUtf8(encoding))
    return true;
  TEncodingDetector detector;
  detector.Feed(bytes);
  return detector.Valid() && (encoding == TEncoding::Utf8Bom) == bytes.starts_with(kBom);
}

QString EncodingName(TEncoding encoding) {
  switch (encoding) {
    case TEncoding::Utf8:
      return QStringLiteral("UTF-8");
    case TEncoding::Utf8Bom:
      return QCoreApplication::translate("kelmora::Encoding", "UTF-8 с BOM");
    default:
      return PageOf(encoding).Name();
  }
}

bool IsAscii(std::string_view bytes) {
  for (const char c : bytes)
    if (static_cast<unsigned char>(c) >= 0x80)
      return false;
  return true;
}

std::string NameFromFile(std::string_view bytes, TEncoding encoding) {
  if (IsUtf8(encoding) || IsAscii(bytes))
    return std::string(bytes);
  return PageOf(encoding).Decode(bytes).toStdString();
}

bool NameIsFileBytes(std::string_view name, TEncoding encoding) { return IsUtf8(encoding) || IsAscii(name); }

std::string NameToFile(std::string_view name, TEncoding encoding, bool* lossless) {
  if (NameIsFileBytes(name, encoding))
    return std::string(name);
  return PageOf(encoding).Encode(NameToQString(name), lossless);
}

QString LineToQString(std::string_view bytes, TEncoding encoding) {
  if (!IsUtf8(encoding))
    return PageOf(encoding).Decode(bytes);
  if (encoding == TEncoding::Utf8Bom && bytes.starts_with(kBom))
    bytes.remove_prefix(kBom.size());
  return Utf8ToQString(bytes);
}

QString NameToQString(std::string_view name) { return Utf8ToQString(name); }

std::string QStringToName(const QString& text) { return text.toStdString(); }

QString LinesToText(std::string_view bytes, TEncoding encoding) {
  if (!IsUtf8(encoding))
    return PageLinesToText(PageOf(encoding), bytes);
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
  if (!IsUtf8(encoding))
    return TextToPageLines(PageOf(encoding), lines, lossless);
  // A byte that the code page could not read has no character to be written as.
  for (qsizetype i = 0; i + 1 < lines.size(); ++i)
    if (QChar::isHighSurrogate(lines[i].unicode()) &&
        IsByteMark(QChar::surrogateToUcs4(lines[i].unicode(), lines[i + 1].unicode())))
      lines.replace(i, 2, QChar(QChar::ReplacementCharacter));
  lines.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
  std::string bytes = encoding == TEncoding::Utf8Bom ? std::string(kBom) : std::string();
  bytes += lines.toStdString();
  return bytes;
}

}  // namespace kelmora
