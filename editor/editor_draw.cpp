// The editor's frame: the top-down view centred on the view centre with the
// terrain (detail following the pointer) and the statues, the current tool's
// overlays (brush outline, snap cell, gradients and the
// profile graph, timing gates, billboard circles, statue and decal arrows)
// and the tool panel. Handles are sized in the overlay unit m, the same sizes the
// tools pick by. The terrain itself is not drawn here yet.
#include <cmath>
#include <cstdio>
#include <vector>

#include "editor/editor.h"
#include "editor/editor_math.h"
#include "editor/editor_panel.h"
#include "render/editor_gl.h"
#include "render/ground_draw.h"
#include "render/ground_textures.h"
#include "render/model.h"
#include "render/model_draw.h"
#include "render/scene.h"
#include "render/shader.h"
#include "render/track_objects.h"
#include "render/overlay.h"
#include "render/text.h"
#include "render/widget_draw.h"
#include "world/terrain.h"
#include "world/terrain_shading.h"
#include "world/track.h"

namespace {

constexpr float kPi = 3.14159265358979f;

// A handle ring drawn twice: a thick band, then a thin one.
struct ring_colours {
  float thick, thin;  // grey levels
};
// The thin band lies over the thick one, so an ordinary handle is black with grey edges, the
// selected one white with black edges, and a member of the group grey with black edges.
constexpr ring_colours kOrdinary = {0.5f, 0.0f}, kSelected = {0.0f, 1.0f}, kMulti = {0.0f, 0.5f};

// x, z and m are in the current transform's units. The radius of half an overlay unit equals the
// decal tool's hit radius, so changing one without the other would make handles react beside their
// rings.
void handle_ring(float x, float z, float m, ring_colours c, float alpha = 1) {
  editor_gl_colour(c.thick, c.thick, c.thick, alpha);
  editor_gl_ring(x, z, 0.5f * m, 0.375f * m);
  editor_gl_colour(c.thin, c.thin, c.thin, alpha);
  editor_gl_ring(x, z, 0.5f * m, 0.25f * m);
}

// 64 points, pi/32 apart. The line loop joins the last to the first, so the starting point is not
// repeated.
void circle(float x, float z, float r) {
  float xz[128];
  for (int i = 0; i < 64; ++i) {
    const float a = static_cast<float>(i) * kPi / 32;
    xz[2 * i] = x + std::sin(a) * r;
    xz[2 * i + 1] = z + std::cos(a) * r;
  }
  editor_gl_line_loop(xz, 64);
}

// The arc of radius r around (x, z) from angle a0 to a1 in steps of pi/32
// plus the exact end, appended to the list.
void arc(std::vector<float> &xz, float x, float z, float r, float a0, float a1) {
  for (float a = a0; a < a1; a += kPi / 32) {
    xz.push_back(x + r * std::sin(a));
    xz.push_back(z + r * std::cos(a));
  }
  xz.push_back(x + r * std::sin(a1));
  xz.push_back(z + r * std::cos(a1));
}

// A negative x of the locked point means that none is set, and the brush is a plain circle.
// Otherwise the outline is the area swept between the pointer and the locked point.
void brush_shape(float px, float pz, float r) {
  const float lx = editor_state.locked_point[0], lz = editor_state.locked_point[1];
  if (lx < 0) {
    circle(px, pz, r);
    return;
  }
  const float t = std::atan2(lx - px, lz - pz);
  std::vector<float> xz;
  // Each half circle faces away from the other point, and the loop's joins form the straight
  // sides. With the pointer at (0, 0) and the lock at (10, 0), t is pi/2: the first arc runs from
  // (0, -r) round the left to (0, r), the second from (10, r) round the right to (10, -r).
  arc(xz, px, pz, r, t + kPi / 2, t + 3 * kPi / 2);
  arc(xz, lx, lz, r, t - kPi / 2, t + kPi / 2);
  editor_gl_line_loop(xz.data(), static_cast<int32_t>(xz.size() / 2));
}

// Drawn in local units along -z, from a ring at the origin to a ring at the tip. The length 4 has
// to equal kArrow in the decal tool, which picks tips at that distance.
void draw_arrow(float w) {
  const float r = 0.5f, length = 4;
  editor_gl_ring(0, 0, r, w);
  editor_gl_ring(0, -length, r, w);
  // The shaft spans only the gap between the two rings, from -0.5 to -3.5.
  editor_gl_quad(-w / 2, -r, w / 2, r - length);
  // The head: two strokes from the tip back a quarter of the length and a
  // quarter to either side.
  for (float side : {-1.0f, 1.0f}) {
    // The strokes end at (-1, -3) and (1, -3), with the tip at (0, -4). (ox, oz) is half the
    // stroke width at right angles to the stroke, so the four corners form a bar of width w.
    const float bx = side * 0.25f * length, bz = -length + 0.25f * length;
    const float dx = bx, dz = bz + length, n = editor_length(dx, dz);
    const float ox = -dz / n * w / 2, oz = dx / n * w / 2;
    const float xz[8] = {ox, -length + oz, bx + ox, bz + oz, bx - ox, bz - oz, -ox, -length - oz};
    editor_gl_polygon(xz, 4);
  }
}

void arrow_at(float x, float z, float angle, float m, ring_colours c) {
  // The transform scales by m, so one local unit of draw_arrow becomes one overlay unit, keeping
  // the arrow's screen size at every zoom.
  editor_gl_push(x, z, angle, m);
  editor_gl_colour(c.thick, c.thick, c.thick, 1);
  // The whole thick arrow comes before the whole thin one; done part by part, a thick stroke would
  // cover the thin part under it.
  draw_arrow(0.375f);
  editor_gl_colour(c.thin, c.thin, c.thin, 1);
  draw_arrow(0.25f);
  editor_gl_pop();
}

void gradient_overlays(float m) {
  const editor_gradient *g = growable_array_items<editor_gradient>(&editor_state.gradients);
  editor_gl_blend(1);
  for (int32_t i = 0; g && i < editor_state.gradients.count; ++i) {
    const bool selected = i == editor_state.selected_gradient;
    // The selected gradient is opaque only while it is being placed; with the other tools it fades
    // like the rest, leaving the ground visible.
    const float a = selected && editor_state.current_tool == EDITOR_PLACEMENT ? 1.0f : 0.25f;
    editor_gl_colour(1, 1, 1, a);
    // Five segments of two points: the line from start to end, then a cross of four arms, each 2
    // overlay units long, that marks the start.
    const float lines[20] = {g[i].x0, g[i].z0, g[i].x1, g[i].z1, g[i].x0, g[i].z0, g[i].x0 + 2 * m, g[i].z0,
                             g[i].x0, g[i].z0, g[i].x0 - 2 * m, g[i].z0, g[i].x0, g[i].z0, g[i].x0, g[i].z0 + 2 * m,
                             g[i].x0, g[i].z0, g[i].x0, g[i].z0 - 2 * m};
    editor_gl_lines(lines, 10);
    handle_ring(g[i].x0, g[i].z0, m, kSelected, a);
    handle_ring(g[i].x1, g[i].z1, m, kSelected, a);
    if (selected) {
      float radius = editor_length(g[i].x1 - g[i].x0, g[i].z1 - g[i].z0);
      // The circle normally has the gradient's length as its radius. While editing the profile it
      // follows the selected point instead, showing where on the ground that distance lies. The
      // index is checked because no point, or one past this gradient's list, may be selected.
      const int32_t p = editor_state.selected_point;
      if (editor_state.current_tool == EDITOR_GRADIENT_EDIT && p >= 0 && p < g[i].points.count)
        radius = growable_array_items<editor_profile_point>(&g[i].points)[p].distance;
      editor_gl_colour(1, 1, 1, 0.25f);
      circle(g[i].x0, g[i].z0, radius);
    }
  }
  editor_gl_blend(0);
}

// The graph is laid on the ground with its origin at the gradient's start: distance runs along +x
// and height along -z, one world unit to each unit of value. Nothing is drawn without a selected
// gradient or without points.
void profile_graph(float m) {
  const editor_gradient *g = editor_gradient_selected();
  if (!g || g->points.count < 1) return;
  const editor_profile_point *p = growable_array_items<editor_profile_point>(&g->points);
  const uint8_t *k = growable_array_items<uint8_t>(&g->kinds);
  const int32_t n = g->points.count;
  const float d0 = p[0].distance, dn = p[n - 1].distance;
  // Only the origin moves and the scale stays 1, so handle_ring can still take m and gives the
  // usual handle size.
  editor_gl_push(g->x0, g->z0, 0, 1);
  editor_gl_blend(1);
  editor_gl_colour(1, 1, 1, 0.25f);
  editor_gl_quad(d0, 0, dn, -100);
  // Heavy lines every 10 units, then faint ones every 2.5. The upright lines count from the first
  // point: with d0 = 5 the heavy ones stand at 5, 15, 25.
  for (float step : {10.0f, 2.5f}) {
    editor_gl_colour(0, 0, 0, step == 10.0f ? 0.25f : 0.0625f);
    std::vector<float> xz;
    for (float h = 0; h <= 100; h += step) xz.insert(xz.end(), {d0, -h, dn, -h});
    for (float d = 0; d <= dn - d0; d += step) xz.insert(xz.end(), {d0 + d, 0, d0 + d, -100});
    editor_gl_lines(xz.data(), static_cast<int32_t>(xz.size() / 2));
  }
  editor_gl_blend(0);
  editor_gl_colour(0, 0, 0, 1);
  // The outline starts on the base line under the first point and ends on it under the last, so
  // the closing segment of the loop is the base line itself.
  std::vector<float> loop = {d0, 0};
  for (int32_t i = 0; i < n; ++i) {
    // Segment i joins points i and i + 1, so the last point has none. A segment without a stored
    // kind is drawn straight.
    if (i + 1 < n && i < g->kinds.count && k[i] == EDITOR_SEGMENT_CURVE) {
      const float run = p[i + 1].distance - p[i].distance;
      // The curve is sampled every 0.25 units short of its end, which the next round adds. From 10
      // to 11 the samples are 10, 10.25, 10.5 and 10.75. Two points at the same distance give no
      // samples, so the zero run is not divided by.
      for (float d = p[i].distance; d < p[i + 1].distance; d += 0.25f)
        loop.insert(loop.end(), {d, -editor_gradient_hermite(i, (d - p[i].distance) / run)});
    } else {
      loop.insert(loop.end(), {p[i].distance, -p[i].height});
    }
  }
  loop.insert(loop.end(), {dn, -p[n - 1].height, dn, 0});
  editor_gl_line_loop(loop.data(), static_cast<int32_t>(loop.size() / 2));
  for (int32_t i = 0; i < n; ++i)
    handle_ring(p[i].distance, -p[i].height, m, i == editor_state.selected_point ? kSelected : kOrdinary);
  editor_gl_pop();
}

void timing_gates(float m) {
  for (int32_t i = 0; track.checkpoints && i < track.checkpoint_count; ++i) {
    const track_checkpoint &c = track.checkpoints[i];
    // The angle is measured as arc does, from +z toward +x, so t points along the gate's direction
    // and the arc from t - pi/2 to t + pi/2 is its forward half.
    const float t = std::atan2(c.direction[0], c.direction[2]);
    const float level = i == editor_state.selected_gate ? 1.0f : 0.0f;
    editor_gl_colour(level, level, level, 1);
    // The centre comes first, closing the half disc through the middle.
    std::vector<float> xz = {c.centre[0], c.centre[2]};
    arc(xz, c.centre[0], c.centre[2], c.radius, t - kPi / 2, t + kPi / 2);
    editor_gl_polygon(xz.data(), static_cast<int32_t>(xz.size() / 2));
    const float dl = editor_length(c.direction[0], c.direction[2]);
    handle_ring(c.centre[0], c.centre[2], m, kOrdinary);
    // The direction need not have unit length, so it is divided by its own. A gate with no
    // horizontal direction gets no second handle, which avoids dividing by zero.
    if (dl > 0)
      handle_ring(c.centre[0] + c.radius * c.direction[0] / dl, c.centre[2] + c.radius * c.direction[2] / dl, m,
                  kOrdinary);
  }
  // Each gate's index, laid flat at its centre, 25 ft a line at every zoom.
  for (int32_t i = 0; track.checkpoints && i < track.checkpoint_count; ++i) {
    const track_checkpoint &c = track.checkpoints[i];
    char label[16];
    snprintf(label, sizeof label, "%d", i);
    editor_gl_push_label(c.centre[0], c.centre[1], c.centre[2], 25);
    text_draw_white(label);
    editor_gl_pop();
  }
  editor_gl_blend(0);
}

void billboards(float m) {
  const track_billboard *b = growable_array_items<track_billboard>(&track.billboards);
  // Entries before first_file_billboard are left out of this loop. The indices still count from
  // the start of the whole array, as selected_billboard does.
  for (int32_t i = track.first_file_billboard; b && i < track.billboards.count; ++i) {
    editor_gl_colour(0, 0, 0, 1);
    // The radius is half the width: a height of 10 and an aspect of 2 give a circle of radius 10.
    circle(b[i].x, b[i].z, 0.5f * b[i].height * b[i].aspect);
    handle_ring(b[i].x, b[i].z, m, kOrdinary);
  }
  // The selected billboard is drawn again after the others, so its white circle is not hidden
  // where circles overlap.
  const int32_t s = editor_state.selected_billboard;
  if (b && s >= 0 && s < track.billboards.count) {
    editor_gl_colour(1, 1, 1, 1);
    circle(b[s].x, b[s].z, 0.5f * b[s].height * b[s].aspect);
    handle_ring(b[s].x, b[s].z, m, kSelected);
  }
}

void statues(float m) {
  const track_statue *s = growable_array_items<track_statue>(&track.statues);
  for (int32_t i = 0; s && i < track.statues.count; ++i)
    arrow_at(s[i].x, s[i].z, s[i].angle, m, i == editor_state.selected_statue ? kSelected : kOrdinary);
}

// Arrows for the decals within 100 ft of the cursor point, found through the
// decal grid; with "Hide different" only those sharing the selected decal's
// texture and image.
void decal_markers(float px, float pz, float m) {
  terrain_state *terrain = editor_state.terrain;
  if (!terrain->decals.data || terrain->decals.count == 0) return;
  // The grid is asked for a square, and the distance test below cuts it to a circle: a decal 80
  // off in both x and z is in the square but about 113 away.
  const growable_array *found = decal_grid_query(terrain, px - 100, pz - 100, px + 100, pz + 100);
  if (!found) return;
  const terrain_decal *decals = growable_array_items<terrain_decal>(&terrain->decals);
  const terrain_decal *selected =
      static_cast<const terrain_decal *>(growable_array_at(&terrain->decals, editor_state.selected_decal));
  const bool hide_different = editor_panel.hide_different.current == 1;
  const int32_t *multi = growable_array_items<int32_t>(&editor_state.decal_selection);
  const int32_t *index = growable_array_items<int32_t>(found);
  for (int32_t k = 0; index && k < found->count; ++k) {
    const int32_t i = index[k];
    // The found indices are checked against the list before use.
    if (i < 0 || i >= terrain->decals.count) continue;
    const terrain_decal &d = decals[i];
    if (editor_length(d.x - px, d.z - pz) > 100) continue;
    // The same test the decal tool picks by, so what is hidden cannot be picked. With nothing
    // selected, everything is hidden.
    if (hide_different && (!selected || d.texture != selected->texture || d.image != selected->image)) continue;
    bool in_selection = false;
    for (int32_t s = 0; multi && s < editor_state.decal_selection.count; ++s) in_selection |= multi[s] == i;
    // Being the selected decal comes before being in the group.
    const ring_colours c = i == editor_state.selected_decal ? kSelected : in_selection ? kMulti : kOrdinary;
    arrow_at(d.x, d.z, d.angle, m, c);
  }
}

const float kLabelText[4] = {0.9f, 0.9f, 0.9f, 1}, kLabelBox[4] = {0, 0, 0, 0.25f};

// The layout must run first, since it fills the rows read below. hx and hy are half the view's
// size; the panel's own units divide the window height into 64, with y counting down from 0.
void panel(float hx, float hy, int32_t height) {
  editor_panel_layout(height);
  editor_gl_begin_panel(hx, hy);
  editor_gl_blend(1);
  editor_gl_colour(0, 0, 0, 0.5f);
  editor_gl_quad_xy(0, 0, 21, -64);
  editor_gl_colour(0, 0, 0, 0.25f);
  editor_gl_quad_xy(21, 0, 21.25f, -64);
  editor_gl_blend(0);
  // Pixels per panel unit: 12 for a window 768 high. The second is negative because the rows run
  // toward -y.
  const float scale[2] = {static_cast<float>(height) / 64, -static_cast<float>(height) / 64};
  const editor_panel_rows_record &rows = editor_panel_rows;
  for (int32_t i = 0; i < rows.count; ++i) {
    const editor_panel_row &row = rows.rows[i];
    // A row is lit when hovered, and the current tool's button stays lit. The kind is tested too
    // because a hit value can mean something else: on a tile preview row it is a ground type,
    // which could equal a tool's number.
    const int selected =
        row.hit == editor_state.hovered_widget || (row.hit < EDITOR_TOOLS && row.hit == editor_state.current_tool &&
                                                   row.kind == EDITOR_ROW_BUTTON);
    editor_gl_push_xy(row.cursor[0], row.cursor[1]);
    switch (row.kind) {
      case EDITOR_ROW_BUTTON:
        widget_draw_button(static_cast<widget_button *>(row.record), selected, row.cursor, scale, EDITOR_PANEL_WIDTH, 0);
        break;
      case EDITOR_ROW_CHOICE:
        widget_draw_choice(static_cast<widget_choice *>(row.record), selected, row.cursor, scale, EDITOR_PANEL_WIDTH, 0,
                           0.5f);
        break;
      case EDITOR_ROW_NUMBER:
        widget_draw_slider(static_cast<widget_number *>(row.record), selected, row.cursor, scale, EDITOR_PANEL_WIDTH, 0,
                           0.5f);
        break;
      case EDITOR_ROW_LABEL: widget_draw_label_box(row.text, kLabelText, kLabelBox, EDITOR_PANEL_WIDTH, 0); break;
      case EDITOR_ROW_TILE_PREVIEW: {
        // The ground type's texture as a 4 x 4 square below the Tile row.
        const terrain_state *terrain = editor_state.terrain;
        // Clamped because the value indexes the terrain's texture table.
        const int32_t type = editor_clamp(row.hit, 0, GROUND_TYPE_MAX - 1);
        editor_gl_tile_quad(static_cast<uint32_t>(terrain ? terrain->ground_textures[type] : 0), 4);
        break;
      }
    }
    editor_gl_pop();
  }
}

}  // namespace

