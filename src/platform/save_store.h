// The save store: a typed key-value store that keeps the player's progress between runs.
// On disk it is save.db, an SQLite file holding one table of (key, type, value) rows where
// the value is JSON text; tests use the memory store, which behaves the same without a file.
// This header includes nothing of SQLite; the database lives entirely in save_store.cpp.
//
// Ownership and timing: the game owns one store for the whole run and calls it from the
// game thread only. Every read and every commit goes straight to the file (no cache), so
// reads are for loading, not for every frame.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/log.h"
#include "platform/types.h"

namespace gb {

// The kinds of value the store keeps.
enum class SaveType { Bool, Int, IntArray, IntList, BoolList, Vec3List, Quat, DateTime };

// The name kept in the `type` column: "bool", "int", "int_array", "int_list", "bool_list",
// "vec3_list", "quat", "datetime".
const char* SaveTypeName(SaveType type);

// Typed key-value store. Reads return nullopt when the key is absent, holds another type,
// or its value is unreadable or out of range (an int outside int32, a float outside the
// float range, an impossible date, a quat that is not 4 numbers, ...): such a value counts
// as absent and a log line names the key. Writes made between BeginBatch and CommitBatch
// land together or not at all; a write outside a batch is committed on its own.
// Values that cannot be stored faithfully (a NaN or infinite float, an impossible date)
// are refused with a log line and the key keeps what it held.
class SaveStore {
 public:
  SaveStore() = default;
  SaveStore(const SaveStore&) = delete;
  SaveStore& operator=(const SaveStore&) = delete;
  // Destroying a store with an open batch drops the batch, as AbandonBatch does.
  virtual ~SaveStore();

  // Reads; inside an open batch they see the batch's staged writes and removals.
  std::optional<bool> GetBool(const std::string& key) const;
  std::optional<int> GetInt(const std::string& key) const;
  std::optional<std::vector<int>> GetIntArray(const std::string& key) const;
  std::optional<std::vector<int>> GetIntList(const std::string& key) const;
  std::optional<std::vector<bool>> GetBoolList(const std::string& key) const;
  std::optional<std::vector<Vec3>> GetVec3List(const std::string& key) const;
  std::optional<Quat> GetQuat(const std::string& key) const;          // kept as [x,y,z,w]
  std::optional<DateTime> GetDateTime(const std::string& key) const;  // kept as "2026-12-22T18:39:19"
  // True if the key holds a row of any type, readable or not.
  bool Has(const std::string& key) const;
  // Where reads say that a value they found cannot be read (one line per value): the log
  // unless a sink is set; an empty sink restores the log. For a reader that checks a group
  // of values and reports them as one.
  void SetReadProblemSink(LogSink sink) { readProblems_ = std::move(sink); }
  void ReadProblem(const std::string& line) const;

  // Writes replace whatever the key held, of any type.
  void SetBool(const std::string& key, bool v);
  void SetInt(const std::string& key, int v);
  void SetIntArray(const std::string& key, const std::vector<int>& v);
  void SetIntList(const std::string& key, const std::vector<int>& v);
  void SetBoolList(const std::string& key, const std::vector<bool>& v);
  void SetVec3List(const std::string& key, const std::vector<Vec3>& v);  // refused if any NaN/inf
  void SetQuat(const std::string& key, const Quat& v);                   // refused if any NaN/inf
  void SetDateTime(const std::string& key, const DateTime& v);           // refused if impossible
  // Deletes the key; removing an absent key does nothing.
  void Remove(const std::string& key);

  // Starts staging writes. A second BeginBatch while one is open is logged and ignored
  // (the open batch continues).
  void BeginBatch();
  // Stores every staged write in one transaction and closes the batch. Returns false if
  // the write failed: then nothing of the batch is stored and a log line says why.
  // Without an open batch it is logged and returns true (there was nothing to store).
  bool CommitBatch();
  // Drops the staged writes and closes the batch; without a batch it does nothing.
  void AbandonBatch();
  // True between BeginBatch and CommitBatch/AbandonBatch.
  bool InBatch() const { return inBatch_; }

  // Called after every write that reached the store (a committed batch or a single write),
  // on the game thread; the browser build copies the save folder to lasting storage there.
  void SetAfterCommit(std::function<void()> afterCommit) { afterCommit_ = std::move(afterCommit); }

  // The raw layer each kind of store provides: a row is a type name plus JSON text.
  struct RawValue {
    std::string type;
    std::string json;
    bool text = true;  // false for a row whose columns are not text (planted by another program)
  };
  struct RawWrite {
    std::string key;
    std::optional<RawValue> value;  // nullopt removes the key
  };

 protected:
  // The row for key, or nullopt if there is none (or it cannot be read; logged).
  virtual std::optional<RawValue> LoadRaw(const std::string& key) const = 0;
  // Applies every write or none of them; false (and logged) if they could not be stored.
  virtual bool StoreRaw(const std::vector<RawWrite>& writes) = 0;

 private:
  std::optional<RawValue> Lookup(const std::string& key) const;
  std::optional<std::string> ReadJson(const std::string& key, SaveType type) const;
  void Put(const std::string& key, std::optional<RawValue> value);

  LogSink readProblems_;
  bool inBatch_ = false;
  std::function<void()> afterCommit_;
  std::map<std::string, std::optional<RawValue>> staged_;
};

// A store that lives in memory only; for tests and for a run whose save file cannot be made.
std::unique_ptr<SaveStore> MakeMemorySaveStore();

// Opens (or creates, with the folder) dir/save.db: WAL journal, synchronous=FULL,
// PRAGMA user_version = 1, one table kv(key TEXT PRIMARY KEY NOT NULL, type TEXT NOT NULL,
// value TEXT NOT NULL), and one write at once to prove the folder takes writes.
// Only a file that is not a database, is empty, damaged, has a newer user_version or another
// schema (or a folder named save.db) is moved aside to save.db.corrupt-<YYYYMMDD-HHMMSS>
// (its -wal, -shm and -journal files alongside) for a fresh store, with a log line. Before
// that, a file that fails its checks is tried once without its -wal, which may belong to
// another database; if that reads, the journal alone is moved aside and the save kept.
// A file that is good but cannot be used here (another program holds it, permissions,
// another owner, a read-only folder, a full disk, a -wal or -shm that is a folder) is left
// alone. Returns nullptr (with one log line saying why) when no file store can be had.
//
// Once open, a save that fails because the folder stopped taking writes (full disk,
// read-only) switches the store to memory for the rest of the run, starting from what the
// file holds; the file keeps the last whole save. This is logged once.
std::unique_ptr<SaveStore> OpenSqliteSaveStore(const std::string& dir);

// As OpenSqliteSaveStore, but never nullptr: when no file store can be had it returns a
// memory store, seeded with what can still be read of a good save that is left alone, and
// one log line says why and that progress is kept in memory only. An empty dir (no save
// folder on this system) gives a memory store too. Nothing is ever written anywhere else.
std::unique_ptr<SaveStore> OpenSaveStore(const std::string& dir);

}  // namespace gb
