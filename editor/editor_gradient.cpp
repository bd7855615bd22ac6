// Gradients: a line on the ground between two ends with a height profile of
// (distance, height) points joined by Line or Curve segments; the linear
// and radial height functions the gradient brushes apply; creating,
// flattening and picking gradients, and the Placement and Edit tools.
#include <cmath>
#include <cstring>

#include "editor/editor.h"
#include "editor/editor_math.h"

namespace {

// Keeps each gradient as two parallel lists, the profile points and one kind byte per point, and
// turns a ground position into a height from them. The linear and radial functions reduce the
// position to a distance, and the profile lookup interpolates there, straight or with a cubic.
// They work on the gradient that editor_state selects, so the selection must be set before they
// are called. A press stores what it grabbed in drag_mode and selected_point, and the drag
// functions act on those.
editor_profile_point *points_of(const editor_gradient *g) {
  return growable_array_items<editor_profile_point>(&g->points);
}
// Byte j is the kind of the segment from point j to point j + 1, so the byte of the last point
// describes no segment.
uint8_t *kinds_of(const editor_gradient *g) { return growable_array_items<uint8_t>(&g->kinds); }

// Slope of segment j; a segment of zero length (a flattened gradient whose
// ends coincide) is level rather than a division by zero.
float segment_slope(const editor_gradient *g, int32_t j) {
  const editor_profile_point *p = points_of(g);
  const float run = p[j + 1].distance - p[j].distance;
  return run != 0.0f ? (p[j + 1].height - p[j].height) / run : 0.0f;
}

int is_curve(const editor_gradient *g, int32_t j) {
  return j >= 0 && j < g->kinds.count && kinds_of(g)[j] == EDITOR_SEGMENT_CURVE;
}

void remove_at(growable_array *list, int32_t index) {
  if (index < 0 || index >= list->count) return;
  char *data = static_cast<char *>(list->data);
  const size_t size = static_cast<size_t>(list->element_size);
  memmove(data + index * size, data + (index + 1) * size, (list->count - index - 1) * size);
  --list->count;
}

void insert_at(growable_array *list, int32_t index, const void *element) {
  // Appending first makes room and may move the storage, so the data pointer is read only
  // afterwards.
  growable_array_append(list, element);
  char *data = static_cast<char *>(list->data);
  const size_t size = static_cast<size_t>(list->element_size);
  memmove(data + (index + 1) * size, data + index * size, (list->count - 1 - index) * size);
  memcpy(data + index * size, element, size);
}

int within_pick(float x, float z, float wx, float wz) {
  return editor_length(x - wx, z - wz) <= editor_view_overlay_unit() / 2;
}

}  // namespace

editor_gradient *editor_gradient_selected() {
  return static_cast<editor_gradient *>(growable_array_at(&editor_state.gradients, editor_state.selected_gradient));
}

void editor_gradient_clear(editor_gradient *g) {
  g->points.count = 0;
  g->kinds.count = 0;
}

// Adds to both lists so that their indices stay in step. The order is not checked here: increasing
// distances are up to the caller.
int editor_gradient_append(editor_gradient *g, float distance, float height, uint8_t kind) {
  const editor_profile_point point = {distance, height};
  growable_array_append(&g->points, &point);
  growable_array_append(&g->kinds, &kind);
  return 1;
}

int editor_gradient_untouched(const editor_gradient *g) {
  if (g->points.count > 2) return 0;
  for (int32_t i = 0; i < g->points.count; ++i)
    if (points_of(g)[i].height != 0.0f) return 0;
  return 1;
}

float editor_gradient_hermite(int32_t i, float t) {
  const editor_gradient *g = editor_gradient_selected();
  if (!g || g->points.count == 0) return 0.0f;
  const int32_t n = g->points.count;
  const editor_profile_point *p = points_of(g);
  if (i >= n - 1) return p[i < 0 ? 0 : i].height;
  if (i < 0) i = 0;
  const float d = p[i + 1].distance - p[i].distance;
  // Slopes are height per distance while t runs from 0 to 1, so they are scaled by the segment's
  // run. For points (0, 0) and (10, 4) alone both become 4 and the cubic reduces to 4t, a straight
  // line.
  const float m0 = editor_gradient_slope(i) * d;
  const float m1 = editor_gradient_slope(i + 1) * d;
  const float h0 = p[i].height, h1 = p[i + 1].height;
  return h0 + m0 * t + (3 * (h1 - h0) - 2 * m0 - m1) * t * t + (2 * (h0 - h1) + m0 + m1) * t * t * t;
}

