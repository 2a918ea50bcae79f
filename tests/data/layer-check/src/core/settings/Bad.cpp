#include "settings/Bad.h"
#include "history/Local.h"
#include "records/HistoryList.h"
#include "ui/Window.h"
