// The whole-screen GL state the shell needs before the scene renderer draws
// anything: the start-up state (title clear colour, back-face culling, byte
// alignment of pixel transfers, flat shading), clearing a frame, reading it
// back for the video stream, and glFinish.
#pragma once
#include <cstdint>

// Run once inside the first frame, after render_init_gl.
void screen_setup(int flat_shading);
// Clears colour and depth to the title colour.
void screen_clear();
// Reads the drawable (from (0, 0), bottom row first) as RGB bytes into
// rgb (width x height x 3 bytes).
void screen_read_rgb(int32_t width, int32_t height, uint8_t *rgb);
void screen_finish();
