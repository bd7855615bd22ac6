// The Decals tool: every new decal is a copy of the selected one, stamped
// at the pointer or one step toward it and turned by the "Orientation"
// rule; the tool also picks, moves and turns decals, keeps a selection that
// follows the selected decal as a group, scales its spacing and deletes.
// A decal leaves the decal grid before it changes and enters it again
// after, so the grid always lists what a rebuild would, and the textures
// under every change are recomposited.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "editor/editor.h"
#include "editor/editor_math.h"
#include "editor/editor_tools.h"
#include "world/ground_shade.h"
#include "world/terrain.h"
#include "world/terrain_shading.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kArrow = 4.0f;  // arrow length in overlay units

// These values are compared with editor_panel.orientation.current, so their order has to match the
// order of the panel's options. ORIENT_COPY has no case in the stamp's switch: the copied angle
// simply stays.
enum { ORIENT_COPY, ORIENT_RANDOM, ORIENT_FLOW, ORIENT_FLOW2, ORIENT_UPHILL };
// Compared with editor_panel.level.current in the same way. LEVEL_TOP falls to the default case of
// editor_decal_insert_index, the end of the list.
enum { LEVEL_TOP, LEVEL_UNDER, LEVEL_OVER, LEVEL_BOTTOM };

// Null both without a terrain and while the decal array has no storage, so one test in a caller
// covers both cases.
growable_array *decal_list() {
  terrain_state *t = editor_state.terrain;
  return t && t->decals.data ? &t->decals : nullptr;
}

// The pointer goes into the list's own storage. An insertion can move that storage or shift the
// records, so callers copy the record or look it up again afterwards.
terrain_decal *decal_at(int32_t i) {
  growable_array *list = decal_list();
  return list ? static_cast<terrain_decal *>(growable_array_at(list, i)) : nullptr;
}

float distance(float ax, float az, float bx, float bz) { return editor_length(ax - bx, az - bz); }

void pointer_world(float *x, float *z) { editor_screen_to_world(widget_pointer.x, widget_pointer.y, x, z); }

// Half an overlay unit, the same radius as the handle rings on screen, so a click within a ring
// hits it at any zoom.
float hit_radius() { return 0.5f * editor_view_overlay_unit(); }

// The arrow runs from the centre against (sine, cosine): at angle 0 it points to -z. That is why
// angles toward a point p are taken as atan2(d.x - p.x, d.z - p.z) in this tool, with the decal
// first.
void arrow_tip(const terrain_decal &d, float *x, float *z) {
  const float l = kArrow * editor_view_overlay_unit();
  *x = d.x - l * d.sine;
  *z = d.z - l * d.cosine;
}

// The record carries the sine and cosine beside the angle, and arrow_tip and the stamp read them
// directly. Angle changes go through here to keep the three in agreement.
void set_angle(terrain_decal *d, float angle) {
  d->angle = angle;
  d->sine = std::sin(angle);
  d->cosine = std::cos(angle);
}

// "Hide different": only decals alike to the reference pass (none without
// one); otherwise all do.
bool passes(const terrain_decal &d, const terrain_decal *reference) {
  if (editor_panel.hide_different.current != 1) return true;
  return reference && editor_decal_alike(&d, reference);
}

int32_t *selection(int32_t *count) {
  *count = editor_state.decal_selection.count;
  return growable_array_items<int32_t>(&editor_state.decal_selection);
}

bool selection_has(int32_t index, int32_t *at) {
  int32_t n;
  const int32_t *s = selection(&n);
  for (int32_t k = 0; k < n; ++k)
    if (s[k] == index) {
      if (at) *at = k;
      return true;
    }
  return false;
}

// Closes the gap and keeps the order of the rest. With 5 entries and k = 1, the 3 entries after it
// move down. k must be a valid position, as selection_has returns it.
void selection_remove_at(int32_t k) {
  int32_t n;
  int32_t *s = selection(&n);
  memmove(s + k, s + k + 1, static_cast<size_t>(n - k - 1) * sizeof *s);
  --editor_state.decal_selection.count;
}

void selection_add(int32_t index) { growable_array_append(&editor_state.decal_selection, &index); }

// Puts a copy of `decal` into the list at i, keeping the selected index,
// the selection and the grid in step; the copy's index is i.
void insert_decal(const terrain_decal &decal, int32_t i) {
  terrain_state *t = editor_state.terrain;
  growable_array_append(&t->decals, &decal);  // grows through the fatal allocator
  terrain_decal *d = growable_array_items<terrain_decal>(&t->decals);
  // The append has already raised the count, so count - 1 - i is the number of old records from i
  // on. Inserting at 2 into 5 decals makes the count 6 and moves 3 records.
  memmove(d + i + 1, d + i, static_cast<size_t>(t->decals.count - 1 - i) * sizeof *d);
  d[i] = decal;
  if (editor_state.selected_decal >= i) ++editor_state.selected_decal;
  int32_t n;
  int32_t *s = selection(&n);
  for (int32_t k = 0; k < n; ++k)
    if (s[k] >= i) ++s[k];
  // The existing grid entries are renumbered before the new one goes in. In the other order the
  // new entry, already numbered i, would be shifted along with them.
  decal_grid_shift(t, i, +1);
  decal_grid_insert(t, i);
}

