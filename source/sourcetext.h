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
std::string LoadSourceText(const std::string& path, size_t limit = SIZE_MAX);

// The file could not be written; it keeps its old contents.
class EFCreateError : public std::runtime_error {
 public:
  EFCreateError(std::string path, std::string reason, int error = 0);
  const std::string& Path() const { return FPath; }
  // The errno value that says why (EROFS for a read-only file); 0 when only
  // the reason's text does.
  int Error() const { return FError; }

 private:
  std::string FPath;
  int FError;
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
