// Tests for the save store: every value type surviving a close and reopen, values of the
// wrong type or out of range reading as absent, batches landing whole or not at all, and a
// bad save.db being moved aside for a fresh one. The file is poked at directly through
// SQLite to plant rows and damage that the store itself would never write.
#include "platform/save_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/log.h"
#include "support/log_capture.h"

namespace gb {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// ---- helpers ------------------------------------------------------------------------

// A fresh folder per test, removed afterwards.
fs::path MakeTempDir() {
  // Valid only while a test is running, since gtest returns null here otherwise. Suite and test
  // name together keep the folders of different tests apart, and the process id keeps parallel
  // runs apart.
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "_" + info->name();
  // Parameterised tests carry slashes in their names, which would otherwise become nested folders:
  // "Both/SaveStoreKindTest" turns into "Both_SaveStoreKindTest". The cast is needed because
  // isalnum is undefined for negative char values.
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  fs::path dir = fs::temp_directory_path() / ("gb_save_" + std::to_string(::getpid()) + "_" + name);
  // The path is the same for every call within one test, so a second call empties the folder the
  // first one returned. GoodSave, called in loops, gets a new start for each round this way.
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// A direct connection to a database file, for planting and inspecting rows.
class RawDb {
 public:
  // sqlite3_open creates a missing file, which MakeDb relies on. The check is an EXPECT because
  // gtest's fatal assertions cannot be used in a constructor.
  explicit RawDb(const fs::path& path) {
    EXPECT_EQ(sqlite3_open(path.c_str(), &db_), SQLITE_OK);
    // The store under test may have the same file open, so wait up to two seconds for a lock
    // instead of failing at once with SQLITE_BUSY.
    sqlite3_busy_timeout(db_, 2000);
  }
  // sqlite3_close refuses to close a connection that still has open statements, so Query must
  // finalize its statement before it returns.
  ~RawDb() { sqlite3_close(db_); }
  RawDb(const RawDb&) = delete;
  RawDb& operator=(const RawDb&) = delete;

  // Runs SQL with positional text parameters; returns the first column of the first row.
  std::optional<std::string> Query(const std::string& sql, const std::vector<std::string>& params = {}) {
    // Compiles the first statement of sql and no more; use Exec for several separated by
    // semicolons. An empty optional means that no row came back or the SQL failed, while a NULL in
    // the first column gives an empty string. Numbers arrive as text, which is why callers compare
    // a count with "3".
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
      return std::nullopt;
    }
    // SQLite numbers its parameters from 1, so params[0] goes to ?1. Passing the length keeps a
    // value with odd bytes whole, and SQLITE_TRANSIENT makes SQLite take its own copy.
    for (size_t i = 0; i < params.size(); ++i) {
      sqlite3_bind_text(s, static_cast<int>(i + 1), params[i].data(), static_cast<int>(params[i].size()),
                        SQLITE_TRANSIENT);
    }
    std::optional<std::string> first;
    int rc;
    // Steps to the end even after the first value is found, so that a writing statement completes
    // and an error in a later row is still reported.
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
      if (!first) {
        // The text is fetched before its length, because sqlite3_column_bytes then reports the
        // size of the converted text, with any NUL inside it counted.
        const unsigned char* t = sqlite3_column_text(s, 0);
        first = t ? std::string(reinterpret_cast<const char*>(t), sqlite3_column_bytes(s, 0)) : "";
      }
    }
    if (rc != SQLITE_DONE) ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
    sqlite3_finalize(s);
    return first;
  }
  void Exec(const std::string& sql) {
    // sqlite3_exec runs every statement in the string in turn and stops at the first that fails.
    // The message it allocates must be released with sqlite3_free, which accepts null when there
    // was no error.
    char* err = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << (err ? err : "?");
    }
    sqlite3_free(err);
  }
  // Goes around the store's own checks, so a test can plant a type name or a value that no setter
  // would produce. A row already under the key is replaced.
  void Insert(const std::string& key, const std::string& type, const std::string& value) {
    Query("INSERT OR REPLACE INTO kv(key, type, value) VALUES(?1, ?2, ?3)", {key, type, value});
  }

 private:
  sqlite3* db_ = nullptr;
};

// Binary mode keeps the bytes exact for the before-and-after comparisons. A file that cannot be
// opened gives an empty string, not a failure.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary);
  out << bytes;
}

// The moved-aside databases in dir (not their -wal/-shm/-journal companions).
std::vector<fs::path> CorruptFiles(const fs::path& dir) {
  // Companions are left out so that one moved save counts as one, even when its journal moved with
  // it. Folders are counted too, which the test with a folder named save.db needs.
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    const bool companion = name.ends_with("-wal") || name.ends_with("-shm") || name.ends_with("-journal");
    if (name.starts_with("save.db.corrupt-") && !companion) out.push_back(e.path());
  }
  return out;
}

// Sets the fields by name, so the numbers written are just those passed in, including NaN and
// infinity for the refusal tests.
Quat MakeQuat(float x, float y, float z, float w) {
  Quat q;
  q.x = x;
  q.y = y;
  q.z = z;
  q.w = w;
  return q;
}

// Whether the getter for `type` finds a value under key.
bool ReadsAs(const SaveStore& s, SaveType type, const std::string& key) {
  // There is no default case, so compilers that warn about unhandled enumerators can point here
  // when SaveType grows. The final return covers a value outside the enum.
  switch (type) {
    case SaveType::Bool: return s.GetBool(key).has_value();
    case SaveType::Int: return s.GetInt(key).has_value();
    case SaveType::IntArray: return s.GetIntArray(key).has_value();
    case SaveType::IntList: return s.GetIntList(key).has_value();
    case SaveType::BoolList: return s.GetBoolList(key).has_value();
    case SaveType::Vec3List: return s.GetVec3List(key).has_value();
    case SaveType::Quat: return s.GetQuat(key).has_value();
    case SaveType::DateTime: return s.GetDateTime(key).has_value();
  }
  return false;
}

// The mismatch tests and OnePerType walk this list, so a new SaveType that is not added here goes
// unchecked by them without any failure.
constexpr SaveType kAllTypes[] = {SaveType::Bool,    SaveType::Int,      SaveType::IntArray,
                                  SaveType::IntList, SaveType::BoolList, SaveType::Vec3List,
                                  SaveType::Quat,    SaveType::DateTime};

// One value of one type: how to write it and whether what reads back is the same.
struct Sample {
  std::string name;
  SaveType type;
  // Type-erased, so that samples of different value types fit in one vector and can serve as gtest
  // parameters.
  std::function<void(SaveStore&, const std::string&)> write;
  std::function<bool(const SaveStore&, const std::string&)> readsBack;
};

// gtest finds this overload through the argument's namespace and uses it in failure messages;
// without it, it would dump the raw bytes of the struct.
void PrintTo(const Sample& s, std::ostream* os) { *os << s.name; }

// The lambdas hold copies of the value and of the two member pointers, so a Sample outlives this
// call. The comparison is exact, floats included: a value that comes back rounded in its last bit
// fails, and NaN could never pass as a sample.
template <typename T, typename SetFn, typename GetFn>
Sample MakeSample(std::string name, SaveType type, T v, SetFn set, GetFn get) {
  return Sample{std::move(name), type, [=](SaveStore& s, const std::string& k) { (s.*set)(k, v); },
                [=](const SaveStore& s, const std::string& k) {
                  const auto r = (s.*get)(k);
                  return r.has_value() && *r == v;
                }};
}

