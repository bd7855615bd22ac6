// The window under the test display: frames, modes, and the events that the
// window turns into ring entries (fed as SDL events).
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <SDL.h>
#include <cstring>
#include <vector>

#include "platform/velk_display_modes.h"
#include "platform/velk_fatal.h"
#include "platform/velk_input.h"
#include "platform/velk_time.h"
#include "platform/velk_window.h"

namespace {

velk_window *open_window(int32_t w = 320, int32_t h = 240, int32_t flags = 24) {
  return velk_gl_window_open("Kestrova test", w, h, flags, 0, 16, 0, 0);
}

SDL_Window *native(velk_window *w) { return static_cast<SDL_Window *>(velk_window_native(w)); }

// Frame begin until it gives a frame, as the game's start-up does.
velk_frame *wait_frame(velk_window *w) {
  // Gives up after 162 tries of 62.5 ms, about 10 seconds, so a window that never shows fails the
  // test instead of hanging it.
  for (int i = 0; i < 162; ++i) {
    if (velk_frame *f = velk_frame_begin(w)) return f;
    velk_sleep(0, 62500);
  }
  return nullptr;
}

struct got_event {
  uint32_t code;
  int32_t pressed;
};

// Empties the queue, pumping SDL events on the way. Tests also call it right after opening, to
// throw away events that the opening itself caused.
std::vector<got_event> take_all(velk_window *w) {
  std::vector<got_event> out;
  uint32_t code;
  int32_t pressed;
  while (velk_event_next(w, &code, &pressed)) out.push_back({code, pressed});
  return out;
}

// Feeds a key through SDL's own queue, so it takes the same path as a real one. An ASSERT that
// fails here leaves only this helper, not the calling test.
void push_key(SDL_Scancode sc, bool down, bool repeat = false) {
  SDL_Event e;
  memset(&e, 0, sizeof e);
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.repeat = repeat;
  e.key.keysym.scancode = sc;
  e.key.keysym.mod = KMOD_LALT;  // releases come whatever is held
  ASSERT_EQ(1, SDL_PushEvent(&e));
}

void push_window_event(velk_window *w, Uint8 what) {
  SDL_Event e;
  memset(&e, 0, sizeof e);
  e.type = SDL_WINDOWEVENT;
  // The event must carry the id of the window it is meant for, as SDL's own window events do.
  e.window.windowID = SDL_GetWindowID(native(w));
  e.window.event = what;
  ASSERT_EQ(1, SDL_PushEvent(&e));
}

TEST(VelkWindow, ClearsAndReadsBackAColour) {
  velk_window *w = open_window();
  ASSERT_NE(nullptr, w);
  velk_frame *f = wait_frame(w);
  ASSERT_NE(nullptr, f);
  EXPECT_EQ(nullptr, f->pixels);
  EXPECT_EQ(320, f->width);
  EXPECT_EQ(240, f->height);
  EXPECT_EQ(0, f->reserved[0]);
  glViewport(0, 0, f->width, f->height);
  glClearColor(1.0f, 0.5f, 0.25f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  unsigned char px[4] = {0, 0, 0, 0};
  // Read before the frame ends, since the back buffer's contents are undefined after a swap. 0.5 *
  // 255 is 127.5 and may round either way, hence the tolerance of 1.
  glReadPixels(160, 120, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
  EXPECT_EQ(255, px[0]);
  EXPECT_NEAR(128, px[1], 1);
  EXPECT_NEAR(64, px[2], 1);
  EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
  EXPECT_EQ(1, velk_frame_end(w));
  // A compatibility context: fixed-function calls work.
  ASSERT_NE(nullptr, wait_frame(w));
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
  EXPECT_EQ(1, velk_frame_end(w));
  velk_gl_window_close(w);
}

TEST(VelkWindow, ZeroSizeOpensAtTheDesktopSize) {
  int32_t dw, dh;
  ASSERT_EQ(1, velk_display_desktop_size(&dw, &dh));
  velk_window *w = open_window(0, 0);
  ASSERT_NE(nullptr, w);
  int32_t ww, wh;
  // The size is asked of the window itself, to show that 0 x 0 was replaced by the desktop size
  // and not merely accepted.
  velk_window_size(w, &ww, &wh);
  EXPECT_EQ(dw, ww);
  EXPECT_EQ(dh, wh);
  velk_gl_window_close(w);
}

TEST(VelkWindow, NoFrameWhileHiddenOrMinimised) {
  velk_window *w = open_window();
  ASSERT_NE(nullptr, w);
  ASSERT_NE(nullptr, wait_frame(w));
  velk_frame_end(w);
  SDL_HideWindow(native(w));
  EXPECT_EQ(nullptr, velk_frame_begin(w));
  SDL_ShowWindow(native(w));
  ASSERT_NE(nullptr, wait_frame(w));
  velk_frame_end(w);
  // Only the event is sent and the native window is not really minimised, so the refusal comes
  // from state kept from events. It must last over repeated calls until the restored event
  // arrives.
  push_window_event(w, SDL_WINDOWEVENT_MINIMIZED);
  EXPECT_EQ(nullptr, velk_frame_begin(w));
  EXPECT_EQ(nullptr, velk_frame_begin(w));
  push_window_event(w, SDL_WINDOWEVENT_RESTORED);
  ASSERT_NE(nullptr, velk_frame_begin(w));
  velk_frame_end(w);
  velk_gl_window_close(w);
}

// The test display is shared by tests running at once, so fullscreen asks for
// the desktop's own mode (the picker's choices are tested on their own).
TEST(VelkWindow, OpensFullscreenInAListedMode) {
  const velk_display_mode *modes = velk_display_modes();
  ASSERT_NE(nullptr, modes);
  int32_t dw, dh;
  ASSERT_EQ(1, velk_display_desktop_size(&dw, &dh));
  // The fullscreen flag is combined with the same low value that the helper passes by default.
  velk_window *w = open_window(dw, dh, 24 | VELK_WINDOW_FULLSCREEN);
  ASSERT_NE(nullptr, w);
  int32_t fw, fh;
  EXPECT_EQ(1, velk_window_fullscreen(w, &fw, &fh));
  EXPECT_EQ(dw, fw);
  EXPECT_EQ(dh, fh);
  bool listed = false;
  // The mode list ends at an entry whose width is 0.
  for (const velk_display_mode *m = modes; m->width; ++m) listed |= m->width == fw && m->height == fh;
  EXPECT_TRUE(listed);
  EXPECT_TRUE(SDL_GetWindowFlags(native(w)) & SDL_WINDOW_FULLSCREEN);
  velk_frame *f = wait_frame(w);
  ASSERT_NE(nullptr, f);
  glClearColor(0, 1, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  unsigned char px[4] = {0, 0, 0, 0};
  glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
  EXPECT_EQ(255, px[1]);
  velk_frame_end(w);
  velk_gl_window_close(w);
}

TEST(VelkWindow, SwitchesModesAtTheNextPump) {
  velk_window *w = open_window(320, 240);
  ASSERT_NE(nullptr, w);
  // Success means only that the request was noted; the switch itself happens when events are next
  // pumped.
  EXPECT_EQ(1, velk_window_set_mode(w, 0, 0, VELK_WINDOW_FULLSCREEN));
  EXPECT_EQ(0, velk_window_fullscreen(w, nullptr, nullptr));  // not yet
  uint32_t code;
  int32_t pressed;
  // Called for its pumping; whatever event it returns does not matter.
  velk_event_next(w, &code, &pressed);
  int32_t fw, fh, dw, dh;
  velk_display_desktop_size(&dw, &dh);
  EXPECT_EQ(1, velk_window_fullscreen(w, &fw, &fh));
  EXPECT_EQ(dw, fw);  // 0 x 0 is the desktop mode
  EXPECT_EQ(dh, fh);
  EXPECT_TRUE(SDL_GetWindowFlags(native(w)) & SDL_WINDOW_FULLSCREEN);
  // The way back to a window also waits for a pump, and takes the new size with it.
  velk_window_set_mode(w, 400, 300, 0);
  velk_event_next(w, &code, &pressed);
  EXPECT_EQ(0, velk_window_fullscreen(w, nullptr, nullptr));
  EXPECT_FALSE(SDL_GetWindowFlags(native(w)) & SDL_WINDOW_FULLSCREEN);
  int32_t ww, wh;
  velk_window_size(w, &ww, &wh);
  EXPECT_EQ(400, ww);
  EXPECT_EQ(300, wh);
  velk_gl_window_close(w);
}

// A resize in the middle of a frame would change the surface under the drawing code. The request
// for 400 x 300 therefore survives a pump inside the frame with the width still 320, and takes
// effect when the next frame begins.
TEST(VelkWindow, ModeChangeWaitsForTheFrameInProgress) {
  velk_window *w = open_window(320, 240);
  ASSERT_NE(nullptr, w);
  ASSERT_NE(nullptr, wait_frame(w));
  velk_window_set_mode(w, 400, 300, 0);
  uint32_t code;
  int32_t pressed;
  velk_event_next(w, &code, &pressed);  // pumps inside the frame
  int32_t ww, wh;
  velk_window_size(w, &ww, &wh);
  EXPECT_EQ(320, ww);
  EXPECT_EQ(1, velk_frame_end(w));
  velk_frame *f = velk_frame_begin(w);
  velk_window_size(w, &ww, &wh);
  EXPECT_EQ(400, ww);
  EXPECT_EQ(300, wh);
  // The begin after a resize may give no frame, and only a frame that was given is ended.
  if (f) velk_frame_end(w);
  velk_gl_window_close(w);
}

// SDL reports one click on the close box as two events, which must merge into a single close
// event. Closing is left to the caller: the window still gives frames afterwards.
TEST(VelkWindow, CloseBoxGivesOneCloseEventAndStaysOpen) {
  velk_window *w = open_window();
  ASSERT_NE(nullptr, w);
  take_all(w);
  // What SDL sends for the close box of the last window: the window's close
  // event with a quit request right behind it.
  push_window_event(w, SDL_WINDOWEVENT_CLOSE);
  SDL_Event quit;
  memset(&quit, 0, sizeof quit);
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  std::vector<got_event> got = take_all(w);
  ASSERT_EQ(1u, got.size());
  EXPECT_EQ(0xDEADu, got[0].code);
  EXPECT_EQ(1, got[0].pressed);
  EXPECT_STREQ("Close", velk_key_name(w, got[0].code));
  ASSERT_NE(nullptr, wait_frame(w));
  velk_frame_end(w);
  // A quit request on its own (a signal) is a close request too.
  SDL_PushEvent(&quit);
  // The earlier merge must not swallow a later quit request that comes without a window event.
  got = take_all(w);
  ASSERT_EQ(1u, got.size());
  EXPECT_EQ(0xDEADu, got[0].code);
  velk_gl_window_close(w);
}

TEST(VelkWindow, KeysArriveUnderTheirNamesWithEveryRelease) {
  velk_window *w = open_window();
  ASSERT_NE(nullptr, w);
  take_all(w);
  push_key(SDL_SCANCODE_A, true);
  push_key(SDL_SCANCODE_A, true, true);  // a repeat is a press
  push_key(SDL_SCANCODE_A, false);       // released with Alt held
  push_key(SDL_SCANCODE_PAGEUP, true);
  push_key(SDL_SCANCODE_PAGEUP, false);
  push_key(SDL_SCANCODE_RCTRL, true);
  // Left Alt is released without a press having been queued; the release must still be delivered.
  push_key(SDL_SCANCODE_LALT, false);
  std::vector<got_event> got = take_all(w);
  const got_event want[] = {{0x101E, 1}, {0x101E, 1}, {0x101E, 0}, {0x1149, 1},
                            {0x1149, 0}, {0x111D, 1}, {0x1038, 0}};
  ASSERT_EQ(7u, got.size());
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(want[i].code, got[i].code) << i;
    EXPECT_EQ(want[i].pressed, got[i].pressed) << i;
  }
  uint32_t code = 0;
  // The lookup by name ignores case and gives the same code that the key event carried, so a
  // binding made by name matches what arrives.
  ASSERT_EQ(1, velk_key_code(w, &code, "page up"));
  EXPECT_EQ(0x1149u, code);
  EXPECT_STREQ("A", velk_key_name(w, 0x101E));
  velk_gl_window_close(w);
}

// Text input yields characters only, while control keys yield a key code and then a character of
// their own on each press.
TEST(VelkWindow, TypedCharactersFromTextAndControlKeys) {
  velk_window *w = open_window();
  ASSERT_NE(nullptr, w);
  take_all(w);
  SDL_Event t;
  memset(&t, 0, sizeof t);
  t.type = SDL_TEXTINPUT;
  // "a", e-acute (Latin-1 233), the euro sign (no code of its own: left out),
  // a stray continuation byte, "*".
  strcpy(t.text.text, "a\xC3\xA9\xE2\x82\xAC\x80*");
  SDL_PushEvent(&t);
  push_key(SDL_SCANCODE_BACKSPACE, true);
  push_key(SDL_SCANCODE_BACKSPACE, false);
  push_key(SDL_SCANCODE_KP_ENTER, true);
  push_key(SDL_SCANCODE_DELETE, true, true);
  std::vector<got_event> got = take_all(w);
  // The bytes C3 A9 decode to 233. Backspace gives 0x100E, then character 8, and its release adds
  // no character. Keypad Enter gives 13, and Delete gives 127 even as a repeat.
  const got_event want[] = {{'a', 1},    {233, 1},    {'*', 1},    {0x100E, 1}, {8, 1},
                            {0x100E, 0}, {0x111C, 1}, {13, 1},     {0x1153, 1}, {127, 1}};
  ASSERT_EQ(10u, got.size());
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(want[i].code, got[i].code) << i;
    EXPECT_EQ(want[i].pressed, got[i].pressed) << i;
  }
  velk_gl_window_close(w);
}

TEST(VelkWindow, MouseButtonsArriveAsTheirCodes) {
  velk_window *w = open_window();
  ASSERT_NE(nullptr, w);
  take_all(w);
  // The fourth button has no code, so eight SDL events must give only six entries.
  const Uint8 buttons[] = {SDL_BUTTON_LEFT, SDL_BUTTON_MIDDLE, SDL_BUTTON_RIGHT, SDL_BUTTON_X1};
  for (Uint8 b : buttons) {
    SDL_Event e;
    memset(&e, 0, sizeof e);
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = b;
    SDL_PushEvent(&e);
    // The record is reused with only its type changed. The state field stays zero for both, so
    // press and release are told apart by the type.
    e.type = SDL_MOUSEBUTTONUP;
    SDL_PushEvent(&e);
  }
  std::vector<got_event> got = take_all(w);
  const got_event want[] = {{0x2000, 1}, {0x2000, 0}, {0x2001, 1}, {0x2001, 0}, {0x2002, 1}, {0x2002, 0}};
  ASSERT_EQ(6u, got.size());
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(want[i].code, got[i].code) << i;
    EXPECT_EQ(want[i].pressed, got[i].pressed) << i;
  }
  uint32_t code = 0;
  ASSERT_EQ(1, velk_key_code(w, &code, "cursor-right"));
  EXPECT_EQ(0x2002u, code);
  velk_gl_window_close(w);
}

// The pointer is moved for real on the test display.
void move_pointer(velk_window *w, int x, int y) { SDL_WarpMouseInWindow(native(w), x, y); }

TEST(VelkWindow, CursorAxesGiveThePointerPosition) {
  velk_window *w = open_window();
  ASSERT_NE(nullptr, w);
  // No frame is given while the window is hidden, so waiting for one makes sure it is up before
  // the pointer is moved inside it.
  ASSERT_NE(nullptr, wait_frame(w));
  velk_frame_end(w);
  velk_axis *x = velk_axis_open(w, "cursor-x");
  velk_axis *y = velk_axis_open(w, "cursor-y");
  ASSERT_NE(nullptr, x);
  ASSERT_NE(nullptr, y);
  move_pointer(w, 37, 91);
  // Read straight after the move with no event call between, so the axis must fetch the position
  // itself.
  EXPECT_EQ(37, velk_axis_read(x));
  EXPECT_EQ(91, velk_axis_read(y));
  // Two handles of one axis: closing one leaves the other working.
  velk_axis *x2 = velk_axis_open(w, "cursor.axis[0]");
  ASSERT_NE(nullptr, x2);
  velk_axis_close(x);
  move_pointer(w, 120, 15);
  EXPECT_EQ(120, velk_axis_read(x2));
  EXPECT_EQ(15, velk_axis_read(y));
  velk_axis_close(x2);
  velk_axis_close(y);
  velk_gl_window_close(w);
}

// The event stamped 100000 s is posted first, yet the one stamped 2 s comes out when asking up to
// 3 s. The far one stays queued even up to 99999.999 s, until the call without a limit takes it
// whatever its stamp.
TEST(VelkWindow, EventsWaitForTheirStepTime) {
  velk_window *w = open_window();
  ASSERT_NE(nullptr, w);
  take_all(w);
  velk_event_post(w, 0x1010, 1, 100000, 0);
  velk_event_post(w, 0x1011, 1, 2, 0);
  uint32_t code;
  int32_t pressed;
  ASSERT_EQ(1, velk_event_next_until(w, &code, &pressed, 3, 0));
  EXPECT_EQ(0x1011u, code);
  EXPECT_EQ(0, velk_event_next_until(w, &code, &pressed, 99999, 999000));
  ASSERT_EQ(1, velk_event_next(w, &code, &pressed));
  EXPECT_EQ(0x1010u, code);
  velk_gl_window_close(w);
}

TEST(VelkWindow, BadNamesMeanNoBinding) {
  velk_window *w = open_window();
  ASSERT_NE(nullptr, w);
  // Cursor and Mouse have axes 0 and 1 only, so index 2 fails, as do a negative or overflowing
  // index, an empty or missing one, and trailing text.
  const char *bad[] = {"", "Nothing", "0x200", "cursor.key[0]", "cursor.axis[2]", "cursor.axis[-1]",
                       "cursor.axis[0]x", "cursor.axis[99999999999]", "nosuch.axis[0]", "cursor axis",
                       "cursor.axis[]", "Mouse.key[3]", "Mouse.axis[2]"};
  for (const char *name : bad) {
    // A marker value: a failed lookup must return 0 and leave the caller's code untouched.
    uint32_t code = 0x55;
    EXPECT_EQ(0, velk_key_code(w, &code, name)) << name;
    EXPECT_EQ(0x55u, code) << name;
    EXPECT_EQ(nullptr, velk_axis_open(w, name)) << name;
  }
  // Blanks may stand in for the dot and brackets, as long as the index is there.
  velk_axis *a = velk_axis_open(w, "cursor axis 1");
  EXPECT_NE(nullptr, a);
  velk_axis_close(a);
  EXPECT_EQ(nullptr, velk_key_name(w, 0x7FFF0000u));  // no such device
  velk_gl_window_close(w);
}

TEST(VelkWindow, OutOfMemoryPathClosesTheWindow) {
  velk_window *w = open_window();
  ASSERT_NE(nullptr, w);
  // The id is taken while the native window exists, because the pointer is of no use once it has
  // been destroyed.
  Uint32 id = SDL_GetWindowID(native(w));
  ASSERT_NE(nullptr, SDL_GetWindowFromID(id));
  velk_fatal_close_devices();
  EXPECT_EQ(nullptr, SDL_GetWindowFromID(id));
  // The velk_window record outlives the native window: it must answer with no frame, and its owner
  // still has to close it.
  EXPECT_EQ(nullptr, velk_frame_begin(w));
  velk_gl_window_close(w);  // still frees the record
}

TEST(VelkWindow, OpenCloseCheckPresentsAFrame) {
  EXPECT_EQ(1, velk_window_open_close_check("Kestrova check", 200, 150, 24));
  // The second run shows that the first left nothing behind that stops a window from opening
  // again.
  EXPECT_EQ(1, velk_window_open_close_check("Kestrova check", 200, 150, 24));  // and again
}

}  // namespace
