// Build tool: writes the manual page and the bash completion script made
// from the command table. Usage: safebinder-cli-docs MANPAGE COMPLETION
#include <fstream>
#include <iostream>

#include "cli/command_table.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: safebinder-cli-docs MANPAGE COMPLETION\n";
    return 2;
  }
  std::ofstream man(argv[1], std::ios::binary | std::ios::trunc);
  man << sb::cli::ManPage();
  std::ofstream completion(argv[2], std::ios::binary | std::ios::trunc);
  completion << sb::cli::BashCompletion();
  man.close();
  completion.close();
  if (!man || !completion) {
    std::cerr << "safebinder-cli-docs: cannot write the files\n";
    return 1;
  }
  return 0;
}
