// The start-up cache file: a header with the key, then entries of pictures and sounds, all
// sizes checked while reading. The file is this machine's own, so numbers are in its order.
#include "art/art_cache.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <future>
#include <system_error>

#include "platform/log.h"

namespace gb {

namespace fs = std::filesystem;

namespace {

std::string g_dir;

constexpr char kMagic[8] = {'G', 'B', 'A', 'R', 'T', 'C', '0', '1'};
constexpr std::uint32_t kPictures = 1, kSounds = 2;
constexpr std::uint64_t kMaxBytes = 1ull << 30;  // no single field is larger than this

std::uint64_t Fnv1a(const std::string& s) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

class Writer {
 public:
  explicit Writer(std::ofstream& f) : f_(f) {}
  void U32(std::uint32_t v) { f_.write(reinterpret_cast<const char*>(&v), sizeof v); }
  void U64(std::uint64_t v) { f_.write(reinterpret_cast<const char*>(&v), sizeof v); }
  void Str(const std::string& s) {
    U64(s.size());
    f_.write(s.data(), static_cast<std::streamsize>(s.size()));
  }
  void Bytes(const void* p, size_t n) { f_.write(static_cast<const char*>(p), static_cast<std::streamsize>(n)); }

 private:
  std::ofstream& f_;
};

// Reads the file in place, straight into the pictures' own buffers (no copy of the whole file
// in memory), every size checked against what is left of it.
class Reader {
 public:
  Reader(std::istream& f, std::uint64_t size) : f_(f), left_(size) {}
  bool ok() const { return ok_; }
  bool done() const { return left_ == 0; }
  std::uint64_t left() const { return left_; }
  std::uint32_t U32() {
    std::uint32_t v = 0;
    Take(&v, sizeof v);
    return v;
  }
  std::uint64_t U64() {
    std::uint64_t v = 0;
    Take(&v, sizeof v);
    return v;
  }
  std::string Str() {
    const std::uint64_t n = U64();
    if (!ok_ || n > kMaxBytes || n > left_) return Fail(), std::string();
    std::string s(static_cast<size_t>(n), '\0');
    Take(s.data(), s.size());
    return s;
  }
  void Take(void* out, size_t n) {
    if (!ok_ || n > left_) return Fail();
    if (n && !f_.read(static_cast<char*>(out), static_cast<std::streamsize>(n))) return Fail();
    left_ -= n;
  }
  void Fail() { ok_ = false; }

 private:
  std::istream& f_;
  std::uint64_t left_;
  bool ok_ = true;
};

}  // namespace

void SetStartupCacheDir(const std::string& dir) { g_dir = dir; }
const std::string& StartupCacheDir() { return g_dir; }

std::string StartupCache::KeyFor(const std::string& settingsText) {
  // Without the program's identity a new build could read an old build's art: no key, no cache.
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  struct stat st {};
  if (ec || stat(exe.c_str(), &st) != 0) return {};
  const std::string program = exe.string() + " " + std::to_string(st.st_size) + " " +
                              std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
  char hash[32];
  std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(Fnv1a(settingsText)));
  return std::string("art 1; ") + program + "; settings " + hash;
}

StartupCache::StartupCache(const std::string& settingsText)
    : StartupCache(g_dir, g_dir.empty() ? std::string() : KeyFor(settingsText)) {}

StartupCache::StartupCache(std::string dir, std::string key) : dir_(std::move(dir)), key_(std::move(key)) {
  if (key_.empty()) dir_.clear();  // nothing to tell one build's art from another's
  if (!dir_.empty()) Load();
}

// What a cache file holds, read whole; `problem` says why nothing of it can be used.
struct CacheFile {
  std::string key;
  std::map<std::string, std::vector<Image>> pictures;
  std::vector<SoundClip> sounds;
  bool hasSounds = false, read = false, damaged = false;
  std::string problem;
};

