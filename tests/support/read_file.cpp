#include <fstream>
#include <sstream>

#include "tests/support/temp_root.h"

namespace vantrel::test {

std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

}  // namespace vantrel::test