std::vector<Sample> Samples() {
  using S = SaveStore;
  // The smallest and the largest positive float, at the two ends of what a text form must carry.
  // Along with 0.1 and 1/3, which binary floats cannot hold exactly, they fail if the store writes
  // too few digits.
  const float denormal = std::numeric_limits<float>::denorm_min();
  const float big = std::numeric_limits<float>::max();
  return {
      MakeSample("BoolTrue", SaveType::Bool, true, &S::SetBool, &S::GetBool),
      MakeSample("BoolFalse", SaveType::Bool, false, &S::SetBool, &S::GetBool),
      MakeSample("IntZero", SaveType::Int, 0, &S::SetInt, &S::GetInt),
      MakeSample("IntMin", SaveType::Int, INT_MIN, &S::SetInt, &S::GetInt),
      MakeSample("IntMax", SaveType::Int, INT_MAX, &S::SetInt, &S::GetInt),
      MakeSample("IntArrayEmpty", SaveType::IntArray, std::vector<int>{}, &S::SetIntArray, &S::GetIntArray),
      MakeSample("IntArrayExtremes", SaveType::IntArray, std::vector<int>{INT_MIN, -1, 0, INT_MAX},
                 &S::SetIntArray, &S::GetIntArray),
      MakeSample("IntList", SaveType::IntList, std::vector<int>{3, 1, 4, 1, 5}, &S::SetIntList,
                 &S::GetIntList),
      MakeSample("BoolList", SaveType::BoolList, std::vector<bool>{true, false, false, true}, &S::SetBoolList,
                 &S::GetBoolList),
      MakeSample("BoolListEmpty", SaveType::BoolList, std::vector<bool>{}, &S::SetBoolList, &S::GetBoolList),
      MakeSample(
          "Vec3ListAwkwardFloats", SaveType::Vec3List,
          std::vector<Vec3>{{0.1f, -2.5f, 1.0f / 3.0f}, {denormal, -big, big}, {123456.789f, 1e-30f, -7.0f}},
          &S::SetVec3List, &S::GetVec3List),
      MakeSample("Vec3ListEmpty", SaveType::Vec3List, std::vector<Vec3>{}, &S::SetVec3List, &S::GetVec3List),
      MakeSample("Quat", SaveType::Quat, MakeQuat(0.1f, -0.2f, 0.3f, 0.927362f), &S::SetQuat, &S::GetQuat),
      MakeSample("QuatIdentity", SaveType::Quat, MakeQuat(0, 0, 0, 1), &S::SetQuat, &S::GetQuat),
      MakeSample("DateTime", SaveType::DateTime, DateTime{2026, 12, 22, 18, 39, 19}, &S::SetDateTime,
                 &S::GetDateTime),
      MakeSample("DateTimeLeapDay", SaveType::DateTime, DateTime{2024, 2, 29, 0, 0, 0}, &S::SetDateTime,
                 &S::GetDateTime),
      MakeSample("DateTimeLastMoment", SaveType::DateTime, DateTime{9999, 12, 31, 23, 59, 59},
                 &S::SetDateTime, &S::GetDateTime),
  };
}

// One sample per type, for the type-mismatch checks.
std::vector<Sample> OnePerType() {
  // Takes the first sample of each type, in the order of kAllTypes. For IntArray that is the empty
  // array, which has nothing but its type to tell it from an empty list. A type without a sample
  // would be left out silently.
  std::vector<Sample> out;
  for (SaveType t : kAllTypes) {
    for (const Sample& s : Samples()) {
      if (s.type == t) {
        out.push_back(s);
        break;
      }
    }
  }
  return out;
}

// ---- fixtures -----------------------------------------------------------------------

enum class Kind { Memory, Sqlite };

// Used inside generated test names, where gtest accepts letters, digits and underscores.
std::string KindName(Kind k) { return k == Kind::Memory ? "Memory" : "Sqlite"; }
void PrintTo(Kind k, std::ostream* os) { *os << KindName(k); }

// A store of either kind in its own folder. Reopen closes and reopens the SQLite file;
// for the memory store it keeps the same store (there is nothing to reopen).
class StoreHarness {
 public:
  // dir_ is declared before store_ and so is ready when Reopen uses it. The fatal check inside
  // Reopen ends that function alone: if opening fails, the constructor still completes and store_
  // is null.
  explicit StoreHarness(Kind kind) : kind_(kind), dir_(MakeTempDir()) { Reopen(); }
  // The store goes first, so its files are closed before the folder is deleted. The error_code
  // overload reports a failed removal without throwing, since an exception leaving a destructor
  // would end the whole test program.
  ~StoreHarness() {
    store_.reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  void Reopen() {
    if (kind_ == Kind::Memory) {
      if (!store_) store_ = MakeMemorySaveStore();
      return;
    }
    // The old store must be closed before the new one opens the same file; assigning directly
    // would have both open at once, and the new one would not be reading a closed file.
    store_.reset();
    store_ = OpenSqliteSaveStore(dir_.string());
    ASSERT_NE(store_, nullptr);
  }
  void Close() { store_.reset(); }
  // Not valid between Close and Reopen, when store_ is null. For SQLite, Reopen also destroys the
  // old object, so a reference taken earlier dangles; the tests call store() again after
  // reopening.
  SaveStore& store() { return *store_; }
  const fs::path& dir() const { return dir_; }
  fs::path db() const { return dir_ / "save.db"; }
  bool sqlite() const { return kind_ == Kind::Sqlite; }

 private:
  Kind kind_;
  fs::path dir_;
  std::unique_ptr<SaveStore> store_;
};

// log_ is declared before h_, so it is built first and destroyed last, and the capture covers the
// opening and closing of the store as well as the test body.
class SaveStoreKindTest : public ::testing::TestWithParam<Kind> {
 protected:
  LogCapture log_;
  StoreHarness h_{GetParam()};
};

INSTANTIATE_TEST_SUITE_P(Both, SaveStoreKindTest, ::testing::Values(Kind::Memory, Kind::Sqlite),
                         [](const auto& info) { return KindName(info.param); });

class SqliteTest : public ::testing::Test {
 protected:
  LogCapture log_;
  StoreHarness h_{Kind::Sqlite};
};

// ---- round trips --------------------------------------------------------------------

class RoundTripTest : public ::testing::TestWithParam<std::tuple<Kind, Sample>> {};

TEST_P(RoundTripTest, ValueSurvivesCloseAndReopen) {
  const auto& [kind, sample] = GetParam();
  LogCapture log;
  StoreHarness h(kind);
  // The value is read twice on purpose: once from the store that wrote it, and once after Reopen,
  // when the SQLite kind has nothing but the file to read from.
  sample.write(h.store(), "value");
  EXPECT_TRUE(sample.readsBack(h.store(), "value"));
  h.Reopen();
  EXPECT_TRUE(h.store().Has("value"));
  EXPECT_TRUE(sample.readsBack(h.store(), "value"));
  // gtest evaluates the streamed part just when the check fails, so front() is not reached on an
  // empty list.
  EXPECT_TRUE(log.lines().empty()) << log.lines().front();
}

// Combine pairs each kind with each sample: 17 samples and 2 kinds give 34 tests, with names such
// as "Sqlite_IntMin". Sample names must therefore be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(AllTypes, RoundTripTest,
                         ::testing::Combine(::testing::Values(Kind::Memory, Kind::Sqlite),
                                            ::testing::ValuesIn(Samples())),
                         [](const auto& info) {
                           return KindName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
                         });

TEST_P(SaveStoreKindTest, EachWriteReplacesTheKeyAndOnlyItsOwnTypeReadsIt) {
  // The key is not removed between rounds, so each round also proves that a write replaces the
  // type along with the value. The seven other getters must then find nothing under it.
  for (const Sample& writer : OnePerType()) {
    SCOPED_TRACE(SaveTypeName(writer.type));
    writer.write(h_.store(), "k");  // overwrites whatever type the key held before
    h_.Reopen();
    EXPECT_TRUE(h_.store().Has("k"));
    EXPECT_TRUE(writer.readsBack(h_.store(), "k"));
    for (SaveType reader : kAllTypes) {
      if (reader != writer.type) {
        EXPECT_FALSE(ReadsAs(h_.store(), reader, "k")) << "read as " << SaveTypeName(reader);
      }
    }
  }
}

TEST_P(SaveStoreKindTest, AbsentAndRemovedKeysReadAsAbsent) {
  // Two kinds of absence: a key that was written and then removed, and one that never existed,
  // whose removal must do no harm. After Reopen the SQLite kind shows that the removal reached the
  // file.
  h_.store().SetInt("gone", 3);
  h_.store().Remove("gone");
  h_.store().Remove("never-there");
  h_.Reopen();
  for (const char* key : {"gone", "never-there"}) {
    EXPECT_FALSE(h_.store().Has(key));
    for (SaveType t : kAllTypes) EXPECT_FALSE(ReadsAs(h_.store(), t, key)) << key;
  }
}