// The remainder lies in 0 to 32767, so the result runs from -pi to pi with both ends possible.
float random_angle() { return -kPi + 2 * kPi * static_cast<float>(rand() % 32768) / 32767.0f; }

// Brought into [-pi, pi) by whole turns when outside [-pi, pi].
float wrapped(float a) {
  // For a = 4 the quotient is about 1.14, its floor 1, and one whole turn comes off, leaving about
  // -2.28.
  if (a < -kPi || a > kPi) a -= 2 * kPi * std::floor((a + kPi) / (2 * kPi));
  return a;
}

}  // namespace

int editor_decal_alike(const terrain_decal *a, const terrain_decal *b) {
  return a->texture == b->texture && a->image == b->image;
}

// Tells where a copy of decal k belongs in the drawing order; a k outside the list gives the end.
// "Under" and "over" skip the whole run of neighbours alike to k, so a copy does not split the
// run. With textures A B B B C, equal images and k = 2, under gives 1 and over gives 4.
int32_t editor_decal_insert_index(int32_t k) {
  growable_array *list = decal_list();
  if (!list) return 0;
  const terrain_decal *d = growable_array_items<terrain_decal>(list);
  const int32_t n = list->count;
  if (k < 0 || k >= n) return n;
  switch (editor_panel.level.current) {
    case LEVEL_UNDER: {
      int32_t j = k;
      while (j > 0 && editor_decal_alike(&d[j - 1], &d[k])) --j;
      return j;
    }
    case LEVEL_OVER: {
      int32_t j = k + 1;
      while (j < n && editor_decal_alike(&d[j], &d[k])) ++j;
      return j;
    }
    case LEVEL_BOTTOM: return 0;
    default: return n;
  }
}

// Carries the group along when its leader goes from state `from` to state `to`: offsets from the
// leader are turned by the change of angle and multiplied by `scale`, while the members' own sizes
// stay. With a quarter turn, scale 2 and the leader at the origin, a member at offset (0, 1) lands
// at (2, 0).
void editor_decal_selection_transform(const terrain_decal *from, const terrain_decal *to, float scale) {
  terrain_state *t = editor_state.terrain;
  if (!decal_list()) return;
  // The two states may be records in the list itself: work from copies.
  const terrain_decal o = *from, m = *to;
  const float da = m.angle - o.angle;
  const float c = scale * std::cos(da), s = scale * std::sin(da);
  int32_t n;
  const int32_t *list = selection(&n);
  for (int32_t k = 0; k < n; ++k) {
    terrain_decal *d = decal_at(list[k]);
    if (!d) continue;
    // The decal has to leave the grid while its record still holds the old position and angle, and
    // enter again once both are final.
    decal_grid_remove(t, list[k]);
    const float rx = d->x - o.x, rz = d->z - o.z;
    d->x = m.x + c * rx + s * rz;
    d->z = m.z - s * rx + c * rz;
    set_angle(d, wrapped(m.angle + (d->angle - o.angle)));
    decal_grid_insert(t, list[k]);
  }
}

