#include "platform/textcompare.h"

#include "platform/codepage.h"

#include <QLocale>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <unicode/ucol.h>
#include <unicode/ucoleitr.h>
#include <unicode/uset.h>

#include <algorithm>
#endif

namespace kelmora {
namespace {

// The length of the valid UTF-8 sequence at `p` (which starts with a byte of
// 0x80 or more), or 0 when there is none.
size_t SequenceLength(const unsigned char* p, size_t left) {
  const unsigned char c = p[0];
  size_t length;
  unsigned char low = 0x80, high = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    low = c == 0xE0 ? 0xA0 : 0x80;
    high = c == 0xED ? 0x9F : 0xBF;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    low = c == 0xF0 ? 0x90 : 0x80;
    high = c == 0xF4 ? 0x8F : 0xBF;
  } else {
    return 0;
  }
  if (left < length || p[1] < low || p[1] > high)
    return 0;
  for (size_t k = 2; k < length; ++k)
    if (p[k] < 0x80 || p[k] > 0xBF)
      return 0;
  return length;
}

// The UTF-8 text as UTF-16, in a buffer that lives on the stack for short
// texts. A byte that starts no valid sequence (a path's stray byte) stands for
// its character in the 8-bit code page.
class TWide {
 public:
  explicit TWide(std::string_view text) {
    if (text.size() > kInline) {
      FHeap = std::make_unique<char16_t[]>(text.size());
      FData = FHeap.get();
    }
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t out = 0;
    for (size_t i = 0; i < n;) {
      const unsigned char c = p[i];
      if (c < 0x80) {
        FData[out++] = c;
        ++i;
        continue;
      }
      const size_t length = SequenceLength(p + i, n - i);
      if (length == 0) {
        FData[out++] = AnsiByteToChar(c);
        ++i;
        continue;
      }
      char32_t ch = c & (0x7F >> length);
      for (size_t k = 1; k < length; ++k)
        ch = (ch << 6) | (p[i + k] & 0x3F);
      if (ch >= 0x10000) {
        FData[out++] = char16_t(0xD800 + ((ch - 0x10000) >> 10));
        FData[out++] = char16_t(0xDC00 + ((ch - 0x10000) & 0x3FF));
      } else {
        FData[out++] = char16_t(ch);
      }
      i += length;
    }
    FSize = out;
  }
  const char16_t* Data() const { return FData; }
  size_t Size() const { return FSize; }