TEST_P(SaveStoreKindTest, AwkwardKeysArePlainKeys) {
  const std::vector<std::string> keys = {
      "x'); DROP TABLE kv;--", "", "\"quoted\"", "a%_b*", "ключ ✓", "two\nlines", "X'); DROP TABLE kv;--"};
  // Each key stores its own index, so two keys that were mixed up show as a wrong number. The
  // first and the last differ just in the case of one letter: if case were ignored, the first
  // would read 6 instead of 0.
  for (size_t i = 0; i < keys.size(); ++i) h_.store().SetInt(keys[i], static_cast<int>(i));
  h_.Reopen();
  for (size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(h_.store().GetInt(keys[i]), static_cast<int>(i)) << keys[i];
  }
  // A key cut off at its quote character would have been stored as plain "x".
  EXPECT_FALSE(h_.store().Has("x"));
  if (h_.sqlite()) {
    h_.Close();
    RawDb raw(h_.db());
    // The row count shows that the table survived the DROP TABLE text and that all seven keys, the
    // empty one included, have a row of their own.
    EXPECT_EQ(raw.Query("SELECT count(*) FROM kv"), std::to_string(keys.size()));
    EXPECT_EQ(raw.Query("SELECT value FROM kv WHERE key = ?1", {keys[0]}), "0");
  }
}

// ---- values that cannot be stored ---------------------------------------------------

struct RefusedWrite {
  const char* name;
  std::function<void(SaveStore&)> write;
};

TEST_P(SaveStoreKindTest, UnstorableValuesAreRefusedAndTheOldValueStays) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const RefusedWrite cases[] = {
      {"vec3 NaN",
       [&](SaveStore& s) {
         // The first point is good, so this also shows that one bad coordinate refuses the whole
         // list rather than storing the part before it.
         s.SetVec3List("k", {{1, 2, 3}, {0, nan, 0}});
       }},
      {"vec3 -inf",
       [&](SaveStore& s) {
         s.SetVec3List("k", {{-inf, 0, 0}});
       }},
      {"quat inf", [&](SaveStore& s) { s.SetQuat("k", MakeQuat(0, 0, inf, 1)); }},
      {"quat NaN w", [&](SaveStore& s) { s.SetQuat("k", MakeQuat(0, 0, 0, nan)); }},
      {"30 February",
       [](SaveStore& s) {
         s.SetDateTime("k", {2026, 2, 30, 12, 0, 0});
       }},
      {"29 February, not a leap year",
       [](SaveStore& s) {
         // 2100 divides by 4 and by 100 but not by 400, so it has no 29 February; a rule that
         // looked just at the division by 4 would let this through.
         s.SetDateTime("k", {2100, 2, 29, 12, 0, 0});
       }},
      {"31 April",
       [](SaveStore& s) {
         s.SetDateTime("k", {2026, 4, 31, 12, 0, 0});
       }},
      {"month 13",
       [](SaveStore& s) {
         s.SetDateTime("k", {2026, 13, 1, 0, 0, 0});
       }},
      {"hour 24",
       [](SaveStore& s) {
         s.SetDateTime("k", {2026, 1, 1, 24, 0, 0});
       }},
      {"second 60",
       [](SaveStore& s) {
         // Minutes end at second 59 here, so a leap second is refused like any other field out of
         // range.
         s.SetDateTime("k", {2026, 1, 1, 0, 0, 60});
       }},
      {"year 0",
       [](SaveStore& s) {
         s.SetDateTime("k", {0, 1, 1, 0, 0, 0});
       }},
      {"year 10000",
       [](SaveStore& s) {
         s.SetDateTime("k", {10000, 1, 1, 0, 0, 0});
       }},
      {"negative minute",
       [](SaveStore& s) {
         s.SetDateTime("k", {2026, 1, 1, 0, -1, 0});
       }},
  };
  for (const RefusedWrite& c : cases) {
    SCOPED_TRACE(c.name);
    // The old value is an int while the refused ones are of other types, so a write that slipped
    // through would leave GetInt with nothing to find, not merely with another number.
    h_.store().SetInt("k", 5);
    // Each case writes the same key, so without this the message of an earlier case would satisfy
    // the check below.
    log_.Clear();
    c.write(h_.store());
    EXPECT_TRUE(log_.Contains("'k'"));
    // Reopening makes the check look at what is in the file and not at a copy the store may hold.
    h_.Reopen();
    EXPECT_EQ(h_.store().GetInt("k"), 5);
  }
}

// ---- stored values that cannot be read ----------------------------------------------

struct PlantedRow {
  const char* name;
  const char* type;
  const char* value;
  // True when at least one getter must accept the row; when false, all eight must turn it down,
  // not just the one that matches its type name.
  bool readable;
};

void PrintTo(const PlantedRow& c, std::ostream* os) { *os << c.name; }

class PlantedRowTest : public ::testing::TestWithParam<PlantedRow> {};

TEST_P(PlantedRowTest, OnlyWellFormedInRangeValuesRead) {
  const PlantedRow& row = GetParam();
  LogCapture log;
  StoreHarness h(Kind::Sqlite);
  {
    RawDb raw(h.db());  // planted while the store is open, as another writer would
    raw.Insert("k", row.type, row.value);
  }
  // Stops asking once a getter has found a value. For an unreadable row each getter is tried, so
  // "1" stored as bool must not come back through GetInt either.
  bool anyReads = false;
  for (SaveType t : kAllTypes) anyReads = anyReads || ReadsAs(h.store(), t, "k");
  EXPECT_EQ(anyReads, row.readable) << row.type << " " << row.value;
  // Has tells whether a row exists, not whether it can be read, so it stays true for the bad rows
  // too.
  EXPECT_TRUE(h.store().Has("k"));
  if (!row.readable) {
    EXPECT_TRUE(log.Contains("'k'"));
  }
}

// Most rows sit just past a limit or one step from a valid form. 2147483648 is one above INT_MAX.
// 1e39 fits a double but not a float, whose largest value is about 3.4e38, and 1e999 is too big
// even for a double. "4.0" is refused as an int although it is whole, while vector coordinates may
// be written as integers. The last two rows have a value that would parse, under a type name the
// store does not know.
const PlantedRow kPlantedRows[] = {
    {"BoolTrue", "bool", "true", true},
    {"BoolAsNumber", "bool", "1", false},
    {"BoolAsString", "bool", "\"true\"", false},
    {"BoolTruncated", "bool", "tru", false},
    {"EmptyValue", "bool", "", false},
    {"IntLowest", "int", "-2147483648", true},
    {"IntHighest", "int", "2147483647", true},
    {"IntAboveInt32", "int", "2147483648", false},
    {"IntBelowInt32", "int", "-2147483649", false},
    {"IntHuge", "int", "99999999999999999999999", false},
    {"IntWithFraction", "int", "4.5", false},
    {"IntWrittenAsFloat", "int", "4.0", false},
    {"IntAsString", "int", "\"4\"", false},
    {"IntTrailingJunk", "int", "4 5", false},
    {"IntArrayFine", "int_array", "[1,-2,3]", true},
    {"IntArrayWithString", "int_array", "[1,\"2\"]", false},
    {"IntArrayOutOfRange", "int_array", "[1,2147483648]", false},
    {"IntArrayObject", "int_array", "{\"a\":1}", false},
    {"IntArrayScalar", "int_array", "1", false},
    {"IntListWithFloat", "int_list", "[1.5]", false},
    {"IntListWithNull", "int_list", "[1,null]", false},
    {"BoolListWithNumber", "bool_list", "[true,0]", false},
    {"Vec3ListFine", "vec3_list", "[[1,2.5,-3e10],[0,0,0]]", true},
    {"Vec3ListShortPoint", "vec3_list", "[[1,2]]", false},
    {"Vec3ListLongPoint", "vec3_list", "[[1,2,3,4]]", false},
    {"Vec3ListStringCoordinate", "vec3_list", "[[1,2,\"3\"]]", false},
    {"Vec3ListBeyondFloat", "vec3_list", "[[1e39,0,0]]", false},
    {"Vec3ListNullPoint", "vec3_list", "[[1,2,3],null]", false},
    {"Vec3ListFlat", "vec3_list", "[1,2,3]", false},
    {"QuatFine", "quat", "[0,0,0,1]", true},
    {"QuatThreeNumbers", "quat", "[0,0,1]", false},
    {"QuatFiveNumbers", "quat", "[0,0,0,1,0]", false},
    {"QuatObject", "quat", "{\"x\":0,\"y\":0,\"z\":0,\"w\":1}", false},
    {"QuatOverflowsDouble", "quat", "[1e999,0,0,1]", false},
    {"QuatNaNWord", "quat", "[NaN,0,0,1]", false},
    {"DateTimeFine", "datetime", "\"2026-12-22T18:39:19\"", true},
    {"DateTime30February", "datetime", "\"2026-02-30T00:00:00\"", false},
    {"DateTime29FebruaryCommonYear", "datetime", "\"2025-02-29T00:00:00\"", false},
    {"DateTimeMonth13", "datetime", "\"2026-13-01T00:00:00\"", false},
    {"DateTimeHour24", "datetime", "\"2026-12-22T24:00:00\"", false},
    {"DateTimeSpaceSeparator", "datetime", "\"2026-12-22 18:39:19\"", false},
    {"DateTimeNoSeconds", "datetime", "\"2026-12-22T18:39\"", false},
    {"DateTimeWithZone", "datetime", "\"2026-12-22T18:39:19Z\"", false},
    {"DateTimeSignedField", "datetime", "\"2026-+1-22T18:39:19\"", false},
    {"DateTimeUnquoted", "datetime", "20261222", false},
    {"UnknownType", "float", "1.5", false},
    {"TypeNameWrongCase", "INT", "1", false},
};

