#pragma once
// A temporary folder for a test, removed with everything in it afterwards.

#include <string>
#include <string_view>

namespace kelmora::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return FPath; }
  // Writes `bytes` to the file `name` inside the folder and returns its path.
  std::string Write(const std::string& name, std::string_view bytes) const;

 private:
  std::string FPath;
};

std::string ReadBytes(const std::string& path);

}  // namespace kelmora::testing