// The tangent at point i. A Line beside the point dictates it, the incoming segment being asked
// first, so a curve meets the line without a kink. Between two curves of slopes 1 and 0.5 the
// result is 0.75.
float editor_gradient_slope(int32_t i) {
  const editor_gradient *g = editor_gradient_selected();
  if (!g || g->points.count < 2) return 0.0f;
  const int32_t n = g->points.count;
  if (i <= 0) return segment_slope(g, 0);
  if (i >= n - 1) return segment_slope(g, n - 2);
  if (!is_curve(g, i - 1)) return segment_slope(g, i - 1);
  if (!is_curve(g, i)) return segment_slope(g, i);
  return (segment_slope(g, i - 1) + segment_slope(g, i)) / 2;
}

float editor_gradient_profile_height(float x) {
  const editor_gradient *g = editor_gradient_selected();
  if (!g || g->points.count == 0) return 0.0f;
  const int32_t n = g->points.count;
  const editor_profile_point *p = points_of(g);
  if (x < p[0].distance) return p[0].height;
  for (int32_t i = 0; i + 1 < n; ++i) {
    if (x < p[i].distance) continue;
    if (x < p[i + 1].distance) {
      // Here x is at or past one point and strictly before the next, so run is above zero and a
      // zero-length segment is never divided by.
      const float run = p[i + 1].distance - p[i].distance;
      if (is_curve(g, i)) return editor_gradient_hermite(i, (x - p[i].distance) / run);
      return p[i].height + (x - p[i].distance) * (p[i + 1].height - p[i].height) / run;
    }
  }
  return p[n - 1].height;
}

float editor_linear_gradient_height(float x, float z) {
  const editor_gradient *g = editor_gradient_selected();
  if (!g || g->points.count == 0) return 0.0f;
  const float ex = g->x1 - g->x0, ez = g->z1 - g->z0;
  const float length = editor_length(ex, ez);
  // Two coinciding ends give no direction: the profile's start height.
  if (!(length > 0.0f)) return points_of(g)[0].height;
  const float inverse = 1.0f / length;
  // The offset is projected on the unit direction: with ends (0, 0) and (10, 0), the position (4,
  // 7) is at distance 4, and so is any other position with x = 4.
  return editor_gradient_profile_height((x - g->x0) * ex * inverse + (z - g->z0) * ez * inverse);
}

float editor_radial_gradient_height(float x, float z) {
  const editor_gradient *g = editor_gradient_selected();
  if (!g || g->points.count == 0) return 0.0f;
  const float vx = x - g->x0, vz = z - g->z0;
  const float ex = g->x1 - g->x0, ez = g->z1 - g->z0;
  float distance;
  const float length = editor_length(ex, ez);
  // Ahead of the first end the distance is measured from that end, behind it from the line through
  // both ends. With ends (0, 0) and (10, 0), (3, 4) gives 5 and (-3, 4) gives 4; both rules agree
  // where the regions meet.
  if (vx * ex + vz * ez >= 0.0f || !(length > 0.0f)) {
    distance = editor_length(vx, vz);
  } else {
    const float ux = ex / length, uz = ez / length;
    const float along = vx * ux + vz * uz;
    distance = editor_length(vx - ux * along, vz - uz * along);
  }
  return editor_gradient_profile_height(distance);
}

void editor_gradient_flatten() {
  editor_gradient *g = editor_gradient_selected();
  if (!g) return;
  editor_gradient_clear(g);
  const float length = editor_length(g->x1 - g->x0, g->z1 - g->z0);
  editor_gradient_append(g, 0.0f, 0.0f, EDITOR_SEGMENT_LINE);
  editor_gradient_append(g, std::isfinite(length) ? length : 0.0f, 0.0f, EDITOR_SEGMENT_LINE);
  editor_state.selected_point = -1;
}

void editor_new_gradient() {
  int32_t width, height;
  editor_view_size(&width, &height);
  float px, pz;
  editor_screen_to_world(width / 2, height / 2, &px, &pz);
  editor_gradient g = {};
  g.x0 = px;
  g.z0 = pz;
  g.x1 = px + 50;
  g.z1 = pz;
  growable_array_create(&g.points, sizeof(editor_profile_point), 16);
  growable_array_create(&g.kinds, 1, 16);
  // The count before the append is the index the new gradient gets; flattening then works on the
  // stored element, not on the local one.
  editor_state.selected_gradient = editor_state.gradients.count;
  growable_array_append(&editor_state.gradients, &g);
  editor_gradient_flatten();
}

void editor_gradient_pick(float wx, float wz) {
  const editor_gradient *gradients = growable_array_items<editor_gradient>(&editor_state.gradients);
  for (int32_t i = 0; gradients && i < editor_state.gradients.count; ++i) {
    const editor_gradient &g = gradients[i];
    if (within_pick(g.x0, g.z0, wx, wz) || within_pick(g.x1, g.z1, wx, wz)) {
      editor_state.selected_gradient = i;
      editor_state.selected_point = -1;
    }
  }
}