INSTANTIATE_TEST_SUITE_P(Rows, PlantedRowTest, ::testing::ValuesIn(kPlantedRows),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- batches ------------------------------------------------------------------------

TEST_P(SaveStoreKindTest, BatchIsSeenInsideAndLandsWholeOnCommit) {
  // This reference serves up to the Reopen below; afterwards the SQLite store is a new object and
  // must be fetched again.
  SaveStore& s = h_.store();
  s.SetInt("a", 1);
  s.SetInt("b", 2);
  s.SetInt("c", 3);
  s.BeginBatch();
  s.SetInt("a", 10);
  s.Remove("b");
  s.SetBool("d", true);
  s.SetInt("c", 30);
  s.SetBool("c", false);  // the last write of a key in a batch is the one kept
  EXPECT_TRUE(s.InBatch());
  EXPECT_EQ(s.GetInt("a"), 10);
  EXPECT_FALSE(s.Has("b"));
  EXPECT_EQ(s.GetBool("d"), true);
  // The later bool replaced the int 30 inside the batch, and the committed 3 must not show through
  // from underneath.
  EXPECT_FALSE(s.GetInt("c").has_value());
  if (h_.sqlite()) {  // nothing of the batch is in the file yet
    // A second connection sees just what is committed: a is still 1, and the count of 3 is a, b
    // and c, with b not yet removed and d not yet added.
    RawDb raw(h_.db());
    EXPECT_EQ(raw.Query("SELECT value FROM kv WHERE key = 'a'"), "1");
    EXPECT_EQ(raw.Query("SELECT count(*) FROM kv"), "3");
  }
  EXPECT_TRUE(s.CommitBatch());
  EXPECT_FALSE(s.InBatch());
  h_.Reopen();
  EXPECT_EQ(h_.store().GetInt("a"), 10);
  EXPECT_FALSE(h_.store().Has("b"));
  EXPECT_EQ(h_.store().GetBool("c"), false);
  EXPECT_EQ(h_.store().GetBool("d"), true);
}

TEST_P(SaveStoreKindTest, AbandonedBatchLeavesThePreviousOneWhole) {
  SaveStore& s = h_.store();
  s.BeginBatch();
  s.SetInt("level", 4);
  s.SetIntList("stars", {3, 2});
  // This first batch has to land, or the checks after the abandoned one would have nothing to
  // compare with.
  ASSERT_TRUE(s.CommitBatch());
  s.BeginBatch();
  s.SetInt("level", 5);
  s.Remove("stars");
  s.SetBool("new", true);
  s.AbandonBatch();
  EXPECT_FALSE(s.InBatch());
  // Reads go back to the committed value as soon as the batch is dropped, without waiting for a
  // reopen.
  EXPECT_EQ(s.GetInt("level"), 4);
  h_.Reopen();
  EXPECT_EQ(h_.store().GetInt("level"), 4);
  EXPECT_EQ(h_.store().GetIntList("stars"), (std::vector<int>{3, 2}));
  EXPECT_FALSE(h_.store().Has("new"));
}

TEST_P(SaveStoreKindTest, SecondBeginKeepsTheOpenBatch) {
  SaveStore& s = h_.store();
  s.BeginBatch();
  s.SetInt("a", 1);
  // The second begin is logged and otherwise changes nothing: batches do not nest and the writes
  // so far are not thrown away. The single commit below therefore stores a, written before it, as
  // well as b, written after it.
  s.BeginBatch();
  EXPECT_TRUE(log_.Contains("already open"));
  s.SetInt("b", 2);
  EXPECT_TRUE(s.CommitBatch());
  h_.Reopen();
  EXPECT_EQ(h_.store().GetInt("a"), 1);
  EXPECT_EQ(h_.store().GetInt("b"), 2);
}

TEST_F(SqliteTest, StoreDestroyedMidBatchLeavesThePreviousBatchWhole) {
  h_.store().BeginBatch();
  h_.store().SetInt("coins", 100);
  h_.store().SetDateTime("last", {2026, 1, 2, 3, 4, 5});
  ASSERT_TRUE(h_.store().CommitBatch());
  h_.store().BeginBatch();
  h_.store().SetInt("coins", 0);
  h_.store().Remove("last");
  // This destroys the store in the normal way, so it checks that the destructor drops an open
  // batch and does not commit it. The kill test further down ends a real process.
  h_.Close();  // the game is killed before the save commits
  h_.Reopen();
  EXPECT_EQ(h_.store().GetInt("coins"), 100);
  EXPECT_EQ(h_.store().GetDateTime("last"), (DateTime{2026, 1, 2, 3, 4, 5}));
}

TEST_F(SqliteTest, FailedCommitStoresNothingOfTheBatch) {
  h_.store().SetInt("a", 1);
  {
    // Make the file refuse one row of the batch, after an earlier row has been written.
    RawDb raw(h_.db());
    // The trigger fires as the row for m goes in. RAISE(ABORT) undoes just the statement that
    // failed and leaves its transaction open, so the row already written for a disappears only if
    // the store itself rolls back.
    raw.Exec(
        "CREATE TRIGGER refuse BEFORE INSERT ON kv WHEN NEW.key = 'm' BEGIN SELECT RAISE(ABORT, 'refused'); "
        "END");
  }
  h_.store().BeginBatch();
  h_.store().SetInt("a", 2);
  h_.store().SetInt("m", 3);
  h_.store().SetInt("z", 4);
  // A failed commit still closes the batch. Reads then show the old a of 1, and z, which came
  // after the refused row, is absent as well.
  EXPECT_FALSE(h_.store().CommitBatch());
  EXPECT_TRUE(log_.Contains("refused"));
  EXPECT_FALSE(h_.store().InBatch());
  EXPECT_EQ(h_.store().GetInt("a"), 1);
  EXPECT_FALSE(h_.store().Has("z"));
  h_.store().SetInt("a", 5);  // the store still works afterwards
  h_.Reopen();
  EXPECT_EQ(h_.store().GetInt("a"), 5);
  EXPECT_FALSE(h_.store().Has("m"));
  EXPECT_FALSE(h_.store().Has("z"));
}

// ---- the file ------------------------------------------------------------------------

TEST_F(SqliteTest, FileLayoutAndSingleWritesAreVisibleAtOnce) {
  SaveStore& s = h_.store();
  s.SetBool("b", true);
  s.SetInt("i", 42);
  s.SetIntArray("ia", {1, 2});
  s.SetBoolList("bl", {true, false});
  s.SetVec3List("v", {{1, 2, 3}, {0.5f, -0.25f, 8}});
  s.SetQuat("q", MakeQuat(0.5f, 0.25f, 0.125f, 1));
  s.SetDateTime("t", {2026, 12, 22, 18, 39, 19});

  RawDb raw(h_.db());  // the store is still open: each write outside a batch is already committed
  EXPECT_EQ(raw.Query("PRAGMA journal_mode"), "wal");
  EXPECT_EQ(raw.Query("PRAGMA user_version"), "1");
  // One line describes the whole table: for each column its name, type, NOT NULL flag and place in
  // the primary key. The column notnull is quoted because the word is also an SQL keyword.
  EXPECT_EQ(raw.Query("SELECT group_concat(name || ' ' || type || ' ' || \"notnull\" || ' ' || pk, ', ') "
                      "FROM pragma_table_info('kv')"),
            "key TEXT 1 1, type TEXT 1 0, value TEXT 1 0");
  // The type names and the shape of each value are the file format. Changing one of them makes
  // existing saves unreadable, so a failure here calls for a thought about old files and the
  // format version.
  const struct {
    const char* key;
    const char* type;
    Json value;
  } rows[] = {
      {"b", "bool", true},
      {"i", "int", 42},
      {"ia", "int_array", {1, 2}},
      {"bl", "bool_list", {true, false}},
      {"v", "vec3_list", Json::array({Json::array({1.0, 2.0, 3.0}), Json::array({0.5, -0.25, 8.0})})},
      {"q", "quat", Json::array({0.5, 0.25, 0.125, 1.0})},  // x, y, z, w
      {"t", "datetime", "2026-12-22T18:39:19"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.key);
    EXPECT_EQ(raw.Query("SELECT type FROM kv WHERE key = ?1", {r.key}), r.type);
    const auto text = raw.Query("SELECT value FROM kv WHERE key = ?1", {r.key});
    ASSERT_TRUE(text.has_value());
    // Compares parsed values and not text, so spacing and the way a number is written may differ
    // while the content may not.
    EXPECT_EQ(Json::parse(*text), r.value) << *text;
  }
}

// A save.db the store cannot use, made in the folder before the store opens it.
struct BadFile {
  const char* name;
  // Gets the path of save.db itself, in a folder that is empty so far, and must leave the file
  // closed, since its bytes are read right afterwards.
  std::function<void(const fs::path& db)> make;
  bool withWal;  // leave a stray -wal beside it, which must move with it
};

void PrintTo(const BadFile& c, std::ostream* os) { *os << c.name; }

class BadFileTest : public ::testing::TestWithParam<BadFile> {};

TEST_P(BadFileTest, IsMovedAsideForAFreshStore) {
  const BadFile& c = GetParam();
  const fs::path dir = MakeTempDir();
  const fs::path db = dir / "save.db";
  c.make(db);
  if (c.withWal) WriteFile(dir / "save.db-wal", "stray journal bytes");
  // Taken before the store opens, because the file moved aside has to match it byte for byte:
  // moving must not repair, shorten or empty it.
  const std::string original = ReadFile(db);
  LogCapture log;

  auto store = OpenSqliteSaveStore(dir.string());
  ASSERT_NE(store, nullptr);
  // Some of the bad files do hold a 'k', for example the one in the newer format, so this shows
  // that nothing was carried over from them.
  EXPECT_FALSE(store->Has("k"));
  EXPECT_FALSE(store->GetInt("k").has_value());

  const auto moved = CorruptFiles(dir);
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(ReadFile(moved[0]), original);
  EXPECT_TRUE(log.Contains(moved[0].filename().string())) << (log.lines().empty() ? "" : log.lines()[0]);
  if (c.withWal) {
    // The journal keeps its suffix after the new name, so the moved pair still belongs together.
    EXPECT_EQ(ReadFile(moved[0].string() + "-wal"), "stray journal bytes");
  }

  // The fresh store keeps what is written to it, and reopening it moves nothing more.
  store->SetInt("k", 9);
  store.reset();
  store = OpenSqliteSaveStore(dir.string());
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->GetInt("k"), 9);
  // Still one: the reopened file was accepted as good and not moved aside a second time.
  EXPECT_EQ(CorruptFiles(dir).size(), 1u);
  store.reset();
  fs::remove_all(dir);
}

