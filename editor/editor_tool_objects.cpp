// The Timing Gate, Billboards and Statues tools: picking handles in the top
// view, moving, aiming, copying, spacing out and deleting the track's
// objects in memory (the next save writes them). Gate and statue edits are
// refused while the terrain is locked for an online race; billboards are
// not physical and stay editable.
#include <cmath>
#include <cstring>

#include "editor/editor.h"
#include "editor/editor_math.h"
#include "editor/editor_tools.h"
#include "sim/object_grid.h"
#include "world/terrain.h"
#include "world/track.h"
#include "world/world_services.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kStatueArrow = 4.0f;  // arrow length in overlay units

bool locked() { return !editor_state.terrain || editor_state.terrain->editing_locked; }

void mark_edited() {
  if (editor_state.terrain) editor_state.terrain->edited = 1;
}

float distance(float ax, float az, float bx, float bz) { return editor_length(ax - bx, az - bz); }

track_checkpoint *gate_at(int32_t i) {
  return track.checkpoints && i >= 0 && i < track.checkpoint_count ? &track.checkpoints[i] : nullptr;
}

track_billboard *billboard_at(int32_t i) {
  return static_cast<track_billboard *>(growable_array_at(&track.billboards, i));
}

track_statue *statue_at(int32_t i) { return static_cast<track_statue *>(growable_array_at(&track.statues, i)); }

// The billboards in the cyclic order that starts just after the selected
// one; -1 when none within `within` of P (strictly).
int32_t billboard_near(float px, float pz, float within) {
  const int32_t n = track.billboards.count;
  if (n <= 0) return -1;  // no list to cycle through
  const track_billboard *b = growable_array_items<track_billboard>(&track.billboards);
  const int32_t start = (editor_clamp(editor_state.selected_billboard, 0, n - 1) + 1) % n;
  for (int32_t k = 0; k < n; ++k) {
    const int32_t j = (start + k) % n;
    if (distance(px, pz, b[j].x, b[j].z) < within) return j;
  }
  return -1;
}

// A copy of the selected billboard at P; it becomes the last placed one.
void billboard_place_copy(float px, float pz) {
  const track_billboard *selected = billboard_at(editor_state.selected_billboard);
  if (!selected) return;
  const track_billboard source = *selected;  // the list may move as it grows
  const int32_t added =
      track_billboard_add(px, source.height_offset, pz, source.height, source.aspect, source.texture_name);
  track_billboard *copy = billboard_at(added);
  if (!copy) return;
  copy->r = source.r;
  copy->g = source.g;
  copy->b = source.b;
  editor_state.last_placed_billboard = added;
}

}  // namespace

float editor_tool_hit_radius() { return 0.5f * editor_view_overlay_unit(); }

// --- Timing gates ---------------------------------------------------------------

void editor_tool_gate_press(float px, float pz) {
  editor_state_record &e = editor_state;
  const float r = editor_tool_hit_radius();
  for (int32_t i = 0; gate_at(i); ++i) {
    const track_checkpoint &c = *gate_at(i);
    if (distance(px, pz, c.centre[0], c.centre[2]) < r) {
      e.drag_mode = EDITOR_DRAG_CENTRE;
      e.selected_gate = i;
      return;
    }
    // A gate without a direction on the ground has no end point to grab.
    const float dl = editor_length(c.direction[0], c.direction[2]);
    if (dl > 0 && distance(px, pz, c.centre[0] + c.radius * c.direction[0] / dl,
                           c.centre[2] + c.radius * c.direction[2] / dl) < r) {
      e.drag_mode = EDITOR_DRAG_TIP;
      e.selected_gate = i;
      return;
    }
  }
  e.drag_mode = EDITOR_DRAG_NONE;
  e.selected_gate = -1;
  for (int32_t i = 0; gate_at(i); ++i) {
    const track_checkpoint &c = *gate_at(i);
    const float vx = px - c.centre[0], vz = pz - c.centre[2];
    if (editor_length(vx, vz) < c.radius && vx * c.direction[0] + vz * c.direction[2] > 0) {
      e.selected_gate = i;
      return;
    }
  }
}

void editor_tool_gate_drag(float px, float pz) {
  editor_state_record &e = editor_state;
  track_checkpoint *c = gate_at(e.selected_gate);
  if (locked() || !c || !std::isfinite(px) || !std::isfinite(pz)) return;
  if (e.drag_mode == EDITOR_DRAG_CENTRE) {
    c->centre[0] = px;
    c->centre[1] = 0;
    c->centre[2] = pz;
    mark_edited();
  } else if (e.drag_mode == EDITOR_DRAG_TIP) {
    const float dx = px - c->centre[0], dz = pz - c->centre[2];
    const float length = editor_length(dx, dz);
    // A gate with no direction can never be passed and its end point has
    // no place (it would normalise to NaN): keep the last good aim.
    if (!(length > 0)) {
      e.status_text = "Gate needs a direction!";
      return;
    }
    c->direction[0] = dx;
    c->direction[1] = 0;
    c->direction[2] = dz;
    c->radius = length;
    mark_edited();
  }
}

// --- Billboards ---------------------------------------------------------------

void editor_tool_billboard_press(float px, float pz) {
  editor_state_record &e = editor_state;
  const int32_t hit = billboard_near(px, pz, editor_tool_hit_radius());
  if (hit >= 0) {
    e.selected_billboard = hit;
    e.last_placed_billboard = -1;
    editor_panel.height.value = billboard_at(hit)->height_offset;
    return;
  }
  billboard_place_copy(px, pz);
}