// Needs a selected decal as the pattern and does nothing without one. The new decal becomes the
// selected one, so repeated stamps chain, each starting from the last.
void editor_decal_stamp(int32_t ahead) {
  editor_state_record &e = editor_state;
  terrain_state *t = e.terrain;
  const terrain_decal *selected = decal_at(e.selected_decal);
  if (!selected) return;
  // Kept by value because the insertions below can move the list, and the group transform at the
  // end still needs the old state.
  const terrain_decal old = *selected;
  float px, pz;
  pointer_world(&px, &pz);
  if (!std::isfinite(px) || !std::isfinite(pz)) return;
  const float step = static_cast<float>(editor_panel.decal_spacing.value) * old.size;
  terrain_decal made = old;
  if (ahead) {
    const float dx = px - old.x, dz = pz - old.z, l = editor_length(dx, dz);
    if (!(l > 0)) return;  // the pointer on the decal gives no direction to step in
    made.x = old.x + step * dx / l;
    made.z = old.z + step * dz / l;
  } else {
    made.x = px;
    made.z = pz;
  }
  switch (editor_panel.orientation.current) {
    case ORIENT_RANDOM: set_angle(&made, random_angle()); break;
    // Aims the arrow along the way from the old decal to the pointer.
    case ORIENT_FLOW: set_angle(&made, std::atan2(old.x - px, old.z - pz)); break;
    case ORIENT_FLOW2: {
      // b is the front end of the old decal, half a step along its arrow, and the new one turns
      // about it. With old at (0, 0), angle 0 and step 2, b is (0, -1). A pointer at (-3, -1)
      // gives the angle pi/2, so a step ahead puts the centre at (-1, -1) with its tail on b.
      const float bx = old.x - 0.5f * step * old.sine, bz = old.z - 0.5f * step * old.cosine;
      const float a = std::atan2(bx - px, bz - pz);
      set_angle(&made, a);
      if (ahead) {
        made.x = bx - 0.5f * step * made.sine;
        made.z = bz - 0.5f * step * made.cosine;
      } else {
        // The centre sits half a step behind the pointer, so that the front end lies on it: (-2,
        // -1) in the same example.
        made.x = px + 0.5f * step * made.sine;
        made.z = pz + 0.5f * step * made.cosine;
      }
      break;
    }
    case ORIENT_UPHILL: {
      float normal[3] = {0, 1, 0};
      if (t->heights) ground_face_normal_at(t, made.x, made.z, normal);
      const float l = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
      const float nx = l > 0 ? normal[0] / l : 0, nz = l > 0 ? normal[2] / l : 0;
      // The normal leans downhill and the arrow points against its angle, hence uphill. Where the
      // horizontal part is shorter than 1/32, a slope under about 1.8 degrees, or there are no
      // heights, no direction is meaningful and the angle is random.
      set_angle(&made, nx * nx + nz * nz >= 1.0f / 1024 ? std::atan2(nx, nz) : random_angle());
      break;
    }
    default: break;
  }
  const int32_t at = editor_decal_insert_index(e.selected_decal);
  insert_decal(made, at);
  // insert_decal may have just moved the selected index on to keep it on the old decal; here it is
  // turned to the copy.
  e.selected_decal = at;
  // The group comes along: each member is copied next to itself in the
  // drawing order, and the selection names the copies.
  int32_t n;
  selection(&n);
  for (int32_t k = 0; k < n; ++k) {
    // Read afresh each round, because every insertion renumbers the entries at or above its place,
    // including those still to be copied.
    const int32_t source = growable_array_items<int32_t>(&e.decal_selection)[k];
    const terrain_decal *member = decal_at(source);
    if (!member) continue;
    const terrain_decal copy = *member;
    const int32_t place = editor_decal_insert_index(source);
    insert_decal(copy, place);
    growable_array_items<int32_t>(&e.decal_selection)[k] = place;
  }
  // The group copies still lie exactly on their originals; this moves them by the same change that
  // led from the old decal to the new one.
  editor_decal_selection_transform(&old, decal_at(e.selected_decal), 1.0f);
}

// Tests every centre before any tip, so a centre wins over another decal's tip under the same
// pointer; within a pass the lowest index wins. A miss stamps a decal and leaves the drag mode at
// none, which makes the following drag lay a trail.
void editor_decal_click() {
  editor_state_record &e = editor_state;
  growable_array *list = decal_list();
  if (!list) return;
  float px, pz;
  pointer_world(&px, &pz);
  const float r = hit_radius();
  const terrain_decal *reference = decal_at(e.selected_decal);
  for (int pass = 0; pass < 2; ++pass)
    for (int32_t i = 0; i < list->count; ++i) {
      const terrain_decal &d = growable_array_items<terrain_decal>(list)[i];
      if (!passes(d, reference)) continue;
      float hx = d.x, hz = d.z;
      if (pass == 1) arrow_tip(d, &hx, &hz);
      if (distance(px, pz, hx, hz) < r) {
        // The group belongs to the decal it was gathered around, so picking another one drops it.
        if (i != e.selected_decal) e.decal_selection.count = 0;
        e.drag_mode = pass == 0 ? EDITOR_DRAG_CENTRE : EDITOR_DRAG_TIP;
        e.selected_decal = i;
        return;
      }
    }
  e.drag_mode = EDITOR_DRAG_NONE;
  editor_decal_stamp(0);
}

