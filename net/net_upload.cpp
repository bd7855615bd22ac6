// Sending a file from the user's "@outgoing/" folder to the server: the
// console opens it and asks with "sendfile"; once the server answers
// "sendready" the file leaves in 256-byte parts, four a second at most,
// then the closing text names it. Also the console's chat line.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/message_log.h"
#include "core/shell_values.h"
#include "core/vfs.h"
#include "net/net.h"
#include "net/net_internal.h"
#include "race/race_net.h"

namespace {

enum {
  PART_BYTES = 256,
  // Parts read ahead of what the channel has sent: the file waits in the
  // file, not in memory.
  PARTS_AHEAD = 16,
};

struct upload_globals {
  vfs_stream *file;
  double chat_last_time = -1e9;
};
upload_globals upload;

void close_file() {
  if (upload.file) vfs_close(upload.file);
  upload.file = nullptr;
}

}  // namespace

void net_upload_forget() {
  close_file();
  net_client.send_permission = 0;
  net_client.upload_text[0] = 0;
  net_client.next_part_time = 0;
}

void net_upload_denied() {
  net_client.send_permission = 0;
  close_file();
  net_client.upload_text[0] = 0;
}

void net_upload_step() {
  if (!net_client.send_permission || !upload.file || sim_clock < net_client.next_part_time) return;
  if (net_reliable_outgoing_count() >= PARTS_AHEAD) return;
  net_client.next_part_time = sim_clock + 0.25;
  uint8_t part[10 + PART_BYTES];
  memcpy(part, "sendpart -", 10);
  size_t n = vfs_read(upload.file, part + 10, PART_BYTES);
  if (n > 0) {
    net_reliable_queue(NET_SUB_COMMAND, part, (int32_t)(10 + n));
  } else {
    close_file();
    net_reliable_queue(NET_SUB_COMMAND, net_client.upload_text, (int32_t)strlen(net_client.upload_text));
  }
}

void net_send_file(const char *name) {
  for (const char *c = name; *c; c++) {
    if (!isalnum((unsigned char)*c) && *c != '_' && *c != '.') {
      msg_print("Filename may only contain alphanumeric characters, '_' or '.'");
      return;
    }
  }
  // A name of dots alone would name a folder, not a file.
  if (!name[0] || strspn(name, ".") == strlen(name)) {
    msg_print("Can't open file");
    return;
  }
  if (strlen("@outgoing/") + strlen(name) + 1 > NET_UPLOAD_TEXT_CHARS) {
    msg_print("Filename too long");
    return;
  }
  if (upload.file) {
    close_file();
    msg_print("Stopping previous transfer");
  }
  char path[NET_UPLOAD_TEXT_CHARS + 16];
  snprintf(path, sizeof path, "@outgoing/%s", name);
  upload.file = vfs_open(path, "rb");
  if (!upload.file) {
    net_client.upload_text[0] = 0;
    msg_print("Can't open file");
    return;
  }
  snprintf(net_client.upload_text, sizeof net_client.upload_text, "namefile %s", name);
  if (race_net.socket < 0)
    msg_print("Not connected to server");
  else
    net_reliable_queue(NET_SUB_COMMAND, "sendfile", 8);
  msg_print("Sending file");
}

int net_chat(const char *line) {
  if (sim_clock <= upload.chat_last_time + 2.0) {
    msg_print("No one likes a spammer");
    return 0;
  }
  upload.chat_last_time = sim_clock;
  if (race_net.socket < 0) {
    msg_print("Not connected to server");
    return 1;
  }
  int32_t n = (int32_t)strlen(line);
  net_reliable_queue(NET_SUB_CHAT, line, n > NET_RELIABLE_PAYLOAD ? NET_RELIABLE_PAYLOAD : n);
  return 1;
}
