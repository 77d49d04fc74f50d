// Loading the configuration into the work buffer at start.
#pragma once

struct RunState;

inline constexpr int kConfigurationEnciphered = 1;  // the enciphered copy
inline constexpr int kConfigurationPlain = 2;       // development: the plain file, writing the enciphered copy

// True when the configuration was loaded.
bool LoadConfiguration(RunState& state, int mode);
