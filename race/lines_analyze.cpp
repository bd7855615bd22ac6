/*
 * Finds, for each cost mode, the cheapest chain of lines through the sections and stores their
 * serials in best_line_table. lines_best_chain first solves the normal lap as a closed loop and
 * then the first lap, which has to lead into the slot where that loop starts. Both use
 * lines_link_sections, which extends the cheapest paths section by section and notes the way back.
 * The tables must exist and hold their statistics before lines_analyze runs.
 */
#include "race/lines_analyze.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/shell_values.h"
#include "core/xmalloc.h"
#include "platform/velk_log.h"
#include "sim/sim_step.h"

namespace {

// Gives callers 45 readable slots even for a position outside the tables; the empty ones are
// compatible with nothing.
const lines_slot *slots_at(int32_t position) {
  static lines_slot none[LINES_SLOTS];  // zero: every slot empty
  const lines_slot *s = lines_section(position);
  return s ? s : none;
}

lines_point point_of(const lines_sample &s) { return lines_point{s.x, s.y, s.z}; }

float xz_distance(lines_point a, lines_point b) {
  float dx = a.x - b.x, dz = a.z - b.z;
  return std::sqrt(dx * dx + dz * dz);
}

// What the compatibility test needs of a line's end: the centre and radius
// of the curve through its last three samples and its last speed.
struct line_end {
  bool usable;
  lines_point centre;
  float radius, speed;
};

line_end end_of(const lines_slot &s) {
  line_end e{};
  if (s.count < 3 || !s.samples) return e;
  const lines_sample &L1 = s.samples[s.count - 3], &L2 = s.samples[s.count - 2], &L3 = s.samples[s.count - 1];
  e.usable = true;
  e.centre = autopilot_circumcentre(point_of(L1), point_of(L2), point_of(L3));
  e.radius = xz_distance(e.centre, point_of(L3));
  // The sign only marks a sample without ground contact, so it is dropped.
  e.speed = std::fabs(L3.speed);
  return e;
}

// Asks whether the next line starts along the curve on which this one ended: with a radius of 40
// its first sample must lie 37.5 to 42.5 from the centre, and its second within 2 of the first
// one's distance. The end speed may exceed the starting speed by at most 15.
bool follows(const line_end &e, const lines_slot &next) {
  if (!e.usable || next.count < 2 || !next.samples) return false;
  const lines_sample &J0 = next.samples[0], &J1 = next.samples[1];
  if (!(e.speed <= std::fabs(J0.speed) + 15.0f)) return false;
  float d0 = xz_distance(e.centre, point_of(J0));
  float d1 = xz_distance(e.centre, point_of(J1));
  float lo = e.radius - 2.5f;
  if (lo < 0) lo = 0;
  float hi = e.radius + 2.5f;
  float d0s = d0 * d0;
  return lo * lo <= d0s && d0s <= hi * hi && std::fabs(d1 - d0) <= 2.0f;
}

int32_t bit_length(int64_t v) {
  int32_t b = 0;
  while (v > 0) {
    b++;
    v >>= 1;
  }
  return b;
}

int32_t trunc_cost(float v) {
  if (!(v < 2.0e9f)) return 2000000000;  // statistics are clamped on reading; this is a last guard
  return (int32_t)v;
}

// Average of total_next plus the scaled share of failures: 6 tests totalling 3000 and 2 failures
// give 500 + 0.25 * 640 = 660. With a scale of 4 the share is capped at 1, which makes 1140.
int32_t chain_cost(const lines_slot &s, float share_scale, int32_t min_tests) {
  if (s.tests < min_tests || s.tests <= 0) return LINES_UNTESTED_COST;
  float avg = (float)s.total_next / (float)s.tests;
  int64_t runs = (int64_t)s.tests + (s.failures > 0 ? s.failures : 0);
  float share = runs > 0 ? (float)(s.failures > 0 ? s.failures : 0) / (float)runs : 0.0f;
  share *= share_scale;
  if (share < 0) share = 0;
  if (share > 1) share = 1;
  return trunc_cost(avg + share * (float)LINES_FAILURE_TICKS);
}

}  // namespace

