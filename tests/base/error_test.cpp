/*
 * Checks that wrapping an error puts new text in front of its message while the underlying error
 * code and any attached detail stay reachable through Is and As, and that Result and Status hold
 * either a value or an error.
 */
#include "base/error.h"

#include <gtest/gtest.h>

namespace tarvik::base {
namespace {

TEST(Error, WrapKeepsCauseReachable) {
  Error root = Error::FromCode(std::make_error_code(std::errc::no_such_file_or_directory),
                               "open /x/config.json");
  // Each Wrap puts its text and ": " in front of the inner message, so two layers give load, then
  // read config, then the root's own text and finally the message for the error code.
  Error wrapped = Wrap(Wrap(root, "read config /x/config.json"), "load");
  EXPECT_EQ(wrapped.Message(),
            "load: read config /x/config.json: open /x/config.json: No such file or directory");
  // Is finds the code on the innermost error through both wrapping layers.
  EXPECT_TRUE(wrapped.Is(std::errc::no_such_file_or_directory));
  EXPECT_FALSE(wrapped.Is(std::errc::permission_denied));
}

TEST(Error, DetailsAreFoundThroughTheChain) {
  Error root = Error::WithDetail("exit status 3", ExitStatus{3});
  Error wrapped = WrapAs(root, "git commit: exit status 3 (nothing to commit)");
  // As looks for the detail anywhere in the chain and gives nullptr when no error carries one, as
  // the plain error below shows.
  ASSERT_NE(wrapped.As<ExitStatus>(), nullptr);
  EXPECT_EQ(wrapped.As<ExitStatus>()->code, 3);
  EXPECT_EQ(Error::New("plain").As<ExitStatus>(), nullptr);
}

TEST(Result, HoldsValueOrError) {
  Result<int> good = 4;
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(*good, 4);
  Result<int> bad = Error::New("nope");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().Message(), "nope");
  Status fine;
  EXPECT_TRUE(fine.ok());
}

}  // namespace
}  // namespace tarvik::base
