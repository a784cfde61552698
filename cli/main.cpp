#include <string>
#include <vector>

#include "cli/uCliCommands.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return kadrel::CliMainInTerminal(args);
}
