#include "Utils/Log.h"
// Placeholder until the log writer lands.
int Log::writeErrorLog(const char*, const char*, int, const char*) { return 0; }
