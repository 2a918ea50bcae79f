/*
 * Parses the operator's command line with CLI11 and runs one of four commands against the database
 * file in the data directory. init makes the directory and its schema, user adds or changes an
 * account, message adds a notice for clients, and serve runs the HTTPS service until SIGINT or
 * SIGTERM. runServerCommand declares every subcommand and binds its options to local variables,
 * parses, checks the serve limits and then dispatches on the subcommand that was parsed. Each
 * command opens its own Database and calls createSchema before it uses a store. The result is the
 * exit status: 0 on success, 2 for bad arguments and 1 for other failures such as an unknown
 * login, a duplicate login or a runtime error.
 */
#include "server/ServerCommand.h"

#include <signal.h>
#include <sodium.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <thread>

#include "server/AccountStore.h"
#include "server/DevCertificate.h"
#include "server/HttpsServer.h"
#include "server/MessageStore.h"
#include "server/Schema.h"
#include "server/ServerText.h"

namespace {
// Every command uses this one database file inside the data directory.
std::filesystem::path dbPath(const std::filesystem::path& data) { return data / "tessara.db"; }

// Runs one user subcommand, where `verb` is the parsed subcommand name and `quota` is filled only
// for quota. The password for add comes from the first line of `in`, never from the arguments.
int userCommand(const std::filesystem::path& data, const std::string& verb,
                const std::string& login, const std::string& quota, std::istream& in,
                std::ostream& out, std::ostream& err) {
  Database db(dbPath(data).string());
  createSchema(db);
  AccountStore accounts(db);
  if (verb == "add") {
    std::string password;
    std::getline(in, password);
    // Drops a trailing carriage return so that a line ending in CRLF yields the same password as
    // one ending in LF.
    if (!password.empty() && password.back() == '\r') password.pop_back();
    if (login.empty() || login.size() > 256 || password.empty()) {
      err << "login id and password must not be empty\n";
      return 2;
    }
    // add returns false when the login already exists, and that case exits with 1 rather than 2.
    if (!accounts.add(login, password)) {
      err << "login id already exists: " << login << "\n";
      return 1;
    }
    out << "added " << login << "\n";
    return 0;
  }
  // Maps each flag verb to the account column it sets and the value it writes. The verbs come in
  // pairs: suspend writes suspended=true and resume writes suspended=false.
  static const std::map<std::string, std::pair<const char*, bool>> kFlags = {
      {"suspend", {"suspended", true}},       {"resume", {"suspended", false}},
      {"contract", {"contract", true}},       {"nocontract", {"contract", false}},
      {"provisional", {"provisional", true}}, {"registered", {"provisional", false}}};
  bool found = false;
  if (auto it = kFlags.find(verb); it != kFlags.end()) {
    found = accounts.setFlag(login, it->second.first, it->second.second);
  } else {
    // A verb that is not in the table is quota, the only other user subcommand besides add. Its
    // byte count must be a whole non-negative number, so "10GB" or "-1" exits with 2.
    int64_t bytes = 0;
    if (!servertext::parseInt(quota, bytes)) {
      err << "quota must be a number of bytes\n";
      return 2;
    }
    found = accounts.setCapacity(login, bytes);
  }
  // Both setFlag and setCapacity return false when no account has that login.
  if (!found) {
    err << "no such login id: " << login << "\n";
    return 1;
  }
  out << verb << " " << login << "\n";
  return 0;
}

// Collects the message add options. start and end stay raw text until messageCommand reduces them
// to digits.
struct MessageArgs {
  Message message;
  std::string start, end;
};

// Takes args by value because it fills startAt and endAt in its own copy. Only digits are kept, so
// "YYYY-MM-DD hh:mm:ss" gives the same 14 digits as "YYYYMMDDhhmmss".
int messageCommand(const std::filesystem::path& data, MessageArgs args, std::ostream& out,
                   std::ostream& err) {
  Message& m = args.message;
  m.startAt = servertext::digitsOnly(args.start);
  m.endAt = servertext::digitsOnly(args.end);
  // The check runs before the database is opened, so a rejected message opens no database file.
  if (m.title.empty() || m.contents.empty()) {
    err << "message add needs --title and --contents\n";
    return 2;
  }
  Database db(dbPath(data).string());
  createSchema(db);
  out << "message " << MessageStore(db).add(m) << "\n";
  return 0;
}

// Raw serve options with the same defaults as the help texts. sessionIdle stays text so that an
// absent option keeps the ServiceOptions default.
struct ServeArgs {
  std::string listen, cert, key, devCert, faults, publicOrigin, sessionIdle;
  bool lbCookies = false;
  double lowSpaceShare = 0.1;
  double headerTimeout = 10, keepAlive = 5, stallTimeout = 60;
  size_t workers = 64, workersPerAddress = 32, connectionsPerAddress = 256;
  int64_t stagingMaxAge = 3600;
};

// Truncates toward zero: 0.25 s becomes 250 ms and 0.0015 s becomes 1 ms.
std::chrono::milliseconds millisecondsOf(double seconds) {
  return std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000));
}

