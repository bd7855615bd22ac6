// Turning the wall-clock time of one pass of the main loop into simulated
// time: the 1/128 s floor (sleeping the rest), the 0.125 s clamp, the
// frame-rate lock, fast-forward, and online the factor that makes the local
// race tick chase the server's. The clock and the sleep are handed in, so
// tests drive it with a fake clock.
#pragma once
#include <cstdint>

// Where the loop's time comes from: seconds now, and a sleep of whole
// seconds and microseconds (velk_time_now and velk_sleep in the game).
struct frame_clock {
  double (*now)(void *context);
  void (*sleep)(void *context, int32_t seconds, int32_t microseconds);
  void *context;
};
// The platform's clock and sleep.
frame_clock frame_clock_platform();

struct frame_pacing {
  double last = 0.0;     // wall-clock time of the previous pass
  double target = 0.0;   // simulated time the steps must reach
  double stepped = 0.0;  // simulated time the steps have reached
  int32_t fps_histogram[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  double frame_time_min = 1.0;
  double frame_time_max = 0.0;
};

// What the pass time depends on besides the clock.
struct frame_pacing_inputs {
  float lock_fps = 0.0f;  // 0 or less: off
  int32_t warp = 0;
  int32_t online = 0;
  int32_t server_tick = 0;  // newest tick the server reported
  int32_t tick = 0;         // the local race tick
  int32_t drop_tick = 0;    // the gate-drop tick
};

// Online pacing factor: L = (server_tick - tick - 1) x step in single
// precision; ahead (L < 0) 0.5..1, behind before the drop 1..4, behind after
// it 1..1.125.
float frame_pacing_online_factor(int32_t server_tick, int32_t tick, int32_t drop_tick);

// Measures one pass (sleeping as needed) and returns its simulated time dt;
// pacing->last becomes the time measured. Adds dt to target.
double frame_pacing_measure(frame_pacing *pacing, const frame_pacing_inputs *in, const frame_clock *clock);

// Steps due after a measure: advances `stepped` toward `target`, one step of
// 1/128 s at a time, calling step(context) for each; returns how many ran.
// A step that returns 0 stops the pass (the loop is ending).
int32_t frame_pacing_run_steps(frame_pacing *pacing, int (*step)(void *context), void *context);
