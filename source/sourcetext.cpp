#include "source/sourcetext.h"

#include "platform/files.h"
#include "platform/paths.h"
#include "source/lispreader.h"
#include "source/scanner.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif
#ifdef _WIN32
#include "platform/widepath.h"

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
  std::optional<std::string> read = ReadWholeFile(path, limit, sharing);
  if (!read && errno == EFBIG)
    throw ETextTooLarge("The text of \"" + path + "\" is too large.");
  if (!read)
    throw EFOpenError(path, errno);
  const std::string& raw = *read;
  if (lfOnly)
    *lfOnly = raw.find('\r') == std::string::npos && raw.find('\n') != std::string::npos;

  // Mostly every line ends with CR LF already: then the text is the file.
  {
    size_t pairs = 0;
    bool lone = false;
    for (const char* at = raw.data(); !lone;) {
      at = static_cast<const char*>(std::memchr(at, '\n', size_t(raw.data() + raw.size() - at)));
      if (!at)
        break;
      lone = at == raw.data() || at[-1] != '\r';
      ++pairs;
      ++at;
    }
    if (!lone && pairs == size_t(std::count(raw.begin(), raw.end(), '\r')))
      return std::move(*read);
  }
  // Copied a line at a time: a line end is found with memchr, and each
  // kind's next place is kept until the copy passes it.
  const size_t n = raw.size();
  const auto next = [&](char c, size_t from) {
    const void* at = std::memchr(raw.data() + from, c, n - from);
    return at ? size_t(static_cast<const char*>(at) - raw.data()) : n;
  };
  std::string text;
  text.reserve(n + n / 32);
  size_t crAt = next('\r', 0);
  size_t lfAt = next('\n', 0);
  for (size_t i = 0; i < n;) {
    if (crAt < i)
      crAt = next('\r', i);
    if (lfAt < i)
      lfAt = next('\n', i);
    const size_t end = std::min(crAt, lfAt);
    text.append(raw, i, end - i);
    if (end == n)
      break;
    text += "\r\n";
    i = end + 1;
    if (raw[end] == '\r' && i < n && raw[i] == '\n')
      ++i;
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

// A line, counted to its LF, is as long as the stretch from the byte after the
// CR or LF before it to its own CR (or lone LF): no line is too long when no
// two CR or LF bytes, nor the text's ends, stand too far apart. The text grows
// by one byte for each CR and LF but those paired as CR LF.
bool EditorTakes(std::string_view bytes) {
  // A line's count never passes the file's size, nor the text's size twice
  // the file's: small files need no look at their lines.
  if (bytes.size() <= kMaxEditorLine && bytes.size() <= kMaxEditorBytes / 2)
    return true;
  if (bytes.size() > kMaxEditorBytes)
    return false;
  const char* const s = bytes.data();
  const size_t n = bytes.size();
  // Up to half the size, only a line longer than the editor takes can stop
  // it; such a line holds a whole stretch of half that length, from a
  // multiple of it, with no line end. A line end in every such stretch is
  // found at once in most texts.
  if (n <= kMaxEditorBytes / 2) {
    constexpr size_t kStretch = kMaxEditorLine / 2;
    bool ended = true;
    for (size_t at = 0; ended && n - at >= kStretch; at += kStretch)
      ended = std::memchr(s + at, '\n', kStretch) || std::memchr(s + at, '\r', kStretch);
    if (ended)
      return true;
  }
  size_t from = 0;  // just after the last CR or LF
  size_t ends = 0, pairs = 0;
  bool tooLong = false;
  // Up to 64 bytes at a time: bit k of `cr` and `lf` for the byte at i + k;
  // `crBefore` tells whether the byte before the block is a CR.
  const auto block = [&](size_t i, uint64_t cr, uint64_t lf, uint64_t crBefore) {
    const uint64_t both = cr | lf;
    if (!both)
      return;
    tooLong = tooLong || i + size_t(std::countr_zero(both)) - from + 1 > kMaxEditorLine;
    from = i + size_t(63 - std::countl_zero(both)) + 1;
    ends += size_t(lispreader_detail::BitCount(both));
    pairs += size_t(lispreader_detail::BitCount(((cr << 1) | crBefore) & lf));
  };
  size_t i = 0;
  uint64_t crBefore = 0;
#if defined(__SSE2__) && defined(__x86_64__)
  const __m128i crs = _mm_set1_epi8('\r'), lfs = _mm_set1_epi8('\n');
  for (; n - i >= 64; i += 64) {
    uint64_t cr = 0, lf = 0;
    for (int j = 0; j < 4; ++j) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 16 * j));
      cr |= uint64_t(uint16_t(_mm_movemask_epi8(_mm_cmpeq_epi8(x, crs)))) << (16 * j);
      lf |= uint64_t(uint16_t(_mm_movemask_epi8(_mm_cmpeq_epi8(x, lfs)))) << (16 * j);
    }
    block(i, cr, lf, crBefore);
    crBefore = cr >> 63;
  }
