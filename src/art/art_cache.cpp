// The start-up cache file: a header with the key, then entries of pictures and sounds, each
// picture and clip deflated on its own, all sizes checked while reading. The file is this
// machine's own, so numbers are in its order.
#include "art/art_cache.h"

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <future>
#include <memory>
#include <system_error>

#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "platform/log.h"
#include "platform/packed.h"
#include "platform/png.h"

namespace gb {

namespace fs = std::filesystem;

namespace {

std::string g_dir;

constexpr char kMagic[8] = {'G', 'B', 'A', 'R', 'T', 'C', '0', '2'};
constexpr std::uint32_t kPictures = 1, kSounds = 2;
constexpr std::uint64_t kMaxBytes = 1ull << 30;  // no single field is larger than this
constexpr auto kUnusedFor = std::chrono::hours(24 * 30);  // a file of the folder unused this long goes
constexpr std::uint64_t kMaxRatio = 1100;  // deflate packs at most about 1032 bytes into one
// A field's length with this bit set: the pixels or samples themselves, neither differenced
// nor deflated. The browser keeps them so: its storage is roomy, but deflating the art would hold a phone's page for seconds,
// and inflating it costs most of what reading it saves.
constexpr std::uint64_t kStored = 1ull << 63;
#ifdef __EMSCRIPTEN__
constexpr bool kStoreRaw = true;
#else
constexpr bool kStoreRaw = false;
#endif
size_t g_peakReadBuffer = 0;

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
  // The bytes as they are, after their length marked kStored.
  void Stored(const void* p, size_t n) {
    U64(n | kStored);
    Bytes(p, n);
  }
  // The bytes deflated, after their length; false when they cannot be.
  bool Packed(const void* p, size_t n) {
    const std::vector<std::uint8_t> z = ZlibCompress(static_cast<const std::uint8_t*>(p), n);
    if (z.empty()) return false;
    U64(z.size());
    Bytes(z.data(), z.size());
    return true;
  }

 private:
  std::ofstream& f_;
};

// Reads the file one field at a time, packed fields inflated straight into the pictures' own
// buffers (no copy of the whole file in memory), every size checked against what is left of it
// (a packed picture is never more than a thousand times smaller than its pixels).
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
  // Inflates the next packed field into exactly `n` bytes at `out`, through the one buffer;
  // true when they are still differences (false: a stored field, read as it is).
  bool Unpack(void* out, size_t n) {
    const std::uint64_t packed = U64();
    if (ok_ && (packed & kStored)) {
      if ((packed & ~kStored) != n) Fail();
      Take(out, n);
      return false;
    }
    if (!ok_ || packed == 0 || packed > left_ || packed > kMaxBytes) return Fail(), true;
    buffer_.resize(static_cast<size_t>(packed));
    g_peakReadBuffer = std::max(g_peakReadBuffer, buffer_.capacity());
    Take(buffer_.data(), buffer_.size());
    if (ok_ && !ZlibDecompress(buffer_.data(), buffer_.size(), static_cast<std::uint8_t*>(out), n)) Fail();
    return true;
  }
  void Fail() { ok_ = false; }

 private:
  std::istream& f_;
  std::uint64_t left_;
  bool ok_ = true;
  std::vector<std::uint8_t> buffer_;  // freed with the reader, when the read ends
};

}  // namespace

void SetStartupCacheDir(const std::string& dir) { g_dir = dir; }
const std::string& StartupCacheDir() { return g_dir; }

StartupCache::Identity StartupCache::IdentityFor(const std::string& settingsText) {
  // Without the program's identity a new build could read an old build's art: no key, no cache.
  char settings[32];
  std::snprintf(settings, sizeof settings, "%016llx", static_cast<unsigned long long>(Fnv1a(settingsText)));
#ifdef __EMSCRIPTEN__
  // A page has no program file: it names the build it loaded (its code's hashed file name) in
  // GYROBOLT_BUILD. One file, replaced by each new build.
  const char* build = std::getenv("GYROBOLT_BUILD");
  if (!build || !*build) return {};
  return Identity{std::string("art 2; page; build ") + build + "; settings " + settings, "startup-art.bin"};
#else
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  struct stat st {};
  if (ec || stat(exe.c_str(), &st) != 0) return {};
  // The file: this program's path (so it is known before the settings are read); the key adds
  // the build's size and time and the settings.
  char name[64];
  std::snprintf(name, sizeof name, "startup-art-%016llx.bin", static_cast<unsigned long long>(Fnv1a(exe.string())));
  Identity id;
  id.fileName = name;
  id.key = std::string("art 2; ") + exe.string() + "; build " + std::to_string(st.st_size) + " " +
           std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + "; settings " + settings;
  return id;
#endif
}

size_t StartupCache::PeakReadBufferBytes() { return g_peakReadBuffer; }

StartupCache::StartupCache(const std::string& settingsText)
    : StartupCache(g_dir, g_dir.empty() ? Identity{} : IdentityFor(settingsText)) {}

StartupCache::StartupCache(std::string dir, Identity id)
    : StartupCache(std::move(dir), std::move(id.key), std::move(id.fileName)) {}

