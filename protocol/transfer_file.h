// The prepared transfer file of one volume of a send: the bytes a send
// session streams to the server, made once before the sessions start.
//
//   offset 0    96 bytes   the control record's first 96 bytes, plain
//   offset 96   128 bytes  the record's first half under the server's public
//                          key (128 "*" until the content is in place)
//   offset 224  n bytes    the header data, already under the session key
//   224 + n     the rest   the volume's content under the session key: one
//                          triple-DES CBC stream, chaining value = the key's
//                          first 8 bytes, padded at its end
//
// The file is written under a temporary name beside its own and renamed
// when complete, so a transfer file under its real name is always whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "protocol/control_record.h"

inline constexpr std::size_t kTransferHeadSize = 96;
inline constexpr std::size_t kTransferSealOffset = 96;
inline constexpr std::size_t kTransferHeaderDataOffset = 224;
// The source is read and enciphered in pieces of at most this many bytes.
inline constexpr std::size_t kTransferPieceSize = 1048576;

// Results of WriteTransferFile; `error` says more where noted.
inline constexpr int kTransferWritten = 0;
inline constexpr int kTransferSourceMissing = 1;     // error = errno
inline constexpr int kTransferSourceUnreadable = 2;  // opened but not read; error = errno
inline constexpr int kTransferSourceChanged = 3;     // it holds fewer or more bytes than expected
inline constexpr int kTransferCannotCreate = 4;      // error = errno
inline constexpr int kTransferWriteFailed = 5;       // error = errno (ENOSPC for a full disk)
inline constexpr int kTransferSealFailed = 6;        // error = the public operation's code
inline constexpr int kTransferBadRequest = 7;        // no record or key, or a buffer below 8 bytes

struct TransferFileRequest {
  std::string path;                            // the transfer file
  std::string source;                          // the volume's content
  std::int64_t source_size = 0;                // what the source must hold
  const ControlRecord* record = nullptr;       // its first half goes into the file
  std::span<const unsigned char> header_data;  // enciphered, padded
  const SessionKey* key = nullptr;
  std::string_view modulus;         // the server's modulus, 256 hexadecimal digits
  std::span<unsigned char> buffer;  // lent for the pieces (the 1 MiB work buffer)
};

struct TransferFileOutcome {
  int result = kTransferWritten;
  int error = 0;
};

// Writes the transfer file of the request. Nothing is left under the
// transfer file's name (or its temporary name) when it fails.
TransferFileOutcome WriteTransferFile(const TransferFileRequest& request);

// The plain length of the content of a transfer file whose enciphered header
// data take header_bytes: the enciphered length less the padding that its
// last block holds under the key. -1 when the file cannot be read or its
// content is not a padded stream under that key.
std::int64_t TransferContentLength(const std::string& path, std::size_t header_bytes, const SessionKey& key);
