// A small registry: keys named by "\"-separated paths (such as
// "Software\Veltrane\TERVOSK") holding named string values.
//
// Each key is a directory under the registry root and its values live in an
// INI file in it, so the store can be read and edited by hand. The root is
// $VELTRANE_REGISTRY_ROOT, else /var/lib/veltrane/registry (machine-wide, like
// the system's own registry). Key and value names compare without regard to
// case. Results are 0 or an errno value.
#pragma once

#include <string>
#include <string_view>

// The registry root directory in use.
std::string RegistryRoot();

// An open key: where its values are kept.
struct RegistryKey {
  std::string values_file;
};

// Creates the key and the keys above it when missing, and opens it.
// EINVAL for an empty key name or a part that is "." or ".." or holds "/".
int RegistryCreateKey(std::string_view key_name, RegistryKey& key);

// Opens a key that exists: ENOENT when it was never created; EACCES when
// for_writing is set and its values cannot be written.
int RegistryOpenKey(std::string_view key_name, bool for_writing, RegistryKey& key);

// Sets a string value. EINVAL when the name or the value holds a line end.
int RegistrySetString(const RegistryKey& key, std::string_view value_name, std::string_view value);

// Reads a string value. ENOENT when the key has no such value.
int RegistryQueryString(const RegistryKey& key, std::string_view value_name, std::string& value);
