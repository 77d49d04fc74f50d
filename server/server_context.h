// What every session of the server shares, read-only apart from the store:
// its key, its database, the configuration it hands out, its failure
// switches, the newest program version it knows, where it keeps the files
// sent to it, whether it keeps them at all, whether it replies to them, and
// the program update it hands out.
#pragma once

#include <string>

#include "server/failure_switches.h"
#include "server/served_configuration.h"
#include "server/server_crypto.h"
#include "server/store.h"

struct ServerContext {
  const ServerKey& key;
  Store& store;
  const ServedConfiguration& configuration;
  const FailureSwitches& switches;
  std::string current_version;  // 4 program-version digits; empty: every version is current
  std::string files_dir;        // received files, and the parts of those still arriving
  bool ack_only = false;        // sends are acknowledged chunk by chunk, neither deciphered nor kept
  bool demo_reply = false;
  std::string update_file{};    // the program update operation 34 hands out; empty: none      // each file received whole gets a reply published for its sender's unit
};