 private:
  static constexpr size_t kInline = 256;
  char16_t FInline[kInline];
  std::unique_ptr<char16_t[]> FHeap;
  char16_t* FData = FInline;
  size_t FSize = 0;
};

#ifdef _WIN32

// Windows compares with the user's default locale, as CompareString does.
DWORD Flags(bool ignoreCase) { return ignoreCase ? NORM_IGNORECASE : 0; }

int Compare(bool ignoreCase, const char16_t* a, size_t na, const char16_t* b, size_t nb) {
  const int result = ::CompareStringEx(LOCALE_NAME_USER_DEFAULT, Flags(ignoreCase),
                                       reinterpret_cast<LPCWCH>(a), int(na),
                                       reinterpret_cast<LPCWCH>(b), int(nb), nullptr, nullptr, 0);
  return result == 0 ? 0 : result - CSTR_EQUAL;
}

// Calls `use` with the sort key of `text`, without the key's own end mark, and
// returns what it returns. Most keys fit on the stack and take one call.
template <class F>
auto WithKey(bool ignoreCase, std::string_view text, F use) {
  const TWide wide(text);
  const DWORD flags = LCMAP_SORTKEY | Flags(ignoreCase);
  const auto* source = reinterpret_cast<LPCWSTR>(wide.Data());
  const auto key = [](const char* bytes, int size) {
    size_t n = size > 0 ? size_t(size) : 0;
    while (n > 0 && bytes[n - 1] == '\0')
      --n;
    return std::string_view(bytes, n);
  };
  alignas(8) char local[512];
  const int fits = ::LCMapStringEx(LOCALE_NAME_USER_DEFAULT, flags, source, int(wide.Size()),
                                   reinterpret_cast<LPWSTR>(local), int(sizeof local), nullptr, nullptr, 0);
  if (fits > 0)
    return use(key(local, fits));
  const int size = ::LCMapStringEx(LOCALE_NAME_USER_DEFAULT, flags, source, int(wide.Size()),
                                   nullptr, 0, nullptr, nullptr, 0);
  if (size <= 0)
    return use(std::string_view());
  std::string bytes(size_t(size), '\0');
  const int made = ::LCMapStringEx(LOCALE_NAME_USER_DEFAULT, flags, source, int(wide.Size()),
                                   reinterpret_cast<LPWSTR>(bytes.data()), size, nullptr, nullptr, 0);
  return use(key(bytes.data(), made));
}

int CompareAnsi(bool ignoreCase, std::string_view a, std::string_view b) {
  const TWide wa(a), wb(b);
  return Compare(ignoreCase, wa.Data(), wa.Size(), wb.Data(), wb.Size());
}

#else

int Sign(int v) { return (v > 0) - (v < 0); }

// ICU's collator of the user's default locale: the case-insensitive rule
// compares up to accents (secondary strength), the case-sensitive one up to
// case (tertiary). A locale without a language gets the root collation.
// Collators are not shared between threads: each thread opens its own.
class TCollator {
 public:
  explicit TCollator(bool ignoreCase) {
    const QLocale locale;
    const std::string name =
        locale.language() == QLocale::C ? std::string() : locale.name().toStdString();
    UErrorCode status = U_ZERO_ERROR;
    FCollator = ::ucol_open(name.c_str(), &status);
    if (U_FAILURE(status)) {
      status = U_ZERO_ERROR;
      FCollator = ::ucol_open("", &status);
    }
    if (U_FAILURE(status))
      throw std::runtime_error("No collation is available.");
    ::ucol_setStrength(FCollator, ignoreCase ? UCOL_SECONDARY : UCOL_TERTIARY);
  }
  ~TCollator() { ::ucol_close(FCollator); }
  TCollator(const TCollator&) = delete;
  TCollator& operator=(const TCollator&) = delete;
  UCollator* Get() const { return FCollator; }

 private:
  UCollator* FCollator = nullptr;
};

UCollator* Collator(bool ignoreCase) {
  thread_local TCollator insensitive(true);
  thread_local TCollator sensitive(false);
  return ignoreCase ? insensitive.Get() : sensitive.Get();
}

int Compare(bool ignoreCase, const char16_t* a, size_t na, const char16_t* b, size_t nb) {
  return Sign(::ucol_strcoll(Collator(ignoreCase), a, int32_t(na), b, int32_t(nb)));
}

bool IsAscii(std::string_view text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x80)
      return false;
  return true;
}

int CompareAnsi(bool ignoreCase, std::string_view a, std::string_view b) {
  if (IsAscii(a) && IsAscii(b)) {
    // ASCII is UTF-8 already: no conversion needed.
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result = ::ucol_strcollUTF8(
        Collator(ignoreCase), a.data(), int32_t(a.size()), b.data(), int32_t(b.size()), &status);
    if (U_SUCCESS(status))
      return Sign(result);
  }
  const TWide wa(a), wb(b);
  return Compare(ignoreCase, wa.Data(), wa.Size(), wb.Data(), wb.Size());
}

// Calls `use` with the sort key of `text`, without the key's own end mark, and
// returns what it returns. Most keys fit on the stack and take one call.
template <class F>
auto WithKey(bool ignoreCase, std::string_view text, F use) {
  const TWide wide(text);
  UCollator* collator = Collator(ignoreCase);
  const auto key = [](const uint8_t* bytes, int32_t size) {
    return std::string_view(reinterpret_cast<const char*>(bytes), size > 0 ? size_t(size) - 1 : 0);
  };
  uint8_t local[512];
  const int32_t fits = ::ucol_getSortKey(collator, wide.Data(), int32_t(wide.Size()), local, int32_t(sizeof local));
  if (fits <= int32_t(sizeof local))
    return use(key(local, fits));
  std::vector<uint8_t> bytes(static_cast<size_t>(fits));
  int32_t size = ::ucol_getSortKey(collator, wide.Data(), int32_t(wide.Size()), bytes.data(), int32_t(bytes.size()));
  if (size > int32_t(bytes.size())) {
    bytes.resize(size_t(size));
    size = ::ucol_getSortKey(collator, wide.Data(), int32_t(wide.Size()), bytes.data(), int32_t(bytes.size()));
  }
  return use(key(bytes.data(), std::min(size, int32_t(bytes.size()))));
}

