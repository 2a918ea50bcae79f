#include "app/DesktopProgram.h"

// Hands the whole run to runDesktopProgram and returns its exit code.
int main(int argc, char** argv) { return runDesktopProgram(argc, argv); }
