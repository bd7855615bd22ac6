// kvdata: the data tool of the build and of data makers, built on the game's
// own file layer so that what it writes is what the game reads.
//
//   kvdata pack ARCHIVE FILE...        a ".saf" archive of the files
//   kvdata scramble IN OUT             a ".scram" file under the scramble key
//   kvdata digest [--first N] FILE     RIPEMD-160 of the file (or its first N bytes)
//   kvdata digest-header OUT MACRO FILE [N]
//                                      a header defining MACRO as that digest
//   kvdata cat NAME                    the bytes the game reads by that name
//   kvdata list                        the file index
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/archive.h"
#include "core/message_log.h"
#include "core/ripemd160.h"
#include "core/scramble.h"
#include "core/vfs.h"
#include "kvdata_image.h"

namespace {

int usage() {
  fputs("usage: kvdata pack ARCHIVE FILE...\n"
        "       kvdata scramble IN OUT\n"
        "       kvdata digest [--first BYTES] FILE\n"
        "       kvdata digest-header OUT_HEADER MACRO FILE [FIRST_BYTES]\n"
        "       kvdata cat NAME\n"
        "       kvdata list\n"
        "       kvdata image [--grey16] NAME\n",
        stderr);
  return 2;
}

// The file layer reports problems through the message log; the tool shows
// the lines that arrived since the mark on standard error.
int32_t log_mark() { return message_log.next; }
void show_messages_since(int32_t mark) {
  for (int32_t k = (message_log.next - mark + MESSAGE_LOG_LINES) % MESSAGE_LOG_LINES; k > 0; --k)
    fprintf(stderr, "kvdata: %s\n", msg_line_back(k));
}

// A whole real file; false with a message when it cannot be read.
bool read_real_file(const char *path, std::string *out) {
  FILE *f = fopen(path, "rb");
  if (!f) {
    fprintf(stderr, "kvdata: cannot open %.900s: %s\n", path, strerror(errno));
    return false;
  }
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) out->append(buffer, n);
  bool ok = !ferror(f);
  fclose(f);
  if (!ok) fprintf(stderr, "kvdata: cannot read %.900s\n", path);
  return ok;
}

