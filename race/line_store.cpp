/*
 * Holds the recorded lines of the loaded track, moves them to and from a text file per skill, and
 * drops slots when a section fills up. lines_tables_make has to run first, because lines_load only
 * accepts a file whose section count equals that of the tables. lines_load also sets
 * lines_file_index, from which lines_unload later picks the file to write before it empties the
 * slots. Pruning weighs how many other lines a line crosses and its estimated time.
 */
#include "race/line_store.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/geometry.h"
#include "core/shell_values.h"
#include "core/vfs.h"
#include "core/vfs_stream.h"
#include "core/xmalloc.h"
#include "platform/velk_log.h"
#include "world/track.h"

line_database_record line_database;
int32_t line_serial_counter = 0;
int32_t lines_file_index = -1;
int32_t learn_flag = 0;
const char *const lines_file_names[3] = {"lines_novice", "lines_amateur", "lines_expert"};

namespace {

// Overwrites the samples pointer without freeing it, so the caller must have freed the block or
// never had one. last_picked is left as it was.
void slot_empty_values(lines_slot *s) {
  s->samples = nullptr;
  s->count = 0;
  s->time_next = s->time_after = 1000000;
  s->tests = 0;
  s->best_next = s->best_after = 1000000;
  s->total_next = s->total_after = 0;
  s->failures = 0;
  s->serial = 0;
}

std::string track_path(const char *file_name) {
  return std::string("@") + track.folder_name + "/" + file_name;
}

int32_t clamp_stat(int32_t v, int32_t hi) {
  if (v < 0) return 0;
  return v > hi ? hi : v;
}

bool sample_finite(const lines_sample &s) {
  return std::isfinite(s.x) && std::isfinite(s.y) && std::isfinite(s.z) && std::isfinite(s.speed) &&
         std::isfinite(s.lean);
}

bool read_sample(vfs_stream *f, lines_sample *s) {
  return vfs_scanf(f, " [ %f %f %f ] %f %f ", &s->x, &s->y, &s->z, &s->speed, &s->lean) == 5 && sample_finite(*s);
}

}  // namespace

void lines_tables_free() {
  if (line_database.sections) {
    // The count and the sample blocks are reachable only through line_database.sections, so both
    // are dealt with before that array is freed.
    int32_t n = lines_section_count();
    for (int32_t p = 0; p < n; p++)
      for (int32_t i = 0; i < LINES_SLOTS; i++) free(line_database.sections[p][i].samples);
  }
  free(line_database.sections);
  free(line_database.best_line_table);
  line_database = {};
}

void lines_tables_make(int32_t first_sections, int32_t normal_sections) {
  lines_tables_free();
  line_serial_counter = 0;
  if (first_sections < 0) first_sections = 0;
  if (normal_sections < 0) normal_sections = 0;
  int32_t n = first_sections + normal_sections;
  if (n <= 0) return;
  line_database.first_sections = first_sections;
  line_database.normal_sections = normal_sections;
  line_database.sections = static_cast<lines_slot(*)[LINES_SLOTS]>(xmalloc_array((size_t)n, sizeof(lines_slot[LINES_SLOTS])));
  for (int32_t p = 0; p < n; p++)
    for (int32_t i = 0; i < LINES_SLOTS; i++) {
      slot_empty_values(&line_database.sections[p][i]);
      line_database.sections[p][i].last_picked = -1000000;
    }
  // Starts zeroed because 0 means no line: serials given out on reading begin at 1.
  line_database.best_line_table = static_cast<int32_t *>(xcalloc((size_t)n * LINES_COST_MODES, sizeof(int32_t)));
}

int32_t lines_section_count() {
  return line_database.sections ? line_database.first_sections + line_database.normal_sections : 0;
}

// Sections past the first lap wrap around the normal ones: with Fs = 3 and Ns = 4, section 9 gives
// 3 + 6 % 4 = 5. A negative s comes back unchanged and -1 stands for a track without normal
// sections; lines_section answers null for both.
int32_t lines_section_index(int32_t s) {
  const int32_t Fs = line_database.first_sections, Ns = line_database.normal_sections;
  if (s < Fs) return s;
  if (Ns <= 0) return -1;
  return Fs + (s - Fs) % Ns;
}

lines_slot *lines_section(int32_t position) {
  if (position < 0 || position >= lines_section_count()) return nullptr;
  return line_database.sections[position];
}

