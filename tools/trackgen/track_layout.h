// The circuit of the default track: a closed centre line built from
// straights and arcs (turtle fashion), closed exactly by solving for the
// lengths of two straights, then sampled every foot.
#pragma once
#include <cstdint>
#include <vector>

enum track_feature_kind {
  FEATURE_NONE = 0,
  FEATURE_START,      // the start straight (wide, hardpack near the gate)
  FEATURE_TABLETOP,   // jump: face, flat table, landing
  FEATURE_RHYTHM,     // a row of rollers
  FEATURE_DOUBLE,     // jump: take-off, gap, landing
  FEATURE_WHOOPS,     // small closely spaced bumps
  FEATURE_BERM,       // a turn banked on its outside
};

struct track_piece {
  float length;   // straights: feet
  float radius;   // arcs: feet (0 for a straight)
  float turn;     // arcs: radians, positive to the left
  track_feature_kind feature;
};

struct track_sample {
  float x, z;        // world feet
  float dx, dz;      // unit direction of travel
  float curvature;   // signed, 1/ft, positive turning left
  float distance;    // arc length from the start line
  float half_width;  // feet
  int32_t piece;     // index into the layout's pieces
  float local;       // arc length from the start of its piece
};

struct track_layout {
  std::vector<track_piece> pieces;
  std::vector<track_sample> samples;  // one per foot, closed (last joins first)
  float length;                       // total arc length
  float start_x, start_z;             // start of the start straight
};

// The "rabbithill" circuit, placed in a field of the given size (feet).
track_layout track_layout_rabbithill(float field_size);
// Smooth step: 0 below 0, 1 above 1, 3t^2 - 2t^3 between.
float track_smooth01(float t);
// Extra height of a feature at a point of its piece (straights only).
float track_feature_profile(const track_piece &piece, float local);
