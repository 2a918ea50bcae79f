#include "Utils/SafeSave.h"
// Placeholder until the save lands.
int SafeSave::save(const std::string&, std::string_view) { return 0; }
