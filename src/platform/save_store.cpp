// The save store: JSON encoding and checking of every value type, batching of writes,
// the memory store and the SQLite store behind save.db (opening, moving a bad file aside,
// one transaction per batch).
#include "platform/save_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <initializer_list>
#include <limits>
#include <nlohmann/json.hpp>
#include <system_error>
#include <utility>

#include "platform/log.h"

namespace gb {
namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

// ---- values <-> JSON ----------------------------------------------------------------

std::optional<int> JsonToInt(const Json& j) {
  if (j.is_number_unsigned()) {
    const auto u = j.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return std::nullopt;
    return static_cast<int>(u);
  }
  if (j.is_number_integer()) {
    const auto s = j.get<std::int64_t>();
    if (s < std::numeric_limits<int>::min() || s > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(s);
  }
  return std::nullopt;  // floats (even 4.0), strings, bools... are not ints
}

// Any JSON number that fits a finite float.
std::optional<float> JsonToFloat(const Json& j) {
  if (!j.is_number()) return std::nullopt;
  const double d = j.get<double>();
  if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max())) {
    return std::nullopt;
  }
  return static_cast<float>(d);
}

std::optional<std::vector<int>> JsonToIntVector(const Json& j) {
  if (!j.is_array()) return std::nullopt;
  std::vector<int> out;
  out.reserve(j.size());
  for (const Json& e : j) {
    const auto v = JsonToInt(e);
    if (!v) return std::nullopt;
    out.push_back(*v);
  }
  return out;
}

std::optional<std::vector<bool>> JsonToBoolVector(const Json& j) {
  if (!j.is_array()) return std::nullopt;
  std::vector<bool> out;
  out.reserve(j.size());
  for (const Json& e : j) {
    if (!e.is_boolean()) return std::nullopt;
    out.push_back(e.get<bool>());
  }
  return out;
}

// An array of exactly n finite floats.
std::optional<std::vector<float>> JsonToFloats(const Json& j, size_t n) {
  if (!j.is_array() || j.size() != n) return std::nullopt;
  std::vector<float> out;
  for (const Json& e : j) {
    const auto f = JsonToFloat(e);
    if (!f) return std::nullopt;
    out.push_back(*f);
  }
  return out;
}

bool AllFinite(std::initializer_list<float> values) {
  for (float f : values) {
    if (!std::isfinite(f)) return false;
  }
  return true;
}

// Floats are written as doubles; nlohmann prints doubles with enough digits to read back
// the same double, and a float widened to double narrows back to itself.
Json FloatToJson(float f) { return Json(static_cast<double>(f)); }

std::string QuoteKey(const std::string& key) { return "'" + key + "'"; }

// ---- the memory store ---------------------------------------------------------------

using Rows = std::map<std::string, SaveStore::RawValue>;

void ApplyWrites(Rows& rows, const std::vector<SaveStore::RawWrite>& writes) {
  for (const SaveStore::RawWrite& w : writes) {
    if (w.value) {
      rows[w.key] = *w.value;
    } else {
      rows.erase(w.key);
    }
  }
}

class MemorySaveStore final : public SaveStore {
 public:
  MemorySaveStore() = default;
  explicit MemorySaveStore(Rows rows) : rows_(std::move(rows)) {}
  ~MemorySaveStore() override = default;

 protected:
  std::optional<RawValue> LoadRaw(const std::string& key) const override {
    const auto it = rows_.find(key);
    if (it == rows_.end()) return std::nullopt;
    return it->second;
  }
  bool StoreRaw(const std::vector<RawWrite>& writes) override {
    ApplyWrites(rows_, writes);
    return true;
  }

 private:
  Rows rows_;
};

// ---- the SQLite store ---------------------------------------------------------------

constexpr int kFormatVersion = 1;
constexpr const char* kCreateTable =
    "CREATE TABLE kv(key TEXT PRIMARY KEY NOT NULL, type TEXT NOT NULL, value TEXT NOT NULL)";
constexpr int kBusyTimeoutMs = 500;