int32_t *lines_best_entry(int32_t mode, int32_t position) {
  int32_t n = lines_section_count();
  if (mode < 0 || mode >= LINES_COST_MODES || position < 0 || position >= n) return nullptr;
  return &line_database.best_line_table[mode * n + position];
}

void lines_clear_slot(lines_slot *slot) {
  free(slot->samples);
  slot_empty_values(slot);
}

// Reads one record: nine numbers, then as many samples as the first of them says. The slot is
// changed only after the last sample has been read, so a broken record leaves its old contents.
// With a null slot the record is read and dropped.
void lines_read_slot(vfs_stream *f, lines_slot *slot) {
  int32_t v[9];
  if (vfs_scanf(f, " %d %d %d %d %d %d %d %d %d ", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8]) < 9)
    return;
  int32_t count = v[0];
  // A count out of range is read past as far as it holds samples, like a
  // dropped record.
  if (!slot || count <= 0 || count > LINES_MAX_SAMPLES) {
    int32_t limit = count > LINES_MAX_SAMPLES ? LINES_MAX_SAMPLES : count;
    lines_sample scratch;
    for (int32_t i = 0; i < limit; i++)
      if (!read_sample(f, &scratch)) break;
    return;
  }
  lines_sample *samples = static_cast<lines_sample *>(xmalloc_array((size_t)count, sizeof(lines_sample)));
  for (int32_t i = 0; i < count; i++)
    if (!read_sample(f, &samples[i])) {
      free(samples);
      return;
    }
  free(slot->samples);
  slot->samples = samples;
  slot->count = count;
  slot->time_next = v[1];
  slot->time_after = v[2];
  slot->tests = v[3];
  slot->best_next = v[4];
  slot->best_after = v[5];
  slot->total_next = v[6];
  slot->total_after = v[7];
  slot->failures = v[8];
  slot->serial = ++line_serial_counter;
  // Keep the averages while the counts shrink into range.
  for (int k = 0; k < 17 && (slot->total_after > LINES_STAT_MAX || slot->tests > LINES_COUNT_MAX ||
                             slot->failures > LINES_COUNT_MAX);
       k++) {
    // With tests 70000 and total_after 70000000 the average is 1000; one round gives 35000 and
    // 35000000. The average is cut to whole ticks before the product. With tests at 0 or 1
    // total_after cannot shrink, so the limit of 17 rounds ends the loop and the clamps below do
    // the rest.
    int32_t h = slot->tests / 2;
    if (h != 0) {
      slot->total_next = (int32_t)((int64_t)(slot->total_next / slot->tests) * h);
      slot->total_after = (int32_t)((int64_t)(slot->total_after / slot->tests) * h);
      slot->tests = h;
    }
    slot->failures /= 2;
  }
  slot->time_next = clamp_stat(slot->time_next, INT32_MAX);
  slot->time_after = clamp_stat(slot->time_after, INT32_MAX);
  slot->best_next = clamp_stat(slot->best_next, INT32_MAX);
  slot->best_after = clamp_stat(slot->best_after, INT32_MAX);
  slot->total_next = clamp_stat(slot->total_next, LINES_STAT_MAX);
  slot->total_after = clamp_stat(slot->total_after, LINES_STAT_MAX);
  slot->tests = clamp_stat(slot->tests, LINES_COUNT_MAX);
  slot->failures = clamp_stat(slot->failures, LINES_COUNT_MAX);
}

// Writes to a temporary file and renames it over the real one only when vfs_close reports success,
// so a failed close leaves the previous file in place.
void lines_write(const char *file_name) {
  if (!learn_flag || !file_name || !track.folder_name[0]) return;
  std::string path = track_path(file_name), temp = path + ".new";
  vfs_stream *f = vfs_open(temp.c_str(), "wb");
  if (!f) return;
  int32_t n = lines_section_count();
  vfs_printf(f, "ct03 %d\n", n);
  for (int32_t p = 0; p < n; p++) {
    const lines_slot *slots = line_database.sections[p];
    int32_t used = 0;
    // Has to match the records written below, because lines_load goes by it to find the next
    // section. Empty slots are skipped, so after loading the used ones sit packed at the front.
    for (int32_t i = 0; i < LINES_SLOTS; i++) used += slots[i].count > 0;
    vfs_printf(f, "%d\n", used);
    for (int32_t i = 0; i < LINES_SLOTS; i++) {
      const lines_slot &s = slots[i];
      if (s.count <= 0) continue;
      // The field order is the one lines_read_slot scans. serial and last_picked are not kept.
      vfs_printf(f, "%d %d %d %d %d %d %d %d %d\n", s.count, s.time_next, s.time_after, s.tests, s.best_next,
                 s.best_after, s.total_next, s.total_after, s.failures);
      for (int32_t k = 0; k < s.count; k++) {
        const lines_sample &q = s.samples[k];
        vfs_printf(f, "[%f %f %f] %f %f\n", q.x, q.y, q.z, q.speed, q.lean);
      }
    }
  }
  if (vfs_close(f)) vfs_rename(temp.c_str(), path.c_str());
}

