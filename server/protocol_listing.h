// The texts of lists and details, as docs/server-lists.md lays them out:
// a list is one 162-character record per protocol, CR LF after each; a
// detail is a first line of 1054 characters, the event count (3 digits) and
// the situation text (70), then one 84-character line per event.
#pragma once

#include <span>
#include <string>

#include "server/store.h"

inline constexpr std::size_t kListRecordSize = 162;
inline constexpr std::size_t kDetailFixedSize = 1054;
inline constexpr std::size_t kDetailSituationSize = 70;
inline constexpr std::size_t kEventLineSize = 84;
inline constexpr int kMostEvents = 999;

// Appends the list record of one protocol (without its line end).
void AppendListRecord(std::string& out, const ListedProtocol& listed);

// The detail of one protocol with its events and the answers to it.
std::string DetailText(const ListedProtocol& listed, std::span<const ProtocolEvent> events,
                       std::span<const std::int64_t> answers);
