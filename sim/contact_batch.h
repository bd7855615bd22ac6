// Contact joints made on several threads in the order one thread would
// make them. While a thread has a batch, the contact passes it runs put
// each joint they would make (its parameters, bodies and feedback record)
// into the batch instead; replaying the batches one after another on one
// thread then makes the same joints in the same order, so the world's joint
// list, and every step that follows, are the same on any thread count.
#pragma once
#include <cstdint>
#include <vector>

#include <ode/ode.h>

#include "sim/contacts.h"

struct wheel_contact;

struct contact_batch_joint {
  dContact contact;
  dBodyID body1, body2;
  dJointFeedback *feedback;
};

// A sphere overlap found while responses wait (see `defer_responses`): what
// contact_sphere_pair needs to respond to it later, or, with `wheel` set, a
// wheel's deepest overlap, taken as the wheel's contact if it has none yet.
struct contact_batch_hit {
  wheel_contact *wheel;
  contact_report report;
  int test_only;
  dBodyID body1, body2;
  float spring, damper, friction;
  float point[3], normal[3], depth;
};

struct contact_batch {
  std::vector<contact_batch_joint> joints;
  // Indexes the pass that filled the batch wants to mark (statues touched).
  std::vector<int32_t> marks;
  // Set: the passes only find overlaps, into `hits`, and respond to none
  // (no joint, force or wheel contact) until contact_replay_hits.
  bool defer_responses = false;
  // Set: every shape the passes meet is in world coordinates already, so
  // they leave the shapes alone (two threads may share one).
  bool shapes_placed = false;
  std::vector<contact_batch_hit> hits;
};

// The calling thread's joints go to `batch` from now on (null: made at once).
void contact_batch_begin(contact_batch *batch);
// The calling thread's batch, null when none.
contact_batch *contact_batch_current();
// A contact joint in the contact group between body1 and body2 (either may
// be null), with `feedback` set when not null; into the thread's batch when
// it has one.
void contact_batch_joint_make(const dContact *contact, dBodyID body1, dBodyID body2, dJointFeedback *feedback);
// Makes the batch's joints in order and empties it (its marks are left to
// the caller).
void contact_batch_replay(contact_batch *batch);