// Finalizes a prepared statement when it goes out of scope.
struct StmtDeleter {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtDeleter>;

struct DbCloser {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;

// Why a file could not be used:
//   Busy         another program holds it: leave it alone
//   Unavailable  it cannot be opened, read or written here (permissions, another owner, a
//                read-only folder, a full disk, a journal that is a folder): leave it alone
//   Bad          the file itself is unusable (not a database, damaged, a newer format,
//                another schema): move it aside
enum class OpenFailure { None, Busy, Unavailable, Bad };

struct OpenError {
  OpenFailure kind = OpenFailure::None;
  std::string message;
};

// SQLite's message plus what the system said, when it said something.
std::string DbMessage(sqlite3* db, const std::string& what) {
  if (!db) return what + ": out of memory";
  std::string out = what + ": " + sqlite3_errmsg(db);
  const int sys = sqlite3_system_errno(db);
  if (sys != 0) out += " (" + std::generic_category().message(sys) + ")";
  return out;
}

OpenFailure Classify(int rc) {
  switch (rc & 0xff) {
    case SQLITE_OK: return OpenFailure::None;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return OpenFailure::Busy;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_FORMAT: return OpenFailure::Bad;
    default: return OpenFailure::Unavailable;  // CANTOPEN, PERM, READONLY, IOERR, FULL, NOMEM, ...
  }
}

// True for the failures of a write that mean the folder cannot take it (rather than this
// one write being refused).
bool CannotWriteHere(int rc) {
  switch (rc & 0xff) {
    case SQLITE_FULL:
    case SQLITE_IOERR:
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM: return true;
    default: return false;
  }
}

OpenError FromCode(sqlite3* db, int rc, const std::string& what) { return OpenError{Classify(rc), DbMessage(db, what)}; }

Stmt Prepare(sqlite3* db, const char* sql, int* rc) {
  sqlite3_stmt* s = nullptr;
  *rc = sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
  return Stmt(s);
}

// Runs a statement that has no parameters and returns no rows we need.
int Run(sqlite3* db, const char* sql) {
  int rc = SQLITE_OK;
  Stmt s = Prepare(db, sql, &rc);
  if (rc != SQLITE_OK) return rc;
  while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
  }
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// Runs a statement that yields one text or integer in its first column.
int QueryText(sqlite3* db, const char* sql, std::string* out) {
  int rc = SQLITE_OK;
  Stmt s = Prepare(db, sql, &rc);
  if (rc != SQLITE_OK) return rc;
  rc = sqlite3_step(s.get());
  if (rc == SQLITE_ROW) {
    const unsigned char* t = sqlite3_column_text(s.get(), 0);
    *out = t ? reinterpret_cast<const char*>(t) : "";
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
    }
  } else {
    out->clear();
  }
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

bool EqualsNoCase(const std::string& a, const char* b) { return sqlite3_stricmp(a.c_str(), b) == 0; }

// Checks that kv is a table with exactly our three columns.
bool HasOurSchema(sqlite3* db, std::string* why) {
  std::string kind;
  if (QueryText(db, "SELECT type FROM sqlite_master WHERE name = 'kv'", &kind) != SQLITE_OK ||
      kind != "table") {
    *why = "it has no kv table";
    return false;
  }
  int rc = SQLITE_OK;
  Stmt s = Prepare(db, "PRAGMA table_info(kv)", &rc);
  if (rc != SQLITE_OK) {
    *why = DbMessage(db, "cannot read the kv table");
    return false;
  }
  struct Column {
    const char* name;
    bool pk;
  };
  const Column expected[] = {{"key", true}, {"type", false}, {"value", false}};
  size_t n = 0;
  while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
    if (n >= 3) {
      *why = "the kv table has extra columns";
      return false;
    }
    const auto text = [&](int col) {
      const unsigned char* t = sqlite3_column_text(s.get(), col);
      return std::string(t ? reinterpret_cast<const char*>(t) : "");
    };
    const bool notNull = sqlite3_column_int(s.get(), 3) != 0;
    const bool pk = sqlite3_column_int(s.get(), 5) != 0;
    if (text(1) != expected[n].name || !EqualsNoCase(text(2), "TEXT") || !notNull || pk != expected[n].pk) {
      *why = "the kv table's column " + text(1) + " is not what this game writes";
      return false;
    }
    ++n;
  }
  if (rc != SQLITE_DONE || n != 3) {
    *why = "the kv table's columns are not what this game writes";
    return false;
  }
  return true;
}

// The row the statement stands on; a column that is not text (a blob, a number, a null
// planted by another program) makes the row unreadable rather than converted.
SaveStore::RawValue RowAt(sqlite3_stmt* s, int typeCol, int valueCol) {
  const auto column = [&](int col) {
    const unsigned char* t = sqlite3_column_text(s, col);
    const int n = sqlite3_column_bytes(s, col);
    return t ? std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(n)) : std::string();
  };
  SaveStore::RawValue v;
  v.text = sqlite3_column_type(s, typeCol) == SQLITE_TEXT && sqlite3_column_type(s, valueCol) == SQLITE_TEXT;
  v.type = column(typeCol);
  v.json = column(valueCol);
  return v;
}