void lines_unload() {
  if (lines_file_index >= 0 && lines_file_index < 3) lines_write(lines_file_names[lines_file_index]);
  int32_t n = lines_section_count();
  for (int32_t p = 0; p < n; p++)
    for (int32_t i = 0; i < LINES_SLOTS; i++) lines_clear_slot(&line_database.sections[p][i]);
}

// Fills the slots from the file of one skill. Slots without a record in the file are not emptied,
// so call this on fresh tables or after lines_unload.
void lines_load(int32_t skill) {
  if (skill < 0) skill = 0;
  if (skill > 2) skill = 2;
  lines_file_index = skill;
  int32_t n = lines_section_count();
  if (n <= 0) return;
  std::string path = track_path(lines_file_names[skill]);
  vfs_stream *f = vfs_open(path.c_str(), "rb");
  if (!f) return;
  int32_t header = 0;
  if (vfs_scanf(f, " ct03 %d ", &header) != 1 || header != n) {
    vfs_close(f);
    return;
  }
  for (int32_t p = 0; p < n; p++) {
    int32_t count = 0;
    if (vfs_scanf(f, " %d ", &count) != 1) break;
    // A negative count reads nothing; a huge one is read only while it holds records.
    for (int32_t j = 0; j < count; j++) {
      // An unmoved position means that the scan took nothing, so a count far beyond the real
      // records ends there instead of looping on.
      uint32_t before = vfs_position(f);
      // Records past the last slot are still read, to keep the stream lined up with the next
      // section.
      lines_read_slot(f, j < LINES_SLOTS ? &line_database.sections[p][j] : nullptr);
      if (vfs_position(f) == before) break;
    }
    if (debug_level) velk_log("%d: %d\n", p, count);
  }
  vfs_close(f);
}

void lines_reset_picks() {
  int32_t n = lines_section_count();
  for (int32_t p = 0; p < n; p++)
    for (int32_t i = 0; i < LINES_SLOTS; i++) line_database.sections[p][i].last_picked = -1000000;
}

// Ranks a slot in ticks. With tests it is the average of total_after plus a share of
// LINES_FAILURE_TICKS: 4 tests totalling 8000 and 1 failure give 2000 + 640 / 5 = 2128. Untested,
// the recorded time is raised by a quarter, so 2000 counts as 2500, or 3140 once it has failed.
int32_t lines_time_estimate(const lines_slot *s) {
  const int64_t P = LINES_FAILURE_TICKS;
  int64_t tests = s->tests < 0 ? 0 : s->tests, failures = s->failures < 0 ? 0 : s->failures;
  int64_t e;
  if (tests > 0)
    e = (int64_t)s->total_after / tests + (failures * P) / (tests + failures);
  else
    e = ((int64_t)s->time_after * 5) / 4 + (failures >= 1 ? P : 0);
  if (e > INT32_MAX) return INT32_MAX;
  if (e < INT32_MIN) return INT32_MIN;
  return (int32_t)e;
}

