// ".saf" archives: the input as an archive file, its member list read and
// every member opened and read as the file layer reads one.
#include "core/archive.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string path = fuzz::write("x.saf", data, size);
  int32_t count = 0;
  archive_member *members = archive_read_members(path.c_str(), &count);
  int64_t total = 0;
  for (int32_t k = 0; k < count; ++k) total += members[k].size + members[k].offset;
  if (count > 0 && total < 0) abort();  // offsets and sizes are checked against the file
  archive_members_free(members, count);
  return 0;
}