// What the rules of the case-insensitive collator join into one collation
// element, as far as the quick paths below need to know. Worked out once: the
// rules are the locale's, the same on every thread.
struct TJoins {
  bool Ascii = true;  // two or more ASCII characters, or one after a given character
  bool Slash = true;  // "/" with a character before or after it
};

TJoins FindJoins() {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<USet, decltype(&::uset_close)> contractions(::uset_openEmpty(), &::uset_close);
  ::ucol_getContractionsAndExpansions(Collator(true), contractions.get(), nullptr, true, &status);
  if (U_FAILURE(status))
    return {};
  TJoins joins{false, false};
  UChar string[64];
  for (int32_t i = 0, n = ::uset_getItemCount(contractions.get()); i < n; ++i) {
    UChar32 start, end;
    const int32_t length = ::uset_getItem(contractions.get(), i, &start, &end, string, 64, &status);
    if (U_FAILURE(status) || length > 64)
      return {};
    if (length == 0) {
      // a range of single characters: none should be a contraction
      joins.Ascii |= start < 0x80;
      joins.Slash |= start <= '/' && '/' <= end;
      continue;
    }
    joins.Ascii |= std::all_of(string, string + length, [](UChar u) { return u < 0x80; });
    joins.Slash |= std::find(string, string + length, UChar('/')) != string + length;
  }
  return joins;
}

const TJoins& Joins() {
  static const TJoins joins = FindJoins();
  return joins;
}

// The case-blind hash of a text, made from the primary weights of its
// collation elements: texts equal under CompareTextCI (equal up to accents)
// have equal primary weights, however their characters are spelt. Making
// them costs far less than a sort key, and for a text of ASCII characters
// alone, which most names are, they are looked up in a table: a character's
// elements, one after another. Where the locale's rules would not allow this
// (punctuation ignored, digits read as numbers, ASCII characters joined into
// one element), the table is not used; where they make punctuation
// ignorable, which the primary weights would not follow, the hash is made
// from the sort key instead.
class TPrimaryHash {
 public:
  TPrimaryHash() {
    UErrorCode status = U_ZERO_ERROR;
    UCollator* collator = Collator(true);
    FByWeights = ::ucol_getAttribute(collator, UCOL_ALTERNATE_HANDLING, &status) == UCOL_NON_IGNORABLE &&
                 U_SUCCESS(status);
    if (!FByWeights)
      return;
    FTable = ::ucol_getAttribute(collator, UCOL_NUMERIC_COLLATION, &status) == UCOL_OFF && U_SUCCESS(status) &&
             !Joins().Ascii;
    for (unsigned c = 0; c < 128 && FTable; ++c) {
      const char16_t unit = char16_t(c);
      Weights(&unit, 1, [&](uint32_t weight) {
        if (FCount[c] == kMostWeights)
          FTable = false;
        else
          FWeights[c][FCount[c]++] = uint16_t(weight);
      });
    }
  }

  size_t Hash(std::string_view text) const {
    uint64_t hash = kOffset;
    const auto mix = [&](uint32_t weight) { hash = (hash ^ weight) * kPrime; };
    if (FTable && IsAscii(text)) {
      for (const char c : text)
        for (unsigned k = 0; k < FCount[static_cast<unsigned char>(c)]; ++k)
          mix(FWeights[static_cast<unsigned char>(c)][k]);
    } else {
      const TWide wide(text);
      Weights(wide.Data(), wide.Size(), mix);
    }
    return size_t(hash);
  }

  bool ByWeights() const { return FByWeights; }

 private:
  static constexpr unsigned kMostWeights = 4;
  static constexpr uint64_t kOffset = 14695981039346656037ull, kPrime = 1099511628211ull;

