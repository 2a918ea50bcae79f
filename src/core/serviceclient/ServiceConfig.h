#pragma once
#include <optional>
#include <string>

// Where the service lives: "service.conf" in $XDG_CONFIG_HOME/tessara (default
// ~/.config/tessara), lines "key=value" with the keys service_origin, web_origin,
// version_url, ca_file and parallel_requests. Blank lines and lines starting with "#" are skipped,
// spaces around keys and values are dropped, unknown keys are ignored. Keys not in the file keep
// the defaults compiled in. ca_file adds trusted certificate authorities (PEM); certificate checks
// can never be switched off. parallel_requests is how many requests a backup or restore run keeps
// in flight, each on a connection of its own (1 sends one request at a time).
struct ServiceConfig {
  static constexpr const char* kDefaultServiceOrigin = "https://localhost:8443";
  static constexpr const char* kDefaultWebOrigin = "https://localhost:8443";
  static constexpr const char* kDefaultVersionUrl = "https://localhost:8443/pc_version_linux.xml";

  std::string serviceOrigin = kDefaultServiceOrigin;  // no trailing "/"
  std::string webOrigin = kDefaultWebOrigin;
  std::string versionUrl = kDefaultVersionUrl;
  std::string caFile;  // empty: the system's authorities only
  static constexpr int kDefaultParallelRequests = 4;
  static constexpr int kMaxParallelRequests = 32;
  int parallelRequests = kDefaultParallelRequests;  // 1..kMaxParallelRequests

  // $XDG_CONFIG_HOME/tessara/service.conf, or $HOME/.config/tessara/service.conf.
  static std::string defaultPath();

  // Reads `path` over `config` (which keeps what the file does not set). A missing file is
  // no error (0). 1101 when the file exists but cannot be read.
  static int load(const std::string& path, ServiceConfig& config);
  // Reads the lines of a service.conf text over `config`.
  static void parse(const std::string& text, ServiceConfig& config);

  // Command-line overrides (--service, --ca-file, --parallel); an empty optional leaves the
  // value. A parallel count outside 1..kMaxParallelRequests is brought inside it.
  void applyOverrides(const std::optional<std::string>& serviceOrigin,
                      const std::optional<std::string>& caFile,
                      std::optional<int> parallelRequests = std::nullopt);

  // The configuration of the whole process: the defaults until setActive is called (once at
  // start, before any request; later calls are safe but only reach later requests). Any
  // thread may read it.
  static ServiceConfig active();
  static void setActive(const ServiceConfig& config);
  // defaultPath() loaded over the defaults, then the overrides, made active. 0 or 1101.
  static int loadActive(const std::optional<std::string>& serviceOrigin = std::nullopt,
                        const std::optional<std::string>& caFile = std::nullopt,
                        std::optional<int> parallelRequests = std::nullopt);
};