StartupCache::StartupCache(std::string dir, std::string key, std::string fileName)
    : dir_(std::move(dir)), key_(std::move(key)), fileName_(std::move(fileName)) {
  if (key_.empty() || fileName_.empty()) dir_.clear();  // nothing to tell one build's art from another's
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
        // Nothing is allocated for more than the rest of the file could inflate to.
        if (!r.ok() || w == 0 || h == 0 || w > 16384 || h > 16384 || std::uint64_t{w} * h * 4 > kMaxRatio * r.left()) {
          r.Fail();
          break;
        }
        Image img(static_cast<int>(w), static_cast<int>(h));
        const bool differences = r.Unpack(img.rgba.data(), img.rgba.size());
        if (!r.ok()) break;
        if (differences) UndifferenceRows(img.rgba.data(), img.rgba.size(), img.width);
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
        if (!r.ok() || n > kMaxBytes / 2 || n * 2 > kMaxRatio * r.left()) {
          r.Fail();
          break;
        }
        c.samples.resize(static_cast<size_t>(n));
        const bool differences = n > 0 && r.Unpack(c.samples.data(), c.samples.size() * sizeof(std::int16_t));
        if (!r.ok()) break;
        if (differences) UndifferenceSamples(c.samples.data(), c.samples.size());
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

// The read started early by PrefetchStartupCache, for the file it was started for.
struct Prefetch {
  std::string dir, fileName;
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
  if (g_dir.empty()) return;
  const StartupCache::Identity id = StartupCache::IdentityFor("");  // only its file is wanted
  if (id.key.empty() || (p.file.valid() && p.dir == g_dir && p.fileName == id.fileName)) return;
  p.dir = g_dir;
  p.fileName = id.fileName;
  p.file = std::async(kReadLaunch, ReadCacheFile, fs::path(g_dir) / id.fileName);
}

namespace {
void PruneFolder(const fs::path& dir, const fs::path& keep);
}  // namespace

void StartupCache::Load() {
  WaitForStartupCacheWrite();  // a write of this process comes first
  const fs::path path = fs::path(dir_) / fileName_;
  Prefetch& p = Pending();
  CacheFile file;
  if (p.file.valid() && p.dir == dir_ && p.fileName == fileName_) {
    file = p.file.get();  // read while the window was opening
  } else {
    file = ReadCacheFile(path);
  }
  PruneFolder(dir_, path);  // a start that only reads clears the leftovers of killed writers too
  if (!file.problem.empty() && (!file.damaged || file.key == key_)) LogLine(file.problem);
  if (!file.read || file.key != key_) return;  // nothing kept, another build or other settings
  std::error_code ec;
  fs::last_write_time(path, fs::file_time_type::clock::now(), ec);  // in use: not one to prune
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

namespace {

// Whether the half-written file "<name>.<pid>.tmp" belongs to a process that is gone: one that
// was killed while writing. A live writer's file (or one whose writer cannot be told) is kept.
bool WriterGone(const std::string& name) {
  const size_t end = name.size() - 4;  // before ".tmp"
  const size_t dot = name.rfind('.', end - 1);
  if (dot == std::string::npos || dot + 1 >= end) return false;
  long pid = 0;
  for (size_t i = dot + 1; i < end; ++i) {
    if (name[i] < '0' || name[i] > '9' || pid > 100000000) return false;
    pid = pid * 10 + (name[i] - '0');
  }
  if (pid <= 1 || pid == static_cast<long>(::getpid())) return false;
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// Removes the files of the folder that no start has read or written for a month (builds and
// settings long gone), the one file that earlier builds kept for every program, and the
// half-written files of writers that are gone (any other such file after a day).
void PruneFolder(const fs::path& dir, const fs::path& keep) {
  std::error_code ec;
  const auto now = fs::file_time_type::clock::now();
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path p = it->path();
    const std::string name = p.filename().string();
    if (p == keep || name.rfind("startup-art", 0) != 0) continue;
    std::error_code e;
    const bool legacy = name == StartupCache::kFileName;
    const bool tmp = p.extension() == ".tmp";  // a write that never ended (the process was killed)
    const auto used = fs::last_write_time(p, e);
    if (legacy || (tmp && WriterGone(name)) || (!e && now - used > (tmp ? std::chrono::hours(24) : kUnusedFor)))
      fs::remove(p, e);
  }
}

}  // namespace

namespace {

// Everything a file holds, as handed to the writer.
struct CacheContent {
  std::string key;
  std::map<std::string, std::vector<Image>> pictures;
  std::vector<SoundClip> sounds;
  bool hasSounds = false;
};

// The size of the file WriteCacheFile writes with every field stored (kStoreRaw).
std::uint64_t StoredFileSize(const CacheContent& c) {
  const auto str = [](const std::string& t) { return 8 + std::uint64_t{t.size()}; };
  std::uint64_t n = sizeof kMagic + str(c.key);
  for (const auto& [name, list] : c.pictures) {
    n += 4 + str(name) + 4;
    for (const Image& img : list) n += 4 + 4 + 8 + img.rgba.size();
  }
  if (c.hasSounds) {
    n += 4 + 4;
    for (const SoundClip& clip : c.sounds)
      n += str(clip.name) + 4 + 8 + (clip.samples.empty() ? 0 : 8 + clip.samples.size() * sizeof(std::int16_t));
  }
  return n;
}

// Writes the file whole under a name of this process's own (two starts of the same build may
// write at once), then renames it into place; false, logged, when it cannot.
bool WriteCacheFile(const fs::path& dir, const std::string& fileName, const CacheContent& c) {
  std::error_code ec;
  const fs::path path = dir / fileName;
  const fs::path tmp = dir / (fileName + "." + std::to_string(::getpid()) + ".tmp");
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    if (!f) {
      LogLine("startup cache: cannot write " + tmp.string() + "; the art will be made again next time");
      return false;
    }
    // The browser's files live in memory, which grows a file by an eighth at a time, copying it
    // each time: a stored file gets its whole size at once.
    const std::uint64_t size = kStoreRaw ? StoredFileSize(c) : 0;
    if (kStoreRaw) fs::resize_file(tmp, size, ec);
    Writer w(f);
    w.Bytes(kMagic, sizeof kMagic);
    w.Str(c.key);
    bool packed = true;
    for (const auto& [name, list] : c.pictures) {
      w.U32(kPictures);
      w.Str(name);
      w.U32(static_cast<std::uint32_t>(list.size()));
      for (const Image& img : list) {
        w.U32(static_cast<std::uint32_t>(img.width));
        w.U32(static_cast<std::uint32_t>(img.height));
        if (kStoreRaw) {
          w.Stored(img.rgba.data(), img.rgba.size());
          continue;
        }
        std::vector<std::uint8_t> d = img.rgba;
        DifferenceRows(d.data(), d.size(), img.width);
        packed = w.Packed(d.data(), d.size()) && packed;
      }
    }
    if (c.hasSounds) {
      w.U32(kSounds);
      w.U32(static_cast<std::uint32_t>(c.sounds.size()));
      for (const SoundClip& clip : c.sounds) {
        w.Str(clip.name);
        w.U32(static_cast<std::uint32_t>(clip.sampleRate));
        w.U64(clip.samples.size());
        if (clip.samples.empty()) continue;
        if (kStoreRaw) {
          w.Stored(clip.samples.data(), clip.samples.size() * sizeof(std::int16_t));
          continue;
        }
        std::vector<std::int16_t> d = clip.samples;
        DifferenceSamples(d.data(), d.size());
        packed = w.Packed(d.data(), d.size() * sizeof(std::int16_t)) && packed;
      }
    }
    if (kStoreRaw && packed && f.flush() && static_cast<std::uint64_t>(f.tellp()) != size) {
      LogLine("startup cache: " + tmp.string() + " came out another size than it was given");
      packed = false;
    }
    if (!packed || !f.flush()) {
      LogLine("startup cache: writing " + tmp.string() + " failed; the art will be made again next time");
      f.close();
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
  PruneFolder(dir, path);
  return true;
}

// Hands the heap's free pages back to the system: the pictures and the file's buffers were
// megabytes that the allocator would otherwise keep for the rest of the run.
void ReturnFreedMemory() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

std::future<bool>& PendingWrite() {
  static std::future<bool> w;
  return w;
}

}  // namespace

bool WaitForStartupCacheWrite() { return PendingWrite().valid() && PendingWrite().get(); }

bool StartupCache::Save() { return Write(false); }
bool StartupCache::SaveLater() { return Write(true); }

bool StartupCache::Write(bool later) {
  if (dir_.empty() || !changed_) return true;
  std::error_code ec;
  if (taken_) {
    // Kept pictures were handed over and something new was made: the file can no longer be
    // written whole, so it goes, and the next start makes everything and writes it afresh.
    WaitForStartupCacheWrite();
    fs::remove(fs::path(dir_) / fileName_, ec);
    changed_ = false;
    return true;
  }
  fs::create_directories(dir_, ec);
  // No folder for it (a home that cannot be written, said already where the save is opened):
  // the art is simply made again next time.
  if (!fs::is_directory(dir_, ec)) return false;
  changed_ = false;
  WaitForStartupCacheWrite();  // one write at a time
  if (!later) return WriteCacheFile(dir_, fileName_, CacheContent{key_, pictures_, sounds_, hasSounds_});
  // Packing takes a few hundred milliseconds: it runs beside the first frames, on what this
  // cache holds (handed over: nothing reads it after the scene is built).
  auto content = std::make_shared<CacheContent>(CacheContent{key_, std::move(pictures_), std::move(sounds_), hasSounds_});
  pictures_.clear();
  sounds_.clear();
  PendingWrite() = std::async(kReadLaunch, [dir = fs::path(dir_), name = fileName_, content]() mutable {
    const bool written = WriteCacheFile(dir, name, *content);
    content.reset();  // the pictures go now, not when the process ends
    ReturnFreedMemory();
    return written;
  });
  return true;
}

}  // namespace gb
