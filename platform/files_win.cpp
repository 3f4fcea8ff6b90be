#include "platform/files.h"
#include "platform/widepath.h"

#include <cerrno>
#include <string_view>
#include <windows.h>

namespace kelmora {
namespace {

// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64_t kEpochDifference = 11644473600LL;

HANDLE Handle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

bool IsAbsoluteDrivePath(const std::wstring& path) {
  return path.size() >= 3 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/');
}

}  // namespace

std::wstring WidePath(const std::string& path) {
  std::wstring wide;
  if (!path.empty()) {
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, path.data(), int(path.size()), nullptr, 0);
    wide.resize(size_t(length));
    ::MultiByteToWideChar(CP_UTF8, 0, path.data(), int(path.size()), wide.data(), length);
  }
  // Folders must leave room for an 8.3 name below them, hence 248 rather than 260.
  if (wide.size() < 248 || wide.starts_with(L"\\\\?\\"))
    return wide;
  const DWORD size = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0)
    return wide;
  std::wstring full(size, L'\0');
  full.resize(::GetFullPathNameW(wide.c_str(), size, full.data(), nullptr));
  if (full.starts_with(L"\\\\"))
    return L"\\\\?\\UNC\\" + full.substr(2);
  return IsAbsoluteDrivePath(full) ? L"\\\\?\\" + full : wide;
}

std::string NarrowPath(const wchar_t* path) {
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, path, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 1)
    return {};
  std::string narrow(size_t(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, path, -1, narrow.data(), length, nullptr, nullptr);
  narrow.resize(size_t(length - 1));
  return narrow;
}

int ErrnoFromWindowsError(unsigned long error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return EACCES;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    default:
      return EIO;
  }
}

TFileTime FileTimeFromUnix(int64_t seconds, int64_t nanoseconds) {
  const int64_t ticks = (seconds + kEpochDifference) * 10000000LL + nanoseconds / 100;
  return TFileTime::FromTicks(ticks < 0 ? 0 : uint64_t(ticks));
}