void editor_tool_billboard_drag(float px, float pz) {
  const editor_state_record &e = editor_state;
  const track_billboard *last = billboard_at(e.last_placed_billboard);
  if (!billboard_at(e.selected_billboard) || !last) return;
  const float spacing = last->height * last->aspect * static_cast<float>(editor_panel.billboard_spacing.value);
  // Without a width there is no spacing to keep: every update would stack
  // another copy on the last one.
  if (!(spacing > 0)) return;
  if (distance(px, pz, last->x, last->z) < spacing) return;
  if (billboard_near(px, pz, spacing) >= 0) return;
  billboard_place_copy(px, pz);
}

void editor_tool_billboard_delete(float px, float pz) {
  const int32_t hit = billboard_near(px, pz, editor_tool_hit_radius());
  // Billboards before the file's (particles, flaggers) belong to the game.
  if (hit < 0 || hit < track.first_file_billboard) return;
  track_billboard *b = growable_array_items<track_billboard>(&track.billboards);
  memmove(b + hit, b + hit + 1, static_cast<size_t>(track.billboards.count - hit - 1) * sizeof *b);
  --track.billboards.count;
}

// --- Statues --------------------------------------------------------------------

void editor_statue_click() {
  editor_state_record &e = editor_state;
  float px, pz;
  editor_screen_to_world(widget_pointer.x, widget_pointer.y, &px, &pz);
  const float r = editor_tool_hit_radius(), arrow = kStatueArrow * editor_view_overlay_unit();
  for (int32_t i = 0; statue_at(i); ++i)
    if (distance(px, pz, statue_at(i)->x, statue_at(i)->z) < r) {
      e.drag_mode = EDITOR_DRAG_CENTRE;
      e.selected_statue = i;
      return;
    }
  for (int32_t i = 0; statue_at(i); ++i) {
    const track_statue &s = *statue_at(i);
    if (distance(px, pz, s.x - arrow * std::sin(s.angle), s.z - arrow * std::cos(s.angle)) < r) {
      e.drag_mode = EDITOR_DRAG_TIP;
      e.selected_statue = i;
      return;
    }
  }
  e.drag_mode = EDITOR_DRAG_NONE;
  e.selected_statue = -1;
}

void editor_tool_statue_drag(float px, float pz) {
  const editor_state_record &e = editor_state;
  track_statue *s = statue_at(e.selected_statue);
  if (locked() || !s || !std::isfinite(px) || !std::isfinite(pz)) return;
  if (e.drag_mode == EDITOR_DRAG_CENTRE) {
    s->x = px;
    s->y = 0;
    s->z = pz;
    track_statue_reseat(s);
    mark_edited();
    object_grid_rebuild();
  } else if (e.drag_mode == EDITOR_DRAG_TIP) {
    // The arrow (-sin, -cos) then points at P. Facing statues keep their
    // angle; untilted ones (-2 pi or less) stay in their range.
    const float t = std::atan2(s->x - px, s->z - pz);
    if (s->angle >= 3.25f) return;
    s->angle = s->angle > -2 * kPi ? t : t - 4 * kPi;
    track_statue_reseat(s);
    mark_edited();
  }
}

void editor_statue_delete() {
  if (locked()) return;
  float px, pz;
  editor_screen_to_world(widget_pointer.x, widget_pointer.y, &px, &pz);
  const float r = editor_tool_hit_radius();
  for (int32_t i = track.first_file_statue > 0 ? track.first_file_statue : 0; statue_at(i); ++i) {
    track_statue *list = growable_array_items<track_statue>(&track.statues);
    if (distance(px, pz, list[i].x, list[i].z) >= r) continue;
    if (list[i].shape) world_services.shape_instance_free(list[i].shape);
    memmove(list + i, list + i + 1, static_cast<size_t>(track.statues.count - i - 1) * sizeof *list);
    --track.statues.count;
    object_grid_rebuild();
    mark_edited();
    return;
  }
}

void editor_statue_copy() {
  const track_statue *selected = statue_at(editor_state.selected_statue);
  // The selection may name a statue that is gone (it starts at 0 on a track
  // without statues, and deletes leave it): nothing to copy then.
  if (locked() || !selected) return;
  const track_statue source = *selected;
  float px, pz;
  editor_screen_to_world(widget_pointer.x, widget_pointer.y, &px, &pz);
  if (track_statue_add(px, source.height_offset, pz, source.angle, source.model_name, source.texture_name,
                       source.shape_name) < 0)
    return;
  object_grid_rebuild();
  mark_edited();
}

void editor_statue_interpolate() {
  if (locked()) return;
  const int32_t n = track.statues.count, s = editor_state.selected_statue;
  if (s < 0 || s > n - 3) return;
  track_statue *list = growable_array_items<track_statue>(&track.statues);
  const track_statue &first = list[s];
  auto same_name = [](const char *a, const char *b) { return a == b || (a && b && strcmp(a, b) == 0); };
  for (int32_t i = s + 1; i < n; ++i)
    if (list[i].model != first.model || list[i].texture != first.texture ||
        !same_name(list[i].model_name, first.model_name) || !same_name(list[i].texture_name, first.texture_name)) {
      editor_state.status_text = "Bad match for interpolate!";
      return;
    }
  const track_statue &last = list[n - 1];
  for (int32_t i = s + 1; i < n - 1; ++i) {
    const float t = static_cast<float>(i - s) / static_cast<float>(n - s - 1);
    list[i].x = first.x + t * (last.x - first.x);
    list[i].y = 0;
    list[i].z = first.z + t * (last.z - first.z);
    track_statue_reseat(&list[i]);
  }
  mark_edited();
  object_grid_rebuild();
}
