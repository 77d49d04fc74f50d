// Reading a text file line by line into a caller's buffer.
#pragma once

#include <cstdio>
#include <memory>
#include <span>

// The open file of a line-by-line read; closes it when it goes out of scope.
class LineFile {
 public:
  bool IsOpen() const { return file_ != nullptr; }
  void Close() { file_.reset(); }

 private:
  struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  std::unique_ptr<std::FILE, Closer> file_;
  friend int ReadLine(LineFile& slot, std::span<char> buffer, int length);
};

inline constexpr int kLineEnd = -1;         // end of the file
inline constexpr int kLineCannotOpen = -2;  // opening call: the file cannot be opened

// Opening call: length is negative and not -1; buffer holds the NUL-terminated
// file name; the file is opened into slot and its first line read with -length
// as limit. Later calls pass the limit as length.
// The line is stored NUL-terminated without its line end (a carriage return
// before the line feed is dropped too), trailing spaces kept. The limit is cut
// to buffer.size() - 1.
// Result: the line's length without trailing spaces; kLineEnd at the end of the
// file; minus the limit when the line is longer (the buffer then holds its first
// limit characters and the rest of the line is skipped); kLineCannotOpen.
int ReadLine(LineFile& slot, std::span<char> buffer, int length);
