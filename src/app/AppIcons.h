#pragma once
#include <QIcon>

// The program's icons: the application icon "ORB" / "ORBTransmitting" (windows) and the status
// icon "app" / "appTransmitting" (tray), from the resources built in (SVG plus PNG sizes), or a
// simple drawn icon when the build has none.
namespace AppIcons {
QIcon application(bool transmitting);
QIcon status(bool transmitting);
}  // namespace AppIcons
