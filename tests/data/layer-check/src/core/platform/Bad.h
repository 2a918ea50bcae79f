#pragma once
#include <string>
#include <QString>

#include "foundation/Log.h"
#include "platform/Clock.h"
