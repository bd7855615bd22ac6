// The start board, which shows the start sequence and then moves out of
// the way, and the lap board, which shows the leader's laps to go.
#include "race/race_state.h"
#include "render/scene.h"
#include "render/texture_anim.h"
#include "world/terrain.h"
#include "world/track.h"

namespace {

// Changes a billboard's texture and hands the animation over from the old one to the new. An
// unchanged texture returns early, so calling this every frame does not restart its animation.
// Texture 0 means none and is neither paused nor started.
void show(int32_t index, uint32_t texture) {
  if (index < 0 || index >= track.billboards.count) return;
  track_billboard *b = static_cast<track_billboard *>(growable_array_at(&track.billboards, index));
  if (b->texture == texture) return;
  if (b->texture) texture_anim_pause(b->texture);
  if (texture) texture_anim_start(texture, race_state.tick);
  b->texture = texture;
}

}  // namespace

// With S = 5 and duration = 2, T = 5.05 gives 0, 5.3 gives 1, 5.5 gives 2, 6.5 gives 3 with *moved
// = 0.25, and from 7 on 4 with *moved = 1.
int32_t scene_boards_start_texture(float T, float S, float duration, float *moved) {
  float f = duration > 0.0f ? (T - (S + 1.0f)) / duration : (T >= S + 1.0f ? 1.0f : 0.0f);
  // The negated test also turns a NaN into 0, which a plain f < 0 would let through.
  if (!(f > 0.0f)) f = 0.0f;
  if (f > 1.0f) f = 1.0f;
  *moved = f;
  if (T < S + 0.1f) return 0;
  if (T < S + 0.4f) return 1;
  if (T < S + 1.0f) return 2;
  if (T < S + 1.0f + duration) return 3;
  return 4;
}

// With F = 3 and N = 10, g = 1 gives 0, g = 2 gives lap 1 and g = 12 gives lap 2. The N <= 0 test
// keeps the division from a zero divisor.
int32_t scene_boards_leader_lap(int32_t g, int32_t F, int32_t N) {
  if (g + 1 < F) return 0;
  if (N <= 0) return 1;
  return (g + 1 - F) / N + 1;
}

// The order decides ties: with final_lap 2 and halfway_lap 1, lap 1 gives 2, not 1.
int32_t scene_boards_lap_texture(int32_t lap, int32_t final_lap, int32_t halfway_lap) {
  if (lap >= final_lap) return 3;
  if (lap == final_lap - 1) return 2;
  if (lap == halfway_lap) return 1;
  return 0;
}

void scene_boards_update() {
  const track_start_flagger &sb = track.start_flagger;
  if (sb.billboard >= 0 && sb.billboard < track.billboards.count) {
    const float T = (float)race_state.tick / 128.0f;
    const float S = (float)(race_state.five_second_ticks > 0 ? race_state.five_second_ticks : RACE_FIVE_SECOND_TICKS) / 128.0f;
    float f = 0.0f;
    const int32_t k = scene_boards_start_texture(T, S, sb.duration, &f);
    track_billboard *b = static_cast<track_billboard *>(growable_array_at(&track.billboards, sb.billboard));
    b->x = sb.start[0] + f * (sb.end[0] - sb.start[0]);
    b->z = sb.start[2] + f * (sb.end[2] - sb.start[2]);
    // The heights in start and end are offsets above the ground, so the terrain is sampled at the
    // x and z just set and the board follows the ground as it slides.
    b->y = terrain_height_at(&world_terrain, b->x, b->z) + sb.start[1] + f * (sb.end[1] - sb.start[1]);
    show(sb.billboard, sb.textures[k]);
  }
  const track_lap_flagger &lb = track.lap_flagger;
  if (lb.billboard >= 0 && lb.billboard < track.billboards.count) {
    const int32_t g = race_state.running_count > 0 ? race_state.running_order[0].gates : 0;
    const int32_t lap = scene_boards_leader_lap(g, track.first_lap_count, track.normal_lap_count);
    show(lb.billboard, lb.textures[scene_boards_lap_texture(lap, race_state.final_lap, race_state.halfway_lap)]);
  }
}
