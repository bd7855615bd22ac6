// The race HUD drawn over the 3D view in the overlay plane: the viewed
// rider's instruments (tachometer, gear, pitboard, lapping warning, watched
// remote rider, lean indicator), the mini-map, the race title, and the text
// overlay (results board, frame rate, clock, ping, render statistics,
// messages).
#pragma once
#include <cstddef>
#include <cstdint>

struct rider;

// Switches and figures the shell hands the HUD (its settings and the
// frame's counters); all 0 until set.
struct hud_settings_record {
  int32_t draw_fps, draw_time, draw_ping;
  int32_t lean_indicator;     // the bike setup's choice is "Yes"
  int32_t draw_render_stats;  // --draw-render-stats, console renderstats
  // Current ground polygons, model polygons, billboards, decals, texture
  // changes and shader changes.
  int32_t stats[6];
};
extern hud_settings_record hud_settings;
// Largest value of each statistic seen while the lines were drawn.
extern int32_t render_stats_max[6];

// The HUD images "!@tach.png", "!@shifter.png", "!@pitboard.png" and the
// title "!@title.png", loaded once at start-up.
void hud_draw_load_images();
uint32_t hud_draw_title_texture();
// Forgets the images (render_reset).
void hud_draw_reset();

void hud_draw_rider(int32_t slot);
// Empties the frame-time extremes (min = 1, max = 0) after reading the
// frame rate from the slowest.
void hud_draw_overlay(int32_t slot, double *frame_time_min, double *frame_time_max);
void hud_draw_lean_indicator(const rider *r);
// A band between two radii from angle a0 to a1 (from +y toward +x).
void hud_draw_arc_band(float a0, float a1, float inner_radius, float outer_radius, const float inner_colour[4],
                       const float outer_colour[4]);

// The lapping warning's text for the viewed rider at running-order index
// pos ("" when nobody ahead is about to lap it).
void hud_lapping_warning_text(char *out, size_t room, int32_t pos);

// One row of the results board, as drawn.
struct hud_board_row {
  int32_t slot;
  char place[16], number[16], laps[16], gap[32], best[32], best_lap[16];
};
// The board's title and rows: none until the leader of the order shown has
// finished. Returns the row count; title may be null.
int32_t hud_board_rows(hud_board_row *rows, int32_t room, const char **title);
// Penalty lines of the final board.
int32_t hud_board_penalties(char (*lines)[128], int32_t room);

// The version label in the loading screen's bottom-right corner.
extern const char *const hud_version_label;
// One textured rectangle at z = 0 with the image's first row at y0.
void hud_draw_splash_quad(uint32_t texture, float x0, float y0, float x1, float y1);
// A whole frame: black, the title image at 2:1 covering and centred, the
// message on the top line (logged; nothing for an empty one), the version
// label. The caller begins the frame and sets the projection.
void hud_draw_loading_screen(const char *message);
