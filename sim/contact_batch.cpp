/*
 * Makes contact joints at once or, while the thread has a batch, queues copies for replay in push
 * order.
 */
#include "sim/contact_batch.h"

#include "sim/physics_world.h"

namespace {
// Borrowed, not owned: the batch must stay alive until contact_batch_begin replaces it on this
// thread.
thread_local contact_batch *current_batch = nullptr;

void make_now(const dContact *contact, dBodyID body1, dBodyID body2, dJointFeedback *feedback) {
  dJointID j = dJointCreateContact(physics_world, physics_contact_group, contact);
  dJointAttach(j, body1, body2);
  if (feedback) dJointSetFeedback(j, feedback);
}
}  // namespace

void contact_batch_begin(contact_batch *batch) { current_batch = batch; }

contact_batch *contact_batch_current() { return current_batch; }

void contact_batch_joint_make(const dContact *contact, dBodyID body1, dBodyID body2, dJointFeedback *feedback) {
  if (!current_batch) {
    make_now(contact, body1, body2, feedback);
    return;
  }
  current_batch->joints.push_back(contact_batch_joint{*contact, body1, body2, feedback});
}

void contact_batch_replay(contact_batch *batch) {
  // Goes straight to make_now: through contact_batch_joint_make, a batch still current here would
  // grow while being looped over.
  for (const contact_batch_joint &j : batch->joints) make_now(&j.contact, j.body1, j.body2, j.feedback);
  batch->joints.clear();
}
