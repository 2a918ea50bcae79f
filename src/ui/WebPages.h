#pragma once

// The service's web pages, opened in the user's browser. Their addresses are `web_origin` of
// service.conf plus a fixed path. Tests capture what would be opened. Main thread only.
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
};
