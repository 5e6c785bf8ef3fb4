// The start-up cache: what a start makes is read back by the next start with the same key, and
// a file of another key, a damaged file or no folder at all only means making things again.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/log.h"
#include "art/art_cache.h"

namespace gb {
namespace {

namespace fs = std::filesystem;

Image Checker(int w, int h, std::uint8_t seed) {
  Image img(w, h);
  for (size_t i = 0; i < img.rgba.size(); ++i) img.rgba[i] = static_cast<std::uint8_t>(i * 7 + seed);
  return img;
}

class ArtCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("gb_art_cache_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // One start: asks for two pictures, a list and the sounds; returns how many were made. It
  // writes the file at once, or (`later`) hands it to SaveLater.
  int Start(const std::string& key, bool expectSame = true, bool later = false) {
    StartupCache c(dir_.string(), key, name_);
    int made = 0;
    const Image a = c.Picture("a", [&] { ++made; return Checker(3, 2, 1); });
    const Image b = c.Picture("b", [&] { ++made; return Checker(5, 4, 9); });
    const auto list = c.Pictures("pops", [&] {
      ++made;
      return std::vector<Image>{Checker(2, 2, 3), Checker(1, 6, 4)};
    });
    if (expectSame) {
      EXPECT_EQ(a.rgba, Checker(3, 2, 1).rgba);
      EXPECT_EQ(b.width, 5);
      EXPECT_EQ(b.rgba, Checker(5, 4, 9).rgba);
      EXPECT_EQ(list.size(), 2u);
      if (list.size() == 2) {
        EXPECT_EQ(list[1].rgba, Checker(1, 6, 4).rgba);
      }
    }
    if (!c.HasSounds()) {
      SoundClip s;
      s.name = "pop";
      s.sampleRate = 22050;
      s.samples = {1, -2, 300, -32768};
      c.KeepSounds({s});
    } else {
      const auto sounds = c.TakeSounds();
      EXPECT_EQ(sounds.size(), 1u);
      if (!sounds.empty()) {
        EXPECT_EQ(sounds[0].name, "pop");
        EXPECT_EQ(sounds[0].sampleRate, 22050);
        EXPECT_EQ(sounds[0].samples, (std::vector<std::int16_t>{1, -2, 300, -32768}));
      }
    }
    EXPECT_TRUE(later ? c.SaveLater() : c.Save());
    return made;
  }

  fs::path file() const { return dir_ / name_; }
  fs::path dir_;
  const std::string name_ = StartupCache::IdentityFor("").fileName;  // this program's file, as a start reads it
};

TEST_F(ArtCacheTest, TheNextStartReadsWhatTheFirstMade) {
  EXPECT_EQ(Start("key 1"), 3);
  EXPECT_TRUE(fs::exists(file()));
  EXPECT_EQ(Start("key 1"), 0);
  EXPECT_EQ(Start("key 1"), 0);
}

TEST_F(ArtCacheTest, AnotherKeyMakesEverythingAgain) {
  EXPECT_EQ(Start("build A"), 3);
  EXPECT_EQ(Start("build B"), 3);
  EXPECT_EQ(Start("build B"), 0);
  EXPECT_EQ(Start("build A"), 3) << "one file: the last key wins";
}

TEST_F(ArtCacheTest, ADamagedFileIsIgnoredAndReplaced) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> damage;
  };
  const Case cases[] = {
      {"cut short", [](const fs::path& p) { fs::resize_file(p, fs::file_size(p) - 5); }},
      {"cut in the header", [](const fs::path& p) { fs::resize_file(p, 12); }},
      {"empty", [](const fs::path& p) { fs::resize_file(p, 0); }},
      {"not a cache file",
       [](const fs::path& p) {
         std::ofstream f(p, std::ios::binary | std::ios::trunc);
         f << "this is not the art you are looking for";
       }},
      {"a size far too large",
       [](const fs::path& p) {
         std::fstream f(p, std::ios::binary | std::ios::in | std::ios::out);
         f.seekp(8);  // the key's length
         const std::uint64_t huge = ~0ull;
         f.write(reinterpret_cast<const char*>(&huge), sizeof huge);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_);
    ASSERT_EQ(Start("k"), 3);
    c.damage(file());
    EXPECT_EQ(Start("k"), 3);
    EXPECT_EQ(Start("k"), 0) << "the file was written again";
  }
}

// The browser keeps each picture and clip stored as it is (its length marked, neither
// differenced nor deflated): such a file, written here field by field, reads back exactly, and
// a stored field of the wrong length or one the file ends inside makes it a damaged one.
TEST_F(ArtCacheTest, StoredFieldsAreReadBackExactly) {
  const Image big = Checker(300, 200, 5);  // larger than the reader's first buffer
  const Image small = Checker(3, 2, 1);
  const std::vector<std::int16_t> samples = {1, -2, 300, -32768, 7};
  constexpr std::uint64_t kStored = 1ull << 63;
  // The file as the browser writes it; `bigLength` may lie about the big picture's length.
  const auto write = [&](std::uint64_t bigLength) {
    fs::create_directories(dir_);
    std::ofstream f(file(), std::ios::binary | std::ios::trunc);
    const auto u32 = [&](std::uint32_t v) { f.write(reinterpret_cast<const char*>(&v), sizeof v); };
    const auto u64 = [&](std::uint64_t v) { f.write(reinterpret_cast<const char*>(&v), sizeof v); };
    const auto str = [&](const std::string& t) { u64(t.size()); f.write(t.data(), static_cast<std::streamsize>(t.size())); };
    const auto stored = [&](const void* p, std::uint64_t n, std::uint64_t said) {
      u64(said | kStored);
      f.write(static_cast<const char*>(p), static_cast<std::streamsize>(n));
    };
    f.write("GBARTC02", 8);
    str("k");
    u32(1);  // pictures
    str("a");
    u32(2);
    u32(3), u32(2), stored(small.rgba.data(), small.rgba.size(), small.rgba.size());
    u32(300), u32(200), stored(big.rgba.data(), big.rgba.size(), bigLength);
    u32(2);  // sounds
    u32(1);
    str("pop");
    u32(22050);
    u64(samples.size());
    stored(samples.data(), samples.size() * 2, samples.size() * 2);
  };
  struct Case {
    const char* what;
    std::uint64_t bigLength;
    std::uint64_t cut;  // bytes cut off the file's end
    bool read;
  };
  const Case cases[] = {
      {"every length right", big.rgba.size(), 0, true},
      {"a length one short", big.rgba.size() - 1, 0, false},
      {"the file ending inside the big picture", big.rgba.size(), 1000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write(c.bigLength);
    if (c.cut) fs::resize_file(file(), fs::file_size(file()) - c.cut);
    StartupCache cache(dir_.string(), "k", name_);
    EXPECT_EQ(cache.loaded(), c.read);
    if (!c.read) continue;
    int made = 0;
    const auto& list = cache.Pictures("a", [&] { ++made; return std::vector<Image>{}; });
    EXPECT_EQ(made, 0);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].width, 3);
    EXPECT_EQ(list[0].rgba, small.rgba);
    EXPECT_EQ(list[1].height, 200);
    EXPECT_EQ(list[1].rgba, big.rgba);
    const auto sounds = cache.TakeSounds();
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0].samples, samples);
  }
}

