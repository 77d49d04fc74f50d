// "golmd serve": starts the server with the options of server/serve_options.h,
// prints "golmd listening on ADDRESS:PORT" on standard output once clients
// can connect, and serves until SIGINT or SIGTERM.
#pragma once

#include <span>
#include <string_view>

inline constexpr int kServeStopped = 0;
inline constexpr int kServeStartFailed = 1;
inline constexpr int kServeUsage = 2;

int RunServeCommand(std::span<const std::string_view> args);
