// The object, decal and tile tools of the editor: what a left press, the
// per-update drag step and the tools' own keys do with the timing gates,
// billboards, statues, decals and the tile map. Every routine takes the
// pointer's world point afresh (editor_screen_to_world) unless it is given.
#pragma once
#include <cstdint>

struct terrain_decal;

enum {
  EDITOR_DRAG_NONE = 0,    // decals: the stamping trail
  EDITOR_DRAG_CENTRE = 1,  // a gate's, statue's or decal's centre handle
  EDITOR_DRAG_TIP = 2,     // a gate's end point, a statue's or decal's arrow tip
};

// --- Timing gates, billboards and statues (editor_tool_objects.cpp) --------
// The hit radius of a handle: half the overlay unit.
float editor_tool_hit_radius();
// Timing Gate: press picks a centre or end-point handle, else the gate whose
// half disc holds the point; the drag moves the centre or aims and sizes
// the gate (a zero direction is refused with a status text).
void editor_tool_gate_press(float px, float pz);
void editor_tool_gate_drag(float px, float pz);
// Billboards: press picks (cycling from after the selected one) or places a
// copy of the selected one; the drag strings out copies; delete removes the
// first billboard near the point that came from the track's file.
void editor_tool_billboard_press(float px, float pz);
void editor_tool_billboard_drag(float px, float pz);
void editor_tool_billboard_delete(float px, float pz);
// Statues: press picks a statue or its arrow tip; the drag moves or turns it.
void editor_statue_click();
void editor_tool_statue_drag(float px, float pz);
void editor_statue_delete();
void editor_statue_copy();
// Spaces the statues after the selected one evenly on the line to the last.
void editor_statue_interpolate();

// --- Decals (editor_decal.cpp) ---------------------------------------------
void editor_decal_click();
// Stamps a copy of the selected decal (and of the decal selection) at the
// pointer (ahead 0) or one step toward it (ahead 1).
void editor_decal_stamp(int32_t ahead);
// Where a copy of decal k goes in the drawing order, by the panel's "Level".
int32_t editor_decal_insert_index(int32_t k);
// Moves and turns the decal selection with a change of the selected decal
// from `from` to `to`, their offsets scaled by `scale`.
void editor_decal_selection_transform(const terrain_decal *from, const terrain_decal *to, float scale);
void editor_decal_multi_select(int32_t toggle, float radius);
// Deletes the decals within radius of the pointer (0: the hit radius).
void editor_decal_delete(float radius);
// The drag step: move, turn or lay a trail, by the drag mode.
void editor_decal_drag(float px, float pz);
// '{' and '}': the selection drawn together or spread out about the
// selected decal.
void editor_decal_scale(float scale);
// 1 when two decals share their colour texture and in-memory image.
int editor_decal_alike(const terrain_decal *a, const terrain_decal *b);

// --- Tile painting (editor_tile.cpp) ---------------------------------------
// Paints the stroke from (x0, z0) to (x1, z1) with brush radius R.
void editor_tile_paint(float x0, float z0, float x1, float z1, float radius);
// Makes the masked corners of cell (tx, tz) show ground type g.
void editor_tile_corner_set(int32_t tx, int32_t tz, int32_t g, int32_t mask);
// The ground type the "Tile" number names, held to the terrain's types.
int32_t editor_tile_type();
// The drag step: paints at the first update after the press and every 32nd.
void editor_tile_update(float px, float pz);
