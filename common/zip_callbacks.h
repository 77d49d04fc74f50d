// What the zip and unzip operations call back while they work: the tables
// that the wrapper fills and the archive code calls. An empty callback is
// not called.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

// One entry of an archive listing.
struct ZipListingLine {
  std::uint64_t uncompressed = 0;
  std::int64_t compressed = 0;
  int ratio = 0;  // percent saved; negative when the entry grew
  unsigned month = 0, day = 0, year = 0, hour = 0, minute = 0;  // year in two digits
  char flag = ' ';  // '*' for an encrypted entry
  std::string_view name;
};

struct ZipCallbacks {
  std::function<void(std::string_view text)> print;  // the archive code's own messages
  std::function<void(std::string_view name, std::uint64_t size)> service;  // one entry stored
};

struct UnzipCallbacks {
  std::function<void(std::string_view text)> print;
  std::function<bool(std::string_view path)> replace;  // true: overwrite the existing file
  std::function<void(const ZipListingLine& line)> listing;
  std::function<void(std::string_view name, std::uint64_t size)> service;  // one entry extracted or tested
};
