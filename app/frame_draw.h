// One displayed frame: the view mode settled, the scene drawn for it (rider
// view, chase camera, spectator cameras, editor, title), the overlays, the
// video capture and a pending screenshot taken before the frame is
// presented, then every engine fed with the volume the situation calls for.
#pragma once
#include <cstdint>

// The chase camera's place and rotation behind (local human) or around
// (others, by the orbit) the target point. ground gives the average
// terrain height around a point.
struct frame_draw_chase_input {
  float target[3];
  float forward[3];
  float velocity[3];
  int32_t local_human;
  int32_t rigid;
  float distance, height;       // third-person settings (local human)
  float orbit_angle, orbit_distance, orbit_height;
};
void frame_draw_chase_camera(const frame_draw_chase_input *in, float (*ground)(float x, float z), float camera[3],
                             float rotation[9]);

// Settles the view mode by the rules at the start of a frame.
void frame_draw_settle_view();
// The view of the current mode drawn into the frame (not presented).
void frame_draw_view(int32_t width, int32_t height);
// Keeps the frame's drawable size; in the "Windowed" video mode it is the
// window size the settings file saves (xres, yres), so a resized window
// opens at its new size next time.
void frame_draw_store_drawable(int32_t width, int32_t height);
// Draws, captures and presents one frame and feeds the sounds; 0 when
// presenting failed.
int frame_draw();
// Asks for a screenshot of the next drawn frame (taken before it is presented).
void frame_draw_request_screenshot();
