// The editor's state record, its opening and closing with each track, and
// the undo ring: eight whole-terrain snapshots of heights and lighting,
// allocated once per opening so that a snapshot never allocates.
#include <cstdlib>
#include <cstring>

#include "app/menu_keys.h"
#include "core/xmalloc.h"
#include "editor/editor.h"
#include "platform/velk_input.h"
#include "platform/velk_keys.h"
#include "world/ground_shade.h"
#include "world/terrain.h"

// Holds the editor's one shared state record and manages the buffers it owns. editor_reset puts
// the record and panel into their starting state, editor_open allocates buffers sized to the given
// terrain and takes a first snapshot, and editor_close releases them. In between, code that
// changes the terrain sets dirty; editor_snapshot then copies the terrain into the ring, and
// editor_undo copies an older entry back. The newest ring entry therefore stands for the present
// terrain, not for the step before it.
editor_state_record editor_state;

static size_t grid_points(const terrain_state *terrain) {
  // Both factors are widened first, so the product is not formed in 32 bits where size_t is
  // larger.
  return static_cast<size_t>(terrain->grid_size) * static_cast<size_t>(terrain->grid_size);
}

static void free_list(growable_array *list) {
  if (list->data) growable_array_free(list);
  list->data = nullptr;
  list->count = list->capacity = 0;
}

void editor_state_set_status(const char *text) { editor_state.status_text = text; }

// Per point an entry takes 3 bytes of shading, 3 more with pixel light, and 4 for the height; the
// last term is the reference heights. With eight entries, a grid of 100 and pixel light: 10000 *
// 10 * 8 + 40000 = 840000 bytes. This must follow the allocations in editor_open.
int64_t editor_state_undo_bytes(int32_t grid_size, int pixel_light) {
  const int64_t points = static_cast<int64_t>(grid_size) * grid_size;
  const int64_t per_entry = points * (3 + (pixel_light ? 3 : 0) + 4);
  return per_entry * EDITOR_UNDO_ENTRIES + points * 4;
}

// An unknown name gives 0, which the key tables here treat as not set.
static uint32_t key_code(const char *name) {
  uint32_t code = 0;
  return velk_keys_code(name, &code) ? code : 0;
}

void editor_reset() {
  // Closing comes first because the fresh record below overwrites the pointers to the undo buffers
  // and lists, which would then leak.
  if (editor_state.open) editor_close();
  editor_state = editor_state_record{};
  editor_state.hovered_widget = -1;
  editor_state.status_text = "OK";
  editor_state.selected_gate = editor_state.selected_gradient = editor_state.selected_point = -1;
  editor_state.last_placed_billboard = -1;
  editor_state.locked_point[0] = editor_state.locked_point[1] = -1;
  editor_state.keys.left = key_code("Left");
  editor_state.keys.right = key_code("Right");
  editor_state.keys.up = key_code("Up");
  editor_state.keys.down = key_code("Down");
  editor_state.keys.cursor_left = VELK_CODE_MOUSE_LEFT;
  editor_state.keys.cursor_right = VELK_CODE_MOUSE_RIGHT;
  // The panel's widgets take the menus' keys; until the menus have resolved
  // theirs, the same built-in ones.
  if (!widget_keys.left) widget_keys.left = editor_state.keys.left;
  if (!widget_keys.right) widget_keys.right = editor_state.keys.right;
  if (!widget_keys.select) widget_keys.select = editor_state.keys.cursor_left;
  if (!widget_keys.enter) widget_keys.enter = key_code("Enter");
  editor_panel_reset();
}

// Ground types from 0 upward whose transition code names the type itself as
// both of its parts: the plain types the Tile number may choose.
static int32_t plain_ground_types(const terrain_state *terrain) {
  int32_t count = 0;
  while (count < terrain->ground_type_count && count < GROUND_TYPE_MAX) {
    const int32_t code = terrain->transition_codes[count];
    // Both middle bytes must equal the index, so type 2 needs 0x0202 there. The count stops at the
    // first mixed type: if types 0 to 2 are plain and 3 is not, the result is 3, even when a later
    // type is plain.
    if (((code >> 16) & 0xFF) != count || ((code >> 8) & 0xFF) != count) break;
    ++count;
  }
  return count;
}

// The main loop's fixed menu keys, once the menus have resolved them.
static void take_menu_keys() {
  editor_key_codes &k = editor_state.keys;
  if (menu_keys.left) k.left = menu_keys.left;
  if (menu_keys.right) k.right = menu_keys.right;
  if (menu_keys.up) k.up = menu_keys.up;
  if (menu_keys.down) k.down = menu_keys.down;
  if (menu_keys.cursor_left) k.cursor_left = menu_keys.cursor_left;
  if (menu_keys.cursor_right) k.cursor_right = menu_keys.cursor_right;
}

