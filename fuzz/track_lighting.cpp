// The track's "lighting" file: the input read into a stand-in track.
#include "track_fixture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::track_begin();
  std::string path = fuzz::write("lighting", data, size);
  track_lighting_read(path.c_str());
  fuzz::track_end();
  return 0;
}