// The connection closes when this returns, so the caller can read or damage a finished file.
void MakeDb(const fs::path& db, const std::string& sql) {
  RawDb raw(db);
  raw.Exec(sql);
}

// The cases run from files that are no database at all to sound databases that are not this
// store's: another table, other columns, another version. The store must treat them alike, so a
// file that SQLite opens without complaint is not enough to be accepted.
const BadFile kBadFiles[] = {
    {"Empty", [](const fs::path& db) { WriteFile(db, ""); }, false},
    {"Truncated",
     [](const fs::path& db) {
       MakeDb(db,
              "CREATE TABLE kv(key TEXT PRIMARY KEY NOT NULL, type TEXT NOT NULL, value TEXT NOT NULL);"
              "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
              "INSERT INTO kv SELECT 'key' || i, 'int', i FROM n;"
              "PRAGMA user_version = 1;");
       const std::string bytes = ReadFile(db);
       // Guards the cut below: a file this long keeps its header, so it still looks like a
       // database at first. A fatal check in a lambda leaves just the lambda.
       ASSERT_GT(bytes.size(), 3000u);
       // The extra 100 bytes make the cut fall inside a page, not on a page boundary.
       WriteFile(db, bytes.substr(0, bytes.size() / 2 + 100));
     },
     false},
    {"TextFile", [](const fs::path& db) { WriteFile(db, "topScore=120\nisSoundOn=true\n"); }, true},
    {"Garbage",
     [](const fs::path& db) { WriteFile(db, std::string(4096, 'x') + "definitely not a database"); }, true},
    {"ShortGarbage", [](const fs::path& db) { WriteFile(db, "oops"); }, false},
    {"SomeoneElsesDatabase",
     [](const fs::path& db) {
       MakeDb(db, "CREATE TABLE scores(name TEXT, points INT); INSERT INTO scores VALUES('k', 1);");
     },
     false},
    {"WrongColumns",
     [](const fs::path& db) {
       MakeDb(db, "CREATE TABLE kv(key TEXT PRIMARY KEY, value BLOB); PRAGMA user_version = 1;");
     },
     false},
    {"NewerFormat",
     [](const fs::path& db) {
       // The table and its row are exactly what the store would write; the version of 2, where the
       // store writes 1, is the sole reason to set the file aside.
       MakeDb(db,
              "CREATE TABLE kv(key TEXT PRIMARY KEY NOT NULL, type TEXT NOT NULL, value TEXT NOT NULL);"
              "INSERT INTO kv VALUES('k', 'int', '1'); PRAGMA user_version = 2;");
     },
     false},
    {"DamagedPages",
     [](const fs::path& db) {
       // The page size has to be set before the first table is created, because it is fixed from
       // then on. With 1024-byte pages the damage below can be aimed at whole pages.
       MakeDb(db,
              "PRAGMA page_size = 1024;"
              "CREATE TABLE kv(key TEXT PRIMARY KEY NOT NULL, type TEXT NOT NULL, value TEXT NOT NULL);"
              "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
              "INSERT INTO kv SELECT 'key' || i, 'int', i FROM n;"
              "PRAGMA user_version = 1;");
       std::string bytes = ReadFile(db);
       ASSERT_GT(bytes.size(), 4096u);
       // Overwrites bytes 1024 to 4095, which are pages 2 to 4, with a changing pattern. Page 1
       // keeps the header, the table definition and the version, so the damage shows only to a
       // store that looks beyond them.
       for (size_t i = 1024; i < 4096; ++i) bytes[i] = static_cast<char>(0xA5 ^ (i * 7));
       WriteFile(db, bytes);
     },
     false},
};

INSTANTIATE_TEST_SUITE_P(Files, BadFileTest, ::testing::ValuesIn(kBadFiles),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SaveStoreFolderTest, RepeatedBadFilesEachGetTheirOwnName) {
  const fs::path dir = MakeTempDir();
  LogCapture log;
  for (int i = 0; i < 3; ++i) {
    // The store opened in the previous round was closed at the end of its statement and left a
    // good save.db, which this replaces with another bad file. All three rounds can fall within
    // the same second, so the time alone cannot make the names differ.
    WriteFile(dir / "save.db", "bad file " + std::to_string(i) + std::string(600, '!'));
    ASSERT_NE(OpenSqliteSaveStore(dir.string()), nullptr);
  }
  EXPECT_EQ(CorruptFiles(dir).size(), 3u);  // none overwrote another, even within one second
  fs::remove_all(dir);
}

