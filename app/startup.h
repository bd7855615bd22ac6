// Program start-up and shutdown.
#pragma once
#include <cstdint>

// The whole program; returns its exit status. `install_above` fills the
// service entries of the folders above the shell (main passes
// editor_install).
int kestrova_main(int argc, char **argv, void (*install_above)());

struct velk_frame;
// Begins the first frame, looking again 1/16 s apart while the window is
// not drawable: 1 with the frame begun, 0 after 162 failed looks. The frame
// start and the sleep are handed in (velk_frame_begin and velk_sleep in the
// game).
int startup_wait_drawable(velk_frame *(*begin)(void *context), void (*sleep)(void *context, int32_t seconds,
                                                                             int32_t microseconds),
                          void *context);

struct app_options;
struct config_record;
struct run_settings_record;
// The run settings the settings file gives, before the command line: the
// window size (held to 64..16384), roost frequency, texture detail drop and
// finest ground texture level, ground texture size, texture compression,
// reflections, terrain detail divisor and the models' level of detail.
void startup_run_settings_from_config(const config_record &c, run_settings_record *run);
// The settings file's "sim_threads" as the command line's starting value:
// 0 or less is 0 (the game's own choice), more than 8 is 8.
int32_t startup_sim_threads_from_config(int32_t configured);

// Hands the run settings to the folders that read them (roost, erosion,
// terrain detail and ground textures, texture detail and compression, debug
// level, practice, racing-line learning, the editor switch, models).
void startup_apply_run_settings(const app_options &o);

// The model drawing's settings from the run settings: level of detail
// (scale, bias), --novertexarrays and reflections.
void startup_model_settings(const app_options &o);