// The terrain must not be null, while a null window merely leaves the pointer axes unopened.
// Buffers are sized from the grid as it is now, so the grid size must not change while the editor
// is open.
void editor_open(velk_window *window, terrain_state *terrain) {
  if (editor_state.open) editor_close();
  editor_state_record &e = editor_state;
  take_menu_keys();
  e.drag_capture = e.right_drag = e.update_counter = 0;
  e.window = window;
  e.terrain = terrain;
  e.locked_point[0] = e.locked_point[1] = -1;
  e.view_centre[0] = e.view_centre[1] = terrain->field_size / 2;
  e.current_tool = EDITOR_RAISE;
  e.selected_gradient = e.selected_gate = e.selected_point = -1;
  e.selected_billboard = 0;
  e.last_placed_billboard = -1;
  e.selected_statue = e.selected_decal = 0;
  growable_array_create(&e.gradients, sizeof(editor_gradient), 16);
  growable_array_create(&e.decal_selection, sizeof(int32_t), 16);

  const size_t points = grid_points(terrain);
  for (editor_undo_ring &entry : e.undo_ring) {
    entry.shading = static_cast<uint8_t *>(xmalloc_array(points, 3));
    entry.pixel_light = terrain->pixel_light ? static_cast<uint8_t *>(xmalloc_array(points, 3)) : nullptr;
    entry.heights = static_cast<float *>(xmalloc_array(points, sizeof(float)));
  }
  e.reference_heights = static_cast<float *>(xmalloc_array(points, sizeof(float)));
  e.ring_write_index = 0;
  e.undo_levels = 0;
  e.open = 1;
  if (window) {
    e.pointer_axes[0] = velk_axis_open(window, "cursor-x");
    e.pointer_axes[1] = velk_axis_open(window, "cursor-y");
  }

  // editor_snapshot does nothing unless the editor is open and dirty, so both are set before this
  // call. It stores the untouched terrain as entry 0, the state the first undo returns to.
  e.dirty = 1;
  editor_snapshot();

  // A Tile range of at least 0..1: with one plain type or none the slider
  // would otherwise have no span to map the pointer onto.
  const int32_t plain = plain_ground_types(terrain);
  editor_panel.tile.max = plain - 1 > 1 ? plain - 1 : 1;
  if (editor_panel.tile.value > editor_panel.tile.max) editor_panel.tile.value = editor_panel.tile.max;
  // A Tile kept from a track with more ground types names none of this one.
  const int32_t last_type = terrain->ground_type_count > 1 ? terrain->ground_type_count - 1 : 0;
  // The slider's range is at least 0..1, but a terrain with a single ground type has only type 0,
  // so the value needs this second limit.
  if (editor_panel.tile.value > last_type) editor_panel.tile.value = last_type;

  editor_edinfo_read();
  e.status_text = "OK";
}

void editor_close() {
  editor_state_record &e = editor_state;
  if (!e.open) return;
  free(e.reference_heights);
  e.reference_heights = nullptr;
  for (editor_undo_ring &entry : e.undo_ring) {
    free(entry.shading);
    free(entry.pixel_light);
    free(entry.heights);
    entry = editor_undo_ring{};
  }
  // Each gradient owns two lists of its own, which must go before the array that holds their
  // pointers.
  editor_gradient *gradients = growable_array_items<editor_gradient>(&e.gradients);
  for (int32_t i = 0; gradients && i < e.gradients.count; ++i) {
    free_list(&gradients[i].points);
    free_list(&gradients[i].kinds);
  }
  free_list(&e.gradients);
  free_list(&e.decal_selection);
  e.selected_gradient = e.selected_point = -1;
  for (void *&axis : e.pointer_axes) {
    if (axis) velk_axis_close(static_cast<velk_axis *>(axis));
    axis = nullptr;
  }
  e.terrain = nullptr;
  e.open = 0;
}

// Resets the status even when nothing is copied. Clearing dirty makes repeated calls without an
// edit harmless, so they do not fill the ring with equal entries.
void editor_snapshot() {
  editor_state_record &e = editor_state;
  e.status_text = "OK";
  if (!e.open || !e.dirty) return;
  e.dirty = 0;
  const terrain_state *terrain = e.terrain;
  const size_t points = grid_points(terrain);
  memcpy(e.reference_heights, terrain->heights, points * sizeof(float));
  editor_undo_ring &entry = e.undo_ring[e.ring_write_index];
  memcpy(entry.heights, terrain->heights, points * sizeof(float));
  if (terrain->shading) memcpy(entry.shading, terrain->shading, points * 3);
  if (entry.pixel_light && terrain->pixel_light) memcpy(entry.pixel_light, terrain->pixel_light, points * 3);
  e.ring_write_index = (e.ring_write_index + 1) % EDITOR_UNDO_ENTRIES;
  // Once the ring is full the oldest entry is overwritten and the level count stays at its limit.
  // Eight entries allow seven steps back, since one of them is the present state.
  if (e.undo_levels < EDITOR_UNDO_ENTRIES) ++e.undo_levels;
}

void editor_undo() {
  editor_state_record &e = editor_state;
  if (!e.open) return;
  // Edits not yet captured become the newest entry first; otherwise the step back would skip past
  // the state before them.
  editor_snapshot();
  if (e.undo_levels < 2) {
    e.status_text = "No more undo levels!";
    return;
  }
  --e.undo_levels;
  e.ring_write_index = (e.ring_write_index + EDITOR_UNDO_ENTRIES - 1) % EDITOR_UNDO_ENTRIES;
  // The write index points one past the newest entry, and adding the size less one steps back
  // without going negative. After opening and one edit the index is 2 with 2 levels; undo makes
  // them 1 and 1, and (1 + 7) % 8 selects entry 0, the terrain as opened.
  const editor_undo_ring &entry = e.undo_ring[(e.ring_write_index + EDITOR_UNDO_ENTRIES - 1) % EDITOR_UNDO_ENTRIES];
  e.dirty = 0;
  terrain_state *terrain = e.terrain;
  const size_t points = grid_points(terrain);
  memcpy(e.reference_heights, entry.heights, points * sizeof(float));
  memcpy(terrain->heights, entry.heights, points * sizeof(float));
  if (terrain->shading) memcpy(terrain->shading, entry.shading, points * 3);
  if (entry.pixel_light && terrain->pixel_light) memcpy(terrain->pixel_light, entry.pixel_light, points * 3);
  ++terrain->edit_generation;
  // Any point may differ after a restore, so the whole grid is marked, not just a brushed area.
  ground_mark_dirty(terrain, 0, 0, terrain->grid_size, terrain->grid_size);
  e.status_text = "Undo!";
}
