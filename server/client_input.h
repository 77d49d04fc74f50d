// A whole session run over bytes as if one client had sent them, the replies
// dropped: what a fuzzer drives to show that no client input can hurt the
// server (frames of any length, any order, any content).
#pragma once

#include <cstdint>
#include <span>

#include "server/server_context.h"

// Returns the number of complete messages the session handled.
int ServeBytes(const ServerContext& context, std::span<const std::uint8_t> bytes);
