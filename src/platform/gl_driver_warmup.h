// Loads the GL driver on a worker while SDL's video starts, so that the window and its context
// are made sooner. Used by window.cpp only; includes nothing of SDL, GL or X11.
//
// On X11 the GL driver (and the shader compiler it links) is loaded and bound by the dynamic
// loader the first time GLX meets a display, inside the window's creation: tens of milliseconds
// of a start with nothing else to do. A connection of its own to the same display, asked for
// GLX's extensions on a worker, loads that same driver beside the video's start, and the
// window's GLX then finds it loaded. The connection is closed once the window's context exists:
// closing it sooner would unload the driver again.
#pragma once

#include <memory>

namespace gb {

class GlDriverWarmUp {
 public:
  // Starts the worker where it can help: `newVisibleWindow` (a window about to be made, with the
  // video not yet started) on X11; else does nothing. GB_GL_WARMUP=0 turns it off.
  static GlDriverWarmUp Start(bool newVisibleWindow);

  GlDriverWarmUp();
  GlDriverWarmUp(GlDriverWarmUp&&) noexcept;
  GlDriverWarmUp& operator=(GlDriverWarmUp&&) noexcept;
  ~GlDriverWarmUp();  // Finish()

  // Waits for the worker and closes its connection. Call it once the window's GL context exists
  // (or the window could not be made). Safe to call twice.
  void Finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace gb