// Every row of kv; false if the table cannot be read through.
bool ReadAllRows(sqlite3* db, Rows* out) {
  int rc = SQLITE_OK;
  Stmt s = Prepare(db, "SELECT key, type, value FROM kv", &rc);
  if (rc != SQLITE_OK) return false;
  while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
    if (sqlite3_column_type(s.get(), 0) != SQLITE_TEXT) continue;
    const unsigned char* k = sqlite3_column_text(s.get(), 0);
    const std::string key(reinterpret_cast<const char*>(k), static_cast<size_t>(sqlite3_column_bytes(s.get(), 0)));
    (*out)[key] = RowAt(s.get(), 1, 2);
  }
  return rc == SQLITE_DONE;
}

// Checks an open connection: a database, a format this game knows, undamaged, our table.
// Sets *fresh for a database that holds nothing yet.
OpenError CheckFile(sqlite3* db, bool* fresh) {
  // The first read of the header tells a database from anything else.
  std::string text;
  int rc = QueryText(db, "PRAGMA user_version", &text);
  if (rc != SQLITE_OK) return FromCode(db, rc, "cannot read");
  const long version = std::strtol(text.c_str(), nullptr, 10);
  if (version > kFormatVersion || version < 0) {
    return OpenError{OpenFailure::Bad, "its format version " + text + " is not one this game understands"};
  }
  if ((rc = QueryText(db, "PRAGMA quick_check", &text)) != SQLITE_OK) return FromCode(db, rc, "cannot check");
  if (text != "ok") return OpenError{OpenFailure::Bad, "it is damaged (" + text + ")"};
  std::string objects;
  if ((rc = QueryText(db, "SELECT count(*) FROM sqlite_master", &objects)) != SQLITE_OK) {
    return FromCode(db, rc, "cannot read its tables");
  }
  *fresh = version == 0;
  if (*fresh && objects != "0") return OpenError{OpenFailure::Bad, "it is a database of something else"};
  if (!*fresh) {
    std::string why;
    if (!HasOurSchema(db, &why)) return OpenError{OpenFailure::Bad, why};
  }
  return OpenError{};
}

// Until a file has passed its checks, closing it must neither fold a -wal into it nor
// delete that -wal: a journal left by another database would overwrite the save, and a
// file moved aside takes its journal along as it was.
void GuardJournal(sqlite3* db, bool on) {
  int flag = on ? 1 : 0;
  sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &flag);
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, on ? 1 : 0, nullptr);
}

class SqliteSaveStore final : public SaveStore {
 public:
  // Opens and checks the file; on failure err says why and the store is unusable.
  SqliteSaveStore(const std::string& path, OpenError* err) { *err = Open(path); }

  ~SqliteSaveStore() override {
    // Statements go before the connection so that sqlite3_close succeeds.
    select_.reset();
    upsert_.reset();
    erase_.reset();
    begin_.reset();
    commit_.reset();
    rollback_.reset();
    db_.reset();
  }

