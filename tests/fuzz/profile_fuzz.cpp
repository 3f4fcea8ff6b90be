// Profile files: reading any bytes gives a value (never a failure, never more
// than the 2047 characters Windows hands back), and writing a key changes only
// the lines it must - the key's own line, or the lines it adds - so that the
// key then reads back while every other line keeps its bytes.

#include "platform/profile.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

using namespace kelmora;

namespace {

struct TLine {
  std::string Text;
  std::string End;  // "\n", "\r\n" or empty for a last line without one
};

std::vector<TLine> Lines(std::string_view bytes) {
  std::vector<TLine> lines;
  while (!bytes.empty()) {
    const size_t lf = bytes.find('\n');
    const std::string_view line = bytes.substr(0, lf == std::string_view::npos ? bytes.size() : lf + 1);
    size_t text = line.size();
    if (text && line[text - 1] == '\n')
      text -= text >= 2 && line[text - 2] == '\r' ? 2 : 1;
    lines.push_back({std::string(line.substr(0, text)), std::string(line.substr(text))});
    bytes.remove_prefix(line.size());
  }
  return lines;
}

bool operator==(const TLine& a, const TLine& b) { return a.Text == b.Text && a.End == b.End; }

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "profile: %s\n", what);
  std::abort();
}

// The profile file, in a folder of its own (in memory where the system has
// one: every run writes it twice), removed at the end.
const std::string& ProfilePath() {
  static const struct TFolder {
    std::string Path;
    TFolder() {
      char shm[] = "/dev/shm/kelmora-fuzz-XXXXXX", tmp[] = "/tmp/kelmora-fuzz-XXXXXX";
      const char* folder = ::mkdtemp(shm) ? shm : ::mkdtemp(tmp);
      if (!folder)
        Fail("cannot make a folder");
      Path = std::string(folder) + "/config.ini";
    }
    ~TFolder() {
      ::unlink(Path.c_str());
      ::rmdir(Path.substr(0, Path.rfind('/')).c_str());
    }
  } folder;
  return folder.Path;
}

void WriteFile(const std::string& path, std::string_view bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0)
    Fail("cannot write the test file");
}

std::string ReadFile(const std::string& path) {
  std::string bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f)
    Fail("cannot read the test file");
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
    bytes.append(buffer, n);
  std::fclose(f);
  return bytes;
}

// A section or key name: letters, digits and inner blanks, as people write them.
std::string Name(FuzzedDataProvider& input, std::initializer_list<const char*> usual) {
  const size_t pick = input.ConsumeIntegralInRange<size_t>(0, usual.size());
  if (pick < usual.size())
    return usual.begin()[pick];
  std::string name;
  for (char c : input.ConsumeRandomLengthString(12))
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == ' ')
      name += c;
  while (!name.empty() && name.back() == ' ')
    name.pop_back();
  while (!name.empty() && name.front() == ' ')
    name.erase(0, 1);
  return name.empty() ? "K" : name;
}

// A value that reads back as written: one line, no outer blanks, no outer quotes.
std::string Value(FuzzedDataProvider& input) {
  std::string value;
  for (char c : input.ConsumeRandomLengthString(64))
    if (c != '\0' && c != '\r' && c != '\n')
      value += c;
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
    value.pop_back();
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
    value.erase(0, 1);
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    value.front() = 'q';
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string section = Name(input, {"Config", "config", "A"});
  const std::string key = Name(input, {"LastPath", "lastpath", "k"});
  const std::string value = Value(input);
  const std::string old = input.ConsumeRemainingBytesAsString();
  const std::string& path = ProfilePath();

  WriteFile(path, old);
  if (ReadProfileString(path, section, key, "").size() > 2047)
    Fail("a value longer than 2047 characters");

  if (!WriteProfileString(path, section, key, value))
    Fail("the write failed");
  if (ReadProfileString(path, section, key, "\x01" "default") != value)
    Fail("the written value does not read back");

  // Only the middle between the common first and last lines may differ.
  const std::vector<TLine> before = Lines(old), after = Lines(ReadFile(path));
  size_t head = 0;
  while (head < before.size() && head < after.size() && before[head] == after[head])
    ++head;
  size_t tail = 0;
  while (tail < before.size() - head && tail < after.size() - head &&
         before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
    ++tail;
  std::vector<TLine> gone(before.begin() + long(head), before.end() - long(tail));
  std::vector<TLine> added(after.begin() + long(head), after.end() - long(tail));
  // A last line without a line end may gain one, and nothing else (its bytes
  // then read as a line of their own, even when they end in a CR).
  const auto gained = [](const TLine& was, const TLine& is) {
    const std::string bytes = is.Text + is.End;
    return bytes == was.Text + "\n" || bytes == was.Text + "\r\n";
  };
  if (!gone.empty() && !added.empty() && gone.front().End.empty() && head + gone.size() == before.size() &&
      gained(gone.front(), added.front())) {
    gone.erase(gone.begin());
    added.erase(added.begin());
  }
  if (gone.empty() && added.empty())
    return 0;  // the key's line already read so
  const std::string keyLine = key + "=" + value;
  if (gone.size() > 1)
    Fail("more than one line was replaced");
  size_t keyLines = 0;
  for (const TLine& line : added) {
    if (line.Text == keyLine)
      ++keyLines;
    else if (line.Text != "[" + section + "]" || !gone.empty())
      Fail("a line was added that is neither the key nor its section");
  }
  if (keyLines != 1 || added.size() > 2)
    Fail("the key line was not added exactly once");
  if (!gone.empty() && gone.front().End != added.front().End)
    Fail("the replaced key line lost its line end");
  return 0;
}
