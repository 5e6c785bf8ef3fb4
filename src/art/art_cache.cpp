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

// Writes the fields through C's stdio, which hands a large field to the file in one call (a
// stream's buffer handed it over a few kilobytes a call: in the browser a call into its file
// system each, which made the first visit's write of its art one long frame); ok() says
// whether every byte went.
class Writer {
 public:
  explicit Writer(std::FILE* f) : f_(f) {}
  bool ok() const { return ok_; }
  void U32(std::uint32_t v) { Bytes(&v, sizeof v); }
  void U64(std::uint64_t v) { Bytes(&v, sizeof v); }
  void Str(const std::string& s) {
    U64(s.size());
    Bytes(s.data(), s.size());
  }
  void Bytes(const void* p, size_t n) {
    if (ok_ && n && std::fwrite(p, 1, n, f_) != n) ok_ = false;
  }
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
  std::FILE* f_;
  bool ok_ = true;
};

// Reads the file one field at a time, packed fields inflated straight into the pictures' own
// buffers (no copy of the whole file in memory), every size checked against what is left of it
// (a packed picture is never more than a thousand times smaller than its pixels). Through C's
// stdio, which reads a large field straight into its buffer in one call: a stream's buffer
// took it a few kilobytes a call, which in the browser is a call into its file system each, and
// cost a slow phone's start a tenth of a second for the pictures kept there.
class Reader {
 public:
  Reader(std::FILE* f, std::uint64_t size) : f_(f), left_(size) {}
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
    if (n && std::fread(out, 1, n, f_) != n) return Fail();
    left_ -= n;
  }
  // Fills `out` with the next field's `count` elements, inflated through the one buffer; true
  // when they are still differences (false: a stored field, read as it is). A stored field
  // is read into a scratch buffer that is never cleared first and copied in whole: clearing
  // the pictures' megabytes before reading over them cost a slow phone's start more than the
  // copy does.
  template <typename T>
  bool Unpack(std::vector<T>& out, size_t count) {
    const size_t n = count * sizeof(T);
    const std::uint64_t packed = U64();
    if (ok_ && (packed & kStored)) {
      if ((packed & ~kStored) != n || n > left_) return Fail(), false;
      if (n > scratchSize_) {
        scratch_.reset(new std::uint8_t[n]);  // not cleared: read over whole below
        scratchSize_ = n;
        g_peakReadBuffer = std::max(g_peakReadBuffer, n);
      }
      Take(scratch_.get(), n);
      if (ok_) {
        const T* first = reinterpret_cast<const T*>(scratch_.get());
        out.assign(first, first + count);
      }
      return false;
    }
    if (!ok_ || packed == 0 || packed > left_ || packed > kMaxBytes) return Fail(), true;
    buffer_.resize(static_cast<size_t>(packed));
    g_peakReadBuffer = std::max(g_peakReadBuffer, buffer_.capacity());
    Take(buffer_.data(), buffer_.size());
    out.resize(count);
    if (ok_ && !ZlibDecompress(buffer_.data(), buffer_.size(), reinterpret_cast<std::uint8_t*>(out.data()), n)) Fail();
    return true;
  }
  void Fail() { ok_ = false; }

 private:
  std::FILE* f_;
  std::uint64_t left_;
  bool ok_ = true;
  std::vector<std::uint8_t> buffer_;  // freed with the reader, when the read ends
  std::unique_ptr<std::uint8_t[]> scratch_;  // the largest stored field so far, likewise
  size_t scratchSize_ = 0;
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
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) return out;  // the first start: nothing kept yet
  if (::fseeko(file.get(), 0, SEEK_END) != 0) return out;
  const off_t size = ::ftello(file.get());
  if (size <= 0 || static_cast<std::uint64_t>(size) > 4 * kMaxBytes || ::fseeko(file.get(), 0, SEEK_SET) != 0) return out;

  Reader r(file.get(), static_cast<std::uint64_t>(size));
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
        Image img;
        img.width = static_cast<int>(w);
        img.height = static_cast<int>(h);
        const bool differences = r.Unpack(img.rgba, std::size_t{w} * h * 4);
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
        const bool differences = n > 0 && r.Unpack(c.samples, static_cast<size_t>(n));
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

std::vector<SoundClip> StartupCache::TakeSounds() {
  if (!sounds_.empty()) taken_ = true;
  return std::move(sounds_);
}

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

// Writes the file under a name of this process's own (two starts of the same build may write
// at once), one entry at a time (a named list of pictures, then the sounds), then renames it
// into place; Finish is false, logged, when it cannot. A writer dropped before Finish removes
// its half-written file.
class CacheFileWriter {
 public:
  CacheFileWriter(fs::path dir, std::string fileName, const CacheContent& c)
      : dir_(std::move(dir)), path_(dir_ / fileName), tmp_(dir_ / (fileName + "." + std::to_string(::getpid()) + ".tmp")),
        c_(c), file_(nullptr, &std::fclose), next_(c.pictures.begin()) {}
  ~CacheFileWriter() {
    if (!file_) return;
    file_.reset();
    std::error_code ec;
    fs::remove(tmp_, ec);
  }

