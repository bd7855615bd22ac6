// The stream's formatted input: the input as a text file, scanned with each
// of the formats the game's readers use, and with odd widths and targets.
#include <cstring>

#include "core/vfs.h"
#include "fuzz_support.h"

// Each format gets its own stream from the start of the file, so where one format stops has no
// effect on the next. The nine forms run in order over the same bytes, and the targets are shared
// between them.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string path = fuzz::write("scan.txt", data, size);
  static char a[1024], b[1024], c[1024];
  float f[8];
  double d;
  long double ld;
  int i[9];
  short h;
  long l;
  long long ll;
  unsigned u;
  for (int form = 0; form < 9; ++form) {
    vfs_stream *s = vfs_open(path.c_str(), "rb");
    if (!s) return 0;
    // The cap bounds the work for one format on a long input.
    for (int round = 0; round < 64; ++round) {
      int got = 0;
      switch (form) {
      case 0: got = vfs_scanf(s, " [ %f %f %f ] %f %f %1023s ", &f[0], &f[1], &f[2], &f[3], &f[4], a); break;
      case 1: got = vfs_scanf(s, " [ %f %f %f ] %f %1023s %1023s %1023s ", &f[0], &f[1], &f[2], &f[3], a, b, c); break;
      case 2: got = vfs_scanf(s, "%d %f %f %f ", &i[0], &f[0], &f[1], &f[2]); break;
      case 3: got = vfs_scanf(s, " %1[#]%*[^\n]", a); break;
      case 4: got = vfs_scanf(s, " %d %d %d %d %d %d %d %d %d ", &i[0], &i[1], &i[2], &i[3], &i[4], &i[5], &i[6], &i[7], &i[8]); break;
      case 5: got = vfs_scanf(s, " \"%1023[^\"]\" %80s ", a, b); break;
      case 6: got = vfs_scanf(s, "%i %x %o %hd %ld %lld %n", &i[0], &u, &i[1], &h, &l, &ll, &i[2]); break;
      case 7: got = vfs_scanf(s, "%lf %Lf %3c %*d %[a-z-]", &d, &ld, a, b); break;
      default: got = vfs_scanf(s, "%15s %%%5[]x] %3d", a, b, &i[0]); break;
      }
      // A round that assigned nothing skips one byte, so the next round tries a new position.
      // After a success the && leaves the byte unread.
      if (got <= 0 && vfs_getc(s) < 0) break;
    }
    vfs_close(s);
  }
  return 0;
}