TEST(SaveStoreFolderTest, FolderThatIsAFileGivesNoStoreAndSaysSo) {
  const fs::path dir = MakeTempDir();
  WriteFile(dir / "not-a-folder", "x");
  LogCapture log;
  // The path exists but is a file, so no folder can be made there. The caller gets null and a log
  // line, not an exception.
  EXPECT_EQ(OpenSqliteSaveStore((dir / "not-a-folder").string()), nullptr);
  EXPECT_FALSE(log.lines().empty());
  fs::remove_all(dir);
}

TEST(SaveStoreFolderTest, MissingFolderIsCreated) {
  const fs::path dir = MakeTempDir();
  LogCapture log;
  // Two levels are missing, so creating just the last one would not do.
  auto store = OpenSqliteSaveStore((dir / "deeper" / "still").string());
  ASSERT_NE(store, nullptr);
  store->SetInt("k", 1);
  store.reset();
  EXPECT_TRUE(fs::exists(dir / "deeper" / "still" / "save.db"));
  EXPECT_FALSE(fs::exists(dir / "deeper" / "still" / "save.db-wal"));  // a clean close folds the journal in
  fs::remove_all(dir);
}

// A first start's save.db holds its table from the moment it appears, so a start stopped
// before its first save never leaves an empty file; a half-made one from such a start is
// made again, silently.
TEST(SaveStoreFolderTest, AFirstStartsSaveIsWholeFromTheMomentItAppears) {
  const fs::path dir = MakeTempDir();
  // Begins with the text that opens a SQLite file and is longer than the 100-byte header (15 + 90
  // = 105 bytes), yet describes no database. A check of the opening words alone would take it for
  // a finished one.
  const std::string halfMadeDatabase = std::string("SQLite format 3") + std::string(90, '\0');
  for (const std::string& leftover : {std::string(), std::string("half made"), halfMadeDatabase}) {
    SCOPED_TRACE(leftover.size());
    // Makes each round a first start again, since the round before left a good save.db. In the
    // first round there is nothing to delete, which fs::remove does not treat as an error.
    fs::remove(dir / "save.db");
    if (!leftover.empty()) WriteFile(dir / "save.db.new", leftover);
    LogCapture log;
    auto store = OpenSqliteSaveStore(dir.string());
    ASSERT_NE(store, nullptr);
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();
    EXPECT_GT(fs::file_size(dir / "save.db"), 0u);  // before any save, even with the store still open
    // The leftover must be gone as well, and it must not be counted as a corrupt save: it never
    // held anything the player had saved.
    EXPECT_FALSE(fs::exists(dir / "save.db.new"));
    EXPECT_TRUE(CorruptFiles(dir).empty());
    store->SetInt("k", 3);
    store.reset();
    store = OpenSqliteSaveStore(dir.string());
    EXPECT_EQ(store->GetInt("k"), 3);
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();
  }
  fs::remove_all(dir);
}

TEST(SaveStoreFolderTest, FileLockedByAnotherProgramIsLeftAlone) {
  const fs::path dir = MakeTempDir();
  {
    auto store = OpenSqliteSaveStore(dir.string());
    ASSERT_NE(store, nullptr);
    store->SetInt("k", 7);
  }
  {
    // Another program holds the file in exclusive rollback-journal mode.
    RawDb other(dir / "save.db");
    // Under WAL, readers get in even during BEGIN EXCLUSIVE. In rollback-journal mode the
    // exclusive lock shuts them out too, so the store cannot even read the file. The switch works
    // because the store above is already closed.
    other.Exec("PRAGMA journal_mode = DELETE");
    other.Exec("BEGIN EXCLUSIVE");
    other.Exec("UPDATE kv SET value = '8' WHERE key = 'k'");
    LogCapture log;
    EXPECT_EQ(OpenSqliteSaveStore(dir.string()), nullptr);
    EXPECT_TRUE(log.Contains("in use"));
    // A file that cannot be read because it is locked must not be taken for a damaged one; moving
    // it aside would pull a good save from under the other program.
    EXPECT_TRUE(CorruptFiles(dir).empty());
    // Undoes the 8, so the 7 found below shows that the original save came through.
    other.Exec("ROLLBACK");
  }
  auto store = OpenSqliteSaveStore(dir.string());
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->GetInt("k"), 7);
  store.reset();
  fs::remove_all(dir);
}

// A game killed at any moment, while it opens its save or in the middle of saving, keeps the
// last save that was reported done, whole: the kill lands at several points of a child that
// opens the store again and again and saves a counter with a list that must agree with it.
TEST(SaveStoreKillTest, AKillAtAnyMomentKeepsTheLastWholeSave) {
  const fs::path dir = MakeTempDir();
  {
    auto store = OpenSqliteSaveStore(dir.string());
    ASSERT_NE(store, nullptr);
    // A known start: the child reads topScore without checking that it is there, and the first
    // comparison needs a counter of 0.
    store->BeginBatch();
    store->SetInt("topScore", 0);
    store->SetIntList("savedBubbleColor", std::vector<int>(200, 0));
    ASSERT_TRUE(store->CommitBatch());
  }
  int last = 0;
  for (const int delayMs : {0, 1, 2, 4, 7, 11, 16, 25}) {
    SCOPED_TRACE("killed after " + std::to_string(delayMs) + " ms");
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // The child inherits a copy of any text still buffered in stdio, so it is written out first to
    // keep it from appearing twice.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(fds[0]);
      // Runs until it is killed. The exit codes 3, 4 and 5 tell a failed open, commit and report
      // apart, and _exit is used so that the child does not run the exit handlers it inherited
      // from the test program.
      for (int round = 0;; ++round) {
        // Every few saves the game starts again: the kill also lands while the store opens.
        auto store = OpenSqliteSaveStore(dir.string());
        if (!store) ::_exit(3);
        int n = *store->GetInt("topScore");
        for (int i = 0; i < 4; ++i) {
          ++n;
          store->BeginBatch();
          store->SetInt("topScore", n);
          store->SetIntList("savedBubbleColor", std::vector<int>(200, n));
          if (!store->CommitBatch()) ::_exit(4);
          // The number is sent after its commit has returned, so every number the parent reads
          // stands for a save reported done. A write this small to a pipe is atomic, so a kill
          // cannot leave half a number behind.
          if (::write(fds[1], &n, sizeof n) != static_cast<ssize_t>(sizeof n)) ::_exit(5);
        }
      }
    }
    ::close(fds[1]);
    ::usleep(static_cast<useconds_t>(delayMs) * 1000);
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // If the child was not ended by the signal, one of its own steps failed and the exit code says
    // which.
    EXPECT_TRUE(WIFSIGNALED(status)) << "the child ended by itself with " << WEXITSTATUS(status);
    // Reads everything the child reported and keeps the last number. The loop ends because the
    // parent has closed its own writing end: with the child gone as well, read returns 0 once the
    // pipe is empty.
    int n = 0;
    while (::read(fds[0], &n, sizeof n) == static_cast<ssize_t>(sizeof n)) last = n;
    ::close(fds[0]);

    LogCapture log;
    auto store = OpenSqliteSaveStore(dir.string());
    ASSERT_NE(store, nullptr);
    EXPECT_TRUE(log.lines().empty()) << log.lines()[0];
    EXPECT_TRUE(CorruptFiles(dir).empty());
    const std::optional<int> score = store->GetInt("topScore");
    ASSERT_TRUE(score.has_value());
    // Done saves are kept; at most the one under way when killed lands beyond them.
    EXPECT_GE(*score, last);
    // If 41 was the last number reported, the child may have committed 42 and died before sending
    // it, so 41 and 42 are both right. 43 is impossible, because it is not begun until 42 has been
    // sent.
    EXPECT_LE(*score, last + 1);
    // All 200 entries must equal the counter. A list from one save beside a counter from another
    // would mean that a batch had landed in part.
    EXPECT_EQ(store->GetIntList("savedBubbleColor"), std::vector<int>(200, *score));
    // The next child counts on from what is stored, not from what was reported. Without this, an
    // unreported save in two rounds running would put the score two above last and fail the upper
    // limit.
    last = *score;
  }
  fs::remove_all(dir);
}

