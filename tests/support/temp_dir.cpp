#include "support/temp_dir.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <string>
#include <system_error>

namespace tarvik::testing {

ScopedTempDir::ScopedTempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tarvik-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  // Resolve symbolic links (a temp dir under a linked /tmp) so paths compare equal.
  path_ = std::filesystem::canonical(pattern);
}

ScopedTempDir::~ScopedTempDir() {
  std::error_code ec;
  // Tests make read-only folders; give write access back so removal succeeds.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0700);
  }
  std::filesystem::remove_all(path_, ec);
}

}  // namespace tarvik::testing