  // Calls `take` with each non-zero primary weight (16 bits at a time, as the
  // element iterator gives them) of the text's collation elements.
  template <typename TTake>
  static void Weights(const char16_t* text, size_t size, TTake&& take) {
    thread_local std::unique_ptr<UCollationElements, decltype(&::ucol_closeElements)> elements(
        nullptr, &::ucol_closeElements);
    UErrorCode status = U_ZERO_ERROR;
    if (!elements)
      elements.reset(::ucol_openElements(Collator(true), nullptr, 0, &status));
    if (!elements || U_FAILURE(status))
      throw std::runtime_error("No collation is available.");
    ::ucol_setText(elements.get(), reinterpret_cast<const UChar*>(text), int32_t(size), &status);
    for (int32_t element; U_SUCCESS(status) && (element = ::ucol_next(elements.get(), &status)) != UCOL_NULLORDER;)
      if (const uint32_t weight = uint32_t(element) >> 16)
        take(weight);
  }

  bool FByWeights = false;
  bool FTable = false;
  uint8_t FCount[128] = {};
  uint16_t FWeights[128][kMostWeights] = {};
};

const TPrimaryHash& PrimaryHash() {
  static const TPrimaryHash hash;
  return hash;
}

#endif

}  // namespace

int CompareTextCI(std::string_view a, std::string_view b) { return CompareAnsi(true, a, b); }

int CompareStrCS(std::string_view a, std::string_view b) { return CompareAnsi(false, a, b); }

int CompareUnicodeTextCI(const QString& a, const QString& b) {
  return Compare(true, reinterpret_cast<const char16_t*>(a.utf16()), size_t(a.size()),
                 reinterpret_cast<const char16_t*>(b.utf16()), size_t(b.size()));
}

namespace {

void AppendKey(bool ignoreCase, std::string_view text, std::string& out) {
  WithKey(ignoreCase, text, [&](std::string_view key) { out.append(key); });
}

}  // namespace

TSortKey SortKeyCI(std::string_view text) {
  TSortKey key;
  AppendKey(true, text, key);
  return key;
}

TSortKey SortKeyCS(std::string_view text) {
  TSortKey key;
  AppendKey(false, text, key);
  return key;
}

void AppendSortKeyCS(std::string& keys, std::string_view text) { AppendKey(false, text, keys); }

bool FolderKeepsOrderCI() {
#ifdef _WIN32
  return false;
#else
  // Texts of collation elements compare element by element, so a beginning
  // both have decides nothing, unless a level compares from the end (French
  // accents) or "/" joins a character into one element with it.
  UErrorCode status = U_ZERO_ERROR;
  return !Joins().Slash &&
         ::ucol_getAttribute(Collator(true), UCOL_FRENCH_COLLATION, &status) == UCOL_OFF && U_SUCCESS(status);
#endif
}

size_t SortKeyHashCI(std::string_view text) {
#if !defined(_WIN32)
  if (PrimaryHash().ByWeights())
    return PrimaryHash().Hash(text);
#endif
  // The key is made on the stack, not in a thread_local buffer: a thread_local
  // object with a destructor corrupted the heap of the Windows build once its
  // thread had ended (a count job's thread ends while the window goes on).
  return WithKey(true, text, [](std::string_view key) { return std::hash<std::string_view>{}(key); });
}

bool SameTextCI(std::string_view a, std::string_view b) { return a == b || CompareTextCI(a, b) == 0; }

bool MayEqualAsciiTextCI(std::string_view text) {
  // Decomposed first, so that a letter with its accents is looked at as its base letter.
  const QString decomposed =
      QString::fromUtf8(text.data(), qsizetype(text.size())).normalized(QString::NormalizationForm_D);
  for (const char32_t c : decomposed.toUcs4()) {
    if (!QChar::isLetter(c))
      continue;
    const QChar::Script script = QChar::script(c);
    if (script != QChar::Script_Latin && script != QChar::Script_Common && script != QChar::Script_Inherited &&
        script != QChar::Script_Unknown)
      return false;
  }
  return true;
}

std::string AsciiUpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    c = AsciiToUpper(c);
  return out;
}

}  // namespace kelmora