  // Opens the file and writes its header; false (logged) when it cannot be made.
  bool Begin() {
    file_.reset(std::fopen(tmp_.c_str(), "wb"));
    if (!file_) {
      LogLine("startup cache: cannot write " + tmp_.string() + "; the art will be made again next time");
      return false;
    }
    // The browser's files live in memory, which grows a file by an eighth at a time, copying it
    // each time: a stored file gets its whole size at once.
    std::error_code ec;
    size_ = kStoreRaw ? StoredFileSize(c_) : 0;
    if (kStoreRaw) fs::resize_file(tmp_, size_, ec);
    writer_ = std::make_unique<Writer>(file_.get());
    writer_->Bytes(kMagic, sizeof kMagic);
    writer_->Str(c_.key);
    return true;
  }

  // Writes the next entry; false once there is none left.
  bool Next() {
    Writer& w = *writer_;
    if (next_ != c_.pictures.end()) {
      const auto& [name, list] = *next_++;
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
        packed_ = w.Packed(d.data(), d.size()) && packed_;
      }
      return true;
    }
    if (soundsDone_ || !c_.hasSounds) return false;
    soundsDone_ = true;
    w.U32(kSounds);
    w.U32(static_cast<std::uint32_t>(c_.sounds.size()));
    for (const SoundClip& clip : c_.sounds) {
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
      packed_ = w.Packed(d.data(), d.size() * sizeof(std::int16_t)) && packed_;
    }
    return true;
  }

  // Writes what is left, closes the file and puts it in place.
  bool Finish() {
    while (Next()) {
    }
    std::error_code ec;
    bool written = packed_ && writer_->ok() && std::fflush(file_.get()) == 0;
    if (kStoreRaw && written && static_cast<std::uint64_t>(::ftello(file_.get())) != size_) {
      LogLine("startup cache: " + tmp_.string() + " came out another size than it was given");
      packed_ = false;
    }
    written = std::fclose(file_.release()) == 0 && written;
    if (!packed_ || !written) {
      LogLine("startup cache: writing " + tmp_.string() + " failed; the art will be made again next time");
      fs::remove(tmp_, ec);
      return false;
    }
    fs::rename(tmp_, path_, ec);
    if (ec) {
      LogLine("startup cache: cannot replace " + path_.string() + " (" + ec.message() + ")");
      fs::remove(tmp_, ec);
      return false;
    }
    PruneFolder(dir_, path_);
    return true;
  }

 private:
  fs::path dir_, path_, tmp_;
  const CacheContent& c_;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_;
  std::unique_ptr<Writer> writer_;
  std::map<std::string, std::vector<Image>>::const_iterator next_;
  bool soundsDone_ = false;
  bool packed_ = true;
  std::uint64_t size_ = 0;
};

// Writes the file whole; false, logged, when it cannot.
bool WriteCacheFile(const fs::path& dir, const std::string& fileName, const CacheContent& c) {
  CacheFileWriter w(dir, fileName, c);
  return w.Begin() && w.Finish();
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

// A write in slices: the content handed over and its writer, some entries at each
// StepStartupCacheWrite (the writer goes before the content it reads).
struct SlicedWrite {
  std::shared_ptr<CacheContent> content;
  std::unique_ptr<CacheFileWriter> writer;
  bool begun = false;
};
std::unique_ptr<SlicedWrite>& PendingSlices() {
  static std::unique_ptr<SlicedWrite> w;
  return w;
}
#ifdef __EMSCRIPTEN__
bool g_inSlices = true;  // no threads, and the whole write would be one long frame
#else
bool g_inSlices = false;
#endif

// Writes what is left of the sliced write and puts the file in place.
bool FinishSlices() {
  std::unique_ptr<SlicedWrite> w = std::move(PendingSlices());
  const bool written = (w->begun || w->writer->Begin()) && w->writer->Finish();
  w.reset();  // the pictures go now, not when the process ends
  ReturnFreedMemory();
  return written;
}

}  // namespace

bool WaitForStartupCacheWrite() {
  if (PendingSlices()) return FinishSlices();
  return PendingWrite().valid() && PendingWrite().get();
}

StartupCacheWrite StepStartupCacheWrite(double budgetMs) {
  std::unique_ptr<SlicedWrite>& w = PendingSlices();
  if (!w) return StartupCacheWrite::None;
  const auto start = std::chrono::steady_clock::now();
  if (!w->begun) {
    w->begun = true;
    if (!w->writer->Begin()) {
      w.reset();
      return StartupCacheWrite::Failed;
    }
  }
  do {
    if (!w->writer->Next()) return FinishSlices() ? StartupCacheWrite::Written : StartupCacheWrite::Failed;
  } while (std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() < budgetMs);
  return StartupCacheWrite::Writing;
}

void SetStartupCacheWriteInSlices(bool slices) { g_inSlices = slices; }

bool StartupCache::Save() { return Write(false); }
bool StartupCache::SaveLater() { return Write(true); }

bool StartupCache::Write(bool later) {
  if (dir_.empty() || !changed_) return true;
  std::error_code ec;
  if (taken_) {
    // Kept art was handed over and something new was made: the file can no longer be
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
  if (g_inSlices) {
    auto w = std::make_unique<SlicedWrite>();
    w->content = content;
    w->writer = std::make_unique<CacheFileWriter>(fs::path(dir_), fileName_, *content);
    PendingSlices() = std::move(w);
    return true;
  }
  PendingWrite() = std::async(kReadLaunch, [dir = fs::path(dir_), name = fileName_, content]() mutable {
    const bool written = WriteCacheFile(dir, name, *content);
    content.reset();  // the pictures go now, not when the process ends
    ReturnFreedMemory();
    return written;
  });
  return true;
}

}  // namespace gb
