// The guard against a physics fault: a rider whose bodies hold a value that
// is not finite starts over where it was, on the ground, its race kept.
#pragma once

struct rider;

// 1 when every body position, rotation, velocity and accumulated force is
// finite.
int rider_state_finite(const rider *r);
// Resets a rider whose state is not finite (with a warning): the temporary
// joints on its bodies are switched off and it is stood back on the ground
// where it was, keeping its gates, times, finish, robot and crash count; 0
// when it did.
int rider_guard_finite(rider *r);
