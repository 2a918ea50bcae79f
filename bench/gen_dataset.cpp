// Deterministic benchmark data sets: every byte follows from the set's name, the file's index
// and a fixed seed, so two machines (or two runs) back up exactly the same tree. Contents are
// pseudo-random and so incompressible; no two files share content.
//
// Usage: gen_dataset SET DIR [--quick]
//   SET: small | large | mixed | many | scale-10k | scale-50k
// DIR is made (or remade) and DIR.done records what it holds; a second call with the same
// arguments leaves a complete set alone. Prints "files=N bytes=B" on stdout.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {
constexpr std::uint64_t kSeed = 0x7e55a4a2026ULL;
constexpr std::int64_t kMiB = 1024 * 1024;
constexpr std::int64_t kPart = 2 * kMiB;  // the client's upload part
constexpr time_t kMtime = 1767225600;     // 2026-01-01 00:00:00 UTC, the same on every file

std::uint64_t splitmix(std::uint64_t& x) {
  std::uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// xoshiro256**: fast enough that writing, not generating, bounds the 1 GiB set.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) {
    for (auto& w : s_) w = splitmix(seed);
  }
  std::uint64_t next() {
    const std::uint64_t result = rotl(s_[1] * 5, 7) * 9;
    const std::uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = rotl(s_[3], 45);
    return result;
  }
  double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
  void fill(std::vector<char>& buf, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      std::uint64_t v = next();
      std::memcpy(buf.data() + i, &v, 8);
    }
    if (i < n) {
      std::uint64_t v = next();
      std::memcpy(buf.data() + i, &v, n - i);
    }
  }

 private:
  static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  std::uint64_t s_[4];
};

std::uint64_t nameHash(const std::string& name) {
  std::uint64_t h = 1469598103934665603ULL;  // FNV-1a
  for (unsigned char c : name) h = (h ^ c) * 1099511628211ULL;
  return h;
}

std::uint64_t fileSeed(const std::string& family, std::uint64_t index) {
  std::uint64_t x = kSeed ^ nameHash(family) ^ (index * 0x9e3779b97f4a7c15ULL);
  return splitmix(x);
}

struct PlannedFile {
  std::string path;  // relative to the set's directory
  std::int64_t size;
  std::string family;
  std::uint64_t index;
};

// Three directory levels of `branch` folders each; file i lands in leaf i mod branch^3.
std::string treePath(std::uint64_t i, int branch) {
  const std::uint64_t leaves = static_cast<std::uint64_t>(branch) * branch * branch;
  const std::uint64_t leaf = i % leaves;
  char buf[96];
  std::snprintf(buf, sizeof buf, "d%02d/d%02d/d%02d/f%06llu.bin",
                static_cast<int>(leaf / (branch * branch)),
                static_cast<int>(leaf / branch % branch), static_cast<int>(leaf % branch),
                static_cast<unsigned long long>(i));
  return buf;
}

std::vector<PlannedFile> tree(const std::string& family, std::uint64_t count, int branch,
                              std::int64_t size) {
  std::vector<PlannedFile> files;
  files.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) files.push_back({treePath(i, branch), size, family, i});
  return files;
}

// Sizes from 0 to 8 MiB: the part boundaries and the ends of the range first, then mostly
// small files with a long tail of large ones (log-uniform in both bands).
std::vector<PlannedFile> mixed(std::uint64_t count, int branch) {
  const std::int64_t edges[] = {0,         1,         4095,          4096,         kPart - 1, kPart,
                                kPart + 1, 2 * kPart, 3 * kPart + 7, 8 * kMiB - 1, 8 * kMiB};
  std::vector<PlannedFile> files;
  Rng sizes(fileSeed("mixed-sizes", 0));
  for (std::uint64_t i = 0; i < count; ++i) {
    std::int64_t size;
    if (i < std::size(edges)) {
      size = edges[i];
    } else if (sizes.unit() < 0.02) {
      size = 0;
    } else if (sizes.unit() < 0.95) {
      size = static_cast<std::int64_t>(std::exp(sizes.unit() * std::log(64.0 * 1024)));
    } else {
      const double lo = std::log(64.0 * 1024), hi = std::log(8.0 * kMiB);
      size = static_cast<std::int64_t>(std::exp(lo + sizes.unit() * (hi - lo)));
    }
    files.push_back({treePath(i, branch), size, "mixed", i});
  }
  return files;
}

