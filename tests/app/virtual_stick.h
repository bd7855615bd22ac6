// A virtual game controller (two axes, two buttons) for the tests that
// drive the controls through SDL's joystick path. Open it before the window:
// the game lists the joysticks it finds when the window opens. Background
// events stay on, since the test's window need not have the focus.
#pragma once
#include <SDL.h>
#include <gtest/gtest.h>

struct virtual_stick {
  SDL_Joystick *stick = nullptr;

  // Call under ASSERT_NO_FATAL_FAILURE: it fails when the stick cannot be made.
  void open() {
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    ASSERT_EQ(0, SDL_InitSubSystem(SDL_INIT_JOYSTICK)) << SDL_GetError();
    joysticks_started = true;
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 2, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    stick = SDL_JoystickOpen(index);
    ASSERT_NE(stick, nullptr) << SDL_GetError();
  }

  // Sets one axis (0 or 1) to a raw value from -32768 to 32767; nothing
  // when the stick is not open.
  void set_axis(int axis, Sint16 value) {
    if (stick) SDL_JoystickSetVirtualAxis(stick, axis, value);
  }

  // Safe to call whether or not open() got through.
  void close() {
    if (stick) SDL_JoystickClose(stick);
    stick = nullptr;
    if (joysticks_started) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    joysticks_started = false;
  }

 private:
  bool joysticks_started = false;
};
