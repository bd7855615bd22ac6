// The rider info text: the bike, the four graphics choices, the number and
// the name. What comes from the server is kept to what a player could have
// chosen: a bike of the model table and textures from the graphics variant
// lists, since these names become file names.
#include <cstdio>
#include <initializer_list>
#include <cstring>

#include "core/intern.h"
#include "core/vfs.h"
#include "net/net.h"
#include "net/net_internal.h"
#include "race/race_net.h"
#include "race/race_services.h"
#include "sim/bike_info.h"

namespace {

enum { GROUP_RIDER, GROUP_BIKE, GROUP_WHEELS, GROUP_HEAD };

bool ends_with(const char *s, size_t n, const char *suffix) {
  size_t k = strlen(suffix);
  return n >= k && strncmp(s + n - k, suffix, k) == 0;
}

// A data file name of the graphics variant lists: a ".png" (or scrambled
// ".png") that is no normal or specular map, whose file name begins with
// the group's prefix. Bike graphics carry their model's own prefix, which
// is never one of the other groups'.
bool variant_file(const char *name, size_t n, int group) {
  if (ends_with(name, n, ".scram")) n -= 6;
  if (!ends_with(name, n, ".png") || ends_with(name, n, "_norm.png") || ends_with(name, n, "_spec.png")) return false;
  const char *slash = strrchr(name, '/');
  const char *base = slash ? slash + 1 : name;
  static const char *const prefixes[] = {"rider_body-", "", "wheels-", "rider_head-"};
  if (group != GROUP_BIKE) return strncmp(base, prefixes[group], strlen(prefixes[group])) == 0;
  if (!strchr(base, '-')) return false;
  for (int g : {GROUP_RIDER, GROUP_WHEELS, GROUP_HEAD})
    if (strncmp(base, prefixes[g], strlen(prefixes[g])) == 0) return false;
  return true;
}

// "@" and a name of the file index (".scram" dropped) that is a variant of
// the group.
bool texture_selectable(const char *text, int group) {
  if (text[0] != '@' || !vfs_name_is_safe(text + 1)) return false;
  const char *want = text + 1;
  const size_t wn = strlen(want);
  if (!variant_file(want, wn, group)) return false;
  const char *const *list = vfs_list();
  if (!list) return false;
  for (int i = 0; list[i]; i++) {
    const char *f = list[i];
    const size_t fn = strlen(f);
    if ((fn == wn || (fn == wn + 6 && strcmp(f + wn, ".scram") == 0)) && strncmp(f, want, wn) == 0) return true;
  }
  return false;
}

// Piece k of the first line (split at "|"), copied into out; false when the
// line has fewer pieces.
bool piece(const char *line, size_t line_length, int k, char *out, size_t room) {
  const char *p = line, *end = line + line_length;
  for (int i = 0; i < k; i++) {
    const char *bar = static_cast<const char *>(memchr(p, '|', (size_t)(end - p)));
    if (!bar) return false;
    p = bar + 1;
  }
  const char *bar = static_cast<const char *>(memchr(p, '|', (size_t)(end - p)));
  size_t n = (size_t)((bar ? bar : end) - p);
  if (n >= room) n = room - 1;
  memcpy(out, p, n);
  out[n] = 0;
  return true;
}

const char *or_empty(const char *s) { return s ? s : ""; }

}  // namespace

void net_roster_clear() {
  for (int32_t s = 0; s < RACE_SLOTS; s++) {
    race_net.roster[s] = race_roster_entry{};
    net_client.numbers[s][0] = 0;
    net_client.names[s] = nullptr;
  }
}

void net_parse_rider_info(int32_t slot, const char *text) {
  if (slot < 0 || slot >= RACE_SLOTS || !text) return;
  race_roster_entry &e = race_net.roster[slot];
  const size_t l1 = strcspn(text, "\n");
  char field[NET_DATAGRAM_MAX + 1];
  if (piece(text, l1, 0, field, sizeof field)) {
    const char *bike = bike_name_resolve_alias(field);
    if (bike_info_find(bike)) e.bike = intern_string(bike);
  }
  const char **textures[] = {&e.rider_texture, &e.bike_texture, &e.wheel_texture, &e.head_texture};
  const int groups[] = {GROUP_RIDER, GROUP_BIKE, GROUP_WHEELS, GROUP_HEAD};
  for (int k = 0; k < 4; k++) {
    if (!piece(text, l1, k + 1, field, sizeof field)) continue;
    *textures[k] = field[0] && texture_selectable(field, groups[k]) ? intern_string(field) : nullptr;
  }
  if (!text[l1]) return;
  const char *line2 = text + l1 + 1;
  const size_t l2 = strcspn(line2, "\n");
  size_t n = l2 < NET_NUMBER_CHARS - 1 ? l2 : NET_NUMBER_CHARS - 1;
  memcpy(net_client.numbers[slot], line2, n);
  net_client.numbers[slot][n] = 0;
  e.number = net_client.numbers[slot];
  if (!line2[l2]) return;
  const char *line3 = line2 + l2 + 1;
  const size_t l3 = strcspn(line3, "\n");
  memcpy(field, line3, l3);
  field[l3] = 0;
  net_client.names[slot] = intern_string(field);
}

int net_build_rider_info(char *buffer, int room) {
  if (room < 0) return 0;
  const race_roster_entry &p = race_settings.player;
  const char *name = net_services.player_name();
  int n = snprintf(buffer, (size_t)room + 1, "%s|%s|%s|%s|%s\n%s\n%s", or_empty(p.bike), or_empty(p.rider_texture),
                   or_empty(p.bike_texture), or_empty(p.wheel_texture), or_empty(p.head_texture),
                   or_empty(p.number), or_empty(name));
  if (n >= 0 && n <= room) return n;
  n = snprintf(buffer, (size_t)room + 1, "%s\n%s\n%s", or_empty(p.bike), or_empty(p.number), or_empty(name));
  if (n < 0) return 0;
  return n <= room ? n : room;
}
