/*
 * Maps each WindowKind to a newly allocated controller for that window, built with the given host.
 * Each controller class is included only when its header is found at compile time, and the macro
 * defined next to it switches on the matching case. A kind whose header is absent yields nullptr,
 * as does any value outside the listed kinds. The factory keeps no reference to the object it
 * returns.
 */
#include "app/DesktopWindowFactory.h"

// A window joins the routing as soon as its class is in the build.
#if __has_include("ui/ORBLoginWindowController.h")
#include "ui/ORBLoginWindowController.h"
// Once the header is found, this macro makes the Login case below construct the controller instead
// of returning nullptr; the other six blocks follow the same pattern.
#define TESSARA_HAS_LOGIN_WINDOW 1
#endif
#if __has_include("ui/ORBToFolderInputWindowController.h")
#include "ui/ORBToFolderInputWindowController.h"
#define TESSARA_HAS_TO_FOLDER_WINDOW 1
#endif
#if __has_include("ui/ORBFromFolderInputWindowController.h")
#include "ui/ORBFromFolderInputWindowController.h"
#define TESSARA_HAS_FROM_FOLDER_WINDOW 1
#endif
#if __has_include("ui/ORBBackupTimingInputWindowController.h")
#include "ui/ORBBackupTimingInputWindowController.h"
#define TESSARA_HAS_TIMING_WINDOW 1
#endif
#if __has_include("ui/ORBTopWindowController.h")
#include "ui/ORBTopWindowController.h"
#define TESSARA_HAS_TOP_WINDOW 1
#endif
#if __has_include("ui/ORBConnectionSettingsWindowController.h")
#include "ui/ORBConnectionSettingsWindowController.h"
#define TESSARA_HAS_CONNECTION_WINDOW 1
#endif
#if __has_include("ui/ORBUploadInputWindowController.h")
#include "ui/ORBUploadInputWindowController.h"
#define TESSARA_HAS_UPLOAD_WINDOW 1
#endif

// The cast of host to void keeps a build with none of the controller headers free of an
// unused-parameter warning, since no case references host then.
ORBWindowController* DesktopWindowFactory::create(WindowKind kind, AppHost& host) {
  (void)host;
  switch (kind) {
    case WindowKind::Login:
#ifdef TESSARA_HAS_LOGIN_WINDOW
      return new ORBLoginWindowController(host);
#else
      // The kind keeps a case even without its window, so the switch still covers the whole enum
      // and the caller gets nullptr rather than a controller.
      return nullptr;
#endif
    case WindowKind::ToFolderInput:
#ifdef TESSARA_HAS_TO_FOLDER_WINDOW
      return new ORBToFolderInputWindowController(host);
#else
      return nullptr;
#endif
    case WindowKind::FromFolderInput:
#ifdef TESSARA_HAS_FROM_FOLDER_WINDOW
      return new ORBFromFolderInputWindowController(host);
#else
      return nullptr;
#endif
    case WindowKind::BackupTimingInput:
#ifdef TESSARA_HAS_TIMING_WINDOW
      return new ORBBackupTimingInputWindowController(host);
#else
      return nullptr;
#endif
    case WindowKind::Top:
#ifdef TESSARA_HAS_TOP_WINDOW
      return new ORBTopWindowController(host);
#else
      return nullptr;
#endif
    case WindowKind::ConnectionSettings:
#ifdef TESSARA_HAS_CONNECTION_WINDOW
      return new ORBConnectionSettingsWindowController(host);
#else
      return nullptr;
#endif
    case WindowKind::UploadInput:
#ifdef TESSARA_HAS_UPLOAD_WINDOW
      return new ORBUploadInputWindowController(host);
#else
      return nullptr;
#endif
  }
  // Reached only for a kind value outside the enumerators, such as one cast from an integer; it is
  // treated like a window that is not built in.
  return nullptr;
}
