// Program start-up and shutdown: game data and the log, the settings and
// the command line, the track and demo lists, the window with its GL
// context, audio, the GL capabilities, the physics world and the first
// race; then the main loop; then everything closed in reverse order. Each
// later part of the shell (menus, settings file, controls, network client,
// series) fills its place in this order; the places are marked.
#include "app/startup.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/app_install.h"
#include "app/frame_pacing.h"
#include "app/main_loop.h"
#include "app/options.h"
#include "app/config.h"
#include "app/controls.h"
#include "app/menu.h"
#include "app/menu_input.h"
#include "app/menu_keys.h"
#include "app/menu_lists.h"
#include "app/settings_file.h"
#include "app/setup.h"
#include "app/track_list.h"
#include "base_archive_digest.h"
#include "core/message_log.h"
#include "core/ripemd160.h"
#include "core/shell_values.h"
#include "core/vfs.h"
#include "core/vfs_stream.h"
#include "platform/velk_audio.h"
#include "sound/sound_state.h"
#include "sound/sound_workers.h"
#include "platform/velk_error_box.h"
#include "platform/velk_log.h"
#include "platform/velk_options.h"
#include "platform/velk_time.h"
#include "platform/velk_window.h"
#include "net/net.h"
#include "race/demo.h"
#include "race/line_store.h"
#include "race/race_net.h"
#include "race/race_reset.h"
#include "race/series.h"
#include "race/race_services.h"
#include "race/race_state.h"
#include "render/font.h"
#include "render/hud_draw.h"
#include "render/gl_caps.h"
#include "render/model_draw.h"
#include "render/render_install.h"
#include "render/ground_draw.h"
#include "render/ground_textures.h"
#include "render/render_span.h"
#include "render/texture.h"
#include "render/screen.h"
#include "sim/bike.h"
#include "sim/object_grid.h"
#include "sim/physics_world.h"
#include "sim/roost.h"
#include "sim/ruts.h"
#include "sim/sim_step.h"
#include "sim/step_threads.h"
#include "world/terrain.h"
#include "world/terrain_shading.h"
#include "world/track.h"
#include "world/track_load.h"
#include "world/world_services.h"

namespace {

// 690 stereo frames per step: 88320 Hz is 690 x 128.
constexpr int32_t AUDIO_RECORD_RATE = 88320;
constexpr int32_t AUDIO_FRAMES_PER_STEP = 690;
// Looks at the window, 1/16 s apart, before giving up on drawing.
constexpr int32_t DRAWABLE_TRIES = 162;

void log_step(const char *what) { velk_log("Start-up: %s\n", what); }
void log_shutdown(const char *what) { velk_log("Shutdown: %s\n", what); }

// Everything start-up opened, for the shutdown in reverse order.
struct opened_record {
  int physics = 0;
  velk_window *window = nullptr;
  void *audio = nullptr;
  vfs_stream *audio_file = nullptr;
  int grid_lists = 0;
};

}  // namespace

int32_t startup_sim_threads_from_config(int32_t configured) {
  if (configured <= 0) return 0;
  return configured > 8 ? 8 : configured;
}

void startup_apply_run_settings(const app_options &o) {
  roost_frequency = o.run.roost_frequency < 0 ? 0 : (o.run.roost_frequency > 1000 ? 1000 : o.run.roost_frequency);
  rut_erode_scale = o.run.erosion;
  terrain_detail_setting = o.run.lod_detail_divisor;
  terrain_ground_texture_texels = o.run.ground_texture_size;
  terrain_ground_mipmaps = o.run.use_ground_mipmaps;
  debug_level = o.run.debug_level;
  race_settings.practice = o.run.practice_mode;
  demo_accurate_skip = o.accurate_skip;
  learn_flag = o.line_learning;
  track_load_settings.editor_enabled = o.editor;
  ground_draw_settings.no_vertex_arrays = o.run.no_vertex_arrays;
  terrain_min_texture_level = o.run.min_texture_level;
  texture_settings.detail_drop = o.run.texture_detail_drop;
  texture_settings.compress_mode = o.run.texture_compress_mode;
  render_detect_mmx();
  if (!mmx_available) velk_log("This CPU does not have MMX!\n");
  if (o.no_mmx && mmx_available) {
    velk_log("Ignoring MMX\n");
    mmx_available = 0;
  }
  startup_model_settings(o);
}

