// The track's "timing_gates" file: the input read into a stand-in track.
#include "track_fixture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::track_begin();
  std::string path = fuzz::write("timing_gates", data, size);
  track_timing_gates_read(path.c_str());
  fuzz::track_end();
  return 0;
}