 protected:
  std::optional<RawValue> LoadRaw(const std::string& key) const override {
    if (memory_) {
      const auto it = memory_->find(key);
      if (it == memory_->end()) return std::nullopt;
      return it->second;
    }
    sqlite3_stmt* s = select_.get();
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    if (sqlite3_bind_text64(s, 1, key.data(), key.size(), SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK) {
      LogLine("save: cannot look up " + QuoteKey(key) + ": " + sqlite3_errmsg(db_.get()));
      return std::nullopt;
    }
    const int rc = sqlite3_step(s);
    std::optional<RawValue> out;
    if (rc == SQLITE_ROW) {
      out = RowAt(s, 0, 1);
    } else if (rc != SQLITE_DONE) {
      LogLine("save: cannot read " + QuoteKey(key) + ": " + sqlite3_errmsg(db_.get()));
    }
    sqlite3_reset(s);
    return out;
  }

  bool StoreRaw(const std::vector<RawWrite>& writes) override {
    if (writes.empty()) return true;
    if (memory_) {
      ApplyWrites(*memory_, writes);
      return true;
    }
    if (!Step(begin_.get())) return Failed(writes, "cannot start the save");
    for (const RawWrite& w : writes) {
      sqlite3_stmt* s = w.value ? upsert_.get() : erase_.get();
      sqlite3_reset(s);
      sqlite3_clear_bindings(s);
      bool ok =
          sqlite3_bind_text64(s, 1, w.key.data(), w.key.size(), SQLITE_TRANSIENT, SQLITE_UTF8) == SQLITE_OK;
      if (ok && w.value) {
        ok = sqlite3_bind_text64(s, 2, w.value->type.data(), w.value->type.size(), SQLITE_TRANSIENT,
                                 SQLITE_UTF8) == SQLITE_OK &&
             sqlite3_bind_text64(s, 3, w.value->json.data(), w.value->json.size(), SQLITE_TRANSIENT,
                                 SQLITE_UTF8) == SQLITE_OK;
      }
      if (!ok || !Step(s)) return Failed(writes, "cannot write " + QuoteKey(w.key));
    }
    if (!Step(commit_.get())) return Failed(writes, "cannot commit the save");
    return true;
  }

 private:
  OpenError Open(const std::string& path) {
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    db_.reset(raw);
    if (rc != SQLITE_OK) return FromCode(raw, rc, "cannot open");
    sqlite3* db = db_.get();
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    GuardJournal(db, true);
    if (sqlite3_db_readonly(db, "main") == 1) {
      // SQLite fell back to reading only: the file or its folder refuses writes.
      return OpenError{OpenFailure::Unavailable, "it can be read but not written"};
    }

    bool fresh = false;
    if (OpenError e = CheckFile(db, &fresh); e.kind != OpenFailure::None) return e;

    std::string text;
#ifdef __EMSCRIPTEN__
    // The browser's file system has no shared memory for a WAL index: a rollback journal,
    // deleted at each commit, keeps every save one transaction there too.
    const std::string journal = "delete";
#else
    const std::string journal = "wal";
#endif
    if ((rc = QueryText(db, ("PRAGMA journal_mode=" + journal).c_str(), &text)) != SQLITE_OK) {
      return FromCode(db, rc, "cannot set the journal");
    }
    if (!EqualsNoCase(text, journal.c_str())) {
      LogLine("save: this file system cannot keep a " + journal + " journal; using " + text);
    }
    // With a WAL the opening write below goes to the journal only and changes nothing a save
    // holds (the table of a new file, the same format number), so it waits for no disk: a
    // crash loses at most that write, and the first save's sync covers it. Every save after
    // it is synchronous. A rollback journal writes the file itself, so it syncs throughout.
    const bool wal = EqualsNoCase(text, "wal");
    if ((rc = Run(db, wal ? "PRAGMA synchronous=OFF" : "PRAGMA synchronous=FULL")) != SQLITE_OK) {
      return FromCode(db, rc, "cannot set synchronous writes");
    }
    // One write at once, so that a folder that cannot take the save (read-only, full) is
    // found now rather than at the first save.
    if ((rc = Run(db, "BEGIN IMMEDIATE")) != SQLITE_OK) return FromCode(db, rc, "cannot write");
    if (fresh) {
      rc = Run(db, kCreateTable);
    }
    if (rc == SQLITE_OK) rc = Run(db, "PRAGMA user_version = 1");
    if (rc == SQLITE_OK) rc = Run(db, "COMMIT");
    if (rc != SQLITE_OK) {
      OpenError e = FromCode(db, rc, fresh ? "cannot create the table" : "cannot write");
      Run(db, "ROLLBACK");
      if (e.kind == OpenFailure::Bad) e.kind = OpenFailure::Unavailable;  // it read fine: the file is good
      return e;
    }
    if (wal && (rc = Run(db, "PRAGMA synchronous=FULL")) != SQLITE_OK) {
      return FromCode(db, rc, "cannot set synchronous writes");
    }

    GuardJournal(db, false);

    struct {
      Stmt* stmt;
      const char* sql;
    } const statements[] = {
        {&select_, "SELECT type, value FROM kv WHERE key = ?1"},
        {&upsert_,
         "INSERT INTO kv(key, type, value) VALUES(?1, ?2, ?3) "
         "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value"},
        {&erase_, "DELETE FROM kv WHERE key = ?1"},
        {&begin_, "BEGIN IMMEDIATE"},
        {&commit_, "COMMIT"},
        {&rollback_, "ROLLBACK"},
    };
    for (const auto& st : statements) {
      *st.stmt = Prepare(db, st.sql, &rc);
      if (rc != SQLITE_OK) return FromCode(db, rc, "cannot prepare");
    }
    return OpenError{};
  }

  static bool Step(sqlite3_stmt* s) {
    sqlite3_reset(s);
    const int rc = sqlite3_step(s);
    sqlite3_reset(s);
    return rc == SQLITE_DONE || rc == SQLITE_ROW;
  }

  // A save that did not reach the file: nothing of it is stored. When the folder itself
  // cannot take writes any more (the disk filled, it became read-only), the store goes on
  // in memory from what the file holds, and says so once.
  bool Failed(const std::vector<RawWrite>& writes, const std::string& what) {
    sqlite3* db = db_.get();
    const int rc = sqlite3_extended_errcode(db);
    const std::string why = DbMessage(db, what);
    if (sqlite3_get_autocommit(db) == 0) Step(rollback_.get());
    if (!CannotWriteHere(rc)) {
      LogLine("save: " + why + "; nothing of this save was stored");
      return false;
    }
    Rows rows;
    ReadAllRows(db, &rows);
    ApplyWrites(rows, writes);
    memory_ = std::move(rows);
    LogLine("save: " + why + "; the save file keeps the last whole save and this run keeps its progress in memory only");
    return false;
  }

  Db db_;
  Stmt select_, upsert_, erase_, begin_, commit_, rollback_;
  std::optional<Rows> memory_;  // set once the folder stops taking writes
};

std::string LocalStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &local);
  return buf;
}