// Returns the used slot with the highest estimate, the lowest index on a tie, or -1 when none may
// go. The caller clears it.
int32_t lines_pick_to_evict(const lines_slot slots[LINES_SLOTS]) {
  int64_t e[LINES_SLOTS];
  int32_t proven = 0;
  for (int32_t i = 0; i < LINES_SLOTS; i++) {
    e[i] = lines_time_estimate(&slots[i]);
    proven += slots[i].tests > slots[i].failures;
  }
  for (int32_t i = 0; i < LINES_SLOTS; i++) {
    if (slots[i].count <= 0 || !slots[i].samples) continue;
    const lines_sample &a = slots[i].samples[0];
    bool near = false;
    for (int32_t j = 0; j < LINES_SLOTS && !near; j++) {
      if (j == i || slots[j].count <= 0 || !slots[j].samples) continue;
      const lines_sample &b = slots[j].samples[0];
      float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
      // Compares squares: starts less than 2 units apart count as near.
      near = dx * dx + dy * dy + dz * dz < 4.0f;
    }
    // A line with no other start close by gets a quarter off, 2000 becoming 1500, so rare starting
    // points are less likely to be thrown out.
    if (!near) e[i] = (e[i] * 3) / 4;
  }
  int32_t pick = -1;
  for (int32_t i = 0; i < LINES_SLOTS; i++) {
    if (slots[i].count <= 0) continue;
    // Slots with more tests than failures are protected until there are at least 23 of them.
    if (proven <= 22 && slots[i].tests > slots[i].failures) continue;
    if (pick < 0 || e[i] > e[pick]) pick = i;
  }
  return pick;
}

// Counts lines, not meeting points: the search against slot j ends at the first pair of segments
// that cross. lines_crossing_counts has to agree with it, so a change to the test belongs in both.
int32_t lines_crossings(const lines_slot slots[LINES_SLOTS], int32_t i) {
  const lines_slot &a = slots[i];
  if (a.count < 2 || !a.samples) return 0;
  int32_t crossings = 0;
  for (int32_t j = 0; j < LINES_SLOTS; j++) {
    const lines_slot &b = slots[j];
    if (j == i || b.count < 2 || !b.samples) continue;
    bool crossed = false;
    for (int32_t p = 0; p + 1 < b.count && !crossed; p++) {
      // Treats x, y, z of a sample as an array of three floats, so these fields must stay adjacent
      // and in this order.
      const float *b0 = &b.samples[p].x, *b1 = &b.samples[p + 1].x;
      for (int32_t q = 0; q + 1 < a.count; q++) {
        const float *a0 = &a.samples[q].x, *a1 = &a.samples[q + 1].x;
        // One test only says that the endpoints lie on both sides of the endless line; it takes
        // both directions to prove that the segments themselves meet.
        if (line_separates_points_xz(b0, b1, a0, a1) && line_separates_points_xz(a0, a1, b0, b1)) {
          crossed = true;
          break;
        }
      }
    }
    crossings += crossed;
  }
  return crossings;
}

namespace {

// One segment between consecutive samples, with its box on the ground plane.
struct crossing_segment {
  const float *a, *b;
  int32_t slot;
  double min_x, max_x, min_z, max_z;
};

bool segments_cross(const crossing_segment &p, const crossing_segment &q) {
  return line_separates_points_xz(q.a, q.b, p.a, p.b) && line_separates_points_xz(p.a, p.b, q.a, q.b);
}

// A uniform grid over the segments' boxes, about one segment per cell.
struct crossing_grid {
  double x0, z0, cell;
  int32_t nx, nz;
  // Clamps while still in double, so the cast stays in range and a coordinate on the far edge
  // falls in the last column.
  int32_t column(double x) const {
    double c = std::floor((x - x0) / cell);
    return c < 0 ? 0 : c >= nx ? nx - 1 : static_cast<int32_t>(c);
  }
  int32_t row(double z) const {
    double c = std::floor((z - z0) / cell);
    return c < 0 ? 0 : c >= nz ? nz - 1 : static_cast<int32_t>(c);
  }
};

}  // namespace

