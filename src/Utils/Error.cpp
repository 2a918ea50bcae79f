/*
 * Answers every error code with an empty message string, whatever the code.
 */
#include "Utils/Error.h"

const char* Error::getErrorMessage(int) { return ""; }
