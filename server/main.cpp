#include <iostream>

#include "server/ServerCommand.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return runServerCommand(args, std::cin, std::cout, std::cerr);
}
