#include "server/ServerCommand.h"

#include <signal.h>
#include <sodium.h>
#include <sys/stat.h>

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
constexpr const char* kUsage =
    "usage: tessara-server --data DIR COMMAND\n"
    "  init\n"
    "  user add LOGIN                 (password on stdin)\n"
    "  user suspend|resume|contract|nocontract|provisional|registered LOGIN\n"
    "  user quota LOGIN BYTES\n"
    "  message add --title T --contents C [--image PATH] [--url URL] [--image-width N]\n"
    "              [--image-height N] [--next] [--start YYYYMMDDhhmmss] [--end ...] [--area A]\n"
    "  serve --listen HOST:PORT (--cert FILE --key FILE | --dev-cert DIR) [--session-idle S]\n"
    "        [--lb-cookies] [--faults FILE] [--low-space-share R] [--public-origin URL]\n";

// Options after the command words: "--name value" pairs and bare "--flag"s.
bool parseOptions(const std::vector<std::string>& args, size_t from,
                  const std::vector<std::string>& flags, std::map<std::string, std::string>& out,
                  std::ostream& err) {
  for (size_t i = from; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.rfind("--", 0) != 0) {
      err << "unexpected argument: " << a << "\n";
      return false;
    }
    bool isFlag = false;
    for (auto& f : flags) isFlag = isFlag || f == a;
    if (isFlag) {
      out[a] = "1";
    } else if (i + 1 < args.size()) {
      out[a] = args[++i];
    } else {
      err << a << " needs a value\n";
      return false;
    }
  }
  return true;
}

std::filesystem::path dbPath(const std::filesystem::path& data) { return data / "tessara.db"; }

int userCommand(const std::filesystem::path& data, const std::vector<std::string>& args,
                std::istream& in, std::ostream& out, std::ostream& err) {
  if (args.size() < 2) {
    err << kUsage;
    return 2;
  }
  Database db(dbPath(data).string());
  createSchema(db);
  AccountStore accounts(db);
  const std::string& verb = args[0];
  const std::string& login = args[1];
  if (verb == "add" && args.size() == 2) {
    std::string password;
    std::getline(in, password);
    if (!password.empty() && password.back() == '\r') password.pop_back();
    if (login.empty() || login.size() > 256 || password.empty()) {
      err << "login id and password must not be empty\n";
      return 2;
    }
    if (!accounts.add(login, password)) {
      err << "login id already exists: " << login << "\n";
      return 1;
    }
    out << "added " << login << "\n";
    return 0;
  }
  static const std::map<std::string, std::pair<const char*, bool>> kFlags = {
      {"suspend", {"suspended", true}},       {"resume", {"suspended", false}},
      {"contract", {"contract", true}},       {"nocontract", {"contract", false}},
      {"provisional", {"provisional", true}}, {"registered", {"provisional", false}}};
  bool found = false;
  if (auto it = kFlags.find(verb); it != kFlags.end() && args.size() == 2) {
    found = accounts.setFlag(login, it->second.first, it->second.second);
  } else if (verb == "quota" && args.size() == 3) {
    int64_t bytes = 0;
    if (!servertext::parseInt(args[2], bytes)) {
      err << "quota must be a number of bytes\n";
      return 2;
    }
    found = accounts.setCapacity(login, bytes);
  } else {
    err << kUsage;
    return 2;
  }
  if (!found) {
    err << "no such login id: " << login << "\n";
    return 1;
  }
  out << verb << " " << login << "\n";
  return 0;
}

