// The scanner, fed the input in pieces of sizes the input itself chooses and
// keeping names up to a length it chooses too, must find exactly the names
// that the plain step-by-step method finds, and the block-comment stripper
// must keep exactly what the plain method keeps.

#include "source/reference_scanner.h"
#include "source/scanner.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>

using namespace kelmora;

namespace {

void Fail(const char* what, const std::string& text) {
  std::fprintf(stderr, "%s differ for a text of %zu bytes\n", what, text.size());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  // The first bytes set the piece sizes and the longest name kept (at times
  // a few bytes, so that names are left out too), the rest is the file.
  std::vector<size_t> pieces(input.ConsumeIntegralInRange<size_t>(0, 8));
  for (size_t& piece : pieces)
    piece = input.ConsumeIntegralInRange<size_t>(1, 16);
  const size_t limit = input.ConsumeBool() ? input.ConsumeIntegralInRange<size_t>(0, 8) : kMaxNameLength;
  const std::string text = input.ConsumeRemainingBytesAsString();

  TDefinitionScanner scanner(limit);
  size_t at = 0;
  for (size_t i = 0; at < text.size(); ++i) {
    const size_t n = pieces.empty() ? text.size() : std::min(pieces[i % pieces.size()], text.size() - at);
    scanner.Feed(std::string_view(text).substr(at, n));
    at += n;
  }
  if (scanner.Finish() != testing::ReferenceScan(text, limit))
    Fail("names", text);
  if (StripBlockComments(text) != testing::ReferenceStrip(text))
    Fail("texts without block comments", text);
  return 0;
}