// ---- files that are good but cannot be used here ---------------------------------------

// Runs `check` as a user who owns nothing here: as root, in a child process that has
// given up root (nobody); otherwise in this process. Returns what `check` returned (0 is
// success), or -1 when the check could not be run.
int AsAnotherUser(const std::function<int()>& check) {
  // Without root the check runs right here, as the ordinary user. It must report through its
  // return value, because a gtest failure recorded in a child process never reaches the parent.
  if (::geteuid() != 0) return check();
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    // The group has to change first: once the user id is no longer root, setgid is not permitted.
    // Code 100 marks a failure to switch, so the checks should not use it.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(100);
    ::_exit(check());
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  // An exit status carries 8 bits, so the codes returned by a check must stay between 0 and 255.
  return WEXITSTATUS(status);
}

// A folder holding a good save with a top score of 120, open to everyone.
fs::path GoodSave() {
  const fs::path dir = MakeTempDir();
  // Open to everyone, so that a check running as another user can be stopped by the file's own
  // permissions and not by the folder's.
  fs::permissions(dir, fs::perms::all);
  {
    auto store = OpenSqliteSaveStore(dir.string());
    EXPECT_NE(store, nullptr);
    // The store closes at the end of this block, so the score is in save.db itself and no journal
    // is left beside it. The tests compare that file byte for byte.
    if (store) store->SetInt("topScore", 120);
  }
  return dir;
}

bool NothingMovedAside(const fs::path& dir) {
  for (const auto& e : fs::directory_iterator(dir)) {
    // Wider than CorruptFiles: any name containing the word counts, so a journal moved aside on
    // its own is noticed too.
    if (e.path().filename().string().find("corrupt") != std::string::npos) return false;
  }
  return true;
}

TEST(SaveStoreLeftAloneTest, AJournalOrIndexThatIsAFolderLeavesTheSaveAloneAndItsProgressReadable) {
  for (const char* suffix : {"-wal", "-shm"}) {
    SCOPED_TRACE(suffix);
    const fs::path dir = GoodSave();
    // SQLite needs this name for its journal or its shared index and cannot open a folder in that
    // role, although save.db itself is in order.
    fs::create_directory(dir / (std::string("save.db") + suffix));
    const std::string before = ReadFile(dir / "save.db");
    LogCapture log;
    EXPECT_EQ(OpenSqliteSaveStore(dir.string()), nullptr);
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.Contains("not a file"));
    log.Clear();
    // Where OpenSqliteSaveStore gives up with null, OpenSaveStore returns a store that lives in
    // memory and starts with the progress it could still read from the file.
    auto store = OpenSaveStore(dir.string());
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.Contains("in memory only"));
    EXPECT_EQ(store->GetInt("topScore"), 120);  // the player keeps the best score this run
    // Accepted for this run and then lost with the store: the file must keep its bytes, and the
    // folder in the way must stay where it is.
    store->SetInt("topScore", 130);
    store.reset();
    EXPECT_EQ(ReadFile(dir / "save.db"), before);
    EXPECT_TRUE(fs::is_directory(dir / (std::string("save.db") + suffix)));
    EXPECT_TRUE(NothingMovedAside(dir));
    fs::remove_all(dir);
  }
}

TEST(SaveStoreLeftAloneTest, AJournalOfAnotherDatabaseCostsNothingOfTheSave) {
  const fs::path dir = GoodSave();
  const fs::path other = dir / "other";
  fs::create_directories(other);
  {
    // Another program's database in WAL mode, its journal copied while it was open.
    RawDb o(other / "o.db");
    // With automatic checkpoints off, the written pages stay in the journal and are not folded
    // into o.db.
    o.Exec("PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0; CREATE TABLE t(x);");
    o.Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40) "
           "INSERT INTO t SELECT randomblob(300) FROM n;");
    // Copied while the connection is open, because closing it would fold the journal in and delete
    // it. The copy is a complete journal with valid checksums of its own, so it is harder to tell
    // from the save's own journal than stray bytes would be.
    fs::copy_file(other / "o.db-wal", dir / "save.db-wal");
  }
  LogCapture log;
  auto store = OpenSqliteSaveStore(dir.string());
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->GetInt("topScore"), 120);
  EXPECT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(log.Contains("journal"));
  EXPECT_TRUE(CorruptFiles(dir).empty());  // the save itself was not moved aside
  // A save made after the foreign journal was dealt with must hold across a reopen, so the store
  // is in full working order and not just readable.
  store->SetInt("topScore", 140);
  store.reset();
  store = OpenSqliteSaveStore(dir.string());
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->GetInt("topScore"), 140);
  store.reset();
  fs::remove_all(dir);
}

TEST(SaveStoreLeftAloneTest, ASaveOfAnotherOwnerIsLeftAloneAndTheRunKeepsItsProgressInMemory) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a file of another owner";
  struct Case {
    const char* name;
    fs::perms filePerms;
    bool readable;  // whether the other user can still read the progress
  };
  // The file belongs to root, so the other user falls under the last group of permissions: reading
  // is allowed in the first case and nothing in the second.
  const Case cases[] = {
      {"ReadableOnly", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read,
       true},
      {"NotReadable", fs::perms::owner_read | fs::perms::owner_write, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = GoodSave();
    fs::permissions(dir / "save.db", c.filePerms);
    const std::string before = ReadFile(dir / "save.db");
    // The codes 1 to 4 name the step that failed. The log sink is replaced just while the store
    // opens, so lines holds the messages of the opening and nothing later.
    const int rc = AsAnotherUser([&] {
      std::vector<std::string> lines;
      LogSink previous = SetLogSink([&](const std::string& l) { lines.push_back(l); });
      auto store = OpenSaveStore(dir.string());
      SetLogSink(previous);
      if (!store) return 1;
      if (lines.size() != 1 || lines[0].find("in memory only") == std::string::npos) return 2;
      // With a readable file the run starts from 120. With an unreadable one it starts with no
      // score at all, which must read as absent and not as 0.
      if (store->GetInt("topScore") != (c.readable ? std::optional<int>(120) : std::nullopt)) return 3;
      store->SetInt("topScore", 150);
      if (store->GetInt("topScore") != 150) return 4;
      return 0;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(ReadFile(dir / "save.db"), before);
    EXPECT_TRUE(NothingMovedAside(dir));
    fs::remove_all(dir);
  }
}

TEST(SaveStoreLeftAloneTest, AReadOnlyFolderKeepsTheSaveAndPlaysOnInMemory) {
  const fs::path dir = GoodSave();
  const std::string before = ReadFile(dir / "save.db");
  // Reading and entering stay allowed, writing does not: save.db can be read, but no journal can
  // be created beside it.
  fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec);
  const int rc = AsAnotherUser([&] {
    // Some users can write regardless of the permission bits, and the test would prove nothing for
    // them. 50 is kept apart from the failure codes so that the parent can skip instead of fail.
    if (::access(dir.c_str(), W_OK) == 0) return 50;  // the folder is writable after all: cannot test
    std::vector<std::string> lines;
    LogSink previous = SetLogSink([&](const std::string& l) { lines.push_back(l); });
    auto store = OpenSaveStore(dir.string());
    SetLogSink(previous);
    if (!store) return 1;
    if (lines.size() != 1 || lines[0].find("in memory only") == std::string::npos) return 2;
    if (store->GetInt("topScore") != 120) return 3;
    return 0;
  });
  // Write permission comes back before anything else, because an ordinary user could not delete
  // the files inside a folder that is read-only.
  fs::permissions(dir, fs::perms::all);
  if (rc == 50) GTEST_SKIP() << "this user can write any folder";
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(ReadFile(dir / "save.db"), before);
  EXPECT_TRUE(NothingMovedAside(dir));
  fs::remove_all(dir);
}

// A small tmpfs that a test can fill; skipped where mounting is not allowed.
class FullDiskTest : public ::testing::Test {
 protected:
  // A skip in SetUp skips the test body too, but TearDown still runs. mounted_ is set only after
  // the mount has succeeded, so TearDown never unmounts something that is not there.
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    dir_ = MakeTempDir();
    const std::string cmd = "mount -t tmpfs -o size=256k tmpfs " + dir_.string() + " 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) {
      fs::remove_all(dir_);
      GTEST_SKIP() << "cannot mount a tmpfs here";
    }
    mounted_ = true;
  }
  void TearDown() override {
    // Unmounting comes before deleting, since a mount point in use cannot be removed. It needs all
    // files there to be closed, which holds because the stores are local to the test bodies and
    // are gone by now.
    if (mounted_) {
      const std::string cmd = "umount " + dir_.string();
      EXPECT_EQ(std::system(cmd.c_str()), 0);
      fs::remove_all(dir_);
    }
  }
  // Fills the file system to the last byte.
  void Fill() {
    std::FILE* f = std::fopen((dir_ / "filler").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    const std::string block(4096, 'f');
    // The flush after each block matters: fwrite may just fill a buffer and report success, and
    // the full disk would go unnoticed until later.
    while (std::fwrite(block.data(), 1, block.size(), f) == block.size() && std::fflush(f) == 0) {
    }
    std::fclose(f);
    // The first file stops when a whole block no longer fits. This one goes byte by byte and uses
    // up what is left.
    f = std::fopen((dir_ / "filler2").c_str(), "wb");  // the last partial block
    if (f) {
      while (std::fputc('f', f) != EOF && std::fflush(f) == 0) {
      }
      std::fclose(f);
    }
  }
  fs::path dir_;
  bool mounted_ = false;
};