int messageCommand(const std::filesystem::path& data, const std::vector<std::string>& args,
                   std::ostream& out, std::ostream& err) {
  std::map<std::string, std::string> o;
  if (args.empty() || args[0] != "add" || !parseOptions(args, 1, {"--next"}, o, err)) {
    err << kUsage;
    return 2;
  }
  Message m;
  m.title = o["--title"];
  m.contents = o["--contents"];
  m.image = o["--image"];
  m.url = o["--url"];
  servertext::parseInt(o["--image-width"], m.imageWidth);
  servertext::parseInt(o["--image-height"], m.imageHeight);
  m.next = o.count("--next") > 0;
  m.startAt = servertext::digitsOnly(o["--start"]);
  m.endAt = servertext::digitsOnly(o["--end"]);
  m.area = o.count("--area") ? o["--area"] : "large";
  if (m.title.empty() || m.contents.empty()) {
    err << "message add needs --title and --contents\n";
    return 2;
  }
  Database db(dbPath(data).string());
  createSchema(db);
  out << "message " << MessageStore(db).add(m) << "\n";
  return 0;
}

int serveCommand(const std::filesystem::path& data, const std::vector<std::string>& args,
                 std::ostream& out, std::ostream& err) {
  std::map<std::string, std::string> o;
  if (!parseOptions(args, 0, {"--lb-cookies"}, o, err)) return 2;
  std::string listen = o["--listen"];
  auto colon = listen.rfind(':');
  int64_t port = -1;
  if (colon == std::string::npos || !servertext::parseInt(listen.substr(colon + 1), port) ||
      port > 65535) {
    err << "--listen HOST:PORT is required\n";
    return 2;
  }
  std::string host = listen.substr(0, colon);
  std::string cert = o["--cert"], key = o["--key"];
  if (o.count("--dev-cert")) {
    auto files = DevCertificate::ensure(o["--dev-cert"]);
    cert = files.certFile.string();
    key = files.keyFile.string();
  }
  if (cert.empty() || key.empty()) {
    err << "serve needs --cert and --key, or --dev-cert DIR\n";
    return 2;
  }
  ServiceOptions options;
  options.dataDir = data;
  options.lbCookies = o.count("--lb-cookies") > 0;
  options.publicOrigin = o["--public-origin"];
  if (o.count("--session-idle") &&
      (!servertext::parseInt(o["--session-idle"], options.sessionIdleSeconds) ||
       options.sessionIdleSeconds < 1)) {
    err << "--session-idle takes a number of seconds\n";
    return 2;
  }
  if (o.count("--low-space-share"))
    options.lowSpaceShare = std::atof(o["--low-space-share"].c_str());
  if (o.count("--faults")) {
    std::ifstream in(o["--faults"]);
    if (!in) {
      err << "cannot read fault plan " << o["--faults"] << "\n";
      return 2;
    }
    std::ostringstream text;
    text << in.rdbuf();
    options.faultPlan = text.str();
  }

  // Signals are taken by one thread with sigwait, so stopping never runs in a handler.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  HttpsServer server(options, cert, key);
  int bound = server.bind(host, static_cast<int>(port));
  out << "listening on " << host << ":" << bound << std::endl;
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
  if (sodium_init() < 0) {
    err << "libsodium cannot start\n";
    return 1;
  }
  if (args.size() < 3 || args[0] != "--data") {
    err << kUsage;
    return 2;
  }
  std::filesystem::path data = args[1];
  const std::string& command = args[2];
  std::vector<std::string> rest(args.begin() + 3, args.end());
  try {
    if (command == "init") {
      std::filesystem::create_directories(data);
      ::chmod(data.c_str(), 0700);
      Database db(dbPath(data).string());
      createSchema(db);
      out << "initialised " << data.string() << "\n";
      return 0;
    }
    if (!std::filesystem::exists(dbPath(data))) {
      err << "no service data in " << data.string() << "; run init first\n";
      return 1;
    }
    if (command == "user") return userCommand(data, rest, in, out, err);
    if (command == "message") return messageCommand(data, rest, out, err);
    if (command == "serve") return serveCommand(data, rest, out, err);
  } catch (const std::exception& e) {
    err << "tessara-server: " << e.what() << "\n";
    return 1;
  }
  err << kUsage;
  return 2;
}
