#pragma once
#include <string>

// A suffix that makes every client id of this machine new: a random value drawn once per
// process and a counter. Without it two runs of one folder started within the same second
// (or two restores of one item into one folder) got the same id and the second overwrote the
// first's detail list.
std::string clientIdNonce();
