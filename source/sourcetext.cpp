#include "source/sourcetext.h"

#include "platform/files.h"
#include "platform/paths.h"
#include "source/scanner.h"

#include <cerrno>
#include <cstring>
#ifdef _WIN32
#include <QFileInfo>
#include <QSaveFile>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kelmora {

std::string LoadSourceText(const std::string& path, size_t limit, TReadSharing sharing, bool* lfOnly) {
  const std::optional<std::string> read = ReadWholeFile(path, limit, sharing);
  if (!read && errno == EFBIG)
    throw ETextTooLarge("The text of \"" + path + "\" is too large.");
  if (!read)
    throw EFOpenError(path, errno);
  const std::string& raw = *read;
  if (lfOnly)
    *lfOnly = raw.find('\r') == std::string::npos && raw.find('\n') != std::string::npos;

  std::string text;
  text.reserve(raw.size() + raw.size() / 32);
  for (size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == '\r') {
      text += "\r\n";
      if (i + 1 < raw.size() && raw[i + 1] == '\n')
        ++i;
    } else if (c == '\n') {
      text += "\r\n";
    } else {
      text += c;
    }
  }
  return text;
}

std::string CrLfToLf(std::string_view text) {
  std::string lines;
  lines.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
      lines += text[i];
  return lines;
}

bool EditorTakes(std::string_view bytes) {
  // A line's count never passes the file's size, nor the text's size twice
  // the file's: small files need no look at their lines.
  if (bytes.size() <= kMaxEditorLine && bytes.size() <= kMaxEditorBytes / 2)
    return true;
  if (bytes.size() > kMaxEditorBytes)
    return false;
  const char* const s = bytes.data();
  const size_t n = bytes.size();
  size_t textSize = n;
  const auto nextLf = [&](size_t from) {
    const auto* lf = static_cast<const char*>(std::memchr(s + from, '\n', n - from));
    return lf ? size_t(lf - s) : n;
  };
  // The next LF at or after `start`, or n: kept over the lines that lone CRs end.
  size_t lfAt = nextLf(0);
  for (size_t start = 0; start < n;) {
    if (lfAt < start)
      lfAt = nextLf(start);
    const auto* cr = static_cast<const char*>(std::memchr(s + start, '\r', lfAt - start));
    size_t end = cr ? size_t(cr - s) : lfAt;  // where the line's text ends
    size_t next;
    if (end == n) {
      next = n;
    } else if (s[end] == '\r' && end + 1 < n && s[end + 1] == '\n') {
      next = end + 2;
    } else {
      ++textSize;  // a lone CR or LF becomes CR LF
      next = end + 1;
    }
    // Counted to the LF, as the editor counts: the CR of every line end is in.
    const size_t line = end - start + (end < n ? 1 : 0);
    if (line > kMaxEditorLine || textSize > kMaxEditorBytes)
      return false;
    start = next;
  }
  return true;
}

EFCreateError::EFCreateError(std::string path, std::string reason, int error)
    : std::runtime_error("Cannot create file \"" + path + "\". " + reason), FPath(std::move(path)), FError(error) {}

#ifdef _WIN32

namespace {

// Why a save through QSaveFile failed, as an errno value for the user's
// message: the folder gone, no right to write there, or a write that fell short.
int SaveErrorNumber(const std::string& path, const QSaveFile& file) {
  const QFileInfo folder(QFileInfo(PathToQString(path)).absolutePath());
  if (!folder.exists())
    return ENOENT;
  switch (file.error()) {
    case QFileDevice::PermissionsError:
    case QFileDevice::OpenError:
    case QFileDevice::RenameError:
      return EACCES;
    case QFileDevice::WriteError:
    case QFileDevice::ResourceError:
      return ENOSPC;
    default:
      return EIO;
  }
}

}  // namespace

void SaveSourceText(const std::string& path, std::string_view bytes) {
  if (IsReadOnlyFile(path))
    throw EFCreateError(path, "The file is read-only.", EROFS);

  // The new text goes to a file beside the old one, which a rename then
  // replaces. The rename fails while another program holds the old file open
  // without letting others delete it (a virus scanner, a backup, an editor
  // reading it): such holds last moments, so it is tried again for a while.
  constexpr int kAttempts = 40;
  for (int attempt = 1;; ++attempt) {
    QSaveFile file(PathToQString(path));
    if (!file.open(QIODevice::WriteOnly))
      throw EFCreateError(path, file.errorString().toStdString(), SaveErrorNumber(path, file));
    if (file.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size()) && file.commit())
      return;
    if (file.error() != QFileDevice::RenameError || attempt == kAttempts)
      throw EFCreateError(path, file.errorString().toStdString(), SaveErrorNumber(path, file));
    ::Sleep(25);
  }
}

