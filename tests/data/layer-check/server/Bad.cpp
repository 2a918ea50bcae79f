#include "platform/FileWriting.h"
#include "server/Service.h"
#include "localfiles/SafeSave.h"