// A name beside path that nothing holds yet: path + suffix + stamp (+ -n).
std::string FreeName(const std::string& path, const std::string& suffix) {
  const std::string base = path + suffix + LocalStamp();
  std::string target = base;
  std::error_code ec;
  for (int n = 1; fs::exists(target, ec) || fs::exists(target + "-wal", ec); ++n) {
    target = base + "-" + std::to_string(n);
  }
  return target;
}

// Moves path and its companion files to path.corrupt-<stamp>; returns the new name or
// nullopt if the main file could not be moved.
std::optional<std::string> MoveAside(const std::string& path) {
  const std::string target = FreeName(path, ".corrupt-");
  std::error_code ec;
  if (fs::exists(fs::symlink_status(path, ec))) {
    fs::rename(path, target, ec);
    if (ec) {
      LogLine("save: cannot move " + path + " aside: " + ec.message());
      return std::nullopt;
    }
  }
  for (const char* suffix : {"-wal", "-shm", "-journal"}) {
    if (fs::exists(path + suffix, ec)) {
      fs::rename(path + suffix, target + suffix, ec);
      if (ec) {
        // A stale companion would be read with the fresh file; get rid of it instead.
        fs::remove(path + suffix, ec);
      }
    }
  }
  return target;
}

// "file:" URI of a path, with the characters a URI gives meaning to escaped.
std::string FileUri(const std::string& path, const char* query) {
  std::string out = "file:";
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (unsigned char c : path) {
    if (c == '%' || c == '?' || c == '#' || c < 0x20 || c >= 0x7f) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "?" + query;
}

// What can still be read of a save that cannot be opened for writing, without touching the
// file or its journal: first as a reader that sees the journal, then as a fixed image.
std::optional<Rows> ReadWhatIsThere(const std::string& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  for (const char* query : {"mode=ro", "immutable=1"}) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(FileUri(path, query).c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    Db db(raw);
    if (rc != SQLITE_OK) continue;
    GuardJournal(raw, true);
    bool fresh = false;
    Rows rows;
    if (CheckFile(raw, &fresh).kind == OpenFailure::None && (fresh || ReadAllRows(raw, &rows))) return rows;
  }
  return std::nullopt;
}

// The outcome of opening dir/save.db. Lines about files moved aside are logged as they
// happen; a failure is left in `failure` for the caller to report once.
struct FileOpen {
  std::unique_ptr<SaveStore> store;
  std::string failure;
  std::optional<Rows> readable;  // on failure: what could still be read of a good save
};

// A first start makes its save under another name and renames it into place once it holds
// its table and format version, so that a start stopped half way (killed, the power cut)
// never leaves an empty or half-made save.db for the next start to take for a damaged one.
// Nothing is made when the folder cannot take it; the open that follows then says why.
void MakeFreshSave(const std::string& path) {
  const std::string made = path + ".new";
  std::error_code ec;
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) fs::remove(made + suffix, ec);  // a start stopped before
  sqlite3* raw = nullptr;
  bool ok = sqlite3_open_v2(made.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK;
  const std::string sql = "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL; BEGIN IMMEDIATE; " +
                          std::string(kCreateTable) + "; PRAGMA user_version = " + std::to_string(kFormatVersion) +
                          "; COMMIT;";
  ok = ok && sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  ok = sqlite3_close(raw) == SQLITE_OK && ok;
  if (ok) {
    fs::rename(made, path, ec);
    ok = !ec;
  }
  if (!ok) {
    for (const char* suffix : {"", "-journal"}) fs::remove(made + suffix, ec);
    return;
  }
#ifndef __EMSCRIPTEN__
  // The rename itself reaches the disk before the first save lands in the file.
  if (const int d = ::open(fs::path(path).parent_path().c_str(), O_RDONLY | O_DIRECTORY); d >= 0) {
    ::fsync(d);
    ::close(d);
  }
#endif
}

FileOpen OpenFile(const std::string& dir) {
  FileOpen out;
  if (dir.empty()) {
    out.failure = "save: there is no save folder on this system";
    return out;
  }
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec || !fs::is_directory(dir, ec)) {
    out.failure = "save: cannot use the save folder " + dir + (ec ? ": " + ec.message() : ": it is not a folder");
    return out;
  }
  const std::string path = (fs::path(dir) / "save.db").string();
  const auto leftAlone = [&](const std::string& why) {
    out.failure = "save: " + path + " " + why + "; it is left as it is";
    out.readable = ReadWhatIsThere(path);
    return std::move(out);
  };

  // A journal or index that is not a file cannot be opened by anyone; the save is fine.
  for (const char* suffix : {"-wal", "-shm"}) {
    const auto st = fs::symlink_status(path + suffix, ec);
    if (fs::exists(st) && !fs::is_regular_file(fs::status(path + suffix, ec))) {
      return leftAlone("cannot be opened: " + fs::path(path + suffix).filename().string() + " is not a file");
    }
  }

  OpenError err;
  bool bad = false;
  const auto st = fs::status(path, ec);
  if (fs::exists(st) && fs::is_directory(st)) {
    bad = true;
    err = OpenError{OpenFailure::Bad, "it is a folder"};
  } else if (fs::exists(st) && !fs::is_regular_file(st)) {
    return leftAlone("cannot be opened: it is not a file");
  } else if (fs::is_regular_file(st) && fs::file_size(path, ec) == 0 && !ec) {
    bad = true;
    err = OpenError{OpenFailure::Bad, "it is empty"};
  }
  if (!bad) {
    if (!fs::exists(st)) MakeFreshSave(path);
    out.store = std::make_unique<SqliteSaveStore>(path, &err);
    if (err.kind == OpenFailure::None) return out;
    out.store.reset();  // closes the file before anything is moved
  }

  if (err.kind == OpenFailure::Busy) {
    out.failure = "save: " + path + " is in use by another program (" + err.message + ")";
    return out;
  }
  if (err.kind == OpenFailure::Unavailable) {
    if (!fs::exists(path, ec)) {
      out.failure = "save: cannot create " + path + " (" + err.message + ")";
      return out;
    }
    return leftAlone("cannot be opened for saving (" + err.message + ")");
  }

  // A bad file. A -wal beside it may belong to another database and have spoilt a good
  // save on reading: first try the save without it.
  const std::string wal = path + "-wal";
  std::string walAside;
  if (!bad && fs::is_regular_file(wal, ec)) {
    walAside = FreeName(wal, ".corrupt-");
    fs::rename(wal, walAside, ec);
    if (ec) {
      walAside.clear();
    } else {
      fs::remove(path + "-shm", ec);  // an index of the journal that has gone
      OpenError second;
      out.store = std::make_unique<SqliteSaveStore>(path, &second);
      if (second.kind == OpenFailure::None) {
        LogLine("save: " + path + " could not be read with its journal (" + err.message + "); moved the journal to " +
                walAside + " and kept the save");
        return out;
      }
      out.store.reset();
      if (second.kind != OpenFailure::Bad) {
        fs::rename(walAside, wal, ec);  // not the journal's fault after all: put it back
        out.failure = "save: " + path + " cannot be opened (" + second.message + "); it is left as it is";
        return out;
      }
    }
  }
  const auto movedTo = MoveAside(path);
  if (!movedTo) {
    if (!walAside.empty()) fs::rename(walAside, wal, ec);
    out.failure = "save: " + path + " cannot be used (" + err.message + ") nor moved aside";
    return out;
  }
  if (!walAside.empty()) fs::rename(walAside, *movedTo + "-wal", ec);
  LogLine("save: " + path + " could not be used (" + err.message + "); moved it to " + *movedTo +
          " and started a fresh save");

  out.store = std::make_unique<SqliteSaveStore>(path, &err);
  if (err.kind == OpenFailure::None) return out;
  out.store.reset();
  out.failure = "save: cannot create a fresh " + path + " (" + err.message + ")";
  return out;
}

}  // namespace