bool DirectoryExists(const std::string& path) {
  if (path.empty())
    return false;
  const DWORD attributes = ::GetFileAttributesW(WidePath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

namespace {

// Calls `take` with each entry of `folder` that `pattern` matches; 0, or the
// errno value of a failure. No match in an existing folder is no entry, not a failure.
template <class F>
int ForEachEntry(const std::string& folder, const char* pattern, F take) {
  WIN32_FIND_DATAW entry;
  const HANDLE find = ::FindFirstFileExW(WidePath(folder + pattern).c_str(), FindExInfoBasic, &entry,
                                         FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES)
      return DirectoryExists(folder) ? 0 : ENOENT;
    return ErrnoFromWindowsError(error);
  }
  do
    take(entry);
  while (::FindNextFileW(find, &entry));
  ::FindClose(find);
  return 0;
}

}  // namespace

int ListFolderFiles(const std::string& folder, std::vector<std::string>& names) {
  return ForEachEntry(folder, "\\*.lsp", [&](const WIN32_FIND_DATAW& entry) {
    if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
      names.push_back(NarrowPath(entry.cFileName));
  });
}

int ListSubfolders(const std::string& folder, std::vector<TSubfolder>& subfolders) {
  return ForEachEntry(folder, "\\*", [&](const WIN32_FIND_DATAW& entry) {
    const std::wstring_view name = entry.cFileName;
    if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || name == L"." || name == L"..")
      return;
    // Junctions and symbolic links to folders are reparse points; other
    // reparse points (OneDrive placeholders, deduplicated folders) are real folders.
    const bool link = (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
                      (entry.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT ||
                       entry.dwReserved0 == IO_REPARSE_TAG_SYMLINK);
    subfolders.push_back({NarrowPath(entry.cFileName), link});
  });
}

namespace {

// The identity of a folder (`folder` true) or of a file.
std::optional<TFileId> Identity(const std::string& path, bool folder) {
  // Backup semantics open a folder too; a link is followed to its target.
  const HANDLE handle = ::CreateFileW(WidePath(path).c_str(), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info;
  const bool known = ::GetFileInformationByHandle(handle, &info) &&
                     bool(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == folder;
  std::optional<TFileId> id;
  if (known) {
    id = TFileId{info.dwVolumeSerialNumber, (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow, {}};
    if (id->Index == 0) {
      // Some file systems (network shares among them) give no index: the
      // path the system resolves the handle to stands for it.
      std::wstring resolved(MAX_PATH, L'\0');
      const auto resolve = [&] {
        return ::GetFinalPathNameByHandleW(handle, resolved.data(), DWORD(resolved.size()), FILE_NAME_NORMALIZED);
      };
      DWORD length = resolve();
      if (length >= resolved.size()) {
        resolved.resize(length);
        length = resolve();
      }
      if (length > 0 && length < resolved.size()) {
        resolved.resize(length);
        id->Path = NarrowPath(resolved.c_str());
      } else {
        id->Path = path;
      }
    }
  }
  ::CloseHandle(handle);
  return id;
}

}  // namespace

std::optional<TFolderId> FolderIdentity(const std::string& folder) { return Identity(folder, true); }

std::optional<TFileId> FileIdentity(const std::string& path) { return Identity(path, false); }

TReadFile::TReadFile(const std::string& path, TReadSharing sharing) {
  // DenyWrite: others may read the file meanwhile but not write it; the open
  // fails while another program holds it open for writing. ShareAll: others
  // may also write, rename or delete it, so that no other program's save fails.
  const DWORD share = sharing == TReadSharing::ShareAll ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE
                                                        : FILE_SHARE_READ;
  const HANDLE file = ::CreateFileW(WidePath(path).c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    FError = ErrnoFromWindowsError(::GetLastError());
    return;
  }
  if (::GetFileType(file) != FILE_TYPE_DISK) {
    ::CloseHandle(file);
    FError = EINVAL;
    return;
  }
  FHandle = reinterpret_cast<intptr_t>(file);
}

TReadFile::~TReadFile() {
  if (FHandle != -1)
    ::CloseHandle(Handle(FHandle));
}

ptrdiff_t TReadFile::Read(char* buffer, size_t size) {
  if (FHandle == -1)
    return -1;
  DWORD got = 0;
  const DWORD wanted = DWORD(size < (size_t(1) << 30) ? size : (size_t(1) << 30));
  if (!::ReadFile(Handle(FHandle), buffer, wanted, &got, nullptr)) {
    FError = ErrnoFromWindowsError(::GetLastError());
    return -1;
  }
  return ptrdiff_t(got);
}

ptrdiff_t TReadFile::ReadAt(uint64_t offset, char* buffer, size_t size) {
  if (FHandle == -1)
    return -1;
  size_t done = 0;
  while (done < size) {
    // A handle opened for plain reads still reads at the place an OVERLAPPED gives.
    OVERLAPPED at{};
    at.Offset = DWORD(offset + done);
    at.OffsetHigh = DWORD((offset + done) >> 32);
    DWORD got = 0;
    const size_t left = size - done;
    const DWORD wanted = DWORD(left < (size_t(1) << 30) ? left : (size_t(1) << 30));
    if (!::ReadFile(Handle(FHandle), buffer + done, wanted, &got, &at)) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_HANDLE_EOF)
        break;
      FError = ErrnoFromWindowsError(error);
      return -1;
    }
    if (got == 0)
      break;
    done += got;
  }
  return ptrdiff_t(done);
}

std::optional<TFileStamp> TReadFile::Stamp() const {
  // Not GetFileInformationByHandle: it also asks for the volume's serial
  // number, which costs Wine several times the open and the read together.
  if (FStamp)
    return FStamp;
  LARGE_INTEGER size;
  FILETIME written;
  if (FHandle == -1 || !::GetFileSizeEx(Handle(FHandle), &size) ||
      !::GetFileTime(Handle(FHandle), nullptr, nullptr, &written))
    return std::nullopt;
  FStamp = TFileStamp{uint32_t(size.QuadPart), {written.dwLowDateTime, written.dwHighDateTime}};
  FStampedSize = int64_t(size.QuadPart);
  return FStamp;
}

std::optional<TFileStamp> ReadFileStamp(const std::string& path) {
  TReadFile file(path);
  return file.IsOpen() ? file.Stamp() : std::nullopt;
}

std::optional<TFileStamp> PeekFileStamp(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(WidePath(path).c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return std::nullopt;
  return TFileStamp{data.nFileSizeLow, {data.ftLastWriteTime.dwLowDateTime, data.ftLastWriteTime.dwHighDateTime}};
}

bool IsSymbolicLink(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(WidePath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

void PrefaultMemory(char*, size_t) {}

bool IsReadOnlyFile(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(WidePath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY));
}

bool CanWriteFolder(const std::string& folder) {
  // The folder's attributes say nothing about the rights of this user (a
  // program folder under Program Files): try to create a file.
  std::string probe = folder;
  if (!probe.empty() && probe.back() != '\\' && probe.back() != '/')
    probe += '\\';
  probe += ".kelmora-write-test-" + std::to_string(::GetCurrentProcessId());
  const HANDLE file = ::CreateFileW(WidePath(probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE,
                                    nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return false;
  ::CloseHandle(file);
  return true;
}

}  // namespace kelmora
