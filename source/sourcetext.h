#pragma once
// Whole source files as the editor pane holds them: 8-bit bytes whose lines
// are separated by CR LF, never converted.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kelmora {

// A text too large to be loaded where it was asked for.
class ETextTooLarge : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads the whole file and turns every lone CR and every lone LF into CR LF.
// Throws EFOpenError when the file cannot be opened or read, ETextTooLarge
// when it holds more than `limit` bytes (found before it is read).
// `lfOnly`, when given, tells whether the file's line ends were all LF (at
// least one LF and no CR at all).
std::string LoadSourceText(const std::string& path, size_t limit = SIZE_MAX, bool* lfOnly = nullptr);

// Text with CR LF line ends turned back into LF line ends.
std::string CrLfToLf(std::string_view text);

// The file could not be written; it keeps its old contents.
class EFCreateError : public std::runtime_error {
 public:
  EFCreateError(std::string path, std::string reason);
  const std::string& Path() const { return FPath; }

 private:
  std::string FPath;
};

// Replaces the file's contents with `bytes`, exactly. Where it is safe the new
// contents are written beside the file and take its place only once complete,
// keeping the file's permissions. A file with other hard links, a symbolic
// link, a file of another owner or group, or one in a folder that cannot be
// written is rewritten in place instead, after room for the new contents has
// been taken. A read-only file, or one whose folder is gone, is refused.
// Throws EFCreateError; the file then keeps its old contents.
void SaveSourceText(const std::string& path, std::string_view bytes);

}  // namespace kelmora