const char* SaveTypeName(SaveType type) {
  switch (type) {
    case SaveType::Bool: return "bool";
    case SaveType::Int: return "int";
    case SaveType::IntArray: return "int_array";
    case SaveType::IntList: return "int_list";
    case SaveType::BoolList: return "bool_list";
    case SaveType::Vec3List: return "vec3_list";
    case SaveType::Quat: return "quat";
    case SaveType::DateTime: return "datetime";
  }
  return "unknown";
}

// ---- SaveStore ----------------------------------------------------------------------

SaveStore::~SaveStore() = default;

std::optional<SaveStore::RawValue> SaveStore::Lookup(const std::string& key) const {
  if (inBatch_) {
    const auto it = staged_.find(key);
    if (it != staged_.end()) return it->second;
  }
  return LoadRaw(key);
}

std::optional<std::string> SaveStore::ReadJson(const std::string& key, SaveType type) const {
  auto raw = Lookup(key);
  if (!raw) return std::nullopt;
  if (!raw->text) {
    ReadProblem("save: " + QuoteKey(key) + " holds a row that is not text; treated as absent");
    return std::nullopt;
  }
  if (raw->type != SaveTypeName(type)) {
    ReadProblem("save: " + QuoteKey(key) + " holds type " + raw->type + ", not " + SaveTypeName(type) +
            "; treated as absent");
    return std::nullopt;
  }
  return std::move(raw->json);
}