// The application starts reading the file while its window opens: the start that follows
// takes that read when it is of its own folder, and what it holds counts only under its key.
TEST_F(ArtCacheTest, AReadStartedEarlyIsTakenByTheStartOfItsFolder) {
  ASSERT_EQ(Start("k"), 3);
  SetStartupCacheDir(dir_.string());
  PrefetchStartupCache();
  EXPECT_EQ(Start("k"), 0) << "read ahead and taken";
  SetStartupCacheDir((dir_ / "elsewhere").string());
  PrefetchStartupCache();
  EXPECT_EQ(Start("k"), 0) << "a read of another folder is not this start's";
  SetStartupCacheDir(dir_.string());
  PrefetchStartupCache();
  EXPECT_EQ(Start("another build"), 3) << "read ahead, but of another key";
  PrefetchStartupCache();
  EXPECT_EQ(Start("another build"), 0) << "read ahead again after the file was written";
  SetStartupCacheDir("");
}

// A kept picture handed over (not copied) leaves the cache; a start that then has to make
// something new cannot write a whole file, so it leaves none, and the next start makes
// everything and writes it whole again.
TEST_F(ArtCacheTest, HandedOverPicturesAreNeverMissingFromTheFile) {
  auto start = [&](bool withNew) {
    StartupCache c(dir_.string(), "k", name_);
    int made = 0;
    const Image a = c.TakePicture("a", [&] { ++made; return Checker(3, 2, 1); });
    EXPECT_EQ(a.rgba, Checker(3, 2, 1).rgba);
    const Image b = c.TakePicture("b", [&] { ++made; return Checker(5, 4, 9); });
    EXPECT_EQ(b.rgba, Checker(5, 4, 9).rgba);
    if (withNew) c.TakePicture("new", [&] { ++made; return Checker(1, 1, 7); });
    EXPECT_TRUE(c.Save());
    return made;
  };
  EXPECT_EQ(start(false), 2);
  EXPECT_EQ(start(false), 0) << "handed over from the file";
  EXPECT_EQ(start(true), 1) << "only the new one made";
  EXPECT_FALSE(fs::exists(file())) << "a file without a and b would not be whole";
  EXPECT_EQ(start(true), 3);
  EXPECT_EQ(start(true), 0) << "all three kept again";
}

