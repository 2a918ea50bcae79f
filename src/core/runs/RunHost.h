#pragma once

class HistoryData;

// What the runs ask of the program that hosts them (desktop program, CLI, tests). Every
// method is called on the main thread. The defaults do nothing and treat the user as logged in.
class RunHost {
 public:
  virtual ~RunHost() = default;

  // Asked before a run starts; false closes the run and asks for the login form.
  virtual bool checkLogin() { return true; }
  virtual void openLoginForm() {}
  // A failure the user should see (the message of `code`; only codes with a message).
  virtual void displayError(int code) { (void)code; }
  virtual void dispTransmittingIcon() {}
  virtual void dispNormalIcon() {}
  // An automatic backup run of one folder has ended and its record holds the final status
  // ('1' done, '2' not completed, with its error status). `record` is a copy, valid during the
  // call. The desktop program raises a desktop notification for a run that did not complete.
  virtual void autobackupEnded(const HistoryData& record) { (void)record; }

  static RunHost& none() {
    static RunHost quiet;
    return quiet;
  }
};
