#pragma once
// Writes JSON in which every byte of a file's text becomes the character with
// the same code point, so that the output is lossless and plain ASCII.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace kelmora {

// Output made a piece at a time goes to stdout once it holds 64 KiB, so that
// a large one never stands in memory whole.
inline void WriteWhenFull(std::string& out) {
  if (out.size() >= (size_t(1) << 16)) {
    std::fwrite(out.data(), 1, out.size(), stdout);
    out.clear();
  }
}

inline void AppendJsonBytes(std::string& out, std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (const char ch : bytes) {
    const auto byte = static_cast<unsigned char>(ch);
    switch (byte) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (byte < 0x20 || byte >= 0x7f) {
          out += "\\u00";
          out += kHex[byte >> 4];
          out += kHex[byte & 15];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

// For texts that are already UTF-8 (the program's own texts). Control
// characters may not stand raw in a JSON string.
inline void AppendJsonUtf8(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (const char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte < 0x20) {
      out += "\\u00";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
      continue;
    }
    if (ch == '"' || ch == '\\')
      out += '\\';
    out += ch;
  }
  out += '"';
}

}  // namespace kelmora