// The kept clips are handed over to the game like a kept picture. A file written after that
// would have lost them (a game started from it would be silent), so a start that then makes
// something new lets the file go, and the next one makes the clips again.
TEST_F(ArtCacheTest, KeptClipsHandedOverAreNeverWrittenBackWithout) {
  const SoundClip tone{"tone", 22050, {5, -5, 7}};
  {
    StartupCache c(dir_.string(), "k", name_);
    c.Picture("a", [] { return Checker(3, 2, 1); });
    c.KeepSounds({tone});
    ASSERT_TRUE(c.Save());
  }
  {
    StartupCache c(dir_.string(), "k", name_);
    ASSERT_TRUE(c.HasSounds());
    const std::vector<SoundClip> clips = c.TakeSounds();
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0].samples, tone.samples);
    c.Picture("new", [] { return Checker(1, 1, 7); });
    EXPECT_TRUE(c.Save());
  }
  EXPECT_FALSE(fs::exists(file())) << "a file without its clips would not be whole";
  StartupCache again(dir_.string(), "k", name_);
  EXPECT_FALSE(again.HasSounds());
}

TEST_F(ArtCacheTest, WithoutAKeyNothingIsKept) {
  StartupCache c(dir_.string(), "", name_);
  int made = 0;
  c.Picture("a", [&] { ++made; return Checker(2, 2, 0); });
  EXPECT_TRUE(c.Save());
  StartupCache again(dir_.string(), "", name_);
  again.Picture("a", [&] { ++made; return Checker(2, 2, 0); });
  EXPECT_EQ(made, 2);
  EXPECT_FALSE(fs::exists(file()));
}

TEST_F(ArtCacheTest, WithoutAFolderNothingIsKept) {
  StartupCache c("", "key");
  int made = 0;
  c.Picture("a", [&] { ++made; return Checker(2, 2, 0); });
  c.Picture("a", [&] { ++made; return Checker(2, 2, 0); });
  EXPECT_EQ(made, 2);
  c.KeepSounds({SoundClip{}});
  EXPECT_FALSE(c.HasSounds());
  EXPECT_TRUE(c.Save());
  EXPECT_FALSE(c.loaded());
}

TEST_F(ArtCacheTest, AFolderThatCannotBeMadeIsHarmless) {
  fs::create_directories(dir_.parent_path());
  { std::ofstream f(dir_); f << "a file where the folder should be"; }
  std::vector<std::string> lines;
  LogSink old = SetLogSink([&](const std::string& l) { lines.push_back(l); });
  {
    StartupCache c(dir_.string(), "k", name_);
    int made = 0;
    const Image a = c.Picture("a", [&] { ++made; return Checker(3, 2, 1); });
    EXPECT_EQ(made, 1);
    EXPECT_EQ(a.rgba, Checker(3, 2, 1).rgba);
    EXPECT_FALSE(c.Save());
  }
  SetLogSink(old);
  EXPECT_TRUE(lines.empty()) << "the save folder's own message says it; nothing more";
  fs::remove(dir_);
}