#else

namespace {

[[noreturn]] void Fail(const std::string& path, int error) {
  throw EFCreateError(path, std::strerror(error), error);
}

// Writes all of `bytes` at `offset`; false, with errno set, when the write falls short.
bool WriteAll(int fd, std::string_view bytes, off_t offset) {
  while (!bytes.empty()) {
    const ssize_t written = ::pwrite(fd, bytes.data(), bytes.size(), offset);
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0) {
      if (written == 0)
        errno = ENOSPC;
      return false;
    }
    bytes.remove_prefix(size_t(written));
    offset += written;
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Writes the new contents to a temporary file beside the file, then renames
// it over the file: a reader sees the old contents or the new ones, never a
// part. False, with nothing changed, when the temporary file cannot be made
// there or cannot be given the file's owner; throws when the write fails.
bool SaveByRename(const std::string& path, const struct stat* old, std::string_view bytes) {
  std::string temp = path + ".kelmora-XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    if (errno == EACCES || errno == EPERM || errno == EROFS)
      return false;
    Fail(path, errno);
  }
  auto abandon = [&](int error) {
    ::close(fd);
    ::unlink(temp.c_str());
    return error;
  };
  if (old) {
    struct stat made;
    if (::fstat(fd, &made) != 0)
      Fail(path, abandon(errno));
    if ((made.st_uid != old->st_uid || made.st_gid != old->st_gid) &&
        ::fchown(fd, old->st_uid, old->st_gid) != 0) {
      abandon(errno);
      return false;
    }
    if (::fchmod(fd, old->st_mode & 07777) != 0)
      Fail(path, abandon(errno));
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd, 0666 & ~mask) != 0)
      Fail(path, abandon(errno));
  }
  if (!WriteAll(fd, bytes, 0) || ::fsync(fd) != 0)
    Fail(path, abandon(errno));
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    Fail(path, error);
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    Fail(path, error);
  }
  return true;
}

// Rewrites the file where it is, so that it stays the same file (its links,
// owner and attributes). Room for a longer text is taken before anything is
// overwritten; should a write still fail, the old contents are put back.
void SaveInPlace(const std::string& path, std::string_view bytes) {
  const std::optional<std::string> old = ReadWholeFile(path);
  if (!old)
    Fail(path, errno);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0)
    Fail(path, errno);
  auto fail = [&](int error) {
    ::close(fd);
    throw EFCreateError(path, std::strerror(error), error);
  };
  const off_t oldSize = off_t(old->size());
  if (off_t(bytes.size()) > oldSize) {
    const int error = ::posix_fallocate(fd, oldSize, off_t(bytes.size()) - oldSize);
    if (error != 0) {
      (void)::ftruncate(fd, oldSize);
      fail(error);
    }
  }
  if (!WriteAll(fd, bytes, 0) || ::ftruncate(fd, off_t(bytes.size())) != 0 || ::fsync(fd) != 0) {
    const int error = errno;
    if (WriteAll(fd, *old, 0))
      (void)::ftruncate(fd, oldSize);
    fail(error);
  }
  if (::close(fd) != 0)
    Fail(path, errno);
}

}  // namespace

void SaveSourceText(const std::string& path, std::string_view bytes) {
  struct stat st;
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists && (!S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0))
    throw EFCreateError(path, "The file is read-only.", EROFS);
  if (!exists && errno != ENOENT)
    Fail(path, errno);

  // A new file replacing the old one would break its other links, or the
  // link the path is, and would belong to us rather than to the file's owner.
  struct stat link;
  const bool keepTheFile =
      exists && (st.st_nlink > 1 || (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) ||
                 st.st_uid != ::geteuid() || st.st_gid != ::getegid() ||
                 ::access(FolderOf(path).c_str(), W_OK) != 0);
  if (keepTheFile || !SaveByRename(path, exists ? &st : nullptr, bytes)) {
    if (!exists)
      Fail(path, EACCES);
    SaveInPlace(path, bytes);
  }
}

#endif

}  // namespace kelmora
