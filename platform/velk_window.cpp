// The window on SDL2: one top-level window with an OpenGL compatibility
// context. Its system events are handled on the main thread, inside frame
// begin and the event takes; there is no window thread on this platform.
#include "platform/velk_window.h"

#include <GL/gl.h>
#include <SDL.h>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/velk_display_modes.h"
#include "platform/velk_fatal.h"
#include "platform/velk_input.h"
#include "platform/velk_log.h"
#include "platform/velk_mutex.h"
#include "platform/velk_options.h"
#include "platform/velk_time.h"
#include "platform/velk_window_record.h"

namespace {

struct window_block {
  velk_window *fatal_window = nullptr;  // what the out-of-memory path closes
  bool options_logged = false;
  bool video_started = false;
} windows;

void log_sdl_error(const char *what) {
  char text[512];
  snprintf(text, sizeof text, "%.200s (%.250s)", what, SDL_GetError());
  velk_error(text);
}

// SDL stamps events with its own millisecond ticks; the ring uses VELK's
// clock. One fixed offset between the two keeps SDL's order (converting each
// event against both clocks read anew would jitter by a millisecond and
// reorder events); it is renewed once a minute, between batches, to follow
// any drift. A stamp is never ahead of the clock.
void rebase_clock(velk_window *w) {
  w->sdl_ticks_base = SDL_GetTicks();
  w->velk_ms_base = velk_time_ms();
}

void stamp_from_sdl(velk_window *w, uint32_t sdl_ms, int32_t *seconds, int32_t *microseconds) {
  int64_t ms = w->velk_ms_base + int32_t(sdl_ms - w->sdl_ticks_base);
  int64_t now = velk_time_ms();
  if (ms > now) ms = now;
  if (ms < 0) ms = 0;
  *seconds = int32_t(ms / 1000);
  *microseconds = int32_t(ms % 1000 * 1000);
}

void post_sdl(velk_window *w, uint32_t code, int pressed, uint32_t sdl_ms) {
  int32_t s, us;
  stamp_from_sdl(w, sdl_ms, &s, &us);
  velk_event_post(w, code, pressed, s, us);
}

// Appends the Latin-1 characters of a UTF-8 text as typed characters; other
// characters cannot be told apart by a code of 0..255 and are left out.
// Control characters come from key presses instead.
void post_text(velk_window *w, const char *text, uint32_t sdl_ms) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
  const unsigned char *end = p + strnlen(text, SDL_TEXTINPUTEVENT_TEXT_SIZE);
  while (p < end) {
    uint32_t c = *p;
    int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0) {  // a stray continuation or bad lead byte
      ++p;
      continue;
    }
    if (extra > 0) c &= 0x3F >> extra;
    bool ok = p + extra < end;
    for (int i = 1; ok && i <= extra; ++i) {
      if ((p[i] & 0xC0) != 0x80) ok = false;
      else c = (c << 6) | (p[i] & 0x3F);
    }
    if (!ok) {
      ++p;
      continue;
    }
    p += extra + 1;
    if (c >= 32 && c != 127 && c <= 255) post_sdl(w, c, 1, sdl_ms);
  }
}

void store_client_size(velk_window *w) {
  int dw = 0, dh = 0;
  SDL_GL_GetDrawableSize(w->native, &dw, &dh);
  if (dw > 0 && dh > 0) {
    w->width = dw;
    w->height = dh;
  }
}

void go_fullscreen(velk_window *w, int32_t width, int32_t height) {
  w->fullscreen_active = 0;
  int32_t dw, dh;
  velk_display_desktop_size(&dw, &dh);
  int32_t fw, fh;
  velk_display_mode_pick(velk_display_modes(), dw, dh, width, height, &fw, &fh);
  w->fullscreen_width = fw;
  w->fullscreen_height = fh;
  // Only the size changes; depth and refresh stay those of the desktop.
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(0, &mode) != 0) {
    memset(&mode, 0, sizeof mode);
  }
  mode.w = fw;
  mode.h = fh;
  if (SDL_SetWindowDisplayMode(w->native, &mode) != 0 ||
      SDL_SetWindowFullscreen(w->native, SDL_WINDOW_FULLSCREEN) != 0) {
    velk_log("Can't switch to %dx%d fullscreen: %.200s\n", fw, fh, SDL_GetError());
    return;
  }
  w->fullscreen_active = 1;
}

