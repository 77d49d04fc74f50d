// What golmd exposes when nothing is said: loopback only, a bounded number
// of connections and a time-out; limits out of range are refused.
#include "server/serve_options.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace {

TEST(ServeOptions, SafeDefaultsAndBoundedLimits) {
  ServeOptions defaults;
  std::string error;
  ASSERT_TRUE(ParseServeOptions({}, defaults, error)) << error;
  EXPECT_EQ(defaults.listener.address, "127.0.0.1");
  EXPECT_EQ(defaults.listener.max_connections, 32);
  EXPECT_EQ(defaults.listener.timeout_seconds, 300);

  const std::vector<std::vector<std::string_view>> refused = {
      {"--max-connections", "0"}, {"--max-connections", "10001"}, {"--timeout", "0"},
      {"--timeout", "-5"},        {"--port", "65536"},            {"--max-connections", "8x"},
  };
  for (const auto& args : refused) {
    SCOPED_TRACE(std::string(args[0]) + " " + std::string(args[1]));
    ServeOptions options;
    EXPECT_FALSE(ParseServeOptions(args, options, error));
  }
}

}  // namespace