namespace {

// The whole settings file, with the run's window size, overlay switches and
// chosen track.
// (config's xres and yres: the run's size, or a "Windowed" window's last).
void write_settings(const app_options &o, const char *track_name) {
  config.draw_fps = o.draw_fps;
  config.draw_time = o.draw_time;
  config.draw_ping = o.draw_ping;
  config.track_selected = track_name;
  if (settings_file_replace("@config", config_text_build())) velk_log("Settings written\n");
}

int shut_down(opened_record *opened, const app_options &o, const char *track_name, int status) {
  log_shutdown("network");
  if (race_networked()) net_disconnect();
  log_shutdown("race");
  race_services.series_record_event();
  velk_log("Deallocating bikes\n");
  race_shutdown();
  velk_log("Finished deallocating bikes\n");
  log_shutdown("track and physics");
  race_services.demo_play_close();
  race_services.demo_record_stop();
  if (track_is_loaded()) track_unload();
  if (opened->physics) physics_world_close();
  log_shutdown("lists");
  if (opened->grid_lists) object_grid_scratch_free();
  log_shutdown("textures");
  render_reset();
  log_shutdown("audio and window");
  sound_reset();  // the voices' sounds, tables and samples, while the driver is open
  if (opened->audio) velk_audio_close(opened->audio);
  if (opened->audio_file) vfs_close(opened->audio_file);
  const bool window_shown = opened->window != nullptr;
  menu_input_close();
  controls_unbind();
  if (opened->window) velk_gl_window_close(opened->window);
  log_shutdown("settings");
  write_settings(o, track_name);
  velk_log("Shutdown: done\n");
  velk_log(nullptr);
  fflush(stdout);
  // The pause lets a fullscreen mode switch back before the program ends.
  if (window_shown) velk_sleep(1, 0);
  return status;
}

// What start-up says when the base archive is not found: where it looked,
// and which folders hold a base archive of another build.
std::string missing_game_data_text() {
  std::string text = "Can't find game data\n";
  if (!vfs_base_folder(0)) return text + "There is no folder to look in (KV_HOME and the program's folder).\n";
  text += "Looked for the base archive zzzz.saf in:\n";
  for (int i = 0; const char *folder = vfs_base_folder(i); ++i) {
    std::string path = std::string(folder) + "zzzz.saf";
    text += "  " + path;
    if (access(path.c_str(), F_OK) != 0) text += " (not there)\n";
    else if (access(path.c_str(), R_OK) != 0) text += " (there, but it cannot be read)\n";
    else text += " (there, but its digest differs: it belongs to another build)\n";
  }
  return text;
}

// Messages since the mark, on standard error (a failed track load).
void show_messages_since(int32_t mark) {
  for (int32_t k = (message_log.next - mark + MESSAGE_LOG_LINES) % MESSAGE_LOG_LINES; k > 0; --k) {
    std::string line = msg_line_back(k);
    while (!line.empty() && line.back() == '\n') line.pop_back();
    fprintf(stderr, "  %s\n", line.c_str());
  }
}

}  // namespace

void startup_run_settings_from_config(const config_record &c, run_settings_record *run) {
  auto clamp = [](double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); };
  run->xres = static_cast<int32_t>(clamp(c.xres, 64, 16384));
  run->yres = static_cast<int32_t>(clamp(c.yres, 64, 16384));
  run->roost_frequency = static_cast<int32_t>(clamp(c.roost_density.value, 0, 1000));
  run->texture_detail_drop = static_cast<int32_t>(clamp(10 - c.model_texture_detail.value, 0, 10));
  run->min_texture_level = static_cast<int32_t>(clamp(10 - c.ground_texture_detail.value, 0, 10));
  run->ground_texture_size = 32 << static_cast<int32_t>(clamp(c.ground_texture_dim.index, 0, 5));
  run->texture_compress_mode = static_cast<int32_t>(clamp(c.texture_compress.index, 0, 2));
  run->reflections_enabled = c.reflections.index != 0;
  // Ground detail 0 would divide by zero: it gives the coarsest divisor
  // --detail accepts.
  run->lod_detail_divisor = c.ground_detail.value > 0 ? static_cast<float>(clamp(0.125 / c.ground_detail.value, 1e-6, 1e6)) : 1e6f;
  model_lod_from_detail(static_cast<int32_t>(c.model_detail.value), &run->lod_scale, &run->lod_bias);
}

void startup_model_settings(const app_options &o) {
  model_draw_settings.lod_scale = o.run.lod_scale;
  model_draw_settings.lod_bias = o.run.lod_bias;
  model_draw_settings.no_vertex_arrays = o.run.no_vertex_arrays;
  model_draw_settings.reflections_enabled = o.run.reflections_enabled;
}

int startup_wait_drawable(velk_frame *(*begin)(void *context),
                          void (*sleep)(void *context, int32_t seconds, int32_t microseconds), void *context) {
  for (int32_t tries = 1;; tries++) {
    if (begin(context)) return 1;
    if (tries >= DRAWABLE_TRIES) return 0;
    sleep(context, 0, 62500);
  }
}