// Boxes the segments, sorts them into grid cells, compares within each cell, then compares the
// outsized ones with everything. The results meet in the symmetric table crossed, whose rows are
// summed at the end.
void lines_crossing_counts(const lines_slot slots[LINES_SLOTS], int32_t counts[LINES_SLOTS]) {
  // Which pairs of slots cross: the same test as lines_crossings, but only
  // segments whose boxes share a grid cell are compared, so the work grows
  // with the samples, not with their square. Segments of one point never
  // cross (both sides come out 0); segments with numbers that are not
  // finite, or spanning many cells, are compared with everything.
  bool crossed[LINES_SLOTS][LINES_SLOTS] = {};
  std::vector<crossing_segment> placed, wild;
  for (int32_t i = 0; i < LINES_SLOTS; i++) {
    const lines_slot &s = slots[i];
    if (s.count < 2 || !s.samples) continue;
    for (int32_t q = 0; q + 1 < s.count; q++) {
      const float *a = &s.samples[q].x, *b = &s.samples[q + 1].x;
      if (a[0] == b[0] && a[2] == b[2]) continue;
      crossing_segment seg = {a, b, i, 0, 0, 0, 0};
      if (!std::isfinite(a[0]) || !std::isfinite(a[2]) || !std::isfinite(b[0]) || !std::isfinite(b[2])) {
        wild.push_back(seg);
        continue;
      }
      // A margin well above the rounding of the side test.
      double reach = 1e-3 + 1e-6 * std::fmax(std::fmax(std::fabs(a[0]), std::fabs(b[0])),
                                              std::fmax(std::fabs(a[2]), std::fabs(b[2])));
      seg.min_x = std::fmin(a[0], b[0]) - reach;
      seg.max_x = std::fmax(a[0], b[0]) + reach;
      seg.min_z = std::fmin(a[2], b[2]) - reach;
      seg.max_z = std::fmax(a[2], b[2]) + reach;
      placed.push_back(seg);
    }
  }
  crossing_grid grid = {0, 0, 1, 1, 1};
  if (!placed.empty()) {
    double x0 = placed[0].min_x, x1 = placed[0].max_x, z0 = placed[0].min_z, z1 = placed[0].max_z;
    for (const crossing_segment &seg : placed) {
      x0 = std::fmin(x0, seg.min_x);
      x1 = std::fmax(x1, seg.max_x);
      z0 = std::fmin(z0, seg.min_z);
      z1 = std::fmax(z1, seg.max_z);
    }
    const double n = static_cast<double>(placed.size()), w = x1 - x0, h = z1 - z0;
    // Side of the area per segment: a box of 100 by 40 with 40 segments gives sqrt(4000 / 40) =
    // 10, hence 11 by 5 cells.
    double cell = std::sqrt(w * h / n);
    if (!(cell > 0) || !std::isfinite(cell)) cell = std::fmax(w, h) / n;
    if (!(cell > 0) || !std::isfinite(cell)) cell = 1;
    const double most = 4 * n + 4;  // cells per side at most
    grid.x0 = x0;
    grid.z0 = z0;
    grid.cell = cell;
    grid.nx = static_cast<int32_t>(std::fmin(std::floor(w / cell) + 1, most));
    grid.nz = static_cast<int32_t>(std::fmin(std::floor(h / cell) + 1, most));
    // Both counts are at most about 4n; their product stays near n unless
    // one side is short, so the cells stay few.
    while (static_cast<double>(grid.nx) * grid.nz > 4 * n + 16) {
      grid.cell *= 2;
      grid.nx = (grid.nx + 1) / 2;
      grid.nz = (grid.nz + 1) / 2;
    }
  }
  const int32_t cells = grid.nx * grid.nz;
  // Buckets of segment indexes per cell, counted and then filled.
  std::vector<int32_t> start(static_cast<size_t>(cells) + 1, 0), kept;
  kept.reserve(placed.size());
  for (size_t k = 0; k < placed.size(); k++) {
    const crossing_segment &seg = placed[k];
    int32_t c0 = grid.column(seg.min_x), c1 = grid.column(seg.max_x), r0 = grid.row(seg.min_z), r1 = grid.row(seg.max_z);
    // 8 by 8 cells are allowed, 9 by 8 are not. A segment sent to wild stays in placed but not in
    // kept, so the buckets leave it out.
    if (int64_t(c1 - c0 + 1) * (r1 - r0 + 1) > 64) {
      wild.push_back(seg);
      continue;
    }
    kept.push_back(static_cast<int32_t>(k));
    for (int32_t r = r0; r <= r1; r++)
      for (int32_t c = c0; c <= c1; c++) start[static_cast<size_t>(r) * grid.nx + c + 1]++;
  }
  // Each count was stored one place to the right, so the running sum turns cell counts 2, 0, 3
  // into starts 0, 2, 2, 5, and cell c owns start[c] up to start[c + 1].
  for (int32_t c = 0; c < cells; c++) start[c + 1] += start[c];
  std::vector<int32_t> fill(start.begin(), start.end() - 1), bucket(static_cast<size_t>(start[cells]));
  for (int32_t k : kept) {
    const crossing_segment &seg = placed[k];
    // Must give the same cells as the counting pass, or the buckets would overrun their room.
    int32_t c0 = grid.column(seg.min_x), c1 = grid.column(seg.max_x), r0 = grid.row(seg.min_z), r1 = grid.row(seg.max_z);
    for (int32_t r = r0; r <= r1; r++)
      for (int32_t c = c0; c <= c1; c++) bucket[fill[static_cast<size_t>(r) * grid.nx + c]++] = k;
  }
  for (int32_t cell = 0; cell < cells; cell++) {
    for (int32_t u = start[cell]; u < start[cell + 1]; u++) {
      const crossing_segment &p = placed[bucket[u]];
      for (int32_t v = u + 1; v < start[cell + 1]; v++) {
        const crossing_segment &q = placed[bucket[v]];
        if (p.slot == q.slot || crossed[p.slot][q.slot]) continue;
        // Boxes apart: no crossing. Boxes overlapping: the pair is tested in
        // the one cell that holds the corner of their overlap.
        double ox = std::fmax(p.min_x, q.min_x), oz = std::fmax(p.min_z, q.min_z);
        if (ox > std::fmin(p.max_x, q.max_x) || oz > std::fmin(p.max_z, q.max_z)) continue;
        // That corner lies in both boxes, so both segments are listed in its cell, and the other
        // cells they share can skip the pair.
        if (grid.row(oz) * grid.nx + grid.column(ox) != cell) continue;
        if (segments_cross(p, q)) crossed[p.slot][q.slot] = crossed[q.slot][p.slot] = true;
      }
    }
  }
  for (size_t w = 0; w < wild.size(); w++) {
    const crossing_segment &p = wild[w];
    for (size_t k = 0; k < placed.size(); k++) {
      const crossing_segment &q = placed[k];
      if (p.slot != q.slot && !crossed[p.slot][q.slot] && segments_cross(p, q))
        crossed[p.slot][q.slot] = crossed[q.slot][p.slot] = true;
    }
    for (size_t k = w + 1; k < wild.size(); k++) {
      const crossing_segment &q = wild[k];
      if (p.slot != q.slot && !crossed[p.slot][q.slot] && segments_cross(p, q))
        crossed[p.slot][q.slot] = crossed[q.slot][p.slot] = true;
    }
  }
  for (int32_t i = 0; i < LINES_SLOTS; i++) {
    counts[i] = 0;
    for (int32_t j = 0; j < LINES_SLOTS; j++) counts[i] += crossed[i][j];
  }
}

