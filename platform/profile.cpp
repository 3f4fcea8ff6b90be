#include "platform/profile.h"

namespace kelmora {

std::string ReadProfileString(const std::string&, std::string_view, std::string_view,
                              std::string_view defaultValue) {
  return std::string(defaultValue);
}

bool WriteProfileString(const std::string&, std::string_view, std::string_view, std::string_view) {
  return false;
}

}  // namespace kelmora
