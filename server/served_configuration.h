// The configuration text the server hands out with operation 60, as
// published (plain text, code page 1252, CR LF line ends), and what of it the
// server itself needs: the opening code of a session, the largest volume and
// the documents it takes sends of.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/frame.h"
#include "server/served_documents.h"

// The clients keep a received configuration in a 1 MiB buffer less 10 bytes,
// and refuse a text of 10 bytes or less.
inline constexpr std::size_t kMaxConfigurationBytes = 1048566;
inline constexpr std::size_t kMinConfigurationBytes = 11;
// The clients' largest volume unless MaxTamVol says otherwise.
inline constexpr std::int64_t kDefaultMaxVolume = 999999800;

struct ServedConfiguration {
  std::string text;  // empty when the server has none to hand out
  std::int32_t opening_code = kDefaultOpeningCode;
  std::int64_t max_volume = kDefaultMaxVolume;
  std::vector<ServedDocument> documents;  // [TabArq]
};

// Whether the server takes a send of this document and file code: one of the
// rows of [TabArq], or any when the server has no configuration.
bool DocumentServed(const ServedConfiguration& configuration, std::string_view document,
                    std::string_view file_code);

// The value of key in section [Main] (matched as a prefix, case ignored, the
// first match winning, as the clients read it); empty when absent.
std::string_view MainKeyValue(std::string_view text, std::string_view key);

// Reads the file; false with error set when it cannot be read or its size is
// outside what the clients accept.
bool LoadServedConfiguration(const std::string& path, ServedConfiguration& configuration, std::string& error);