// The game hands its cache to a writer on a worker: the next start (or the end of the process)
// waits for the file, which is then whole.
TEST_F(ArtCacheTest, AFileWrittenLaterIsWholeForTheNextStart) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    {
      StartupCache c(dir_.string(), "k" + std::to_string(round), name_);
      c.Picture("a", [] { return Checker(64, 64, 3); });
      c.KeepSounds({SoundClip{"s", 22050, {1, 2, 3}}});
      EXPECT_TRUE(c.SaveLater());
    }
    StartupCache next(dir_.string(), "k" + std::to_string(round), name_);
    EXPECT_TRUE(next.loaded());
    int made = 0;
    EXPECT_EQ(next.Picture("a", [&] { ++made; return Image(1, 1); }).rgba, Checker(64, 64, 3).rgba);
    EXPECT_EQ(made, 0);
  }
  StartupCache last(dir_.string(), "k9", name_);
  last.Picture("a", [] { return Checker(8, 8, 1); });
  EXPECT_TRUE(last.SaveLater());
  WaitForStartupCacheWrite();
  EXPECT_TRUE(fs::exists(file()));
  for (const auto& e : fs::directory_iterator(dir_)) EXPECT_NE(e.path().extension(), ".tmp") << e.path();
}

// One file per build: its name depends on the program alone (a start finds it before reading
// the settings), its key on the settings too.
// In the browser the file is written in slices, an entry or more a frame: until the last one
// the file is not in place (a reader never sees half of it), and the next start reads it whole,
// whether every slice ran or the rest was written at once (a run ending, another write).
TEST_F(ArtCacheTest, AFileWrittenInSlicesIsWholeForTheNextStart) {
  struct Slices {
    Slices() { SetStartupCacheWriteInSlices(true); }
    ~Slices() { SetStartupCacheWriteInSlices(false); }
  } slices;
  struct Case {
    const char* what;
    int steps;  // slices before the rest is written at once; -1: slices to the end
  };
  const Case cases[] = {{"no slice", 0}, {"one slice", 1}, {"all but the last", 3}, {"every slice", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_);
    ASSERT_EQ(Start("k", true, true), 3);
    EXPECT_FALSE(fs::exists(file())) << "written only by the slices";
    for (int i = 0; i < c.steps; ++i) {
      EXPECT_EQ(StepStartupCacheWrite(0), StartupCacheWrite::Writing);
      EXPECT_FALSE(fs::exists(file()));
    }
    if (c.steps < 0) {
      int writing = 0;
      StartupCacheWrite step;
      while ((step = StepStartupCacheWrite(0)) == StartupCacheWrite::Writing) {
        ++writing;
        EXPECT_FALSE(fs::exists(file()));
        ASSERT_LT(writing, 100);
      }
      EXPECT_EQ(step, StartupCacheWrite::Written);
      EXPECT_EQ(writing, 4) << "one entry a slice: three names of pictures and the sounds";
    } else {
      EXPECT_TRUE(WaitForStartupCacheWrite());
    }
    EXPECT_EQ(StepStartupCacheWrite(0), StartupCacheWrite::None);
    EXPECT_FALSE(WaitForStartupCacheWrite());
    for (const auto& e : fs::directory_iterator(dir_)) EXPECT_EQ(e.path(), file()) << "nothing half-written is left";
    EXPECT_EQ(Start("k"), 0) << "every picture and the sounds are read back";
  }
}

TEST_F(ArtCacheTest, OneFilePerBuildWhoseKeyHoldsTheSettings) {
  const StartupCache::Identity a = StartupCache::IdentityFor("{\"board\":7}");
  const StartupCache::Identity b = StartupCache::IdentityFor("{\"board\":8}");
  ASSERT_FALSE(a.key.empty());
  EXPECT_EQ(a.fileName, b.fileName);
  EXPECT_EQ(a.fileName.rfind("startup-art-", 0), 0u) << a.fileName;
  EXPECT_NE(a.key, b.key);
  EXPECT_EQ(a.key, StartupCache::IdentityFor("{\"board\":7}").key);
}

