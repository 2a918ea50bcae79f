#include "runs/AccountState.h"
#include "app/Shell.h"
