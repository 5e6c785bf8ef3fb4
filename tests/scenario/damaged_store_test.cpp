// Damaged and unusable save folders met by the real binary: each start runs, says what it
// found in one log line, comes up on the main screen or in the saved game, moves aside only
// a file that is not a good save, and keeps the good lasting progress (a top score of 120).
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/save_store.h"

namespace gb {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// A missing or unreadable file gives an empty string, the same as an empty file, so a caller that
// must tell them apart checks for the file first.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Replaces what the file held. The temporary stream closes at the end of the statement, so the
// bytes are handed over before the next step, but a failed write is not reported.
void WriteFile(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// Returns void because ASSERT_EQ needs it. A failed assertion here leaves only this function, not
// the test that called it. The error text belongs to SQLite, hence sqlite3_free, which accepts
// null when the statement went well.
void Sql(const fs::path& db, const std::string& sql) {
  sqlite3* h = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
  char* err = nullptr;
  EXPECT_EQ(sqlite3_exec(h, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
  sqlite3_free(err);
  sqlite3_close(h);
}

// Root decides three things: whether a tmpfs can be mounted, whether the game must be started as
// another user, and which file mode shuts that user out.
bool Root() { return ::geteuid() == 0; }

// What a start should show.
enum class Screen { MAIN, PLAY };
// MovedAside: the file is not a good save and goes aside. Kept: the file stays and the game
// goes on writing to it. Untouched: the file stays exactly as it was (it cannot be written).
// JournalMovedAside: only its journal goes aside.
enum class File { MovedAside, Kept, Untouched, JournalMovedAside };

// One row of the table below. The name becomes part of both the test name and its folder, so it
// must be unique and hold only letters and digits; the name "FullDisk" also selects a special path
// in the test.
struct Kind {
  const char* name;
  bool needsBase;                                  // start from a good save of a game in progress
  std::function<bool(const fs::path& dir)> spoil;  // false: cannot be made here (skipped)
  Screen screen;
  int topScore;                                    // -1: not checked
  File file;
  const char* mentions;
  bool asAnotherUser = false;                      // run the game as a user who owns nothing here
  bool defaultFolder = false;                      // the game's own data folder rather than --save-dir
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Kind. It
// makes a failure name the kind rather than print raw bytes.
void PrintTo(const Kind& k, std::ostream* os) { *os << k.name; }

class DamagedStore : public ::testing::TestWithParam<Kind> {
 protected:
  // Runs once, before the first kind, and has the real binary play the game whose save the tests
  // copy. The process id in the folder name keeps test processes running side by side apart.
  static void SetUpTestSuite() {
    base_ = fs::temp_directory_path() / ("gyrobolt-damaged-base-" + std::to_string(::getpid()));
    fs::remove_all(base_);
    fs::create_directories(base_);
    // A game in progress, left after its opening, and a best score of 120.
    const fs::path script = base_ / "script.txt";
    WriteFile(script, "10 tap 360 760\n400 tap 360 760\n500 quit\n");
    const std::string cmd = std::string(GB_BINARY_DIR) + "/gyrobolt --headless --seed 3 --save-dir " +
                            (base_ / "save").string() + " --script " + script.string() + " >/dev/null 2>&1";
    // A zero result means the script reached its quit and the game exited cleanly; otherwise there
    // is no base save to spoil.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    auto store = OpenSqliteSaveStore((base_ / "save").string());
    ASSERT_NE(store, nullptr);
    ASSERT_EQ(store->GetBool("playStatus"), true);
    store->SetInt("topScore", 120);
  }
  static void TearDownTestSuite() { fs::remove_all(base_); }

  // Each kind gets its own empty folder. It is opened to everyone because the game may run as uid
  // 65534 and still has to write d.json into "out"; fs::permissions sets the mode whatever the
  // umask.
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("gyrobolt-damaged-" + std::to_string(::getpid()) + "-" + GetParam().name);
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "out");
    fs::permissions(dir_, fs::perms::all);
    fs::permissions(dir_ / "out", fs::perms::all);
  }
  void TearDown() override {
    // The order matters: a mount point cannot be removed while mounted, and a folder left
    // read-only must get its write bit back before an ordinary user can empty it. The error code
    // swallows failures, such as a missing save folder.
    if (mounted_) std::system(("umount " + (dir_ / "save").string() + " 2>/dev/null").c_str());
    std::error_code ec;
    fs::permissions(dir_ / "save", fs::perms::all, ec);
    fs::remove_all(dir_, ec);
  }

  static fs::path base_;
  fs::path dir_;
  // Set as soon as the mount succeeds, so TearDown unmounts even when a later step of FullDisk
  // gives up.
  bool mounted_ = false;
};

fs::path DamagedStore::base_;

fs::path Db(const fs::path& dir) { return dir / "save" / "save.db"; }

// A small tmpfs as the save folder, holding a copy of the good save, then filled up.
bool FullDisk(const fs::path& dir, const fs::path& base, bool* mounted) {
  if (!Root()) return false;
  fs::create_directories(dir / "save");
  // A refused mount, as in a container without the privilege, returns false and the test is
  // skipped.
  if (std::system(("mount -t tmpfs -o size=512k tmpfs " + (dir / "save").string() + " 2>/dev/null").c_str()) != 0) {
    return false;
  }
  *mounted = true;
  // Byte by byte: a kernel copy between file systems is not always supported.
  for (const auto& e : fs::directory_iterator(base / "save")) {
    if (e.is_regular_file()) WriteFile(dir / "save" / e.path().filename(), ReadFile(e.path()));
  }
  std::FILE* f = std::fopen((dir / "save" / "filler").c_str(), "wb");
  if (!f) return false;
  const std::string block(4096, 'f');
  // Flushing after each block brings the "no space" error out at once instead of leaving it in the
  // stdio buffer. With 512k there is room for at most 128 blocks of 4096 bytes, less what the
  // copied save takes, so the loop ends.
  while (std::fwrite(block.data(), 1, block.size(), f) == block.size() && std::fflush(f) == 0) {
  }
  std::fclose(f);
  return true;
}

TEST_P(DamagedStore, StartsWithOneLineAndKeepsTheGoodProgress) {
  const Kind& k = GetParam();
  fs::create_directories(dir_ / "save");
  if (k.needsBase) fs::copy(base_ / "save", dir_ / "save", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  bool made = false;
  // FullDisk needs the base folder and the mounted flag, which spoil is not given, so it is chosen
  // by name and the spoil in its row is not called.
  if (std::string(k.name) == "FullDisk") {
    made = FullDisk(dir_, base_, &mounted_);
  } else {
    made = k.spoil(dir_);
  }
  if (!made) GTEST_SKIP() << "this kind of damage cannot be made here";
  // Taken after the damage and before the start, so "untouched" means equal to the spoiled file. A
  // folder named save.db counts as no file.
  const bool fileThere = fs::is_regular_file(Db(dir_));
  const std::string before = fileThere ? ReadFile(Db(dir_)) : "";

  std::string prefix;
  // Root passes ordinary permission checks, so the game has to drop to an unprivileged uid for the
  // mode bits to count. An ordinary user is already bound by them and needs no prefix.
  if (k.asAnotherUser && Root()) prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  std::string where = "--save-dir " + (dir_ / "save").string();
  if (k.defaultFolder) {
    // The game's own data folder (the headless runner refuses a --save-dir it cannot write).
    fs::create_directories(dir_ / "xdg" / "Gyrobolt");
    // The link makes the default data folder lead to the same spoiled folder, so the checks on
    // dir_ / "save" below hold for both ways of starting. The env command goes in front of
    // setpriv, which passes the variables on to the game.
    fs::create_directory_symlink(dir_ / "save", dir_ / "xdg" / "Gyrobolt" / "Gyrobolt");
    prefix = "env XDG_DATA_HOME=" + (dir_ / "xdg").string() + " HOME=" + dir_.string() + " " + prefix;
    where.clear();
  }
  const fs::path out = dir_ / "out" / "log.txt";
  const std::string cmd = prefix + std::string(GB_BINARY_DIR) + "/gyrobolt --headless --frames 3 " + where +
                          " --dump-state " + (dir_ / "out" / "d.json").string() + " >" + out.string() + " 2>&1";
  const int rc = std::system(cmd.c_str());
  const std::string log = ReadFile(out);
  ASSERT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << log;

  // One clear line, naming what was found.
  int lines = 0;
  std::istringstream in(log);
  // Counts only lines that begin with "save:"; rfind from position 0 is a prefix test.
  for (std::string l; std::getline(in, l);) lines += l.rfind("save:", 0) == 0;
  EXPECT_EQ(lines, 1) << log;
  EXPECT_NE(log.find(k.mentions), std::string::npos) << log;

  std::ifstream df(dir_ / "out" / "d.json");
  // Parsing throws when the dump is missing or cut short, which fails the test.
  const Json game = Json::parse(df)["game"];
  EXPECT_EQ(game["nowGameStatus"], k.screen == Screen::PLAY ? "PLAY" : "MAIN") << log;
  // A resumed game may show a higher top score, so there the expected value is a lower bound; on
  // the main screen it must match exactly.
  if (k.topScore >= 0) {
    if (k.screen == Screen::PLAY) {
      EXPECT_GE(game["topScore"].get<int>(), k.topScore);
    } else {
      EXPECT_EQ(game["topScore"], k.topScore);
    }
  }

  // The two prefixes cannot both match one name: after "save.db" one goes on with a dot, the other
  // with a hyphen.
  bool movedAside = false, journalAside = false;
  for (const auto& e : fs::directory_iterator(dir_ / "save")) {
    const std::string n = e.path().filename().string();
    movedAside = movedAside || n.rfind("save.db.corrupt-", 0) == 0;
    journalAside = journalAside || n.rfind("save.db-wal.corrupt-", 0) == 0;
  }
  switch (k.file) {
    case File::MovedAside:
      EXPECT_TRUE(movedAside);
      break;
    case File::Kept:
      EXPECT_FALSE(movedAside);
      EXPECT_FALSE(journalAside);
      EXPECT_TRUE(fs::is_regular_file(Db(dir_)));
      break;
    case File::Untouched:
      EXPECT_FALSE(movedAside);
      EXPECT_FALSE(journalAside);
      // Without fileThere, a save that was missing before and after would compare as two empty
      // strings and pass.
      EXPECT_TRUE(fileThere && ReadFile(Db(dir_)) == before) << "the save was changed";
      break;
    case File::JournalMovedAside:
      EXPECT_FALSE(movedAside);
      EXPECT_TRUE(journalAside);
      break;
  }
}

bool Write(const fs::path& dir, const std::string& bytes) {
  WriteFile(Db(dir), bytes);
  return true;
}

// The statements update rows of an existing save, so a kind using this must set needsBase.
bool Plant(const fs::path& dir, const std::string& sql) {
  Sql(Db(dir), sql);
  return true;
}

// Where only the game in progress is spoiled, as with 'hits' or 'life', the row expects the main
// screen but still a top score of 120: one bad value must not cost the lasting progress.
const Kind kKinds[] = {
    {"EmptyFile", false, [](const fs::path& d) { return Write(d, ""); }, Screen::MAIN, 0, File::MovedAside, "empty"},
    {"TruncatedFile", true,
     [](const fs::path& d) {
       const std::string bytes = ReadFile(Db(d));
       return Write(d, bytes.substr(0, bytes.size() / 2));
     },
     Screen::MAIN, 0, File::MovedAside, "moved it to"},
    {"Garbage", false,
     [](const fs::path& d) {
       std::string bytes(8192, '\0');
       // A fixed pattern, so each run gets the same bytes. Byte 0 is 0 and byte 1 is 2654435761 >>
       // 13 = 324027, cut to 0xBB, so the file lacks the "SQLite format 3" header.
       for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
       return Write(d, bytes);
     },
     Screen::MAIN, 0, File::MovedAside, "moved it to"},
    {"TextFile", false, [](const fs::path& d) { return Write(d, "topScore = 120\nisSoundOn = true\n"); }, Screen::MAIN,
     0, File::MovedAside, "moved it to"},
    {"FolderNamedSaveDb", false,
     [](const fs::path& d) {
       // The inner folder keeps save.db from being empty, so it could not be cleared by a plain
       // removal of an empty folder.
       fs::create_directories(Db(d) / "inside");
       return true;
     },
     Screen::MAIN, 0, File::MovedAside, "it is a folder"},
    {"StaleWalAndShmOfAnotherDatabase", true,
     [](const fs::path& d) {
       // Another program's database in WAL mode; its journal copied while it runs.
       const fs::path other = d / "other.db";
       sqlite3* h = nullptr;
       sqlite3_open(other.c_str(), &h);
       // Automatic checkpoints are off so that the 40 rows of 300 random bytes stay in the journal
       // rather than move into other.db.
       sqlite3_exec(h,
                    "PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0; CREATE TABLE t(x);"
                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40) "
                    "INSERT INTO t SELECT randomblob(300) FROM n;",
                    nullptr, nullptr, nullptr);
       // Must come before the close: when the last connection closes, SQLite normally checkpoints
       // the journal and deletes it.
       fs::copy_file(d / "other.db-wal", Db(d).string() + "-wal", fs::copy_options::overwrite_existing);
       sqlite3_close(h);
       // And an index that fits nothing.
       WriteFile(Db(d).string() + "-shm", std::string(32768, '\x5a'));
       return true;
     },
     Screen::PLAY, 120, File::JournalMovedAside, "journal"},
    {"NewerFormat", true, [](const fs::path& d) { return Plant(d, "PRAGMA user_version = 7;"); }, Screen::MAIN, 0,
     File::MovedAside, "format version 7"},
    {"RowOfTheWrongType", true,
     [](const fs::path& d) { return Plant(d, "UPDATE kv SET type = 'bool', value = 'true' WHERE key = 'hits';"); },
     Screen::MAIN, 120, File::Kept, "'hits' cannot be read"},
    {"UnreadableJson", true,
     [](const fs::path& d) { return Plant(d, "UPDATE kv SET value = '[[0.1,0.2' WHERE key = 'savedBubblePos';"); },
     Screen::MAIN, 120, File::Kept, "'savedBubblePos' cannot be read"},
    {"OutOfRangeValue", true, [](const fs::path& d) { return Plant(d, "UPDATE kv SET value = '17' WHERE key = 'life';"); },
     Screen::MAIN, 120, File::Kept, "'life' holds 17"},
    {"NumberWithTextAfterIt", true,
     [](const fs::path& d) { return Plant(d, "UPDATE kv SET value = '2' || char(0) || '7' WHERE key = 'nowScore';"); },
     Screen::PLAY, 120, File::Kept, "'nowScore'"},
    {"NegativeTopScore", true, [](const fs::path& d) { return Plant(d, "UPDATE kv SET value = '-5' WHERE key = 'topScore';"); },
     Screen::PLAY, 0, File::Kept, "'topScore' holds -5"},
    {"ListsOfDifferentLengths", true,
     [](const fs::path& d) { return Plant(d, "UPDATE kv SET value = '[1,2]' WHERE key = 'savedBubbleColor';"); },
     Screen::MAIN, 120, File::Kept, "'savedBubbleColor'"},
    {"ReadOnlyFolder", true,
     [](const fs::path& d) {
       // Read and enter for everyone, write for no one: the save can be opened for reading, but no
       // file can be created beside it.
       fs::permissions(d / "save", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                       fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
       return true;
     },
     Screen::PLAY, 120, File::Untouched, "in memory only", true, true},
    {"FullDisk", true, [](const fs::path&) { return false; }, Screen::PLAY, 120, File::Untouched, "in memory only"},
    {"SaveThePlayerCannotOpen", true,
     [](const fs::path& d) {
       fs::permissions(d / "save", fs::perms::all);
       // The folder stays open, so only the file's own mode is in the way. Under root the game
       // runs as another user, and owner-only access shuts it out; otherwise it runs as the owner,
       // so every bit has to go.
       fs::permissions(Db(d), Root() ? fs::perms::owner_read | fs::perms::owner_write : fs::perms::none);
       return true;
     },
     Screen::MAIN, 0, File::Untouched, "left as it is", true},
    {"WalThatIsAFolder", true,
     [](const fs::path& d) {
       // The database itself is good, so the row expects the saved game to come up while save.db
       // keeps its exact bytes.
       fs::create_directories(Db(d).string() + "-wal");
       return true;
     },
     Screen::PLAY, 120, File::Untouched, "save.db-wal is not a file"},
};

// The kind's name replaces the default numeric suffix, so a single kind can be picked with a test
// filter.
INSTANTIATE_TEST_SUITE_P(Kinds, DamagedStore, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace gb
