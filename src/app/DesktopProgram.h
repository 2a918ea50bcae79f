#pragma once

// The desktop program from its command line to its exit code: data directory, instance lock
// or hand-over to the running copy, the application controller and the event loop.
int runDesktopProgram(int argc, char** argv);
