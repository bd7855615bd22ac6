// The renderer's start-up: it fills the tables through which the folders
// below it reach textures and GL state.
#pragma once

// Called once by start-up, after the lower folders' installers.
void render_install();
// Deletes every texture and program record of the renderer and puts the
// world's table back to its headless default (tests, shutdown).
void render_reset();