#endif
  for (; i < n; i += 64) {
    uint64_t cr = 0, lf = 0;
    for (size_t k = 0; k < 64 && i + k < n; ++k) {
      cr |= uint64_t(s[i + k] == '\r') << k;
      lf |= uint64_t(s[i + k] == '\n') << k;
    }
    block(i, cr, lf, crBefore);
    crBefore = cr >> 63;
  }
  return !tooLong && n - from <= kMaxEditorLine && n + ends - 2 * pairs <= kMaxEditorBytes;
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

// An errno value for a Windows error, for the user's message.
int ErrnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
      return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EBUSY;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    default:
      return EIO;
  }
}

[[noreturn]] void FailWith(const std::string& path, DWORD error) {
  const int number = ErrnoOf(error);
  throw EFCreateError(path, std::strerror(number), number);
}

class THandle {
 public:
  explicit THandle(HANDLE handle) : FHandle(handle) {}
  ~THandle() {
    if (FHandle != INVALID_HANDLE_VALUE)
      ::CloseHandle(FHandle);
  }
  THandle(const THandle&) = delete;
  THandle& operator=(const THandle&) = delete;
  HANDLE Get() const { return FHandle; }
  bool Valid() const { return FHandle != INVALID_HANDLE_VALUE; }

 private:
  HANDLE FHandle;
};

bool WriteAt(HANDLE file, std::string_view bytes, int64_t offset) {
  LARGE_INTEGER at;
  at.QuadPart = offset;
  if (!::SetFilePointerEx(file, at, nullptr, FILE_BEGIN))
    return false;
  while (!bytes.empty()) {
    const DWORD chunk = DWORD(std::min<size_t>(bytes.size(), size_t(1) << 30));
    DWORD written = 0;
    if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0)
      return false;
    bytes.remove_prefix(written);
  }
  return true;
}

bool EndAt(HANDLE file, int64_t size) {
  LARGE_INTEGER at;
  at.QuadPart = size;
  return ::SetFilePointerEx(file, at, nullptr, FILE_BEGIN) && ::SetEndOfFile(file);
}

// Rewrites the file where it is, so that every name of it (hard links) and
// whatever the file carries stay: room for the new text is taken first, and
// the old contents are put back when a write falls short.
void RewriteInPlace(const std::string& path, std::string_view bytes) {
  const THandle file(::CreateFileW(WidePath(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid())
    FailWith(path, ::GetLastError());
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(file.Get(), &size))
    FailWith(path, ::GetLastError());
  std::string old(size_t(size.QuadPart), '\0');
  DWORD read = 0;
  for (size_t at = 0; at < old.size(); at += read) {
    const DWORD chunk = DWORD(std::min<size_t>(old.size() - at, size_t(1) << 30));
    if (!::ReadFile(file.Get(), old.data() + at, chunk, &read, nullptr) || read == 0)
      FailWith(path, ::GetLastError());
  }
  if (int64_t(bytes.size()) > size.QuadPart && !EndAt(file.Get(), int64_t(bytes.size()))) {
    const DWORD error = ::GetLastError();
    EndAt(file.Get(), size.QuadPart);
    FailWith(path, error);
  }
  if (!WriteAt(file.Get(), bytes, 0) || !EndAt(file.Get(), int64_t(bytes.size())) || !::FlushFileBuffers(file.Get())) {
    const DWORD error = ::GetLastError();
    WriteAt(file.Get(), old, 0);
    EndAt(file.Get(), int64_t(old.size()));
    FailWith(path, error);
  }
}

}  // namespace