TEST_F(FullDiskTest, ASaveOnAFullDiskKeepsTheLastWholeSaveAndTheRunPlaysOnInMemory) {
  const fs::path saveDir = dir_ / "save";
  auto store = OpenSqliteSaveStore(saveDir.string());
  ASSERT_NE(store, nullptr);
  store->BeginBatch();
  store->SetInt("topScore", 120);
  store->SetBool("playStatus", false);
  ASSERT_TRUE(store->CommitBatch());
  Fill();
  LogCapture log;
  // Three failed saves in a row show that the warning comes once and not with every save. The list
  // of 400 numbers makes each batch bigger than the one already stored.
  for (int i = 0; i < 3; ++i) {
    store->BeginBatch();
    store->SetInt("topScore", 200 + i);
    store->SetBool("playStatus", true);
    store->SetIntList("savedBubbleColor", std::vector<int>(400, 3));
    store->CommitBatch();
  }
  EXPECT_EQ(log.lines().size(), 1u) << (log.lines().empty() ? "" : log.lines()[0]);
  EXPECT_TRUE(log.Contains("in memory only"));
  // The last round wrote 200 + 2. The whole batch is kept in memory, so playStatus has moved on
  // with the score.
  EXPECT_EQ(store->GetInt("topScore"), 202);  // this run goes on with its newest progress
  EXPECT_EQ(store->GetBool("playStatus"), true);
  // The store is closed while the disk is still full; the filler files go afterwards, to give the
  // reopening room to work.
  store.reset();
  fs::remove(dir_ / "filler");
  fs::remove(dir_ / "filler2");
  store = OpenSqliteSaveStore(saveDir.string());
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->GetInt("topScore"), 120);  // the file holds the last whole save
  EXPECT_EQ(store->GetBool("playStatus"), false);
}

TEST_F(FullDiskTest, OpeningOnAFullDiskLeavesTheSaveAloneAndReadsItsProgress) {
  const fs::path saveDir = dir_ / "save";
  {
    auto store = OpenSqliteSaveStore(saveDir.string());
    ASSERT_NE(store, nullptr);
    store->SetInt("topScore", 120);
  }
  const std::string before = ReadFile(saveDir / "save.db");
  // The save was closed properly before this, so the trouble comes from opening it again with no
  // room for the files SQLite puts beside it.
  Fill();
  LogCapture log;
  auto store = OpenSaveStore(saveDir.string());
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(log.lines().size(), 1u) << (log.lines().empty() ? "" : log.lines()[0]);
  EXPECT_TRUE(log.Contains("in memory only"));
  EXPECT_EQ(store->GetInt("topScore"), 120);
  store.reset();
  EXPECT_EQ(ReadFile(saveDir / "save.db"), before);
  EXPECT_TRUE(NothingMovedAside(saveDir));
}

TEST_F(FullDiskTest, AFreshSaveOnAFullDiskPlaysInMemory) {
  Fill();
  LogCapture log;
  // Not even the save folder exists yet, so there is no earlier progress to read. The player still
  // gets a working store and a single message.
  auto store = OpenSaveStore((dir_ / "save").string());
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(log.lines().size(), 1u) << (log.lines().empty() ? "" : log.lines()[0]);
  store->SetInt("topScore", 5);
  EXPECT_EQ(store->GetInt("topScore"), 5);
}

TEST(SaveStoreFolderTest, NoFolderOrAFileInItsPlacePlaysInMemoryAndWritesNothingElsewhere) {
  const fs::path dir = MakeTempDir();
  WriteFile(dir / "not-a-folder", "x");
  const fs::path cwd = fs::current_path();
  // An empty path could be taken for the current folder. Making the test folder current means that
  // a save.db written there by mistake is caught by the count at the end.
  fs::current_path(dir);
  // Three places without a usable folder: no path at all, a file where the folder should be, and a
  // path that leads through a file.
  for (const std::string& where : {std::string(), (dir / "not-a-folder").string(), (dir / "not-a-folder" / "x").string()}) {
    SCOPED_TRACE(where);
    LogCapture log;
    auto store = OpenSaveStore(where);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.Contains("in memory only"));
    store->SetInt("topScore", 3);
    EXPECT_EQ(store->GetInt("topScore"), 3);
  }
  // Done before the folder is deleted, so the process is not left standing in a folder that no
  // longer exists.
  fs::current_path(cwd);
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++entries;
  EXPECT_EQ(entries, 1u);  // nothing but the file that was there
  fs::remove_all(dir);
}

TEST(SaveStoreFolderTest, AFolderNamedSaveDbIsMovedAsideForAFreshStore) {
  const fs::path dir = MakeTempDir();
  fs::create_directories(dir / "save.db" / "inside");
  LogCapture log;
  auto store = OpenSqliteSaveStore(dir.string());
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(log.lines().size(), 1u);
  const auto moved = CorruptFiles(dir);
  ASSERT_EQ(moved.size(), 1u);
  // The inner folder must still be there: what stands in the way is renamed with its contents, not
  // deleted.
  EXPECT_TRUE(fs::is_directory(moved[0] / "inside"));
  store->SetInt("k", 1);
  EXPECT_EQ(store->GetInt("k"), 1);
  store.reset();
  fs::remove_all(dir);
}

// ---- values are exact or absent --------------------------------------------------------

TEST_F(SqliteTest, RowsThatAreNotPlainTextReadAsAbsent) {
  // A reader that stops at the first NUL would take the first row for a plain 2. The blob rows
  // stay blobs, because a TEXT column does not convert them, so a reader that asks just for the
  // bytes would accept them as well.
  const struct {
    const char* name;
    const char* sql;
  } cases[] = {
      {"number then NUL then text", "INSERT INTO kv VALUES('k', 'int', '2' || char(0) || '7')"},
      {"number then NUL", "INSERT INTO kv VALUES('k', 'int', '2' || char(0))"},
      {"value as a blob", "INSERT INTO kv VALUES('k', 'int', X'32')"},
      {"type as a blob", "INSERT INTO kv VALUES('k', X'696E74', '2')"},
      {"type with a NUL", "INSERT INTO kv VALUES('k', 'int' || char(0), '2')"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      RawDb raw(h_.db());
      // These inserts do not replace an existing row, so the previous case has to go first or the
      // primary key would reject the next one.
      raw.Exec("DELETE FROM kv");
      raw.Exec(c.sql);
    }
    log_.Clear();
    // The row is there and counts as present, but its value is absent, and the log names the key
    // for each case.
    EXPECT_TRUE(h_.store().Has("k"));
    EXPECT_EQ(h_.store().GetInt("k"), std::nullopt);
    EXPECT_TRUE(log_.Contains("'k'"));
  }
}

}  // namespace
}  // namespace gb
