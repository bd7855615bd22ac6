// The game's window: an OpenGL compatibility context, windowed or
// fullscreen, and the frame bracket that every drawn frame goes through.
// Everything here is called from the main thread.
#pragma once
#include <cstdint>

struct velk_window;

// Handed out by velk_frame_begin. Drawing is done with OpenGL, so pixels is
// always null; the last two words are always 0.
struct velk_frame {
  void *pixels;
  int32_t width;  // drawable size in pixels
  int32_t height;
  int32_t reserved[2];
};

enum : int32_t {
  VELK_WINDOW_DEPTH_MASK = 0xFF,    // colour depth in bits
  VELK_WINDOW_FULLSCREEN = 0x200,
};

// Opens the window with its GL context made current on the calling thread.
// A 0 width or height gives the desktop size. Null on failure (logged).
velk_window *velk_gl_window_open(const char *title, int32_t width, int32_t height, int32_t flags,
                                 int32_t alpha_bits, int32_t depth_bits, int32_t stencil_bits,
                                 int32_t accumulation_bits);
// Deletes the GL context, closes the input devices and the window.
void velk_gl_window_close(velk_window *window);

// The frame with the window lock held, or null (lock not held) when nothing
// can be drawn: no GL context, the window hidden or minimised, or suspended
// around a mode change.
velk_frame *velk_frame_begin(velk_window *window);
// Presents the frame and releases the window lock; 1, or 0 without a context.
int velk_frame_end(velk_window *window);

// Asks for fullscreen (flags VELK_WINDOW_FULLSCREEN; 0 x 0 is the desktop
// mode) or a window of that client size; carried out at the next message
// pump (frame begin or event take) outside a frame. Returns 1.
int velk_window_set_mode(velk_window *window, int32_t width, int32_t height, int32_t flags);

// Address of a GL entry point of the current context by name, or null when
// the driver has none (SDL_GL_GetProcAddress).
void *velk_gl_proc_address(const char *name);

// The SDL_Window behind the record (for the audio layer and tests).
void *velk_window_native(velk_window *window);
// The stored client size, and whether the window is fullscreen now with the
// size of the mode chosen at the last switch.
void velk_window_size(velk_window *window, int32_t *width, int32_t *height);
int velk_window_fullscreen(velk_window *window, int32_t *width, int32_t *height);

// Opens a window, waits for it to become drawable (at most 162 looks 1/16 s
// apart), clears and presents one frame, and closes it. 1 on success. For the
// game's "--window-test" start-up check.
int velk_window_open_close_check(const char *title, int32_t width, int32_t height, int32_t flags);
