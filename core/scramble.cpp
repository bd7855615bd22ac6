// Scrambled files: placeholder until the cipher lands.
#include "core/scramble.h"

#include <cstdlib>

#include "core/message_log.h"

scram_handle *scram_open(FILE *, int64_t) {
  msg_print("Warning: scrambled files are not readable yet");
  return nullptr;
}
size_t scram_read(scram_handle *, void *, size_t) { return 0; }
uint32_t scram_length(const scram_handle *) { return 0; }
void scram_close(scram_handle *) {}
