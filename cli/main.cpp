// safebinder-cli's entry: host arguments in, exit status out.
#include <iostream>

#include "cli/cli.h"
#include "cli/platform.h"

int main(int argc, char** argv) {
  sb::cli::PrepareConsole();
  std::ios::sync_with_stdio(true);
  return sb::cli::RunCli(sb::cli::HostArguments(argc, argv), std::cin, std::cout, std::cerr);
}
