// The headless simulation services.
#include "sim/sim_services.h"

#include "sim/ruts.h"

namespace {

int no_gates() { return 0; }
int never_finished(rider *) { return 0; }
// Returns 0 and leaves the output array unwritten, so the caller must not read it.
int no_aim_point(rider *, float *, int) { return 0; }

// Entries are matched by position and must follow the order of the table's fields.
const sim_services_table headless = {no_gates, never_finished, no_aim_point, rut_deform_heights};

}  // namespace

sim_services_table sim_services = headless;

void sim_services_reset() { sim_services = headless; }