namespace {
// Parses the JSON text and converts it; a failure of either is logged and reads as absent.
template <typename T, typename Convert>
std::optional<T> Decode(const SaveStore& store, const std::string& key, SaveType type, const std::optional<std::string>& text,
                        Convert convert) {
  if (!text) return std::nullopt;
  std::optional<T> out;
  // The JSON reader stops at a NUL as if the text ended there; "2<NUL>7" is not 2.
  if (text->find('\0') == std::string::npos) {
    const Json j = Json::parse(*text, nullptr, /*allow_exceptions=*/false);
    if (!j.is_discarded()) out = convert(j);
  }
  if (!out) {
    store.ReadProblem("save: " + QuoteKey(key) + " holds an unreadable " + SaveTypeName(type) +
            " value; treated as absent");
  }
  return out;
}
}  // namespace

std::optional<bool> SaveStore::GetBool(const std::string& key) const {
  return Decode<bool>(*this, key, SaveType::Bool, ReadJson(key, SaveType::Bool),
                      [](const Json& j) -> std::optional<bool> {
                        if (!j.is_boolean()) return std::nullopt;
                        return j.get<bool>();
                      });
}

std::optional<int> SaveStore::GetInt(const std::string& key) const {
  return Decode<int>(*this, key, SaveType::Int, ReadJson(key, SaveType::Int), JsonToInt);
}

std::optional<std::vector<int>> SaveStore::GetIntArray(const std::string& key) const {
  return Decode<std::vector<int>>(*this, key, SaveType::IntArray, ReadJson(key, SaveType::IntArray),
                                  JsonToIntVector);
}

std::optional<std::vector<int>> SaveStore::GetIntList(const std::string& key) const {
  return Decode<std::vector<int>>(*this, key, SaveType::IntList, ReadJson(key, SaveType::IntList), JsonToIntVector);
}

std::optional<std::vector<bool>> SaveStore::GetBoolList(const std::string& key) const {
  return Decode<std::vector<bool>>(*this, key, SaveType::BoolList, ReadJson(key, SaveType::BoolList),
                                   JsonToBoolVector);
}

std::optional<std::vector<Vec3>> SaveStore::GetVec3List(const std::string& key) const {
  return Decode<std::vector<Vec3>>(*this, key, SaveType::Vec3List, ReadJson(key, SaveType::Vec3List),
                                   [](const Json& j) -> std::optional<std::vector<Vec3>> {
                                     if (!j.is_array()) return std::nullopt;
                                     std::vector<Vec3> out;
                                     out.reserve(j.size());
                                     for (const Json& e : j) {
                                       const auto f = JsonToFloats(e, 3);
                                       if (!f) return std::nullopt;
                                       out.emplace_back((*f)[0], (*f)[1], (*f)[2]);
                                     }
                                     return out;
                                   });
}

std::optional<Quat> SaveStore::GetQuat(const std::string& key) const {
  return Decode<Quat>(*this, key, SaveType::Quat, ReadJson(key, SaveType::Quat),
                      [](const Json& j) -> std::optional<Quat> {
                        const auto f = JsonToFloats(j, 4);
                        if (!f) return std::nullopt;
                        Quat q;
                        q.x = (*f)[0];
                        q.y = (*f)[1];
                        q.z = (*f)[2];
                        q.w = (*f)[3];
                        return q;
                      });
}

std::optional<DateTime> SaveStore::GetDateTime(const std::string& key) const {
  return Decode<DateTime>(*this, key, SaveType::DateTime, ReadJson(key, SaveType::DateTime),
                          [](const Json& j) -> std::optional<DateTime> {
                            if (!j.is_string()) return std::nullopt;
                            return ParseDateTime(j.get<std::string>());
                          });
}

bool SaveStore::Has(const std::string& key) const { return Lookup(key).has_value(); }

void SaveStore::ReadProblem(const std::string& line) const {
  if (readProblems_) {
    readProblems_(line);
  } else {
    LogLine(line);
  }
}

