/*
 * Answers questions about paths with stat, lstat and access, and reads files through a descriptor
 * that TReadFile owns. Opening does the checking: the constructor takes the descriptor, refuses
 * anything but a regular file and records the stamp, so Read, ReadAt and Stamp rely on what it
 * left. Both folder listings sort entries with the same folder test, and stamps from an open file
 * or from a path go through one conversion, so they can be compared.
 */
#include "platform/files.h"

#include <cerrno>
#include <string_view>
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelmora {
namespace {

// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64_t kEpochDifference = 11644473600LL;

// The size keeps its low 32 bits only: a file of 5368709120 bytes is stamped 1073741824. The whole
// size of an open file is in FStampedSize.
TFileStamp StampFromStat(const struct stat& st) {
  return {uint32_t(uint64_t(st.st_size)), FileTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec)};
}

bool IsFolder(const std::string& folder, const dirent& entry) {
  if (entry.d_type == DT_DIR)
    return true;
  // Only a link or an entry of unknown type costs a stat, which follows the link. A link that
  // leads nowhere fails it and counts as no folder, so ListFolderFiles still names it.
  if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN)
    return false;
  struct stat st;
  return ::stat((folder + "/" + entry.d_name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

TFileTime FileTimeFromUnix(int64_t seconds, int64_t nanoseconds) {
  // Second 0 of 1970 gives 116444736000000000 ticks; a remainder under 100 nanoseconds is dropped,
  // and times before 1601 become 0.
  const int64_t ticks = (seconds + kEpochDifference) * 10000000LL + nanoseconds / 100;
  return TFileTime::FromTicks(ticks < 0 ? 0 : uint64_t(ticks));
}

bool DirectoryExists(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int ListFolderFiles(const std::string& folder, std::vector<std::string>& names) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir)
    return errno;
  while (const dirent* entry = ::readdir(dir)) {
    if (!IsFolder(folder, *entry))
      names.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  return 0;
}

int ListSubfolders(const std::string& folder, std::vector<TSubfolder>& subfolders) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir)
    return errno;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == ".." || !IsFolder(folder, *entry))
      continue;
    bool link = entry->d_type == DT_LNK;
    // Some file systems give no entry type, so lstat, which does not follow links, has to tell a
    // link from a real folder.
    if (entry->d_type == DT_UNKNOWN) {
      struct stat st;
      link = ::lstat((folder + "/" + entry->d_name).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    }
    subfolders.push_back({std::string(name), link});
  }
  ::closedir(dir);
  return 0;
}

bool IsSymbolicLink(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::optional<TFolderId> FolderIdentity(const std::string& folder) {
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return std::nullopt;
  return TFolderId{uint64_t(st.st_dev), uint64_t(st.st_ino), {}};
}

std::optional<TFileId> FileIdentity(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
    return std::nullopt;
  return TFileId{uint64_t(st.st_dev), uint64_t(st.st_ino), {}};
}

// Linux keeps no one from a file that is open: the sharing asks for nothing.
TReadFile::TReadFile(const std::string& path, TReadSharing) {
  // O_NONBLOCK keeps the open itself from waiting on a pipe without a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    FError = errno;
    return;
  }
  struct stat st;
  // Asked of the descriptor, not the path, so the file checked is the one opened even if the path
  // is replaced meanwhile.
  const bool statted = ::fstat(fd, &st) == 0;
  if (!statted || !S_ISREG(st.st_mode)) {
    // The error is taken before close, which may change errno.
    FError = !statted ? errno : S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    return;
  }
  FHandle = fd;
  FStamp = StampFromStat(st);
  FStampedSize = int64_t(st.st_size);
}

TReadFile::~TReadFile() {
  if (FHandle >= 0)
    ::close(int(FHandle));
}

ptrdiff_t TReadFile::Read(char* buffer, size_t size) {
  if (FHandle < 0)
    return -1;
  for (;;) {
    const ssize_t got = ::read(int(FHandle), buffer, size);
    if (got < 0 && errno == EINTR)
      continue;
    // A failed read makes IsOpen() false, yet FHandle stays set, so the destructor still closes
    // it.
    if (got < 0)
      FError = errno;
    return got;
  }
}

ptrdiff_t TReadFile::ReadAt(uint64_t offset, char* buffer, size_t size) {
  if (FHandle < 0)
    return -1;
  // One pread may give fewer bytes than asked before the end, so it is repeated until the request
  // is filled or nothing more comes.
  size_t done = 0;
  while (done < size) {
    const ssize_t got = ::pread(int(FHandle), buffer + done, size - done, off_t(offset + done));
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0) {
      FError = errno;
      return -1;
    }
    if (got == 0)
      break;
    done += size_t(got);
  }
  return ptrdiff_t(done);
}

// Taken by the open, which has to look at the file anyway: a second look
// would cost every scanned file a system call.
std::optional<TFileStamp> TReadFile::Stamp() const { return FStamp; }

std::optional<TFileStamp> ReadFileStamp(const std::string& path) {
  TReadFile file(path);
  return file.IsOpen() ? file.Stamp() : std::nullopt;
}

std::optional<TFileStamp> PeekFileStamp(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return std::nullopt;
  return StampFromStat(st);
}

void PrefaultMemory(char* data, size_t size) {
#ifdef MADV_POPULATE_WRITE
  // Whole pages only; an older kernel refuses the advice, which changes nothing.
  const auto page = uintptr_t(::sysconf(_SC_PAGESIZE));
  // The start is rounded up and the end down. With 4096-byte pages, 0x3000 bytes at 0x1010 give
  // 0x2000 to 0x4000; a block holding no whole page is left alone.
  const uintptr_t start = (uintptr_t(data) + page - 1) & ~(page - 1);
  const uintptr_t end = (uintptr_t(data) + size) & ~(page - 1);
  if (end > start)
    ::madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
#else
  (void)data;
  (void)size;
#endif
}

bool IsReadOnlyFile(const std::string& path) {
  struct stat st;
  // The mode bits are tested apart from access, which grants root writing even where no write bit
  // is set.
  return ::stat(path.c_str(), &st) == 0 &&
         (!S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0);
}

bool CanWriteFolder(const std::string& folder) { return ::access(folder.c_str(), W_OK) == 0; }

}  // namespace kelmora