// Draws the models themselves at their full position and orientation, whichever tool is active;
// statues without a loaded model are passed over. The arrows of the statue tool are drawn
// separately.
void editor_draw_statues() {
  const track_statue *s = growable_array_items<track_statue>(&track.statues);
  for (int32_t i = 0; s && i < track.statues.count; ++i) {
    if (!s[i].model) continue;
    editor_gl_push_wireframe(s[i].x, s[i].y, s[i].z, s[i].orientation);
    model_draw_wireframe(static_cast<const model_mesh *>(s[i].model));
    editor_gl_pop();
  }
}

// The order matters: ground first, then objects, then the overlays of the current tool, and the
// panel last so that it covers them. It does nothing unless the editor is open with a terrain.
void editor_draw() {
  editor_state_record &e = editor_state;
  if (!e.open || !e.terrain) return;
  int32_t width, height;
  editor_view_size(&width, &height);
  const float hx = view_half_width, hy = view_half_height;
  const float field = e.terrain->field_size;
  // The zoom value is a power of two. The view scale below makes the field fill the view's height
  // at 0, half of the field at 1 and an eighth at 3.
  const float zoom = std::exp2(static_cast<float>(editor_panel.zoom.value));
  float px, pz;
  editor_screen_to_world(widget_pointer.x, widget_pointer.y, &px, &pz);
  const int32_t tool = e.current_tool;
  terrain_state *terrain = e.terrain;
  // Detail follows the pointer and nothing is culled; the texture upkeep
  // runs eight times so edited ground recomposites quickly.
  const float viewer[3] = {px, 0, pz}, forward[3] = {0, 0, 0};
  ground_set_viewer(terrain, viewer, forward);
  for (int i = 0; i < 8; ++i) ground_update_textures(terrain);
  editor_gl_begin_view(width, height, hx, hy, zoom * 2 * hy / field, e.view_centre[0], e.view_centre[1]);
  if (scene_settings.shaders_in_use) {
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    shader_set_envmat(identity);
  }
  // Only the tiles, no window textures, except where decals are edited.
  const int32_t min_level = terrain->min_texture_level;
  if (tool != EDITOR_DECALS) terrain->min_texture_level = 6;
  ground_draw(terrain);
  // The level belongs to the terrain, so it is raised for this one draw and put back. Left at 6 it
  // would still apply to the next frame's texture upkeep and to the decal tool.
  terrain->min_texture_level = min_level;
  const track_lighting &l = track.lighting;
  editor_gl_light(l.sun_vector, l.ambient, l.sun_colour, l.global_ambient);
  editor_gl_statues_begin();
  editor_draw_statues();
  const float camera[3] = {0, 1000, 0};
  render_track_objects(camera);
  editor_gl_statues_end();
  const float m = editor_view_overlay_unit();
  // Multiplying by the pixel size turns the panel's radius into world units, so the brush keeps
  // its size on screen at every zoom.
  const float r = static_cast<float>(editor_panel.radius.value) * editor_view_pixel_size();
  auto brush = [&] {
    editor_gl_colour(1, 1, 1, 1);
    // A focus above zero adds a second outline at that share of the radius.
    if (editor_panel.focus.value > 0) brush_shape(px, pz, r * static_cast<float>(editor_panel.focus.value));
    brush_shape(px, pz, r);
  };
  // This test and the ranges below rely on the order of the tool values, so a new tool has to be
  // placed with care.
  if (tool <= EDITOR_SMUDGE || tool == EDITOR_TILEMAP) brush();
  if (tool == EDITOR_SNAP) {
    float k = e.terrain->cell_spacing;
    const float strength = std::exp2(static_cast<float>(editor_panel.strength.value));
    // The cell is the terrain's spacing doubled until it reaches 2 to the power of the strength:
    // spacing 4 and strength 3.5, about 11.3, give 4, 8, 16. The cap of 40 ends the loop even for
    // a spacing of zero.
    for (int i = 0; k < strength && i < 40; ++i) k *= 2;
    // floor rounds toward minus infinity, so cells also line up below zero: with k = 16, 37 falls
    // in the cell from 32 and -5 in the cell from -16.
    const float x0 = std::floor(px / k) * k, z0 = std::floor(pz / k) * k;
    const float xz[8] = {x0, z0, x0 + k, z0, x0 + k, z0 + k, x0, z0 + k};
    editor_gl_colour(1, 1, 1, 1);
    editor_gl_line_loop(xz, 4);
  }
  if (tool >= EDITOR_LINEAR_PAINT && tool <= EDITOR_GRADIENT_EDIT) gradient_overlays(m);
  if (tool >= EDITOR_LINEAR_PAINT && tool <= EDITOR_RADIAL_ADD) brush();
  // Follows gradient_overlays, whose range includes this tool, so the graph lies over the
  // gradient's lines.
  if (tool == EDITOR_GRADIENT_EDIT) profile_graph(m);
  if (tool == EDITOR_TIMING_GATE) timing_gates(m);
  if (tool == EDITOR_BILLBOARDS) billboards(m);
  if (tool == EDITOR_STATUES) statues(m);
  if (tool == EDITOR_DECALS) decal_markers(px, pz, m);
  panel(hx, hy, height);
}
