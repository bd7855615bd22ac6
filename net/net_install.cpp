// Start-up's installer for the race client, run once in layer order after
// the file system has found the game data: the client back at its start-up
// state (idle, offline) and the stock shapes' check that allows connecting.
#include "net/net.h"

void net_install() {
  net_reset();
  net_check_fixed_files();
}