// Writes under a temporary name and renames into place.
bool write_real_file(const std::string &path, const void *data, size_t size) {
  std::string temporary = path + ".tmp";
  FILE *f = fopen(temporary.c_str(), "wb");
  if (!f) {
    fprintf(stderr, "kvdata: cannot write %.900s: %s\n", temporary.c_str(), strerror(errno));
    return false;
  }
  bool ok = fwrite(data, 1, size, f) == size;
  ok = fclose(f) == 0 && ok;
  if (ok && rename(temporary.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) {
    fprintf(stderr, "kvdata: cannot write %.900s\n", path.c_str());
    remove(temporary.c_str());
  }
  return ok;
}

bool parse_count(const char *text, long long *value) {
  char *end = nullptr;
  errno = 0;
  long long v = strtoll(text, &end, 10);
  if (errno || !end || *end || end == text || v < 0) return false;
  *value = v;
  return true;
}

// Digest of a real file's first `limit` bytes (all of it when limit < 0).
bool digest_file(const char *path, long long limit, char hex[41]) {
  uint8_t digest[20];
  if (!ripemd160_file(path, limit, digest)) {
    fprintf(stderr, "kvdata: cannot open or read %.900s: %s\n", path, strerror(errno));
    return false;
  }
  ripemd160_to_hex(digest, hex);
  return true;
}

int command_pack(int argc, char **argv) {
  if (argc < 4) return usage();  // an archive of no files is a slip
  return archive_pack(argv[2], argv + 3, argc - 3) ? 0 : 1;
}

int command_scramble(int argc, char **argv) {
  if (argc != 4) return usage();
  std::string plain;
  if (!read_real_file(argv[2], &plain)) return 1;
  const scram_key *key = scram_key_current();
  if (int problem = scram_key_named_problem()) {
    // Writing under the built-in key instead would make files that only
    // the built-in key reads.
    fprintf(stderr, "kvdata: KV_SCRAMBLE_KEY names %.900s, which %s\n", getenv("KV_SCRAMBLE_KEY"),
            problem == SCRAM_KEY_UNREADABLE ? "cannot be read" : "is not a scramble key");
    return 1;
  }
  if (!key->has_private) {
    fputs("kvdata: the scramble key has no writer's side (private_a, private_b, multiplier_inverse)\n", stderr);
    return 1;
  }
  size_t size = 0;
  uint8_t *bytes = scram_encode(key, plain.data(), plain.size(), &size);
  if (!bytes) {
    fprintf(stderr, "kvdata: cannot scramble %.900s\n", argv[2]);
    return 1;
  }
  bool ok = write_real_file(argv[3], bytes, size);
  free(bytes);
  return ok ? 0 : 1;
}

int command_digest(int argc, char **argv) {
  long long limit = -1;
  int at = 2;
  if (argc == 5 && strcmp(argv[2], "--first") == 0) {
    if (!parse_count(argv[3], &limit)) return usage();
    at = 4;
  } else if (argc != 3) {
    return usage();
  }
  char hex[41];
  if (!digest_file(argv[at], limit, hex)) return 1;
  printf("%s\n", hex);
  return 0;
}

int command_digest_header(int argc, char **argv) {
  if (argc != 5 && argc != 6) return usage();
  long long limit = -1;
  if (argc == 6 && !parse_count(argv[5], &limit)) return usage();
  const char *macro = argv[3];
  if (!macro[0]) return usage();
  for (const char *p = macro; *p; ++p)
    if (!(*p == '_' || (*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z') || (*p >= '0' && *p <= '9' && p != macro)))
      return usage();
  char hex[41];
  if (!digest_file(argv[4], limit, hex)) return 1;
  std::string text = "// Generated by kvdata digest-header: do not edit.\n#pragma once\n#define " + std::string(macro) +
                     " \"" + hex + "\"\n";
  // Rewritten only when it changes, so its users rebuild only then.
  std::string old;
  FILE *f = fopen(argv[2], "rb");
  if (f) {
    fclose(f);
    read_real_file(argv[2], &old);
  }
  if (old == text) return 0;
  return write_real_file(argv[2], text.data(), text.size()) ? 0 : 1;
}

int command_cat(int argc, char **argv) {
  if (argc != 3) return usage();
  int32_t mark = log_mark();
  vfs_stream *s = vfs_open(argv[2], "rb");
  if (!s) {
    show_messages_since(mark);
    fprintf(stderr, "kvdata: cannot open %.900s\n", argv[2]);
    return 1;
  }
  char buffer[65536];
  size_t n;
  bool ok = true;
  while ((n = vfs_read(s, buffer, sizeof buffer)) > 0)
    if (fwrite(buffer, 1, n, stdout) != n) ok = false;
  if (!vfs_close(s)) ok = false;
  if (fflush(stdout) != 0) ok = false;
  if (!ok) {
    show_messages_since(mark);
    fprintf(stderr, "kvdata: cannot read %.900s whole\n", argv[2]);
    return 1;
  }
  return 0;
}

int command_list(int argc, char **) {
  if (argc != 2) return usage();
  int32_t mark = log_mark();
  const char *const *names = vfs_list();
  show_messages_since(mark);
  if (!names) return 1;
  for (; *names; ++names) printf("%s\n", *names);
  return fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) return usage();
  const std::string command = argv[1];
  if (command == "pack") return command_pack(argc, argv);
  if (command == "scramble") return command_scramble(argc, argv);
  if (command == "digest") return command_digest(argc, argv);
  if (command == "digest-header") return command_digest_header(argc, argv);
  if (command == "cat") return command_cat(argc, argv);
  if (command == "list") return command_list(argc, argv);
  if (command == "image") return kvdata_image_command(argc, argv);
  return usage();
}
