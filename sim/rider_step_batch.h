// The temporary joints of one rider's step, kept for later. While a thread
// has a rider-step batch, the contact joints the step would make go into the
// batch's contact batch and its one-step angular motors into its motor list,
// each motor with the number of contacts made before it; replaying the batch
// on one thread makes the same joints in the same order as the step would
// have, so riders may step on several threads and the world's joint list
// still comes out in slot order.
#pragma once
#include <cstddef>
#include <vector>

#include <ode/ode.h>

#include "sim/contact_batch.h"

struct rider_step_batch_motor {
  size_t contacts_before;
  dBodyID body;
  float axis[3], velocity, max_torque;
};

struct rider_step_batch {
  contact_batch contacts;
  std::vector<rider_step_batch_motor> motors;
};

// The calling thread's rider-step joints go to `batch` from now on (null:
// made at once). Sets the thread's contact batch alike.
void rider_step_batch_begin(rider_step_batch *batch);
// The calling thread's batch, null when none.
rider_step_batch *rider_step_batch_current();
// Makes the batch's joints in the order the step asked for them and empties
// it. Call with no batch current.
void rider_step_batch_replay(rider_step_batch *batch);
