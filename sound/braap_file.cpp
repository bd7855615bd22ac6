#include "sound/braap_file.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/message_log.h"
#include "core/vfs.h"
#include "sound/sound_table.h"

namespace {

enum { kLineBytes = 1024 };

// The word at the line's start (after optional white space when `indent`),
// followed by white space or the end; the text after it, else null.
const char *after_word(const char *line, const char *word, bool indent) {
  if (indent)
    while (*line == ' ' || *line == '\t') line++;
  size_t n = std::strlen(word);
  if (std::strncmp(line, word, n) != 0) return nullptr;
  char c = line[n];
  if (c != 0 && !std::isspace((unsigned char)c)) return nullptr;
  return line + n;
}

// "key %f" at the very start of the line: -1 not this key, 0 bad, 1 set.
int one_number(const char *line, const char *key, float *out) {
  if (!after_word(line, key, false)) return -1;
  char format[32];
  std::snprintf(format, sizeof format, "%s %%f", key);
  float v = 0;
  if (std::sscanf(line, format, &v) != 1 || !std::isfinite(v)) return 0;
  *out = v;
  return 1;
}

// Up to 100 numbers; reading stops at the first text that is not one.
// -1 when a number is not finite.
int number_list(const char *text, float *list) {
  int n = 0;
  while (n < ENGINE_LIST) {
    char *end = nullptr;
    double v = std::strtod(text, &end);
    if (end == text) break;
    if (!std::isfinite(v) || !std::isfinite((float)v)) return -1;
    list[n++] = (float)v;
    text = end;
  }
  return n;
}

// One line with its comment cut off; 0 when it does not parse.
int apply_line(engine_params *p, char *line) {
  if (char *hash = std::strchr(line, '#')) *hash = 0;
  if (after_word(line, "pipe", false)) {
    float length = 0, spread = 0.9182072f, gain = -0.85f;
    int first = 0, last = 15;
    int got = std::sscanf(line, "pipe %f %f %f %d %d", &length, &spread, &gain, &first, &last);
    if (got < 1 || !std::isfinite(length) || !std::isfinite(spread) || !std::isfinite(gain)) return 0;
    engine_sound_set_pipe(p, length, spread, gain, first, last);
    return 1;
  }
  int r = one_number(line, "minrpm", &p->minimum_rpm);
  if (r < 0) r = one_number(line, "lowtorque", &p->low_torque);
  if (r < 0) r = one_number(line, "hightorque", &p->high_torque);
  if (r >= 0) return r;
  if (const char *rest = after_word(line, "bias", true)) {
    float list[ENGINE_LIST];
    int n = number_list(rest, list);
    if (n < 0) return 0;
    std::memcpy(p->bias, list, sizeof(float) * (size_t)n);
    p->bias_count = n;
    return 1;
  }
  if (const char *rest = after_word(line, "scale", true)) {
    float list[ENGINE_LIST];
    int n = number_list(rest, list);
    if (n < 0) return 0;
    std::memcpy(p->scale, list, sizeof(float) * (size_t)n);
    p->scale_count = n;
    return 1;
  }
  if (const char *rest = after_word(line, "soundtable", true)) {
    while (*rest && std::isspace((unsigned char)*rest)) rest++;
    char name[kLineBytes];
    std::snprintf(name, sizeof name, "%s", rest);
    size_t n = std::strlen(name);
    while (n > 0 && std::isspace((unsigned char)name[n - 1])) name[--n] = 0;
    if (!vfs_name_is_safe(name[0] == '@' ? name + 1 : name)) return 0;
    if (const sound_table *t = sound_table_get(name)) p->table = t;
    return 1;
  }
  return 1;
}

}  // namespace

int braap_file_apply(engine_params *params, vfs_stream *in) {
  char line[kLineBytes];
  while (vfs_gets(in, line, kLineBytes)) {
    size_t n = std::strlen(line);
    // A piece without its newline before the end is a line too long.
    bool whole = n > 0 && line[n - 1] == '\n';
    if (!whole && n == kLineBytes - 1) return 0;
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = 0;
    if (!apply_line(params, line)) return 0;
  }
  return 1;
}
