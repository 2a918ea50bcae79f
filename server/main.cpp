#include <malloc.h>

#include <iostream>

#include "server/ServerCommand.h"

int main(int argc, char** argv) {
  // Every upload part is a few buffers of 2 MiB. Served from the heap and kept there between
  // requests, they are not mapped, faulted in page by page and unmapped again for each part.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 128 << 20);
  std::vector<std::string> args(argv + 1, argv + argc);
  return runServerCommand(args, std::cin, std::cout, std::cerr);
}
