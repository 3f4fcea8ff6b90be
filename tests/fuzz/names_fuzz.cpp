// Case-blind hashes: two names that the case-blind rule calls equal have
// equal hashes, whatever their bytes - ASCII or not, valid UTF-8 or stray
// bytes of the 8-bit code page. The second name is the first with its case
// and forms changed as files change them (letters in the other case or full
// width, soft hyphens, accents, other bytes), so that equal pairs are common.

#include "platform/textcompare.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace kelmora;

namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The full-width form (U+FF01..U+FF5E) of a printable ASCII character, in UTF-8.
std::string FullWidth(char c) {
  const unsigned code = 0xFF01 + unsigned(c - '!');
  return {char(0xE0 | (code >> 12)), char(0x80 | ((code >> 6) & 0x3F)), char(0x80 | (code & 0x3F))};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string a = input.ConsumeRandomLengthString(64);
  std::string b;
  for (const char c : a) {
    switch (input.ConsumeIntegralInRange<int>(0, 5)) {
      case 0:
        b += c;
        break;
      case 1:
        b += IsAsciiLetter(c) ? char(c ^ 0x20) : c;
        break;
      case 2:
        if (c > ' ' && c < 0x7F)
          b += FullWidth(c);
        else
          b += c;
        break;
      case 3:
        b += c;
        b += "\xC2\xAD";  // soft hyphen
        break;
      case 4:
        b += c;
        b += "\xCC\x81";  // combining acute accent
        break;
      default:
        b += input.ConsumeBytesAsString(1);
        break;
    }
  }
  if (CompareTextCI(a, b) == 0 && SortKeyHashCI(a) != SortKeyHashCI(b)) {
    std::fprintf(stderr, "names equal under the case-blind rule hash apart: \"%s\" \"%s\"\n", a.c_str(), b.c_str());
    std::abort();
  }
  return 0;
}