bool plan(const std::string& set, bool quick, std::vector<PlannedFile>& files) {
  if (set == "small") {
    files = tree("small", quick ? 2000 : 20000, quick ? 5 : 10, 4096);
  } else if (set == "large") {
    for (int k = 0; k < (quick ? 2 : 4); ++k)
      files.push_back({"large-" + std::to_string(k) + ".bin", (quick ? 32 : 256) * kMiB, "large",
                       static_cast<std::uint64_t>(k)});
  } else if (set == "mixed") {
    files = mixed(quick ? 200 : 2000, quick ? 3 : 4);
  } else if (set == "many") {
    files = tree("many", quick ? 10000 : 100000, 10, 1024);
  } else if (set == "scale-10k") {
    files = tree("many", quick ? 1000 : 10000, 10, 1024);
  } else if (set == "scale-50k") {
    files = tree("many", quick ? 5000 : 50000, 10, 1024);
  } else {
    return false;
  }
  return true;
}

bool writeFile(const fs::path& path, const PlannedFile& planned, std::vector<char>& buf) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  Rng rng(fileSeed(planned.family, planned.index));
  bool ok = true;
  for (std::int64_t left = planned.size; left > 0 && ok;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(left, buf.size()));
    rng.fill(buf, n);
    for (std::size_t off = 0; off < n && ok;) {
      ssize_t w = ::write(fd, buf.data() + off, n - off);
      if (w < 0 && errno == EINTR) continue;
      ok = w > 0;
      off += w > 0 ? static_cast<std::size_t>(w) : 0;
    }
    left -= static_cast<std::int64_t>(n);
  }
  const struct timespec times[2] = {{kMtime, 0}, {kMtime, 0}};
  ok = ::futimens(fd, times) == 0 && ok;
  return ::close(fd) == 0 && ok;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4 || (argc == 4 && std::string(argv[3]) != "--quick")) {
    std::fprintf(stderr,
                 "usage: gen_dataset small|large|mixed|many|scale-10k|scale-50k DIR [--quick]\n");
    return 2;
  }
  const std::string set = argv[1];
  const bool quick = argc == 4;
  const fs::path dir = argv[2];
  std::vector<PlannedFile> files;
  if (!plan(set, quick, files)) {
    std::fprintf(stderr, "gen_dataset: unknown set %s\n", set.c_str());
    return 2;
  }
  std::int64_t bytes = 0;
  for (auto& f : files) bytes += f.size;
  std::ostringstream summary;
  summary << "files=" << files.size() << " bytes=" << bytes;
  const std::string stamp = "v1 " + set + (quick ? " quick " : " full ") + summary.str() + "\n";
  const fs::path done = dir.string() + ".done";
  {
    std::ifstream in(done);
    std::stringstream have;
    have << in.rdbuf();
    if (in && have.str() == stamp && fs::is_directory(dir)) {
      std::printf("%s\n", summary.str().c_str());
      return 0;
    }
  }
  std::error_code ec;
  fs::remove(done, ec);
  fs::remove_all(dir, ec);
  if (ec) {
    std::fprintf(stderr, "gen_dataset: cannot clear %s: %s\n", dir.c_str(), ec.message().c_str());
    return 1;
  }
  std::vector<char> buf(static_cast<std::size_t>(kMiB));
  for (auto& f : files) {
    const fs::path path = dir / f.path;
    fs::create_directories(path.parent_path(), ec);
    if (ec || !writeFile(path, f, buf)) {
      std::fprintf(stderr, "gen_dataset: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  std::ofstream out(done);
  out << stamp;
  if (!out.flush()) return 1;
  std::printf("%s\n", summary.str().c_str());
  return 0;
}
