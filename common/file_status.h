// Status of a path: exists, file or directory, size, modification time;
// optionally creates the missing directory of a path.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <string_view>

inline constexpr int kFileEmptyIsMissing = 0x01;   // an empty file counts as not there
inline constexpr int kFileCreateDirectory = 0x02;  // create the missing directory (one level)
inline constexpr int kFileNoKind = 0x04;           // refused together with an out kind
inline constexpr int kFileUtcTime = 0x08;          // time text in UTC instead of local time
inline constexpr int kFileAllFlags = 0x0F;

// Results.
inline constexpr int kPathDirectoryCreated = 2;  // directory was missing and has just been created
inline constexpr int kPathExists = 1;            // outputs filled
// An empty file under kFileEmptyIsMissing (outputs filled), or flags above 15.
inline constexpr int kPathEmptyOrBadFlags = 0;
inline constexpr int kPathMissing = -1;          // path missing, its directory exists (or it names none)
inline constexpr int kPathDirectoryMissing = -2; // directory missing and not created
inline constexpr int kPathError = -3;            // any other error
inline constexpr int kPathKindRefused = -4;      // kFileNoKind together with an out kind

// Out kind on success.
inline constexpr int kKindFile = 1;
inline constexpr int kKindDirectory = 2;

// Modification time as YYYYMMDDhhmmss, no NUL.
using FileTimeText = std::array<char, 14>;

// Every output may be null. On success kind is kKindFile or kKindDirectory;
// on a negative result it receives the system error number (errno), and 0
// after creating the directory. The directory of a path is the part before
// its last "/", so "a/b/" names directory "a/b" itself.
// The 32-bit form fails with kPathError and EOVERFLOW when a size is asked
// for and the file is 2 GiB or larger.
int GetFileStatus(std::string_view path, int flags, int* kind = nullptr, std::int32_t* size = nullptr,
                  FileTimeText* time_text = nullptr, std::time_t* modified = nullptr);
int GetFileStatus64(std::string_view path, int flags, int* kind = nullptr, std::int64_t* size = nullptr,
                    FileTimeText* time_text = nullptr, std::time_t* modified = nullptr);
