// The command line of "golmd serve": where to listen, the database, the data
// directory, the configuration handed out, the key, the trace, limits, and
// the failure switches.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "server/failure_switches.h"
#include "server/listener.h"

struct ServeOptions {
  ListenerSettings listener;
  std::string data_dir = "golmd-data";
  std::string db;       // empty: golmd.db in the data directory
  std::string config;   // empty: operation 60 is refused
  std::string key;      // the PEM private key
  std::string trace;    // empty: no trace; "-": standard error
  std::string program_version;  // 4 digits; empty: every version is current
  bool ack_only = false;        // sends acknowledged without deciphering or keeping them
  bool demo_reply = false;      // a reply published for each file received
  std::string update_file;      // the program update handed out by operation 34
  FailureSwitches switches;
};

// Reads an integer that is the whole of text and lies in [low, high].
bool ParseWholeInt(std::string_view text, long long low, long long high, long long& value);

// Parses the arguments after "serve" into options (which hold the defaults).
// False with error set on an unknown option or a bad value.
bool ParseServeOptions(std::span<const std::string_view> args, ServeOptions& options, std::string& error);