void editor_gradient_placement_press(float wx, float wz) {
  const editor_gradient *g = editor_gradient_selected();
  if (!g) return;
  // The selected gradient's ends are tested first, so it keeps the grab where another overlaps it.
  // A press that only selects leaves drag_mode at 0 and drags nothing.
  if (within_pick(g->x0, g->z0, wx, wz)) {
    editor_state.drag_mode = 1;
  } else if (within_pick(g->x1, g->z1, wx, wz)) {
    editor_state.drag_mode = 2;
  } else {
    editor_state.drag_mode = 0;
    editor_gradient_pick(wx, wz);
  }
}

void editor_gradient_placement_drag(float wx, float wz) {
  editor_gradient *g = editor_gradient_selected();
  if (!g) return;
  const int untouched = editor_gradient_untouched(g);
  if (editor_state.drag_mode == 1) {
    // A flat gradient's end moves alone; its profile is fitted to the new length when the release
    // flattens it.
    if (untouched) {
      g->x0 = wx;
      g->z0 = wz;
    } else {
      const float dx = wx - g->x0, dz = wz - g->z0;
      g->x0 += dx;
      g->z0 += dz;
      g->x1 += dx;
      g->z1 += dz;
    }
  } else if (editor_state.drag_mode == 2) {
    if (untouched) {
      g->x1 = wx;
      g->z1 = wz;
    } else {
      const float dx = wx - g->x0, dz = wz - g->z0;
      const float length = editor_length(dx, dz);
      // The pointer on the first end gives no direction: no turn.
      if (!(length > 0.0f) || g->points.count == 0) return;
      // The second end only turns about the first, at the last profile distance: with the first
      // end at (0, 0), last 50 and the pointer at (3, 4), it lands on (30, 40).
      const float last = points_of(g)[g->points.count - 1].distance;
      g->x1 = g->x0 + dx / length * last;
      g->z1 = g->z0 + dz / length * last;
    }
  }
}

void editor_gradient_point_pick(float wx, float wz) {
  editor_gradient *g = editor_gradient_selected();
  if (!g) return;
  const int32_t n = g->points.count;
  editor_profile_point *p = points_of(g);
  // The profile is laid out as a side view from the first end, distance along +x and height along
  // -z, whichever way the gradient itself points.
  for (int32_t i = 0; i < n; ++i)
    if (within_pick(g->x0 + p[i].distance, g->z0 - p[i].height, wx, wz)) {
      editor_state.selected_point = i;
      editor_state.drag_mode = 1;
      editor_panel.segment_type.current = i < g->kinds.count ? kinds_of(g)[i] : 0;
      return;
    }
  editor_state.drag_mode = 0;
  for (int32_t i = 1; i < n; ++i) {
    // Strict bounds keep the distances increasing after the insert. Only x is tested, so a press
    // well off the segment also adds a point, at the pressed height.
    if (g->x0 + p[i - 1].distance < wx && wx < g->x0 + p[i].distance) {
      const editor_profile_point point = {wx - g->x0, g->z0 - wz};
      const uint8_t kind = kinds_of(g)[i - 1];
      insert_at(&g->points, i, &point);
      insert_at(&g->kinds, i, &kind);
      editor_state.selected_point = i;
      editor_state.drag_mode = 1;
      editor_panel.segment_type.current = kind;
      return;
    }
  }
}

void editor_gradient_edit_drag(float wx, float wz) {
  editor_gradient *g = editor_gradient_selected();
  const int32_t i = editor_state.selected_point;
  if (!g || editor_state.drag_mode != 1 || i < 0 || i >= g->points.count) return;
  float d = wx - g->x0, v = g->z0 - wz;
  const float step = static_cast<float>(editor_panel.granularity.value);
  if (step != 0.0f) {
    // Rounds to the nearest multiple: with step 0.25, 3.4 becomes floor(13.6 + 0.5) * 0.25 = 3.5.
    d = std::floor(d / step + 0.5f) * step;
    v = std::floor(v / step + 0.5f) * step;
  }
  editor_profile_point *p = points_of(g);
  const int32_t n = g->points.count;
  if (i == 0 || i == n - 1) {
    p[i].height = v;
    return;
  }
  if (p[i - 1].distance < d && d < p[i + 1].distance) {
    p[i].distance = d;
    p[i].height = v;
    return;
  }
  // Dragged to or past a neighbour, the point is deleted; clearing drag_mode and the selection
  // stops the rest of the drag from moving another point.
  remove_at(&g->points, i);
  remove_at(&g->kinds, i);
  editor_state.drag_mode = 0;
  editor_state.selected_point = -1;
}
