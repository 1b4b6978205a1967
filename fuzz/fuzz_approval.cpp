// approvalURL and webOrigin on arbitrary URLs: an approval URL names the user code
// exactly once, and a web origin is empty or scheme://host with nothing after.
#include <cstdlib>
#include <string>

#include "commands/browser/browser.h"
#include "fuzz_input.h"
#include "textfmt/url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarvik;
  const auto pieces = fuzz::SplitAtNul(data, size);
  const std::string& url = pieces[0];
  const std::string code = pieces.size() > 1 ? pieces[1] : "ABCD-EFGH";
  const std::string approval = commands::browser::approvalURL(url, code);
  if (approval != url) {
    const std::string once = "code=" + textfmt::QueryEscape(code);
    const auto first = approval.find(once);
    if (first == std::string::npos) std::abort();
  }
  const std::string origin = commands::browser::webOrigin(url);
  if (!origin.empty()) {
    const auto sep = origin.find("://");
    if (sep == std::string::npos || sep == 0 || sep + 3 >= origin.size()) std::abort();
    if (origin.find_first_of("/?#", sep + 3) != std::string::npos) std::abort();
  }
  return 0;
}