// Drawn art is smooth: the file is a small part of the pixels it holds, and reads back exact.
TEST_F(ArtCacheTest, SmoothArtIsKeptSmallAndReadBackExactly) {
  auto gradient = [] {
    Image img(256, 256);
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < 256; ++x) {
        std::uint8_t* p = img.At(x, y);
        p[0] = static_cast<std::uint8_t>(x);
        p[1] = static_cast<std::uint8_t>(y);
        p[2] = static_cast<std::uint8_t>((x + y) / 2);
        p[3] = (x - 128) * (x - 128) + (y - 128) * (y - 128) < 100 * 100 ? 255 : 0;
      }
    return img;
  };
  SoundClip tone;
  tone.name = "tone";
  for (int i = 0; i < 44100; ++i) tone.samples.push_back(static_cast<std::int16_t>(8000 * std::sin(i * 0.05)));
  {
    StartupCache c(dir_.string(), "k", name_);
    c.Picture("g", gradient);
    c.KeepSounds({tone});
    ASSERT_TRUE(c.Save());
  }
  const std::uintmax_t raw = 256 * 256 * 4 + tone.samples.size() * 2;
  EXPECT_LT(fs::file_size(file()) * 5, raw) << fs::file_size(file()) << " bytes for " << raw;
  StartupCache again(dir_.string(), "k", name_);
  ASSERT_TRUE(again.loaded());
  int made = 0;
  EXPECT_EQ(again.Picture("g", [&] { ++made; return Image(1, 1); }).rgba, gradient().rgba);
  EXPECT_EQ(made, 0);
  const auto sounds = again.TakeSounds();
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_EQ(sounds[0].samples, tone.samples);
  EXPECT_GT(StartupCache::PeakReadBufferBytes(), 0u);
  EXPECT_LT(StartupCache::PeakReadBufferBytes(), raw) << "read one entry at a time";
}

// Writing the file clears the folder of what no start uses any more: the one file earlier
// builds kept for every program, and files not used for a month; the others stay.
TEST_F(ArtCacheTest, FilesUnusedForAMonthGo) {
  fs::create_directories(dir_);
  const auto touch = [&](const std::string& name, int daysAgo) {
    std::ofstream(dir_ / name) << "old";
    fs::last_write_time(dir_ / name, fs::file_time_type::clock::now() - std::chrono::hours(24 * daysAgo));
  };
  touch(StartupCache::kFileName, 0);
  touch("startup-art-0000000000000001.bin", 40);
  touch("startup-art-0000000000000002.bin", 3);
  touch("notes.txt", 400);
  ASSERT_EQ(Start("k"), 3);
  EXPECT_TRUE(fs::exists(file()));
  EXPECT_FALSE(fs::exists(dir_ / StartupCache::kFileName));
  EXPECT_FALSE(fs::exists(dir_ / "startup-art-0000000000000001.bin"));
  EXPECT_TRUE(fs::exists(dir_ / "startup-art-0000000000000002.bin"));
  EXPECT_TRUE(fs::exists(dir_ / "notes.txt")) << "not the cache's own";
}

// A file half-written by a process that is gone (killed while writing) goes at the next start,
// whether that start writes the file or only reads it; a live writer's file stays, and so does
// one whose writer cannot be told from its name, for a day.
TEST_F(ArtCacheTest, HalfWrittenFilesOfWritersThatAreGoneGoAtOnce) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);  // reaped: its pid names no process now
  const std::string gone = std::to_string(child), self = std::to_string(getpid()), parent = std::to_string(getppid());
  struct Case { std::string name; int hoursAgo; bool stays; };
  const std::vector<Case> cases = {
      {"startup-art-0000000000000003.bin." + gone + ".tmp", 0, false},
      {"startup-art-0000000000000003.bin." + self + ".tmp", 0, true},
      {"startup-art-0000000000000003.bin." + parent + ".tmp", 0, true},
      {"startup-art-0000000000000003.bin.tmp", 0, true},
      {"startup-art-0000000000000003.bin.12x4.tmp", 0, true},
      {"startup-art-0000000000000004.bin.tmp", 30, false},
      {"other." + gone + ".tmp", 0, true},
  };
  for (bool writes : {true, false}) {
    SCOPED_TRACE(writes ? "a start that writes" : "a start that only reads");
    fs::create_directories(dir_);
    if (writes) fs::remove(file());
    for (const Case& c : cases) {
      std::ofstream(dir_ / c.name) << "half";
      fs::last_write_time(dir_ / c.name, fs::file_time_type::clock::now() - std::chrono::hours(c.hoursAgo));
    }
    EXPECT_EQ(Start("k"), writes ? 3 : 0);
    for (const Case& c : cases) {
      EXPECT_EQ(fs::exists(dir_ / c.name), c.stays) << c.name << ", " << c.hoursAgo << " h old";
      fs::remove(dir_ / c.name);
    }
  }
}

}  // namespace
}  // namespace gb
