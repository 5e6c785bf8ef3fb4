// The pictures and sounds made at start-up, kept in one file of the user's cache folder so
// that later starts read them instead of making them again.
//
// One file per build: it is named after the running program's path (so a debug and a release
// build keep one each, and a new build of the same path replaces its own), and used only when
// its key matches: the key holds the cache format, the program's size and modification time (so
// any new build makes the art afresh) and a hash of the settings in force (so other settings
// make it afresh, and replace it).
// In the browser the page names the build in GYROBOLT_BUILD instead (the folder is one it keeps
// in the browser's storage). Where the program cannot be identified there is no key and no cache. Anything missing is made
// as before and the file is written again (to a temporary name of this process, then renamed,
// so a reader never sees half a file). A file that cannot be read, is cut short or does not
// match is ignored; nothing depends on it. Files of the folder not used for a month go.
//
// The art is drawn by code and is mostly smooth gradients and clear space: each picture is kept
// as the difference from its left neighbour, deflated, and each sound as the difference from
// the sample before, deflated (about a fifth of the raw size; the browser's file is stored as
// is, since a phone's page would wait seconds to deflate and inflate it). The file is read one
// entry at a time through one buffer that is freed when the read ends.
//
// Without a folder (the default: tests and tools) nothing is read or written. The application
// names the folder once before the scene is built (SetStartupCacheDir).
// Use from one thread; Picture's makers may run on any thread (they are pure).
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/types.h"

namespace gb {

void SetStartupCacheDir(const std::string& dir);  // "" turns the cache off
const std::string& StartupCacheDir();
// Starts reading the cache file of the folder set on a worker, so that the read overlaps the
// window's opening; the next StartupCache of that folder takes what was read (waiting for it
// if need be). Without a folder, or once started for this folder, it does nothing.
void PrefetchStartupCache();
// Waits for the file that SaveLater is writing, if any (before the process ends; a start reads
// only once it is written). Without threads it writes the file here. True when a file was
// written.
bool WaitForStartupCacheWrite();
// Where SaveLater writes in slices (the browser: no threads there, and the whole write was one
// long frame), writes the next entries of its file for about `budgetMs` (at least one entry):
// Writing while some are left, then Written or Failed once (the file put in place, or not);
// None when no write is pending. WaitForStartupCacheWrite writes all that is left at once.
enum class StartupCacheWrite { None, Writing, Written, Failed };
StartupCacheWrite StepStartupCacheWrite(double budgetMs);
// Whether SaveLater writes in slices (the browser's way; tests) or on a worker.
void SetStartupCacheWriteInSlices(bool slices);

class StartupCache {
 public:
  // Reads the cache file when a folder is set and its key is `KeyFor(settingsText)`.
  explicit StartupCache(const std::string& settingsText);
  // A chosen folder, key and file (tests); "" key: off.
  StartupCache(std::string dir, std::string key, std::string fileName = kFileName);

  // The kept picture(s) of this name, or what `make` returns (then kept). The reference holds
  // until the next call (a picture made without a folder is not kept).
  const Image& Picture(const std::string& name, const std::function<Image()>& make);
  const std::vector<Image>& Pictures(const std::string& name, const std::function<std::vector<Image>()>& make);
  // The same picture handed over rather than copied: a kept one leaves the cache (which then
  // writes no file this run: one without it would not be whole), a made one stays kept.
  Image TakePicture(const std::string& name, const std::function<Image()>& make);
  bool HasSounds() const { return hasSounds_; }
  // The kept clips, handed over like a kept picture (the cache then writes no file this run).
  std::vector<SoundClip> TakeSounds();
  void KeepSounds(const std::vector<SoundClip>& clips);

  // Writes the file when something was made this run; false (logged) when it cannot.
  bool Save();
  // The same on a worker (where there are no threads, in slices at each StepStartupCacheWrite,
  // which the browser's loop calls once the first frames are shown), with what the cache holds handed
  // over to it: nothing may be read from the cache afterwards. False only when there is no
  // folder for the file; a write that fails later is logged.
  bool SaveLater();

  bool loaded() const { return loaded_; }   // the file was read and matched
  int made() const { return made_; }        // pictures made (not read) this run

  // The key of this program and settings, and the name of their file in the folder; an empty
  // key where the program cannot be identified.
  struct Identity {
    std::string key, fileName;
  };
  static Identity IdentityFor(const std::string& settingsText);
  static std::string KeyFor(const std::string& settingsText) { return IdentityFor(settingsText).key; }
  static constexpr const char* kFileName = "startup-art.bin";
  // The largest read buffer a cache read has held in this process, in bytes (for the memory
  // budget; the buffer itself is freed when the read ends).
  static size_t PeakReadBufferBytes();

 private:
  void Load();
  bool Write(bool later);

  StartupCache(std::string dir, Identity id);

  std::string dir_, key_, fileName_;
  std::map<std::string, std::vector<Image>> pictures_;
  std::vector<Image> scratch_;  // the last made pictures where nothing is kept
  std::vector<SoundClip> sounds_;
  bool hasSounds_ = false, loaded_ = false;
  int made_ = 0;
  bool changed_ = false;
  bool taken_ = false;  // a kept picture or the kept clips were handed over
};

}  // namespace gb
