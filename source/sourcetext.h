#pragma once
// Whole source files as the editor pane holds them: 8-bit bytes whose lines
// are separated by CR LF, never converted.

#include "platform/files.h"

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
std::string LoadSourceText(const std::string& path, size_t limit = SIZE_MAX,
                           TReadSharing sharing = TReadSharing::DenyWrite, bool* lfOnly = nullptr);

// Text with CR LF line ends turned back into LF line ends.
std::string CrLfToLf(std::string_view text);

// The most the editor pane takes, whose layout needs about a second per
// megabyte of a single line: a text of 32 MiB with its line ends as CR LF, and
// lines of 1 MiB, each counted to its LF (so with its CR). Whatever else reads
// whole files for the user (where a name is used, a tooltip) keeps to it too.
inline constexpr size_t kMaxEditorBytes = size_t(32) << 20;
inline constexpr size_t kMaxEditorLine = size_t(1) << 20;

// Whether the editor takes a file of these bytes, as LoadSourceText would
// give them: every lone CR and lone LF counted as the CR LF it becomes.
bool EditorTakes(std::string_view bytes);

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
