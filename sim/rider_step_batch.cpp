/*
 * Switches a thread's joint recording on and off, and later plays a recorded batch into the world.
 * Beginning a batch sets this thread's pointer and the contact batch's together, so both kinds of
 * joint are recorded or neither is. Replay merges the two lists by each motor's contact count,
 * then empties them for reuse.
 */
#include "sim/rider_step_batch.h"

#include "sim/dynamics.h"

namespace {
thread_local rider_step_batch *current_batch = nullptr;

// With no batch current (as replay is called), made at once.
void contact_now(const contact_batch_joint &j) { contact_batch_joint_make(&j.contact, j.body1, j.body2, j.feedback); }

void motor_now(const rider_step_batch_motor &m) {
  dynamics_angular_motor(m.body, m.axis[0], m.axis[1], m.axis[2], m.velocity, m.max_torque);
}
}  // namespace

void rider_step_batch_begin(rider_step_batch *batch) {
  current_batch = batch;
  contact_batch_begin(batch ? &batch->contacts : nullptr);
}

rider_step_batch *rider_step_batch_current() { return current_batch; }

void rider_step_batch_replay(rider_step_batch *batch) {
  const std::vector<contact_batch_joint> &contacts = batch->contacts.joints;
  size_t c = 0;
  for (const rider_step_batch_motor &m : batch->motors) {
    // With counts 2 and 3 for two motors and four contacts, the order is contact 0, 1, motor 0,
    // contact 2, motor 1, then contact 3 from the loop after this one.
    for (; c < m.contacts_before && c < contacts.size(); c++) contact_now(contacts[c]);
    motor_now(m);
  }
  for (; c < contacts.size(); c++) contact_now(contacts[c]);
  batch->contacts.joints.clear();
  batch->motors.clear();
}
