// The least that any scan of a folder does on Windows: list its *.lsp files,
// then open each with the sharing the scan uses and close it ("open"), or
// also read it to the end ("read"). Under Wine this is the floor under
// kelmora-scan.exe: it parses nothing and starts no threads.
//
//   wine-floor.exe open|read FOLDER
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fputs("usage: wine-floor.exe open|read FOLDER\n", stderr);
    return 2;
  }
  const bool read = std::wstring(argv[1]) == L"read";
  const std::wstring folder = argv[2];
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((folder + L"\\*.lsp").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE)
    return 1;
  std::vector<char> buffer(1 << 20);
  long files = 0;
  long long bytes = 0;
  do {
    const std::wstring path = folder + L"\\" + found.cFileName;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE)
      continue;
    DWORD got = 0;
    while (read && ReadFile(file, buffer.data(), DWORD(buffer.size()), &got, nullptr) && got)
      bytes += got;
    CloseHandle(file);
    ++files;
  } while (FindNextFileW(find, &found));
  FindClose(find);
  std::printf("%ld files, %lld bytes read\n", files, bytes);
  return 0;
}