namespace {

// Reads and checks the whole file; touches nothing else, so it may run on a worker.
CacheFile ReadCacheFile(const fs::path& path) {
  CacheFile out;
  std::ifstream f(path, std::ios::binary | std::ios::ate);
  if (!f) return out;  // the first start: nothing kept yet
  const std::streamoff size = f.tellg();
  if (size <= 0 || static_cast<std::uint64_t>(size) > 4 * kMaxBytes) return out;
  f.seekg(0);

  Reader r(f, static_cast<std::uint64_t>(size));
  char magic[8] = {};
  r.Take(magic, sizeof magic);
  if (!r.ok() || std::memcmp(magic, kMagic, sizeof magic) != 0) {
    out.problem = "startup cache: " + path.string() + " is not a cache file; the art is made afresh";
    return out;
  }
  out.key = r.Str();
  if (!r.ok()) return out;

  while (r.ok() && !r.done()) {
    const std::uint32_t kind = r.U32();
    if (kind == kPictures) {
      const std::string name = r.Str();
      const std::uint32_t count = r.U32();
      std::vector<Image> list;
      for (std::uint32_t i = 0; r.ok() && i < count; ++i) {
        const std::uint32_t w = r.U32(), h = r.U32();
        // Nothing is allocated for more than the file still holds.
        if (!r.ok() || w == 0 || h == 0 || w > 16384 || h > 16384 || std::uint64_t{w} * h * 4 > r.left()) {
          r.Fail();
          break;
        }
        Image img(static_cast<int>(w), static_cast<int>(h));
        r.Take(img.rgba.data(), img.rgba.size());
        list.push_back(std::move(img));
      }
      out.pictures[name] = std::move(list);
    } else if (kind == kSounds) {
      const std::uint32_t count = r.U32();
      for (std::uint32_t i = 0; r.ok() && i < count; ++i) {
        SoundClip c;
        c.name = r.Str();
        c.sampleRate = static_cast<int>(r.U32());
        const std::uint64_t n = r.U64();
        if (!r.ok() || n > kMaxBytes / 2 || n * 2 > r.left()) {
          r.Fail();
          break;
        }
        c.samples.resize(static_cast<size_t>(n));
        r.Take(c.samples.data(), c.samples.size() * sizeof(std::int16_t));
        out.sounds.push_back(std::move(c));
      }
      out.hasSounds = true;
    } else {
      r.Fail();
    }
  }
  if (!r.ok()) {
    out.pictures.clear();
    out.sounds.clear();
    out.hasSounds = false;
    out.damaged = true;  // said only when the key is the reader's: another build's file is simply replaced
    out.problem = "startup cache: " + path.string() + " is damaged; the art is made afresh";
    return out;
  }
  out.read = true;
  return out;
}

// The read started early by PrefetchStartupCache, for the folder it was started for.
struct Prefetch {
  std::string dir;
  std::future<CacheFile> file;
};
Prefetch& Pending() {
  static Prefetch p;
  return p;
}

#ifdef __EMSCRIPTEN__
constexpr std::launch kReadLaunch = std::launch::deferred;  // no threads: read where it is needed
#else
constexpr std::launch kReadLaunch = std::launch::async;
#endif

}  // namespace

void PrefetchStartupCache() {
  Prefetch& p = Pending();
  if (g_dir.empty() || (p.file.valid() && p.dir == g_dir)) return;
  p.dir = g_dir;
  p.file = std::async(kReadLaunch, ReadCacheFile, fs::path(g_dir) / StartupCache::kFileName);
}

void StartupCache::Load() {
  const fs::path path = fs::path(dir_) / kFileName;
  Prefetch& p = Pending();
  CacheFile file;
  if (p.file.valid() && p.dir == dir_) {
    file = p.file.get();  // read while the window was opening
  } else {
    file = ReadCacheFile(path);
  }
  if (!file.problem.empty() && (!file.damaged || file.key == key_)) LogLine(file.problem);
  if (!file.read || file.key != key_) return;  // nothing kept, another build or other settings
  pictures_ = std::move(file.pictures);
  sounds_ = std::move(file.sounds);
  hasSounds_ = file.hasSounds;
  loaded_ = true;
}

