// tervosk, the console program: one routine per run, its outcome in the exit code.
#include <span>

#include "console/driver.h"

int main(int argc, char** argv) {
  return RunConsoleProgram(std::span<const char* const>(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0)));
}
