// The JSON that kelmora-scan writes: an object of file bytes written as
// characters with the same code points, and a status text already in UTF-8.
// Whatever the bytes, the output must be JSON that a strict parser accepts,
// and the parsed strings must give back exactly the bytes written.

#include "tools/jsonwriter.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

using namespace kelmora;

namespace {

[[noreturn]] void Fail(const char* what, const std::string& json) {
  std::fprintf(stderr, "json: %s in %zu bytes of output\n", what, json.size());
  std::abort();
}

// Reads one character of UTF-8 at `at` (shortest form, no surrogates) and moves past it.
bool NextUtf8(std::string_view text, size_t& at, char32_t& cp) {
  auto byte = [&](size_t i) { return i < text.size() ? (unsigned char)text[i] : -1; };
  const int lead = byte(at);
  int more;
  if (lead < 0)
    return false;
  if (lead < 0x80)
    more = 0, cp = char32_t(lead);
  else if (lead >= 0xc2 && lead <= 0xdf)
    more = 1, cp = char32_t(lead & 0x1f);
  else if (lead >= 0xe0 && lead <= 0xef)
    more = 2, cp = char32_t(lead & 0x0f);
  else if (lead >= 0xf0 && lead <= 0xf4)
    more = 3, cp = char32_t(lead & 0x07);
  else
    return false;
  for (int i = 1; i <= more; ++i) {
    const int c = byte(at + size_t(i));
    if (c < 0x80 || c > 0xbf)
      return false;
    cp = (cp << 6) | char32_t(c & 0x3f);
  }
  const char32_t least[] = {0, 0x80, 0x800, 0x10000};
  if (cp < least[more] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
    return false;
  at += size_t(more) + 1;
  return true;
}

// The text's characters; none when it is not valid UTF-8.
std::optional<std::u32string> DecodeUtf8(std::string_view text) {
  std::u32string out;
  for (size_t at = 0; at < text.size();) {
    char32_t cp;
    if (!NextUtf8(text, at, cp))
      return std::nullopt;
    out += cp;
  }
  return out;
}

// A parsed value: strings as code points; objects keep their members in order.
struct TValue {
  enum class TKind { Null, Bool, Number, String, Array, Object } Kind = TKind::Null;
  std::u32string Text;
  std::vector<TValue> Items;         // an array's items, or an object's member values
  std::vector<std::u32string> Names;  // an object's member names
};

// A parser that accepts exactly the JSON texts of RFC 8259 (strings must be
// valid UTF-8, with paired surrogate escapes) and nothing else.
class TParser {
 public:
  explicit TParser(std::string_view text) : FText(text) {}

  std::optional<TValue> Document() {
    Blanks();
    std::optional<TValue> value = Value(0);
    Blanks();
    if (!value || FAt != FText.size())
      return std::nullopt;
    return value;
  }

 private:
  int Peek() const { return FAt < FText.size() ? (unsigned char)FText[FAt] : -1; }
  bool Take(char c) {
    if (Peek() != (unsigned char)c)
      return false;
    ++FAt;
    return true;
  }
  bool Word(std::string_view word) {
    if (FText.substr(FAt, word.size()) != word)
      return false;
    FAt += word.size();
    return true;
  }
  void Blanks() {
    while (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r')
      ++FAt;
  }

  std::optional<TValue> Value(int depth) {
    if (depth > 64)
      return std::nullopt;
    TValue value;
    const int c = Peek();
    if (c == '{') {
      value.Kind = TValue::TKind::Object;
      ++FAt;
      Blanks();
      if (Take('}'))
        return value;
      do {
        Blanks();
        std::optional<std::u32string> name = String();
        Blanks();
        if (!name || !Take(':'))
          return std::nullopt;
        Blanks();
        std::optional<TValue> member = Value(depth + 1);
        if (!member)
          return std::nullopt;
        value.Names.push_back(std::move(*name));
        value.Items.push_back(std::move(*member));
        Blanks();
      } while (Take(','));
      return Take('}') ? std::optional(value) : std::nullopt;
    }
    if (c == '[') {
      value.Kind = TValue::TKind::Array;
      ++FAt;
      Blanks();
      if (Take(']'))
        return value;
      do {
        Blanks();
        std::optional<TValue> item = Value(depth + 1);
        if (!item)
          return std::nullopt;
        value.Items.push_back(std::move(*item));
        Blanks();
      } while (Take(','));
      return Take(']') ? std::optional(value) : std::nullopt;
    }
    if (c == '"') {
      std::optional<std::u32string> text = String();
      if (!text)
        return std::nullopt;
      value.Kind = TValue::TKind::String;
      value.Text = std::move(*text);
      return value;
    }
    if (Word("true") || Word("false")) {
      value.Kind = TValue::TKind::Bool;
      return value;
    }
    if (Word("null"))
      return value;
    value.Kind = TValue::TKind::Number;
    return Number() ? std::optional(value) : std::nullopt;
  }

  bool Digits() {
    const size_t start = FAt;
    while (Peek() >= '0' && Peek() <= '9')
      ++FAt;
    return FAt > start;
  }

  bool Number() {
    Take('-');
    if (!Take('0') && !(Peek() >= '1' && Peek() <= '9' && Digits()))
      return false;
    if (Take('.') && !Digits())
      return false;
    if ((Take('e') || Take('E')) && (Take('+') || Take('-') || true) && !Digits())
      return false;
    return true;
  }

  std::optional<unsigned> Hex4() {
    unsigned v = 0;
    for (int i = 0; i < 4; ++i) {
      const int c = Peek();
      unsigned d;
      if (c >= '0' && c <= '9')
        d = unsigned(c - '0');
      else if (c >= 'a' && c <= 'f')
        d = unsigned(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        d = unsigned(c - 'A' + 10);
      else
        return std::nullopt;
      v = v * 16 + d;
      ++FAt;
    }
    return v;
  }

  std::optional<std::u32string> String() {
    if (!Take('"'))
      return std::nullopt;
    std::u32string text;
    for (;;) {
      const int c = Peek();
      if (c < 0x20)  // the end of the text, or a control character written raw
        return std::nullopt;
      if (c == '"') {
        ++FAt;
        return text;
      }
      if (c != '\\') {
        char32_t cp;
        if (!NextUtf8(FText, FAt, cp))
          return std::nullopt;
        text += cp;
        continue;
      }
      ++FAt;
      const int e = Peek();
      ++FAt;
      switch (e) {
        case '"': text += U'"'; break;
        case '\\': text += U'\\'; break;
        case '/': text += U'/'; break;
        case 'b': text += U'\b'; break;
        case 'f': text += U'\f'; break;
        case 'n': text += U'\n'; break;
        case 'r': text += U'\r'; break;
        case 't': text += U'\t'; break;
        case 'u': {
          std::optional<unsigned> u = Hex4();
          if (!u)
            return std::nullopt;
          char32_t cp = *u;
          if (cp >= 0xdc00 && cp <= 0xdfff)
            return std::nullopt;
          if (cp >= 0xd800 && cp <= 0xdbff) {
            if (!Take('\\') || !Take('u'))
              return std::nullopt;
            std::optional<unsigned> low = Hex4();
            if (!low || *low < 0xdc00 || *low > 0xdfff)
              return std::nullopt;
            cp = 0x10000 + ((cp - 0xd800) << 10) + (*low - 0xdc00);
          }
          text += cp;
          break;
        }
        default:
          return std::nullopt;
      }
    }
  }

  std::string_view FText;
  size_t FAt = 0;
};

// The bytes whose code points these are; none when one is above 0xFF.
std::optional<std::string> Bytes(const std::u32string& text) {
  std::string bytes;
  for (const char32_t cp : text) {
    if (cp > 0xff)
      return std::nullopt;
    bytes += char(cp);
  }
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  std::vector<std::string> names(input.ConsumeIntegralInRange<size_t>(0, 4));
  for (std::string& name : names)
    name = input.ConsumeRandomLengthString(64);
  std::string status = input.ConsumeRemainingBytesAsString();
  std::optional<std::u32string> characters = DecodeUtf8(status);
  if (!characters) {  // the writer takes UTF-8 only: keep the ASCII bytes
    std::erase_if(status, [](char c) { return (unsigned char)c >= 0x80; });
    characters = DecodeUtf8(status);
  }

  // The shape of kelmora-scan's list: file bytes, then the status text.
  std::string json = "{\"names\": [";
  for (size_t i = 0; i < names.size(); ++i) {
    json += i ? ", " : "";
    AppendJsonBytes(json, names[i]);
  }
  json += "], \"status\": ";
  AppendJsonUtf8(json, status);
  json += "}\n";

  const std::optional<TValue> document = TParser(json).Document();
  if (!document || document->Kind != TValue::TKind::Object || document->Names != std::vector<std::u32string>{U"names", U"status"})
    Fail("no JSON object", json);
  const TValue& list = document->Items[0];
  if (list.Kind != TValue::TKind::Array || list.Items.size() != names.size())
    Fail("the names are not an array of them all", json);
  for (size_t i = 0; i < names.size(); ++i)
    if (list.Items[i].Kind != TValue::TKind::String || Bytes(list.Items[i].Text) != names[i])
      Fail("a name does not decode to its bytes", json);
  const TValue& shown = document->Items[1];
  if (shown.Kind != TValue::TKind::String || shown.Text != *characters)
    Fail("the status does not decode to its characters", json);
  return 0;
}