int serveCommand(const std::filesystem::path& data, const ServeArgs& a, std::ostream& out,
                 std::ostream& err) {
  // Splits at the last colon so that a host containing colons keeps them: "::1:8443" gives host
  // "::1" and port 8443. parseInt refuses signs and other text, so a negative or non-numeric port
  // fails, while port 0 passes and lets bind choose a port.
  auto colon = a.listen.rfind(':');
  int64_t port = -1;
  if (colon == std::string::npos || !servertext::parseInt(a.listen.substr(colon + 1), port) ||
      port > 65535) {
    err << "--listen HOST:PORT is required\n";
    return 2;
  }
  std::string host = a.listen.substr(0, colon);
  std::string cert = a.cert, key = a.key;
  // A dev-cert directory replaces any --cert and --key given alongside it.
  if (!a.devCert.empty()) {
    auto files = DevCertificate::ensure(a.devCert);
    cert = files.certFile.string();
    key = files.keyFile.string();
  }
  if (cert.empty() || key.empty()) {
    err << "serve needs --cert and --key, or --dev-cert DIR\n";
    return 2;
  }
  ServiceOptions options;
  options.dataDir = data;
  options.lbCookies = a.lbCookies;
  options.publicOrigin = a.publicOrigin;
  // An empty --session-idle keeps the ServiceOptions default. Any other value must parse as at
  // least one second.
  if (!a.sessionIdle.empty() && (!servertext::parseInt(a.sessionIdle, options.sessionIdleSeconds) ||
                                 options.sessionIdleSeconds < 1)) {
    err << "--session-idle takes a number of seconds\n";
    return 2;
  }
  options.lowSpaceShare = a.lowSpaceShare;
  options.stagingMaxAgeSeconds = a.stagingMaxAge;
  options.limits.requestHeader = millisecondsOf(a.headerTimeout);
  options.limits.keepAlive = millisecondsOf(a.keepAlive);
  options.limits.stall = millisecondsOf(a.stallTimeout);
  options.limits.workers = a.workers;
  options.limits.workersPerAddress = a.workersPerAddress;
  options.limits.connectionsPerAddress = a.connectionsPerAddress;
  // The fault plan file is read whole here. Service parses it and throws when it is invalid, and
  // runServerCommand reports that throw.
  if (!a.faults.empty()) {
    std::ifstream in(a.faults);
    if (!in) {
      err << "cannot read fault plan " << a.faults << "\n";
      return 2;
    }
    std::ostringstream text;
    text << in.rdbuf();
    options.faultPlan = text.str();
  }
  // Every waiting connection holds a descriptor: take all the system allows.
  rlimit files{};
  // Raises only the soft limit, and only up to the hard limit. If either call fails, the limit
  // stays as it was and nothing is reported.
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }

  // Signals are taken by one thread with sigwait, so stopping never runs in a handler.
  sigset_t signals;
  // The signals are blocked before HttpsServer can start any thread, and threads inherit the mask
  // of the thread that creates them, so SIGINT and SIGTERM reach only the sigwait in the waiter.
  // SIGPIPE is ignored so that a write to a closed connection fails with an error instead of
  // ending the process.
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  HttpsServer server(options, cert, key);
  // bind returns the port actually bound, which differs from the requested one when port 0 was
  // given.
  int bound = server.bind(host, static_cast<int>(port));
  out << "listening on " << host << ":" << bound << std::endl;
  // Captures the server by reference. This holds because the waiter is joined before the server
  // goes out of scope.
  std::thread waiter([&server, signals] {
    int sig = 0;
    sigwait(&signals, &sig);
    server.stop();
  });
  server.run();
  // run() returns only after stop(); the waiter has finished or is about to.
  waiter.join();
  out << "stopped" << std::endl;
  return 0;
}
}  // namespace

int runServerCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                     std::ostream& err) {
  // libsodium must be ready before any random ids are made; sodium_init returns a negative value
  // only on failure.
  if (sodium_init() < 0) {
    err << "libsodium cannot start\n";
    return 1;
  }
  CLI::App app{"tessara-server: a self-hostable tessara service (see doc/server.md)",
               "tessara-server"};
  // Exactly one top-level command must be given, and --data is required for all of them, init
  // included.
  app.require_subcommand(1);
  std::string data;
  app.add_option("--data", data, "Data directory")->required();

  app.add_subcommand("init", "Make the data directory (0700) and its database");

  auto* user = app.add_subcommand("user", "Add or change an account");
  user->require_subcommand(1);
  // login and verb are shared by all user subcommands. Only one of them can be parsed, so the
  // values never clash.
  std::string verb, login, quota;
  auto* add = user->add_subcommand("add", "Add an account (password: first line of stdin)");
  add->add_option("LOGIN", login, "Login id")->required();
  // Makes one subcommand per flag verb, with names that match kFlags in userCommand.
  for (const char* name :
       {"suspend", "resume", "contract", "nocontract", "provisional", "registered"}) {
    auto* flag = user->add_subcommand(name, std::string("Switch the account: ") + name);
    flag->add_option("LOGIN", login, "Login id")->required();
  }
  auto* quotaCommand = user->add_subcommand("quota", "Set the capacity");
  quotaCommand->add_option("LOGIN", login, "Login id")->required();
  quotaCommand->add_option("BYTES", quota, "Capacity in bytes")->required();

  auto* message = app.add_subcommand("message", "Add a notice for every client");
  message->require_subcommand(1);
  auto* messageAdd = message->add_subcommand("add", "Add a message");
  MessageArgs m;
  // The default area, kept when --area is absent and shown in the help through
  // capture_default_str.
  m.message.area = "large";
  messageAdd->add_option("--title", m.message.title, "Title");
  messageAdd->add_option("--contents", m.message.contents, "Text");
  messageAdd->add_option("--image", m.message.image, "Image address");
  messageAdd->add_option("--url", m.message.url, "Address opened from the image");
  messageAdd->add_option("--image-width", m.message.imageWidth, "Image width");
  messageAdd->add_option("--image-height", m.message.imageHeight, "Image height");
  messageAdd->add_flag("--next", m.message.next, "Shown again at the next start");
  messageAdd->add_option("--start", m.start, "First time shown, YYYYMMDDhhmmss");
  messageAdd->add_option("--end", m.end, "Last time shown, YYYYMMDDhhmmss");
  messageAdd->add_option("--area", m.message.area, "Where the client shows it")
      ->capture_default_str();

  auto* serve = app.add_subcommand("serve", "Serve the protocol over HTTPS until SIGINT/SIGTERM");
  ServeArgs s;
  serve->add_option("--listen", s.listen, "HOST:PORT (port 0: any free port)");
  serve->add_option("--cert", s.cert, "Certificate chain (PEM)");
  serve->add_option("--key", s.key, "Private key (PEM)");
  serve->add_option("--dev-cert", s.devCert, "Make or reuse a throwaway CA and certificate here");
  serve->add_option("--session-idle", s.sessionIdle, "Seconds an unused session lives (1800)");
  serve->add_flag("--lb-cookies", s.lbCookies, "Set load-balancer cookies on every answer");
  serve->add_option("--faults", s.faults, "Fault plan (doc/server-faults.md)");
  serve->add_option("--low-space-share", s.lowSpaceShare, "Usage threshold share (0.1)");
  serve->add_option("--public-origin", s.publicOrigin, "Origin written into answers");
  serve->add_option("--header-timeout", s.headerTimeout,
                    "Seconds for the TLS handshake and a request's headers (10)");
  serve->add_option("--keep-alive", s.keepAlive, "Seconds an idle connection is kept (5)");
  serve->add_option("--stall-timeout", s.stallTimeout, "Seconds a body or answer may stall (60)");
  serve->add_option("--workers", s.workers, "Requests served at once (64)");
  serve->add_option("--workers-per-address", s.workersPerAddress,
                    "Requests of one client address served at once (32)");
  serve->add_option("--connections-per-address", s.connectionsPerAddress,
                    "Open connections of one client address (256)");
  serve->add_option("--staging-max-age", s.stagingMaxAge,
                    "Seconds before an untouched upload is dropped (3600)");

  try {
    // CLI11's vector parse takes the arguments from the back, so they are passed in reverse order.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    app.parse(reversed);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e, out, err);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e, out, err);
  } catch (const CLI::ParseError& e) {
    app.exit(e, out, err);
    return 2;
  }
  // The defaults are all positive, so this check fails only when serve options give a zero or
  // negative value. It still runs before every command.
  if (s.headerTimeout <= 0 || s.keepAlive <= 0 || s.stallTimeout <= 0 || s.workers < 1 ||
      s.workersPerAddress < 1 || s.connectionsPerAddress < 1 || s.stagingMaxAge < 1) {
    err << "limits of serve must be positive\n";
    return 2;
  }
  std::filesystem::path dataDir = data;
  try {
    // init needs no existing database. Every other command refuses to run until init has made the
    // database file.
    if (app.got_subcommand("init")) {
      std::filesystem::create_directories(dataDir);
      ::chmod(dataDir.c_str(), 0700);
      Database db(dbPath(dataDir).string());
      createSchema(db);
      out << "initialised " << dataDir.string() << "\n";
      return 0;
    }
    if (!std::filesystem::exists(dbPath(dataDir))) {
      err << "no service data in " << dataDir.string() << "; run init first\n";
      return 1;
    }
    if (user->parsed()) {
      // The name of the single parsed user subcommand becomes the verb.
      for (auto* sub : user->get_subcommands()) verb = sub->get_name();
      return userCommand(dataDir, verb, login, quota, in, out, err);
    }
    if (message->parsed()) return messageCommand(dataDir, m, out, err);
    // One subcommand is required, and init, user and message are handled above, so only serve
    // remains.
    return serveCommand(dataDir, s, out, err);
  } catch (const std::exception& e) {
    err << "tessara-server: " << e.what() << "\n";
    return 1;
  }
}