void go_windowed(velk_window *w, int32_t width, int32_t height) {
  w->fullscreen_active = 0;
  SDL_SetWindowFullscreen(w->native, 0);
  if (width <= 0 || height <= 0) velk_display_desktop_size(&width, &height);
  SDL_SetWindowSize(w->native, width, height);
  SDL_SetWindowPosition(w->native, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
  w->width = width;
  w->height = height;
}

void apply_mode(velk_window *w) {
  std::lock_guard<std::recursive_mutex> hold(w->lock);
  w->mode_pending = 0;
  w->suspended = 1;
  if (w->mode_flags & VELK_WINDOW_FULLSCREEN) go_fullscreen(w, w->mode_width, w->mode_height);
  else go_windowed(w, w->mode_width, w->mode_height);
  w->suspended = 0;
}

void handle_window_event(velk_window *w, const SDL_WindowEvent &e) {
  if (e.windowID != SDL_GetWindowID(w->native)) return;
  switch (e.event) {
    case SDL_WINDOWEVENT_CLOSE:
      // The close box asks; the game decides, so the window stays open.
      velk_event_post_now(w, VELK_CODE_CLOSE, 1);
      w->close_requested = 1;
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
      std::lock_guard<std::recursive_mutex> hold(w->lock);
      w->width = e.data1;
      w->height = e.data2;
      store_client_size(w);
      velk_log("Window size %dx%d\n", w->width, w->height);
      break;
    }
    case SDL_WINDOWEVENT_MINIMIZED: w->minimised = 1; break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED: w->minimised = 0; break;
    default: break;
  }
}

void handle_event(velk_window *w, const SDL_Event &e) {
  if (e.type == SDL_QUIT) {
    // The close box brings a quit request right behind its window event:
    // one "Close" for both. A quit on its own (a signal) is a close too.
    if (!w->close_requested) velk_event_post_now(w, VELK_CODE_CLOSE, 1);
    w->close_requested = 0;
    return;
  }
  if (!(e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)) w->close_requested = 0;
  switch (e.type) {
    case SDL_WINDOWEVENT: handle_window_event(w, e.window); break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      // Every press (repeats too) and every release, whatever the modifiers.
      int32_t k = velk_keys_from_scancode(e.key.keysym.scancode);
      if (k < 0) break;
      int pressed = e.type == SDL_KEYDOWN;
      post_sdl(w, VELK_CODE_KEY + uint32_t(k), pressed, e.key.timestamp);
      int32_t c = velk_keys_control_char(k);
      if (pressed && c >= 0) post_sdl(w, uint32_t(c), 1, e.key.timestamp);
      break;
    }
    case SDL_TEXTINPUT: post_text(w, e.text.text, e.text.timestamp); break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      uint32_t code = e.button.button == SDL_BUTTON_LEFT     ? VELK_CODE_MOUSE_LEFT
                      : e.button.button == SDL_BUTTON_MIDDLE ? VELK_CODE_MOUSE_MIDDLE
                      : e.button.button == SDL_BUTTON_RIGHT  ? VELK_CODE_MOUSE_RIGHT
                                                             : 0u;
      if (code) post_sdl(w, code, e.type == SDL_MOUSEBUTTONDOWN, e.button.timestamp);
      int32_t s, us;
      stamp_from_sdl(w, e.button.timestamp, &s, &us);
      velk_input_mouse_button(w, e.button.button, e.type == SDL_MOUSEBUTTONDOWN, s, us);
      break;
    }
    case SDL_MOUSEMOTION: velk_input_mouse_motion(w, e.motion.xrel, e.motion.yrel); break;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP: {
      int32_t s, us;
      stamp_from_sdl(w, e.jbutton.timestamp, &s, &us);
      velk_joystick_button(w, e.jbutton.which, e.jbutton.button, e.type == SDL_JOYBUTTONDOWN, s, us);
      break;
    }
    default: break;
  }
}

