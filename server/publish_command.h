// "golmd publish USER-UNIT FILE --document D ...": the administration command
// that publishes a file for a member institution's unit to receive.
#pragma once

#include <cstdio>
#include <span>
#include <string_view>

// Exit codes: 0 published (its protocol printed on out), 1 the file cannot
// be published, 2 bad command line, 3 database failure.
int RunPublishCommand(std::span<const std::string_view> args, std::FILE* out, std::FILE* err);
