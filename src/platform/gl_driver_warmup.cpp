// The GL driver loaded on a worker while the video starts (see gl_driver_warmup.h).
#include "platform/gl_driver_warmup.h"

#include <SDL.h>
#if defined(SDL_VIDEO_DRIVER_X11) && defined(GB_HAVE_X11) && !defined(__ANDROID__)
#include <X11/Xlib.h>
#define GB_GL_WARMUP_X11 1
#endif

#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

namespace gb {

struct GlDriverWarmUp::Impl {
  std::thread worker;
#if defined(GB_GL_WARMUP_X11)
  Display* display = nullptr;  // written by the worker, read after the join
  void* glLibrary = nullptr;
#endif
};

GlDriverWarmUp::GlDriverWarmUp() = default;
GlDriverWarmUp::GlDriverWarmUp(GlDriverWarmUp&&) noexcept = default;
GlDriverWarmUp& GlDriverWarmUp::operator=(GlDriverWarmUp&&) noexcept = default;
GlDriverWarmUp::~GlDriverWarmUp() { Finish(); }

GlDriverWarmUp GlDriverWarmUp::Start(bool newVisibleWindow) {
  GlDriverWarmUp w;
#if defined(GB_GL_WARMUP_X11)
  const char* off = std::getenv("GB_GL_WARMUP");
  if (!newVisibleWindow || (off && std::strcmp(off, "0") == 0)) return w;
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return w;
  // Only where SDL will open the video on X11: the driver it picks without being told.
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (driver && *driver && SDL_strcasecmp(driver, "x11") != 0) return w;
  // Two connections are used from two threads from here on. SDL asks for the same, later.
  if (!XInitThreads()) return w;
  w.impl_ = std::make_unique<Impl>();
  Impl* m = w.impl_.get();
  try {
    m->worker = std::thread([m] {
      Display* d = XOpenDisplay(nullptr);
      if (!d) return;
      // The library SDL will load for GL, by the same rule.
      const char* name = std::getenv("SDL_OPENGL_LIBRARY");
      void* gl = SDL_LoadObject(name && *name ? name : "libGL.so.1");
      using QueryExtensions = const char* (*)(Display*, int);
      auto query = gl ? reinterpret_cast<QueryExtensions>(SDL_LoadFunction(gl, "glXQueryExtensionsString")) : nullptr;
      if (query) query(d, DefaultScreen(d));  // GLX meets the display: the driver is loaded
      m->display = d;
      m->glLibrary = gl;
    });
  } catch (const std::system_error&) {
    w.impl_.reset();  // no thread to be had: the window loads the driver itself, as it would
  }
#else
  (void)newVisibleWindow;
#endif
  return w;
}

void GlDriverWarmUp::Finish() {
  if (!impl_) return;
  if (impl_->worker.joinable()) impl_->worker.join();
#if defined(GB_GL_WARMUP_X11)
  if (impl_->display) XCloseDisplay(impl_->display);
  if (impl_->glLibrary) SDL_UnloadObject(impl_->glLibrary);
#endif
  impl_.reset();
}

}  // namespace gb
