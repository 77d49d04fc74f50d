// Loading the configuration text: the enciphered copy at a normal start, the
// plain file in the development configuration, or a text just received from
// the server. The enciphered copy is rewritten from the last two; a start
// then settles the run's settings from the text (startup_settings.h).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "console/run_state.h"

inline constexpr int kLoadEnciphered = 1;  // the enciphered copy (extension CFC)
inline constexpr int kLoadPlain = 2;       // the plain file (CFG), writing the enciphered copy
inline constexpr int kLoadReceived = 4;    // a text received from the server, in the work buffer

// The longest configuration text (the work buffer less 10) and the shortest.
inline constexpr std::size_t kConfigurationMaxLength = kWorkBufferSize - 10;
inline constexpr std::size_t kConfigurationMinLength = 11;

// The enciphered copy's name: the plain name with its last character "C".
std::string EncipheredConfigurationPath(std::string_view plain_path);

// Loads the configuration of state.files.configuration into
// state.configuration, through state.work_buffer, under state.file_key. With
// kLoadReceived the text is the first received_length bytes of the work
// buffer, and only the text and Vercfg are taken: the other settings keep
// their start-up values. False when the file is missing, unreadable, larger
// than the work buffer allows, not enciphered under the key, 10 bytes or
// shorter, or when the enciphered copy cannot be written; the configuration
// in use is then left as it was.
bool LoadConfiguration(RunState& state, int mode, std::size_t received_length = 0);
