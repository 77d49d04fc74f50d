// Running the built console programs as processes for the tests: a scratch
// directory holding a copy of tervosk (its work files land beside it), and a
// runner that feeds standard input and collects the output and exit code.
#pragma once

#include <string>
#include <vector>

struct ProcessResult {
  int exit_code = -1;  // -1 when the process did not end normally
  std::string out;     // standard output (UTF-8, as the terminal gets it)
  std::string err;
};

// Runs program with arguments in directory, standard input fed from input,
// and XDG_RUNTIME_DIR pointing at directory (control links land there).
// A process still running after timeout_seconds is killed. Safe to call from
// several threads at once.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& directory, const std::string& input = {}, int timeout_seconds = 10);

// A fresh temporary directory, removed with everything in it afterwards.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::string& directory() const { return directory_; }
  std::string Path(const std::string& name) const { return directory_ + "/" + name; }

  // Whole-file helpers; ReadFile gives "" for a missing file.
  std::string ReadFile(const std::string& name) const;
  void WriteFile(const std::string& name, const std::string& content) const;
  bool Exists(const std::string& name) const;

 private:
  std::string directory_;
};

// A scratch directory with a copy of tervosk in it.
class TervoskSandbox : public ScratchDirectory {
 public:
  TervoskSandbox();
  ProcessResult Run(const std::vector<std::string>& arguments, const std::string& input = {}) const;
};

// The path of a program of the build tree, for example "console/tervosk".
std::string BuiltProgram(const std::string& relative_path);