// Meets the perpendicular bisectors of AB and BC on the ground plane: for (0, 0), (2, 0), (2, 2) t
// is -0.5 and the centre (1, 1). The height is simply that of A.
lines_point autopilot_circumcentre(lines_point A, lines_point B, lines_point C) {
  float dx = B.x - A.x, dz = B.z - A.z;
  float hx = (C.x - B.x) / 2.0f, hz = (C.z - B.z) / 2.0f;
  float m1x = A.x + dx / 2.0f, m1z = A.z + dz / 2.0f;
  float m2x = B.x + hx, m2z = B.z + hz;
  float nx = dz, nz = -dx;
  float den = nx * hx + nz * hz;
  float t;
  if (std::fabs(den) > 1e-6f)
    t = ((m2x - m1x) * hx + (m2z - m1z) * hz) / den;
  else
    t = 1000000.0f;
  return lines_point{m1x + t * nx, A.y, m1z + t * nz};
}

int lines_compatible(const lines_slot *cur, const lines_slot *next) { return follows(end_of(*cur), *next); }

void lines_compatibility_table(const lines_slot cur[LINES_SLOTS], const lines_slot next[LINES_SLOTS],
                               uint8_t table[LINES_SLOTS][LINES_SLOTS]) {
  for (int32_t i = 0; i < LINES_SLOTS; i++) {
    line_end e = end_of(cur[i]);
    for (int32_t j = 0; j < LINES_SLOTS; j++) table[i][j] = follows(e, next[j]);
  }
}

int32_t lines_cost(const lines_slot *s, int32_t mode) {
  switch (mode) {
    case 0:
      return chain_cost(*s, 1.0f, 5);
    case 1:
      return chain_cost(*s, 1.1428572f, 5);
    case 2:
      return chain_cost(*s, 4.0f, 1);
    default: {
      // Cost by amount of riding instead of time: 3 tests and 1 failure give 7, three bits, so
      // 7000, and an unridden slot costs 0. lines_analyze stays within modes 0 to 2 and does not
      // come here.
      int64_t t = s->tests > 0 ? s->tests : 0, f = s->failures > 0 ? s->failures : 0;
      if (t + f > 5 && f > 4 * t) return 100000;
      int32_t b = bit_length(t + 4 * f);
      return b > 0 ? (b + 4) * 1000 : 0;
    }
  }
}

// After section s, cost[k][m] is the cheapest way from slot k of section s0 to slot m of section s
// + 1, without the cost of m itself. back[s - s0 - 1][k][m] holds the slot of section s just
// before m, so n sections fill n - 1 tables.
void lines_link_sections(lines_back_table *back, int32_t cost[LINES_SLOTS][LINES_SLOTS], int32_t s0, int32_t n,
                         int32_t mode) {
  uint8_t compat[LINES_SLOTS][LINES_SLOTS];
  int32_t c[LINES_SLOTS];
  // For each slot of the next section, the slots of this one it can follow
  // (in slot order): the minimum only ever looks at those.
  uint8_t follow_list[LINES_SLOTS][LINES_SLOTS];
  int32_t follow_count[LINES_SLOTS];
  int32_t row[LINES_SLOTS];
  for (int32_t s = s0; s < s0 + n; s++) {
    const lines_slot *cur = slots_at(lines_section_index(s));
    const lines_slot *next = slots_at(lines_section_index(s + 1));
    lines_compatibility_table(cur, next, compat);
    for (int32_t i = 0; i < LINES_SLOTS; i++) c[i] = lines_cost(&cur[i], mode);
    if (s == s0) {
      for (int32_t k = 0; k < LINES_SLOTS; k++)
        for (int32_t m = 0; m < LINES_SLOTS; m++) cost[k][m] = compat[k][m] ? c[k] : LINES_IMPOSSIBLE;
      continue;
    }
    for (int32_t m = 0; m < LINES_SLOTS; m++) {
      follow_count[m] = 0;
      for (int32_t i = 0; i < LINES_SLOTS; i++)
        if (compat[i][m]) follow_list[m][follow_count[m]++] = (uint8_t)i;
    }
    lines_back_table &b = back[s - s0 - 1];
    for (int32_t k = 0; k < LINES_SLOTS; k++) {
      const int32_t *from = cost[k];
      for (int32_t m = 0; m < LINES_SLOTS; m++) {
        // Only sums below LINES_IMPOSSIBLE count, so a slot that cannot be reached keeps that cost
        // and LINES_NO_SLOT.
        int64_t best = LINES_IMPOSSIBLE;
        int32_t best_i = LINES_NO_SLOT;
        for (int32_t q = 0; q < follow_count[m]; q++) {
          int32_t i = follow_list[m][q];
          int64_t sum = (int64_t)from[i] + c[i];
          if (sum < best) {
            best = sum;
            best_i = i;
          }
        }
        row[m] = (int32_t)best;
        b[k][m] = (uint8_t)best_i;
      }
      // Copied only now, because the loop over m still reads the old costs through from.
      std::memcpy(cost[k], row, sizeof row);
    }
  }
}

