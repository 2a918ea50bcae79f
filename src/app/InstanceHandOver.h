#pragma once
#include <QString>
#include <chrono>

#include "app/InstanceMessage.h"

// A later start's side of the socket: sends `message` to the running program and waits for
// its acknowledgement, connecting again while the running one is still starting. True when it
// was acknowledged within `limit`. Blocks; called before the event loop runs.
bool handOverToRunning(const QString& socketPath, const InstanceMessage& message,
                       std::chrono::milliseconds limit = std::chrono::milliseconds(2000));
