// Cutting a file to be sent into volumes: how many, how large each is, the
// name of each volume's transfer file, and the copy of one volume's bytes
// into the volume slice that its transfer file is made from.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// A file needing this many volumes or more is refused.
inline constexpr std::int64_t kMaxVolumes = 9999;

// The number of volume-size pieces the file needs; 1 for an empty file.
std::int64_t VolumeCount(std::int64_t file_size, std::int64_t volume_size);
// The bytes of volume k (1-based) of count: the volume size, what remains
// for the last.
std::int64_t VolumeBytes(std::int64_t volume, std::int64_t count, std::int64_t file_size, std::int64_t volume_size);

// The transfer file of a volume: the first volume's name (".../AERV0001.TMC")
// with the volume number in its 4 digits before the extension.
std::string VolumeFilePath(std::string_view first_volume_path, int volume);
// The volume slice beside the input: the input path with ".TMP" appended.
std::string VolumeSlicePath(std::string_view input_path);

// Results of CopyVolumeSlice.
inline constexpr int kSliceCopied = 0;
inline constexpr int kSliceCannotReopen = 1;  // the input cannot be opened again
inline constexpr int kSliceCannotCreate = 2;
inline constexpr int kSliceReadFailed = 3;    // also when the input ends too soon
inline constexpr int kSliceWriteFailed = 4;

// Copies length bytes from offset of the input into the slice, through the
// buffer (at most 1 MiB at a time). The slice is rewritten whole.
int CopyVolumeSlice(const std::string& input, std::int64_t offset, std::int64_t length, const std::string& slice,
                    std::span<unsigned char> buffer);