namespace {

// A chain may pass through a slot with fewer than 5 tests, but its entry then becomes 0.
int32_t serial_if_tested(int32_t position, int32_t slot) {
  if (slot < 0 || slot >= LINES_SLOTS) return 0;
  const lines_slot *s = lines_section(position);
  if (!s || s[slot].tests < 5) return 0;
  return s[slot].serial;
}

}  // namespace

void lines_best_chain(int32_t *row, int32_t mode) {
  const int32_t Fs = line_database.first_sections, Ns = line_database.normal_sections;
  int32_t tables = Fs > Ns ? Fs : Ns;
  if (tables < 1) tables = 1;
  lines_back_table *back = static_cast<lines_back_table *>(xmalloc_array((size_t)tables, sizeof(lines_back_table)));
  std::memset(back, LINES_NO_SLOT, (size_t)tables * sizeof(lines_back_table));
  int32_t cost[LINES_SLOTS][LINES_SLOTS];
  for (int32_t i = 0; i < Fs + Ns; i++) row[i] = 0;

  int32_t f = 0;
  int64_t normal_cost = LINES_IMPOSSIBLE;
  if (Ns > 0) {
    // The section after the last normal one wraps to Fs, so cost[k][k] is a lap that ends on the
    // slot it began with.
    lines_link_sections(back, cost, Fs, Ns, mode);
    for (int32_t k = 0; k < LINES_SLOTS; k++)
      if (cost[k][k] < cost[f][f]) f = k;
    normal_cost = cost[f][f];
    int32_t m = f;
    for (int32_t i = Ns - 1; i >= 1; i--) {
      // Walks back from the end of the lap. Once there is no slot, the remaining entries come out
      // 0 as well.
      int32_t h = m < LINES_SLOTS ? (int32_t)back[i - 1][f][m] : (int32_t)LINES_NO_SLOT;
      row[Fs + i] = serial_if_tested(Fs + i, h);
      m = h;
    }
    row[Fs] = serial_if_tested(Fs, f);
  }
  int64_t first_cost = LINES_IMPOSSIBLE;
  if (Fs > 0) {
    lines_link_sections(back, cost, 0, Fs, mode);
    int32_t w = 0;
    // Only the start is free here; the end is fixed to f, so the first lap joins the chosen loop.
    for (int32_t k = 0; k < LINES_SLOTS; k++)
      if (cost[k][f] < cost[w][f]) w = k;
    first_cost = cost[w][f];
    int32_t m = f;
    for (int32_t j = Fs - 1; j >= 1; j--) {
      int32_t h = m < LINES_SLOTS ? (int32_t)back[j - 1][w][m] : (int32_t)LINES_NO_SLOT;
      row[j] = serial_if_tested(j, h);
      m = h;
    }
    row[0] = serial_if_tested(0, w);
  }
  if (debug_level) {
    velk_log("First lap: %f\n", (double)first_cost * SIM_DT);
    velk_log("Normal lap: %f\n", (double)normal_cost * SIM_DT);
  }
  free(back);
}

void lines_analyze() {
  if (lines_section_count() == 0 || !line_database.best_line_table) return;
  for (int32_t mode = 0; mode < LINES_COST_MODES; mode++) lines_best_chain(lines_best_entry(mode, 0), mode);
}