// Clears up to two slots in each first-lap section that has at least 44 of its 45 in use: one
// chosen by crossings, one by lines_pick_to_evict. The normal-lap sections are not visited.
void lines_prune() {
  for (int32_t p = 0; p < line_database.first_sections && p < lines_section_count(); p++) {
    lines_slot *slots = line_database.sections[p];
    int32_t used = 0;
    for (int32_t i = 0; i < LINES_SLOTS; i++) used += slots[i].count > 0;
    if (used < 44) continue;
    int32_t pick = -1, pick_count = 0, crossing_counts[LINES_SLOTS];
    lines_crossing_counts(slots, crossing_counts);
    for (int32_t i = 0; i < LINES_SLOTS; i++) {
      int32_t c = crossing_counts[i];
      if (c <= 0) continue;
      if (pick < 0 || c > pick_count) {
        pick = i;
        pick_count = c;
        continue;
      }
      if (c < pick_count) continue;
      const lines_slot &now = slots[pick], &cand = slots[i];
      bool better;
      if (cand.tests > 0 && now.tests <= 0)
        better = true;
      else if (cand.tests > 0 && now.tests > 0)
        better = cand.total_after / cand.tests < now.total_after / now.tests;
      else if (cand.tests <= 0 && now.tests <= 0)
        better = cand.time_after < now.time_after;
      else
        better = false;
      if (better) pick = i;
    }
    // Cleared before the second choice, so lines_pick_to_evict no longer takes this line for a
    // neighbour of another start.
    if (pick >= 0) lines_clear_slot(&slots[pick]);
    int32_t evict = lines_pick_to_evict(slots);
    if (evict >= 0) lines_clear_slot(&slots[evict]);
  }
}