int kestrova_main(int argc, char **argv, void (*install_above)()) {
  static app_options o;  // its strings point into argv for the whole run
  o = app_options{};

  if (!vfs_startup(KV_BASE_ARCHIVE_DIGEST)) {
    std::string text = missing_game_data_text();
    velk_log("%s", text.c_str());
    velk_error_box("Problem starting Kestrova", text.c_str());
    return 1;
  }
  log_step("game data and log");
  log_step("services");
  app_install_services(install_above);
  velk_log("Options: sound-rate %d, sound-channels %d, threaded %d\n", velk_option_int("sound-rate", 22050),
           velk_option_int("sound-channels", 16), velk_option_bool("threaded", 0));
  // Later here: the network's fixed files, the server-name history.
  log_step("settings defaults");
  config_reset();
  menu_build_video_modes();
  setup_reset();  // the Stability-derived values and the four graphics lists
  log_step("track lighting defaults");
  track.lighting.sun_vector[0] = track.lighting.sun_vector[1] = track.lighting.sun_vector[2] = 1.0f;
  for (int k = 0; k < 3; k++) {
    track.lighting.sun_colour[k] = 1.0f;
    track.lighting.ambient[k] = 0.5f;
    track.lighting.global_ambient[k] = 0.2f;
  }
  track.lighting.near_plane = 0.25f;
  track.lighting.far_plane = 5000.0f;
  track.lighting.dynamic_lighting = 0;
  log_step("settings file");
  config_read();
  message_lines = config.message_lines;
  // The command line starts from the file's values and wins over them.
  // A size no window can have (a hand-edited file) is held to what
  // --width and --height accept, so the game still opens.
  startup_run_settings_from_config(config, &o.run);
  o.draw_fps = config.draw_fps;
  o.draw_time = config.draw_time;
  o.draw_ping = config.draw_ping;
  o.sim_threads = startup_sim_threads_from_config(config.sim_threads);

  log_step("command line");
  std::string error, notices;
  options_result parsed = options_parse(argc, argv, &o, &error, &notices);
  fputs(notices.c_str(), stderr);
  if (parsed == OPTIONS_FAILED) {
    fputs(error.c_str(), stderr);
    velk_log(nullptr);
    return 1;
  }
  if (parsed == OPTIONS_OPEN_HOME) {
    vfs_open_home();
    velk_log(nullptr);
    return 0;
  }
  startup_apply_run_settings(o);
  // Both hold the window size from here on: the graphics screen's switch to
  // "Windowed" reads config, the frames of a "Windowed" window write both.
  config.xres = o.run.xres;
  config.yres = o.run.yres;
  net_client.fake_lag = o.fake_lag;
  net_client.fake_loss = o.fake_loss;
  if (o.password) snprintf(net_client.password, sizeof net_client.password, "%s", o.password);
  if (o.server_address) net_connect(o.server_address);

  log_step("track and demo lists");
  const char *const *names = vfs_list();
  std::vector<track_list_entry> tracks = track_list_build(names, track_list_desc);
  track_list_set(tracks);
  if (tracks.empty()) {
    fputs("No tracks found\n", stderr);
    velk_log(nullptr);
    return 1;
  }
  for (const track_list_entry &t : tracks)
    if (debug_level) velk_log("%s -> %s\n", t.folder.c_str(), t.display_name.c_str());
  std::vector<demo_list_entry> demos = track_list_demos(names);
  for (const demo_list_entry &d : demos)
    if (debug_level) velk_log("%s -> %s\n", d.path.c_str(), d.display_name.c_str());
  // The points series, whose events name tracks of the list.
  series_load_all();
  // The chosen track: --track, else the configured one, when it is listed.
  static std::string chosen;
  chosen = "rabbithill";
  const char *wanted = o.track_pending ? o.track_pending : config.track.c_str();
  for (const track_list_entry &t : tracks)
    if (t.folder == wanted) chosen = t.folder;
  // The menus: their Track choice on the chosen track, the demo list.
  menu_reset();
  menu_set_tracks(chosen.c_str());
  if (o.track_pending && !vfs_name_is_safe(o.track_pending)) {
    fprintf(stderr, "Bad track name %.200s\n", o.track_pending);
    velk_log(nullptr);
    return 1;
  }

  opened_record opened;
  log_step("window");
  // The saved Video Mode: "Windowed" at the run's size, else full screen.
  const menu_window_request window = menu_video_mode_request(config.video_mode.index, o.run.xres, o.run.yres);
  opened.window = velk_gl_window_open("Kestrova", window.width, window.height, o.depth | window.flags, 0, 16, 0, 0);
  if (!opened.window) exit(1);
  config.video_mode_current = config.video_mode.index;
  track_load_settings.window = opened.window;
  // The ground textures' budget follows the run's size until the first frame.
  ground_textures_settings.drawable_width = o.run.xres;
  ground_textures_settings.drawable_height = o.run.yres;

  log_step("audio");
  if (!o.record_audio.empty()) {
    opened.audio_file = vfs_open(o.record_audio.c_str(), "wb");
    if (!opened.audio_file) velk_log("Can't write the audio recording %.200s\n", o.record_audio.c_str());
    opened.audio = velk_audio_open_readback(opened.window, AUDIO_RECORD_RATE, AUDIO_FRAMES_PER_STEP);
  } else if (!o.no_sound) {
    opened.audio = velk_audio_open(opened.window);
  }
  sound_state_set_audio(opened.audio);  // engine voices sound from here on
  sound_state.synthesis_threads = sound_workers_default_count();

  log_step("waiting for the window");
  if (!startup_wait_drawable([](void *w) { return velk_frame_begin(static_cast<velk_window *>(w)); },
                             [](void *, int32_t s, int32_t us) { velk_sleep(s, us); }, opened.window)) {
    velk_log("The window never became drawable\n");
    return shut_down(&opened, o, chosen.c_str(), 1);
  }
  log_step("GL set-up");
  // The shader programs when "Use Shader Programs" is "Yes" and the driver
  // has them; the terrain uses them only with a "Shaders" rendering method.
  const int shaders = render_gl_start(strcmp(config_values_choice_text(config.use_shader), "Yes") == 0);
  if (strcmp(config_values_choice_text(config.ground_mipmaps), "No") == 0) o.run.use_ground_mipmaps = 0;
  terrain_ground_mipmaps = o.run.use_ground_mipmaps;
  const char *method = config_values_choice_text(config.render_texture);
  o.run.shaders_in_use = shaders;
  o.run.terrain_shaders = shaders && (strcmp(method, "Shaders/Copy") == 0 || strcmp(method, "Shaders/Direct") == 0);
  world_settings.shader_programs = o.run.shaders_in_use;
  terrain_shader_method_chosen = o.run.terrain_shaders;
  bike_normal_maps = o.run.shaders_in_use;
  screen_setup(o.run.flat_shading);
  font_load_all();
  hud_draw_load_images();
  if (!velk_frame_end(opened.window)) {
    velk_log("The first frame could not be presented\n");
    return shut_down(&opened, o, chosen.c_str(), 1);
  }
  menu_keys_resolve(opened.window);
  menu_input_reset();
  menu_input_open(opened.window);
  // The control bindings: key names to codes, axes opened.
  controls_bind(opened.window);

  log_step("lists and physics");
  object_grid_scratch_create();
  opened.grid_lists = 1;
  physics_world_open();
  physics_world_set_threads(o.sim_threads > 0 ? o.sim_threads : step_threads_default_count());
  opened.physics = 1;

  // A demo named on the command line: its track is the one to load (the
  // race start opens the demo again).
  race_state.playback_path = o.playback_path;
  const char *first_track = o.track_pending;
  static std::string demo_track;
  if (o.playback_path) {
    log_step("demo");
    first_track = nullptr;
    if (race_services.demo_play_open() && race_state.play_track) {
      demo_track = race_state.play_track;
      first_track = demo_track.c_str();
      chosen = demo_track;
    }
    race_services.demo_play_close();
  }
  main_loop.lineup = race_lineup{};
  for (int32_t s = 0; s < RACE_SLOTS; s++) race_slot_kind[s] = RACE_KIND_FRAMES;
  if (!o.playback_path) main_loop.lineup.entries[0] = LINEUP_ROBOT;
  if (first_track) {
    log_step("first race");
    race_settings.chosen_track = first_track;
    int32_t mark = message_log.next;
    race_reset(&main_loop.lineup, o.playback_path != nullptr, 0, 0, 1000, main_loop.skill);
    if (track_is_loaded()) {
      char hex[41];
      ripemd160_to_hex(track.digest, hex);
      msg_printf("Loaded track \"%.200s\" (%.200s), digest %s", track.display_name, track.folder_name, hex);
    } else {
      fprintf(stderr, "Can't load track \"%.200s\":\n", first_track);
      show_messages_since(mark);
      msg_printf("Can't load track \"%.200s\"", first_track);
    }
  }
  main_loop.options = &o;
  main_loop.window = opened.window;
  main_loop.audio = opened.audio;
  main_loop.audio_file = opened.audio_file;
  main_loop.menu_screen = o.server_address ? -1 : 0;
  main_loop.drawable_width = o.run.xres;
  main_loop.drawable_height = o.run.yres;
  main_loop.clock = frame_clock_platform();
  main_loop.pacing = frame_pacing{};
  main_loop.pacing.last = main_loop.clock.now(main_loop.clock.context);
  log_step("main loop");
  main_loop_run();
  const char *track_name = track.folder_name[0] ? track.folder_name : chosen.c_str();
  static std::string kept;
  kept = track_name;
  return shut_down(&opened, o, kept.c_str(), 0);
}
