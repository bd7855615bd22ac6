// Connecting is allowed only with the stock collision shapes: their digest
// is compared with the one the build computed from the shapes it ships.
#include <cstring>

#include "core/ripemd160.h"
#include "core/vfs.h"
#include "net/net.h"
#include "stock_shapes_digest.h"

namespace {

const char *const fixed_files[] = {"@generic_frame.shp",   "@generic_fork_upper.shp", "@generic_fork_lower.shp",
                                   "@generic_swingarm.shp", "@front_wheel.shp",       "@rear_wheel.shp",
                                   "@generic_rider.shp"};

}  // namespace

int net_check_fixed_files() {
  ripemd160_context c;
  ripemd160_init(&c);
  for (const char *name : fixed_files) {
    vfs_stream *f = vfs_open(name, "rb");
    if (!f) continue;
    uint8_t block[1024];
    size_t n;
    while ((n = vfs_read(f, block, sizeof block)) > 0) ripemd160_update(&c, block, n);
    vfs_close(f);
  }
  ripemd160_final(&c);
  char hex[41];
  ripemd160_to_hex(c.digest, hex);
  net_client.fixed_files_ok = strcmp(hex, KV_STOCK_SHAPES_DIGEST) == 0;
  return net_client.fixed_files_ok;
}
