// Every service table through which an upper folder serves a lower one:
// its headless default has no null entry (callers never test for one), the
// installers leave none null, and each entry an installer owns is really
// replaced, while a reset brings back the headless table.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "app/app_install.h"
#include "editor/editor_install.h"
#include "net/net.h"
#include "race/race_services.h"
#include "sim/sim_services.h"
#include "world/world_services.h"

namespace {

using entry = void (*)();

struct table {
  const char *name;
  void *address;
  size_t size;
  void (*reset)();
  // Entries start-up installs today (offsets into the table).
  std::vector<size_t> installed;
};

std::vector<table> tables() {
  return {
      {"world_services", &world_services, sizeof world_services, world_services_reset,
       {offsetof(world_services_table, shape_instance_create), offsetof(world_services_table, shape_instance_free),
        offsetof(world_services_table, orient_on_terrain), offsetof(world_services_table, statue_grid_rebuild),
        offsetof(world_services_table, shape_file_name), offsetof(world_services_table, particle_billboard_set),
        offsetof(world_services_table, line_tables_make), offsetof(world_services_table, display_name),
        offsetof(world_services_table, texture_load), offsetof(world_services_table, texture_create),
        offsetof(world_services_table, texture_delete), offsetof(world_services_table, texture_purge),
        offsetof(world_services_table, hud_draw_loading_screen), offsetof(world_services_table, render_set_projection),
        offsetof(world_services_table, editor_open), offsetof(world_services_table, editor_close)}},
      {"sim_services", &sim_services, sizeof sim_services, sim_services_reset,
       {offsetof(sim_services_table, track_has_gates), offsetof(sim_services_table, check_finished),
        offsetof(sim_services_table, rut_ground_deform)}},
      {"race_services", &race_services, sizeof race_services, race_services_reset,
       {offsetof(race_services_table, engine_sound_create), offsetof(race_services_table, engine_sound_free),
        offsetof(race_services_table, track_list_find), offsetof(race_services_table, setup_apply_to_bike)}},
      {"net_services", &net_services, sizeof net_services, net_services_reset,
       {offsetof(net_services_table, menu_screen), offsetof(net_services_table, track_installed)}},
  };
}

std::vector<entry> entries_of(const table &t) {
  std::vector<entry> out(t.size / sizeof(entry));
  memcpy(out.data(), t.address, out.size() * sizeof(entry));
  return out;
}

static_assert(sizeof(world_services_table) % sizeof(entry) == 0, "functions only");
static_assert(sizeof(sim_services_table) % sizeof(entry) == 0, "functions only");
static_assert(sizeof(race_services_table) % sizeof(entry) == 0, "functions only");
static_assert(sizeof(net_services_table) % sizeof(entry) == 0, "functions only");

TEST(ServiceTables, HeadlessDefaultsHaveNoNullEntry) {
  for (const table &t : tables()) {
    // Scribble over the table first: the reset must restore every entry.
    memset(t.address, 0, t.size);
    t.reset();
    std::vector<entry> e = entries_of(t);
    for (size_t i = 0; i < e.size(); i++) EXPECT_NE(e[i], nullptr) << t.name << " entry " << i;
  }
}

TEST(ServiceTables, StartUpFillsEveryEntryAndInstallsItsOwn) {
  std::vector<std::vector<entry>> headless;
  for (const table &t : tables()) {
    t.reset();
    headless.push_back(entries_of(t));
  }
  app_install_services(editor_install);
  std::vector<table> all = tables();
  for (size_t k = 0; k < all.size(); k++) {
    const table &t = all[k];
    std::vector<entry> e = entries_of(t);
    for (size_t i = 0; i < e.size(); i++) {
      EXPECT_NE(e[i], nullptr) << t.name << " entry " << i;
      bool owned = false;
      for (size_t offset : t.installed) owned |= offset / sizeof(entry) == i;
      if (owned) {
        EXPECT_NE(e[i], headless[k][i]) << t.name << " entry " << i << " kept its headless default";
      }
    }
  }
  // A second start-up (tests do it) gives the same tables.
  std::vector<std::vector<entry>> first;
  for (const table &t : all) first.push_back(entries_of(t));
  app_install_services(editor_install);
  for (size_t k = 0; k < all.size(); k++) EXPECT_EQ(entries_of(all[k]), first[k]) << all[k].name;
  // And one reset per table restores the headless default.
  for (size_t k = 0; k < all.size(); k++) {
    all[k].reset();
    EXPECT_EQ(entries_of(all[k]), headless[k]) << all[k].name;
  }
}

}  // namespace