void editor_decal_drag(float px, float pz) {
  editor_state_record &e = editor_state;
  terrain_state *t = e.terrain;
  terrain_decal *s = decal_at(e.selected_decal);
  if (!s || !std::isfinite(px) || !std::isfinite(pz)) return;
  const terrain_decal old = *s;
  if (e.drag_mode == EDITOR_DRAG_CENTRE) {
    if (std::fabs(px - old.x) < 0.001f && std::fabs(pz - old.z) < 0.001f) return;
    decal_grid_remove(t, e.selected_decal);
    s->x = px;
    s->z = pz;
    decal_grid_insert(t, e.selected_decal);
    editor_decal_selection_transform(&old, s, 1.0f);
  } else if (e.drag_mode == EDITOR_DRAG_TIP) {
    const float a = std::atan2(old.x - px, old.z - pz);
    // Written as a negated comparison so that a NaN angle also returns here.
    if (!(std::fabs(a - old.angle) >= 0.001f)) return;
    decal_grid_remove(t, e.selected_decal);
    set_angle(s, a);
    decal_grid_insert(t, e.selected_decal);
    editor_decal_selection_transform(&old, s, 1.0f);
  } else {
    // With no handle held, a decal is laid whenever the pointer is more than a step away. The
    // stamp becomes the selected decal, so the next distance counts from it.
    const float step = static_cast<float>(editor_panel.decal_spacing.value) * old.size;
    float d = distance(px, pz, old.x, old.z);
    if (editor_panel.orientation.current == ORIENT_FLOW2) {
      const float bx = old.x - 0.5f * step * old.sine, bz = old.z - 0.5f * step * old.cosine;
      // Under this rule a stamp puts its front end on the pointer. Counting from the nearer of
      // centre and front makes the distance start again near zero.
      d = std::fmin(d, distance(px, pz, bx, bz));
    }
    if (d > step) editor_decal_stamp(0);
  }
}

// The same state as both ends means no move and no turn, only offsets from the selected decal
// multiplied by `scale`.
void editor_decal_scale(float scale) {
  const terrain_decal *s = decal_at(editor_state.selected_decal);
  if (s) editor_decal_selection_transform(s, s, scale);
}

void editor_decal_multi_select(int32_t toggle, float radius) {
  editor_state_record &e = editor_state;
  growable_array *list = decal_list();
  if (!list) return;
  float px, pz;
  pointer_world(&px, &pz);
  const float within = std::fmax(radius, hit_radius());
  const terrain_decal *reference = decal_at(e.selected_decal);
  for (int32_t i = 0; i < list->count; ++i) {
    const terrain_decal &d = growable_array_items<terrain_decal>(list)[i];
    // The selected decal stays out of its own group; as a member it would be moved and copied
    // twice.
    if (i == e.selected_decal || !passes(d, reference)) continue;
    float tx, tz;
    arrow_tip(d, &tx, &tz);
    if (!(distance(px, pz, d.x, d.z) < within) && !(distance(px, pz, tx, tz) < within)) continue;
    int32_t at;
    if (!selection_has(i, &at))
      selection_add(i);
    else if (toggle)
      selection_remove_at(at);
  }
}

void editor_decal_delete(float radius) {
  editor_state_record &e = editor_state;
  terrain_state *t = e.terrain;
  growable_array *list = decal_list();
  if (!list) return;
  float px, pz;
  pointer_world(&px, &pz);
  const float within = radius > 0 ? radius : hit_radius();
  const terrain_decal *selected = decal_at(e.selected_decal);
  const bool have_saved = selected != nullptr;
  // The selected decal may itself be deleted in the loop, yet it stays the reference for "Hide
  // different" and for choosing a successor.
  const terrain_decal saved = have_saved ? *selected : terrain_decal{};
  for (int32_t i = 0; i < list->count;) {
    const terrain_decal &d = growable_array_items<terrain_decal>(list)[i];
    if (!passes(d, have_saved ? &saved : nullptr) || !(distance(px, pz, d.x, d.z) < within)) {
      ++i;
      continue;
    }
    int32_t at;
    if (selection_has(i, &at)) selection_remove_at(at);
    // The grid entry goes while the record is still at i; the shift further down then renumbers
    // the survivors. After a deletion i stays put, because the next decal has slid into its place.
    decal_grid_remove(t, i);
    terrain_decal *items = growable_array_items<terrain_decal>(list);
    memmove(items + i, items + i + 1, static_cast<size_t>(list->count - i - 1) * sizeof *items);
    --list->count;
    int32_t n;
    int32_t *s = selection(&n);
    for (int32_t k = 0; k < n; ++k)
      if (s[k] >= i) --s[k];
    decal_grid_shift(t, i, -1);
    if (e.selected_decal > i)
      --e.selected_decal;
    else if (e.selected_decal == i)
      e.selected_decal = -1;
  }
  if (e.selected_decal != -1) return;
  e.decal_selection.count = 0;
  // The selected decal is gone, so the search runs from the end of the list and takes the last one
  // alike to it, letting stamping go on with the same texture. Without one the selection stays
  // empty.
  for (int32_t i = list->count - 1; have_saved && i >= 0; --i)
    if (editor_decal_alike(&growable_array_items<terrain_decal>(list)[i], &saved)) {
      e.selected_decal = i;
      return;
    }
}