void SaveSourceText(const std::string& path, std::string_view bytes) {
  if (IsReadOnlyFile(path))
    throw EFCreateError(path, "The file is read-only.", EROFS);
  const std::wstring target = WidePath(path);

  // A file with other names (hard links) or a link is rewritten where it is.
  bool exists = false, inPlace = false;
  {
    const THandle file(::CreateFileW(target.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    if (file.Valid() && ::GetFileInformationByHandle(file.Get(), &info)) {
      exists = true;
      inPlace = info.nNumberOfLinks > 1 || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
    }
  }
  if (exists && !inPlace) {
    // The new text goes to a file beside the old one, which then takes its
    // place keeping its attributes, security and creation time.
    const std::string beside = path + ".kelmora-save";
    const std::wstring temporary = WidePath(beside);
    DWORD failed = ERROR_SUCCESS;
    {
      const THandle file(::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
      if (!file.Valid()) {
        // A folder that cannot be written: the file itself may be.
        RewriteInPlace(path, bytes);
        return;
      }
      if (!WriteAt(file.Get(), bytes, 0) || !::FlushFileBuffers(file.Get()))
        failed = ::GetLastError();
    }
    if (failed != ERROR_SUCCESS) {
      ::DeleteFileW(temporary.c_str());
      FailWith(path, failed);
    }
    // The replacement fails while another program holds the old file open
    // without letting others delete it (a virus scanner, a backup, an editor
    // reading it): such holds last moments, so it is tried again for a while.
    // ReplaceFileW keeps the attributes and the creation time on Windows;
    // they are set once more after it, for systems whose replacement is a
    // plain rename.
    WIN32_FILE_ATTRIBUTE_DATA was;
    const bool known = ::GetFileAttributesExW(target.c_str(), GetFileExInfoStandard, &was);
    constexpr int kAttempts = 40;
    for (int attempt = 1;; ++attempt) {
      if (::ReplaceFileW(target.c_str(), temporary.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                         nullptr)) {
        if (known) {
          if (::GetFileAttributesW(target.c_str()) != was.dwFileAttributes)
            ::SetFileAttributesW(target.c_str(), was.dwFileAttributes);
          const THandle file(::CreateFileW(target.c_str(), FILE_WRITE_ATTRIBUTES,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                           OPEN_EXISTING, 0, nullptr));
          if (file.Valid())
            ::SetFileTime(file.Get(), &was.ftCreationTime, nullptr, nullptr);
        }
        return;
      }
      const DWORD error = ::GetLastError();
      const bool held = error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ||
                        error == ERROR_UNABLE_TO_REMOVE_REPLACED;
      if (!held || attempt == kAttempts) {
        ::DeleteFileW(temporary.c_str());
        FailWith(path, error);
      }
      ::Sleep(25);
    }
  }
  if (inPlace) {
    RewriteInPlace(path, bytes);
    return;
  }
  // A new file.
  QSaveFile file(PathToQString(path));
  if (!file.open(QIODevice::WriteOnly))
    throw EFCreateError(path, file.errorString().toStdString(), SaveErrorNumber(path, file));
  if (file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()) || !file.commit())
    throw EFCreateError(path, file.errorString().toStdString(), SaveErrorNumber(path, file));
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