void SaveStore::Put(const std::string& key, std::optional<RawValue> value) {
  if (inBatch_) {
    staged_[key] = std::move(value);
    return;
  }
  if (StoreRaw({RawWrite{key, std::move(value)}}) && afterCommit_) afterCommit_();  // failures are logged by the store
}

void SaveStore::SetBool(const std::string& key, bool v) {
  Put(key, RawValue{SaveTypeName(SaveType::Bool), Json(v).dump()});
}

void SaveStore::SetInt(const std::string& key, int v) {
  Put(key, RawValue{SaveTypeName(SaveType::Int), Json(v).dump()});
}

void SaveStore::SetIntArray(const std::string& key, const std::vector<int>& v) {
  Put(key, RawValue{SaveTypeName(SaveType::IntArray), Json(v).dump()});
}

void SaveStore::SetIntList(const std::string& key, const std::vector<int>& v) {
  Put(key, RawValue{SaveTypeName(SaveType::IntList), Json(v).dump()});
}

void SaveStore::SetBoolList(const std::string& key, const std::vector<bool>& v) {
  Json j = Json::array();
  for (bool b : v) j.push_back(b);
  Put(key, RawValue{SaveTypeName(SaveType::BoolList), j.dump()});
}

void SaveStore::SetVec3List(const std::string& key, const std::vector<Vec3>& v) {
  Json j = Json::array();
  for (const Vec3& p : v) {
    if (!AllFinite({p.x, p.y, p.z})) {
      LogLine("save: refusing to store " + QuoteKey(key) + ": a vec3 that is not finite");
      return;
    }
    j.push_back(Json::array({FloatToJson(p.x), FloatToJson(p.y), FloatToJson(p.z)}));
  }
  Put(key, RawValue{SaveTypeName(SaveType::Vec3List), j.dump()});
}

void SaveStore::SetQuat(const std::string& key, const Quat& v) {
  if (!AllFinite({v.x, v.y, v.z, v.w})) {
    LogLine("save: refusing to store " + QuoteKey(key) + ": a quat that is not finite");
    return;
  }
  const Json j = Json::array({FloatToJson(v.x), FloatToJson(v.y), FloatToJson(v.z), FloatToJson(v.w)});
  Put(key, RawValue{SaveTypeName(SaveType::Quat), j.dump()});
}

void SaveStore::SetDateTime(const std::string& key, const DateTime& v) {
  const auto text = FormatDateTime(v);
  if (!text) {
    LogLine("save: refusing to store " + QuoteKey(key) + ": an impossible date " + std::to_string(v.year) +
            "-" + std::to_string(v.month) + "-" + std::to_string(v.day) + " " + std::to_string(v.hour) + ":" +
            std::to_string(v.minute) + ":" + std::to_string(v.second));
    return;
  }
  Put(key, RawValue{SaveTypeName(SaveType::DateTime), Json(*text).dump()});
}

void SaveStore::Remove(const std::string& key) { Put(key, std::nullopt); }

void SaveStore::BeginBatch() {
  if (inBatch_) {
    LogLine("save: a batch is already open; carrying on with it");
    return;
  }
  inBatch_ = true;
  staged_.clear();
}

bool SaveStore::CommitBatch() {
  if (!inBatch_) {
    LogLine("save: commit without an open batch; nothing to store");
    return true;
  }
  std::vector<RawWrite> writes;
  writes.reserve(staged_.size());
  for (auto& [key, value] : staged_) writes.push_back(RawWrite{key, std::move(value)});
  staged_.clear();
  inBatch_ = false;
  const bool stored = StoreRaw(writes);
  if (stored && afterCommit_) afterCommit_();
  return stored;
}

void SaveStore::AbandonBatch() {
  staged_.clear();
  inBatch_ = false;
}

// ---- factories ----------------------------------------------------------------------

std::unique_ptr<SaveStore> MakeMemorySaveStore() { return std::make_unique<MemorySaveStore>(); }

std::unique_ptr<SaveStore> OpenSqliteSaveStore(const std::string& dir) {
  FileOpen r = OpenFile(dir);
  if (!r.store) LogLine(r.failure + "; progress will not be kept");
  return std::move(r.store);
}

std::unique_ptr<SaveStore> OpenSaveStore(const std::string& dir) {
  FileOpen r = OpenFile(dir);
  if (r.store) return std::move(r.store);
  if (r.readable) {
    LogLine(r.failure + "; this run plays on the progress read from it and keeps new progress in memory only");
    return std::make_unique<MemorySaveStore>(std::move(*r.readable));
  }
  LogLine(r.failure + "; this run keeps its progress in memory only");
  return std::make_unique<MemorySaveStore>();
}

}  // namespace gb