// The out-of-memory path: give the display back, free nothing.
void fatal_close() {
  velk_window *w = windows.fatal_window;
  windows.fatal_window = nullptr;
  if (!w) return;
  if (w->gl_context) SDL_GL_DeleteContext(w->gl_context);
  w->gl_context = nullptr;
  if (w->native) SDL_DestroyWindow(w->native);
  w->native = nullptr;
}

void window_destroy(velk_window *w) {
  if (windows.fatal_window == w) {
    windows.fatal_window = nullptr;
    velk_fatal_unregister(fatal_close);
  }
  if (w->devices) velk_log("Closing input devices\n");
  velk_input_close(w);
  if (w->native) {
    SDL_StopTextInput();
    velk_log("Destroying window\n");
    SDL_DestroyWindow(w->native);  // gives the desktop mode back when fullscreen
    w->native = nullptr;
  }
  if (w->queue_lock) velk_mutex_close(w->queue_lock);
  if (w->sdl_subsystems) SDL_QuitSubSystem(w->sdl_subsystems);
  velk_log("Window shutdown complete\n");
  delete w;
}

void set_colour_bits(int32_t depth) {
  int r = 0, g = 0, b = 0;
  if (depth == 24 || depth == 32) r = g = b = 8;  // 32 asks for 24 colour bits
  else if (depth == 16) r = 5, g = 6, b = 5;
  else if (depth == 15) r = g = b = 5;
  if (r) {
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, r);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, g);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, b);
  }
}

}  // namespace

velk_window *velk_gl_window_open(const char *title, int32_t width, int32_t height, int32_t flags,
                                 int32_t alpha_bits, int32_t depth_bits, int32_t stencil_bits,
                                 int32_t accumulation_bits) {
  velk_window *w = new (std::nothrow) velk_window();
  if (!w) {
    velk_log("Out of memory\n");
    return nullptr;
  }
  if (!windows.options_logged) {
    windows.options_logged = true;
    int threaded = velk_option_bool("threaded", 0);
    velk_log("Options:\n");
    velk_log("%10.10s [%.3s]\n", "threaded:", threaded ? "on" : "off");
    if (threaded) velk_log("threaded is not supported on this platform; the window runs on the main thread\n");
  }
  snprintf(w->title, sizeof w->title, "%.255s", title ? title : "");
  w->depth_bits = flags & VELK_WINDOW_DEPTH_MASK;
  velk_queue_clear(&w->queue);
  w->queue_lock = velk_mutex_create();
  if (!w->queue_lock) {
    velk_log("Out of memory\n");
    delete w;
    return nullptr;
  }

  // Video stays up once started: the display connection and the GL driver
  // are loaded once per process, like the mode list.
  if (!windows.video_started) {
    if (!velk_display_start()) {
      velk_error("Can't create window!");
      window_destroy(w);
      return nullptr;
    }
    windows.video_started = true;
  }
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0) w->sdl_subsystems |= SDL_INIT_JOYSTICK;
  else velk_log("Can't start joysticks: %.200s\n", SDL_GetError());
  velk_display_modes();

  // The game answers a close request itself; a fullscreen window that loses
  // the focus gives the desktop mode back and is minimised.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "1");

  bool fullscreen = (flags & VELK_WINDOW_FULLSCREEN) != 0;
  if (width <= 0 || height <= 0) velk_display_desktop_size(&width, &height);
  w->width = width;
  w->height = height;

  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  set_colour_bits(w->depth_bits);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, alpha_bits);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depth_bits);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, stencil_bits);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_RED_SIZE, accumulation_bits / 4);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_GREEN_SIZE, accumulation_bits / 4);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_BLUE_SIZE, accumulation_bits / 4);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_ALPHA_SIZE, accumulation_bits / 4);

  velk_log("Creating window\n");
  w->native = SDL_CreateWindow(w->title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                               SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
  if (!w->native) {
    log_sdl_error("Can't create window!");
    window_destroy(w);
    return nullptr;
  }
  velk_log("Creating OpenGL context\n");
  w->gl_context = SDL_GL_CreateContext(w->native);
  if (!w->gl_context) {
    log_sdl_error("Couldn't create OpenGL context");
    window_destroy(w);
    return nullptr;
  }
  if (fullscreen) go_fullscreen(w, width, height);
  SDL_ShowWindow(w->native);
  SDL_RaiseWindow(w->native);
  if (SDL_GL_MakeCurrent(w->native, w->gl_context) != 0) {
    log_sdl_error("Can't make the OpenGL context current");
    velk_gl_window_close(w);
    return nullptr;
  }
  store_client_size(w);
  rebase_clock(w);

  if (!velk_input_open(w)) {
    velk_gl_window_close(w);
    return nullptr;
  }
  SDL_StartTextInput();
  windows.fatal_window = w;
  velk_fatal_register(fatal_close);
  return w;
}

