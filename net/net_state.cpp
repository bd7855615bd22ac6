// The client's one state record, its services and the reset to start-up.
#include <cstring>

#include "core/vfs.h"
#include "net/net.h"
#include "net/net_internal.h"
#include "race/race_net.h"
#include "sim/crash.h"

net_client_record net_client;
net_services_table net_services;

namespace {

int no_menu() { return -1; }
const char *default_name() { return "Player"; }
int off() { return 0; }

// A track folder is one holding a "terrain.hf" (stored in any variant).
int track_in_file_index(const char *name) {
  if (!name || !name[0] || !vfs_name_is_safe(name)) return 0;
  const char *const *list = vfs_list();
  if (!list) return 0;
  const size_t n = strlen(name);
  for (int i = 0; list[i]; i++) {
    const char *f = list[i];
    // With the name "alps", "alps/terrain.hf" passes this test but "alps2/terrain.hf" does not, as
    // the character after the prefix must be a slash.
    if (strncmp(f, name, n) != 0 || f[n] != '/') continue;
    const char *rest = f + n + 1;
    if (strcmp(rest, "terrain.hf") == 0 || strcmp(rest, "terrain.hf.gz") == 0 ||
        strcmp(rest, "terrain.hf.scram") == 0 || strcmp(rest, "terrain.hf.gz.scram") == 0)
      return 1;
  }
  return 0;
}

void reset_client_record() {
  // Built aside and assigned last, because three settings must be read from the old record before
  // it is overwritten; everything not set here returns to its initial value. A new field that must
  // survive net_reset needs its own copy line.
  net_client_record c{};
  c.conn_state = NET_STATE_CONTACTING;
  c.last_rider_ack = 160;
  // Measured or set once at start-up.
  c.fixed_files_ok = net_client.fixed_files_ok;
  c.fake_lag = net_client.fake_lag;
  c.fake_loss = net_client.fake_loss;
  net_client = c;
}

// Runs during static initialisation. It must stay below net_client and net_services, since objects
// in one file are initialised in the order of their definitions.
struct start_up {
  start_up() {
    net_services_reset();
    reset_client_record();
  }
} at_start;

}  // namespace

void net_services_reset() {
  net_services_table t{};
  t.menu_screen = no_menu;
  t.player_name = default_name;
  t.player_arcade = off;
  t.record_demo = off;
  t.track_installed = track_in_file_index;
  net_services = t;
}

void net_reset() {
  if (race_net.socket >= 0) udp_close(race_net.socket);
  race_net.socket = -1;
  net_connection_reset();
  net_roster_clear();
  net_snapshots_clear();
  reset_client_record();
  net_fake_seed(1);
}