const std::vector<Image>& StartupCache::Pictures(const std::string& name,
                                                 const std::function<std::vector<Image>()>& make) {
  if (auto it = pictures_.find(name); it != pictures_.end()) return it->second;
  std::vector<Image> made = make();
  ++made_;
  if (dir_.empty()) {
    scratch_ = std::move(made);
    return scratch_;
  }
  changed_ = true;
  return pictures_[name] = std::move(made);
}

const Image& StartupCache::Picture(const std::string& name, const std::function<Image()>& make) {
  const std::vector<Image>& one = Pictures(name, [&] { return std::vector<Image>{make()}; });
  if (one.size() == 1) return one[0];
  scratch_ = {make()};  // a kept list of another length under this name
  return scratch_[0];
}

Image StartupCache::TakePicture(const std::string& name, const std::function<Image()>& make) {
  if (auto it = pictures_.find(name); it != pictures_.end() && it->second.size() == 1) {
    taken_ = true;
    Image out = std::move(it->second[0]);
    pictures_.erase(it);
    return out;
  }
  return Picture(name, make);  // made (and kept for the file) or another length: a copy
}

std::vector<SoundClip> StartupCache::TakeSounds() { return sounds_; }

void StartupCache::KeepSounds(const std::vector<SoundClip>& clips) {
  if (dir_.empty()) return;
  sounds_ = clips;
  hasSounds_ = true;
  changed_ = true;
}

bool StartupCache::Save() {
  if (dir_.empty() || !changed_) return true;
  std::error_code ec;
  if (taken_) {
    // Kept pictures were handed over and something new was made: the file can no longer be
    // written whole, so it goes, and the next start makes everything and writes it afresh.
    fs::remove(fs::path(dir_) / kFileName, ec);
    changed_ = false;
    return true;
  }
  fs::create_directories(dir_, ec);
  // No folder for it (a home that cannot be written, said already where the save is opened):
  // the art is simply made again next time.
  if (!fs::is_directory(dir_, ec)) return false;
  const fs::path path = fs::path(dir_) / kFileName;
  const fs::path tmp = fs::path(dir_) / (std::string(kFileName) + ".tmp");
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    if (!f) {
      LogLine("startup cache: cannot write " + tmp.string() + "; the art will be made again next time");
      return false;
    }
    Writer w(f);
    w.Bytes(kMagic, sizeof kMagic);
    w.Str(key_);
    for (const auto& [name, list] : pictures_) {
      w.U32(kPictures);
      w.Str(name);
      w.U32(static_cast<std::uint32_t>(list.size()));
      for (const Image& img : list) {
        w.U32(static_cast<std::uint32_t>(img.width));
        w.U32(static_cast<std::uint32_t>(img.height));
        w.Bytes(img.rgba.data(), img.rgba.size());
      }
    }
    if (hasSounds_) {
      w.U32(kSounds);
      w.U32(static_cast<std::uint32_t>(sounds_.size()));
      for (const SoundClip& c : sounds_) {
        w.Str(c.name);
        w.U32(static_cast<std::uint32_t>(c.sampleRate));
        w.U64(c.samples.size());
        w.Bytes(c.samples.data(), c.samples.size() * sizeof(std::int16_t));
      }
    }
    if (!f.flush()) {
      LogLine("startup cache: writing " + tmp.string() + " failed; the art will be made again next time");
      fs::remove(tmp, ec);
      return false;
    }
  }
  fs::rename(tmp, path, ec);
  if (ec) {
    LogLine("startup cache: cannot replace " + path.string() + " (" + ec.message() + ")");
    fs::remove(tmp, ec);
    return false;
  }
  changed_ = false;
  return true;
}

}  // namespace gb
