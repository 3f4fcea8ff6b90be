#pragma once
// Windows only: paths between the program's UTF-8 form and the wide form of
// the Windows API.

#include <string>

namespace kelmora {

// The wide form of `path` for the Windows API. An absolute path too long for
// the old 260-character limit gets the "\\?\" prefix (with "/" turned into
// "\", which that form requires), so that deep folders work without the
// system-wide long-path setting.
std::wstring WidePath(const std::string& path);

std::string NarrowPath(const wchar_t* path);

// The errno value nearest to a Windows error code.
int ErrnoFromWindowsError(unsigned long error);

}  // namespace kelmora
