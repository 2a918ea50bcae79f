#pragma once
#include <string>

// What the desktop opens for the program: the service's web pages in the user's browser (their
// addresses are `web_origin` of service.conf plus a fixed path) and downloaded files with the
// application the desktop has for their type. Tests capture what would be opened. Main thread
// only.
enum class WebPage {
  Download,         // "Webページを開く"
  PasswordHelp,     // login window: forgotten password
  SignUp,           // login window: new account
  ProvisionalLogin  // after signing in with a provisionally registered account (8003)
};

class WebPages {
 public:
  virtual ~WebPages() = default;
  virtual void open(WebPage page) = 0;
  // Hands a local file (the downloaded installer) to the desktop's opener; never runs it.
  virtual void openFile(const std::string& path) = 0;
};
