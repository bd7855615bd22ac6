// The renderer's start-up: it fills the tables through which the folders
// below it reach textures and GL state.
#pragma once

// Called once by start-up, after the lower folders' installers.
void render_install();
// Once the window and its GL context are open and drawable: probes GL (and
// logs the driver), gives the world the capabilities it reads, and builds the
// seven programs when the "use_shader" setting asks for them and the driver
// can run them. Returns the shaders-in-use flag (also world_settings's).
int render_gl_start(int use_shader_setting);
// Deletes every texture and program record of the renderer and puts the
// world's table back to its headless default (tests, shutdown).
void render_reset();
