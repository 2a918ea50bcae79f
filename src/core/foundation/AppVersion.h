#pragma once

// The client's version ("1.0.5.0", the project's version in the build): shown in the status
// menu and sent in every request's description.
namespace AppVersion {
inline constexpr const char* kText = TESSARA_VERSION;
}  // namespace AppVersion
