// Start-up's installer for the race client: what the race reads of the
// network is filled in here, once, in layer order.
#include "net/net.h"
#include "net/net_internal.h"

void net_install() {
  net_reset();
  net_snapshots_clear();
}