void velk_gl_window_close(velk_window *w) {
  if (!w) return;
  if (w->gl_context) {
    velk_log("Deleting OpenGL context\n");
    SDL_GL_MakeCurrent(w->native, nullptr);
    SDL_GL_DeleteContext(w->gl_context);
    w->gl_context = nullptr;
  }
  window_destroy(w);
}

velk_frame *velk_frame_begin(velk_window *w) {
  if (!w || !w->gl_context || !w->native) return nullptr;
  velk_window_pump(w);
  // Cheap refusals first, without the lock: a hidden or minimised window
  // draws nothing.
  uint32_t state = SDL_GetWindowFlags(w->native);
  if ((state & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) || w->minimised) return nullptr;
  w->lock.lock();
  if (w->suspended) {
    w->lock.unlock();
    return nullptr;
  }
  w->in_frame = 1;
  int dw = 0, dh = 0;
  SDL_GL_GetDrawableSize(w->native, &dw, &dh);
  w->frame.pixels = nullptr;
  w->frame.width = dw > 0 ? dw : w->width;
  w->frame.height = dh > 0 ? dh : w->height;
  w->frame.reserved[0] = 0;
  w->frame.reserved[1] = 0;
  return &w->frame;
}

int velk_frame_end(velk_window *w) {
  if (!w || !w->gl_context) return 0;
  SDL_GL_SwapWindow(w->native);
  w->in_frame = 0;
  w->lock.unlock();
  return 1;
}

int velk_window_set_mode(velk_window *w, int32_t width, int32_t height, int32_t flags) {
  if (!w) return 1;
  w->mode_width = width;
  w->mode_height = height;
  w->mode_flags = flags;
  w->mode_pending = 1;
  return 1;
}

void velk_window_pump(velk_window *w) {
  if (!w || !w->native) return;
  // A frame in progress finishes before the mode changes (the lock alone
  // would not hold back the drawing thread itself).
  if (w->mode_pending && !w->in_frame) apply_mode(w);
  if (velk_time_ms() - w->velk_ms_base > 60000) rebase_clock(w);
  SDL_PumpEvents();
  // Only what is queued now, so a busy device cannot keep us here.
  SDL_Event events[64];
  int n;
  while ((n = SDL_PeepEvents(events, 64, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT)) > 0) {
    for (int i = 0; i < n; ++i) handle_event(w, events[i]);
    if (n < 64) break;
  }
}

void *velk_window_native(velk_window *w) { return w ? w->native : nullptr; }

void *velk_gl_proc_address(const char *name) { return name ? SDL_GL_GetProcAddress(name) : nullptr; }

void velk_window_size(velk_window *w, int32_t *width, int32_t *height) {
  *width = w->width;
  *height = w->height;
}

int velk_window_fullscreen(velk_window *w, int32_t *width, int32_t *height) {
  if (width) *width = w->fullscreen_width;
  if (height) *height = w->fullscreen_height;
  return w->fullscreen_active;
}

int velk_window_open_close_check(const char *title, int32_t width, int32_t height, int32_t flags) {
  velk_window *w = velk_gl_window_open(title, width, height, flags, 0, 16, 0, 0);
  if (!w) return 0;
  int ok = 0;
  for (int tries = 0; tries < 162 && !ok; ++tries) {
    velk_frame *frame = velk_frame_begin(w);
    if (!frame) {
      velk_sleep(0, 62500);
      continue;
    }
    glViewport(0, 0, frame->width, frame->height);
    glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    ok = velk_frame_end(w);
  }
  velk_log(ok ? "Window check passed\n" : "Window check failed: no drawable frame\n");
  velk_gl_window_close(w);
  return ok;
}
