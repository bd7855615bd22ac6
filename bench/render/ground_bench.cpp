// Terrain drawing figures: the level-of-detail choice per frame on the
// default track (triangles against the full mesh), the error pass, one tile
// composited in memory with the plain and the SSE2 spans and on the GPU, the
// spans alone, and frames of the terrain alone at 1280 x 720 (run it under a
// virtual display with Mesa's software renderer for the GL ones).
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/velk_window.h"
#include "render/ground_composite.h"
#include "render/ground_draw.h"
#include "render/ground_textures.h"
#include "render/render_install.h"
#include "render/render_span.h"
#include "world/ground_lod.h"
#include "world/terrain.h"
#include "world/terrain_shading.h"
#include "world/terrain_surface.h"
#include "world/world_services.h"

namespace {

// The path is joined from two string literals at compile time, so KV_BENCH_DATA_DIR must be
// defined as a quoted literal.
const char *rabbithill() { return KV_BENCH_DATA_DIR "/rabbithill"; }

// A viewer at a corner of the middle, five feet up, looking across the field.
void place_viewer(terrain_state *t) {
  // The forward vector points midway between +x and +z and has length 1 (0.7071 squared, twice).
  // BM_GroundDrawFrame builds its view matrix for this same direction, so the two must change
  // together.
  const float x = t->field_size * 0.3f, z = t->field_size * 0.35f;
  const float eye[3] = {x, terrain_height_at(t, x, z) + 5.0f, z}, forward[3] = {0.7071f, 0.0f, 0.7071f};
  ground_set_viewer(t, eye, forward);
}

// Fills the shared world_terrain without needing a window. A caller that gets true must call
// terrain_free before the next benchmark loads its own terrain.
bool load_headless(terrain_state *t) {
  world_services_reset();
  if (!terrain_load(t, rabbithill(), 1)) return false;
  ground_lod_errors_step(t, INT_MAX);  // the headless load leaves the errors to the renderer
  return true;
}

// Travels through the sink as an untyped context pointer, so count_fan must be paired with an
// object of exactly this type.
struct triangle_count {
  int64_t triangles = 0;
};
// A fan of n vertices makes n - 2 triangles, so a fan of 10 adds 8.
void count_fan(void *context, const ground_fan *fan) { static_cast<triangle_count *>(context)->triangles += fan->count - 2; }

void BM_GroundLodPerFrame(benchmark::State &state) {
  terrain_state *t = &world_terrain;
  if (!load_headless(t)) {
    state.SkipWithError("the default track is not generated");
    return;
  }
  place_viewer(t);
  triangle_count counted;
  for (auto _ : state) {
    // Cleared for each frame, so the counters after the loop describe one frame and not the sum
    // over the iterations.
    counted.triangles = 0;
    ground_lod_prepare(t);
    const ground_fan_sink sink = {&counted, count_fan};
    ground_lod_draw_node(t, 0, 0, 0, &sink);
  }
  // A side of grid_size points has one cell fewer, and each cell is two triangles: 257 points give
  // 2 * 256 * 256 = 131072.
  const double full = 2.0 * (t->grid_size - 1) * (t->grid_size - 1);
  state.counters["triangles"] = static_cast<double>(counted.triangles);
  state.counters["share_of_full_%"] = 100.0 * static_cast<double>(counted.triangles) / full;
  terrain_free(t);
}
BENCHMARK(BM_GroundLodPerFrame)->Unit(benchmark::kMicrosecond);

void BM_GroundErrorPass(benchmark::State &state) {
  terrain_state *t = &world_terrain;
  if (!load_headless(t)) {
    state.SkipWithError("the default track is not generated");
    return;
  }
  for (auto _ : state) {
    // load_headless has already run this pass to its end, so the generation is raised before each
    // timed call to ask for the work again.
    ++t->edit_generation;
    ground_lod_errors_step(t, INT_MAX);
  }
  terrain_free(t);
}
BENCHMARK(BM_GroundErrorPass)->Unit(benchmark::kMillisecond);

// A synthetic terrain for compositing: N = 7, noisy ground images of 256
// texels, twenty decals over the first tile, smooth shading.
struct composite_terrain {
  // This is the global terrain, not a private one: only one composite_terrain may exist at a time,
  // and no loaded track may be in it, because the constructor zeroes it without freeing anything.
  terrain_state *t = &world_terrain;
  std::vector<uint8_t> tiles, shading, images[3], decal_image;
  explicit composite_terrain(int32_t texture_size) {
    memset(static_cast<void *>(t), 0, sizeof *t);
    terrain_reset(t);
    // These sizes depend on each other: 2^7 = 128 tiles a side match the 128 x 128 tile map, 257
    // points are two cells per tile plus one, and 256 cells of 2.0 make the field of 512.
    t->grid_exponent = 7;
    t->grid_size = 257;
    t->cell_spacing = 2.0f;
    t->field_size = 512.0f;
    t->texture_size = texture_size;
    t->texture_method = 1;
    tiles.resize(128 * 128);
    // Scatters the values 0 to 2 over the map, one for each of the three ground images; a larger
    // value would have no image behind it.
    for (size_t k = 0; k < tiles.size(); ++k) tiles[k] = static_cast<uint8_t>((k * 2654435761u >> 7) % 3);
    shading.resize(257 * 257 * 3);
    // The sine keeps each byte between 60 and 140, so the cast never wraps and the shading changes
    // smoothly along a row.
    for (size_t k = 0; k < shading.size(); ++k) shading[k] = static_cast<uint8_t>(100 + 40 * std::sin(k * 0.001));
    t->tile_map = tiles.data();
    t->shading = shading.data();
    for (int k = 0; k < 3; ++k) {
      // Each image holds its whole mipmap chain in one buffer, 256 x 256 down to 1 x 1: nine
      // levels of four bytes a texel, 349524 bytes together.
      for (int32_t s = 256; s >= 1; s /= 2)
        for (int32_t p = 0; p < s * s * 4; ++p) images[k].push_back(static_cast<uint8_t>((p * 97 + k * 31) ^ (p >> 5)));
      // The pointer is taken only after the last push_back, since a growing vector may move its
      // storage.
      t->ground_images[k] = images[k].data();
      t->ground_image_widths[k] = t->ground_image_heights[k] = 256;
    }
    t->ground_type_count = 3;
    // The decal has the same layout with seven levels from 64 down to 1. Its colour is constant
    // and only the fourth byte varies, wrapping at 256: texel 37 gets 259 - 256 = 3.
    for (int32_t s = 64; s >= 1; s /= 2)
      for (int32_t p = 0; p < s * s; ++p) decal_image.insert(decal_image.end(), {200, 180, 20, static_cast<uint8_t>(p * 7)});
    growable_array_create(&t->decals, sizeof(terrain_decal), 20);
    for (int k = 0; k < 20; ++k) {
      terrain_decal d = {};
      d.image = decal_image.data();
      d.image_width = d.image_height = 64;
      // The decals run diagonally from (20, 30) to (229, 201), about 14 apart. That is less than
      // their size of 25, so neighbours overlap and texels get blended more than once.
      d.x = 20.0f + 11.0f * k;
      d.z = 30.0f + 9.0f * k;
      d.size = 25.0f;
      d.aspect = 1.3f;
      d.angle = 0.3f * k;
      // Sine and cosine are stored beside the angle and must be set again whenever it changes.
      d.sine = std::sin(d.angle);
      d.cosine = std::cos(d.angle);
      growable_array_append(&t->decals, &d);
    }
    // Runs after the last append, so that the grid is built from the complete list.
    decal_grid_rebuild(t);
  }
  // Only the decal array is freed here. The other buffers belong to the vectors, which are
  // destroyed after this body, so zeroing the terrain first leaves no pointers to them behind.
  ~composite_terrain() {
    terrain_decals_free(t);
    memset(static_cast<void *>(t), 0, sizeof *t);
  }
};

// range(0): 0 plain spans, 1 SSE2.
void BM_CompositeTileSoftware(benchmark::State &state) {
  // Built outside the loop, so setting up the terrain is not timed.
  composite_terrain c(256);
  mmx_available = static_cast<int32_t>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(ground_composite_soft_buffer(c.t, 0, 0, 64, 1));
  // The switch is global, so it is put to 0 for the benchmarks that run later.
  mmx_available = 0;
}
BENCHMARK(BM_CompositeTileSoftware)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// range(0): 0 plain, 1 SSE2; a 256-pixel row magnified from a 64-texel decal.
void BM_SpanBilinear(benchmark::State &state) {
  std::vector<uint8_t> texels(64 * 64 * 4), pixels(256 * 3, 90);
  for (size_t k = 0; k < texels.size(); ++k) texels[k] = static_cast<uint8_t>(k * 13);
  auto span = state.range(0) ? render_span_bilinear_mmx : render_span_bilinear;
  for (auto _ : state) {
    // Positions and steps are 16.16 fixed point. A step of 12000 is about 0.18 texel, so 256
    // pixels go from texel 5 to about 52 and stay inside the 64.
    span(pixels.data(), 256, texels.data(), 64, 64, 5 << 16, 7 << 16, 12000, 3000);
    benchmark::DoNotOptimize(pixels.data());
  }
  // Counts pixels as items, so the report shows pixels per second.
  state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_SpanBilinear)->Arg(0)->Arg(1);

void BM_SpanShade(benchmark::State &state) {
  std::vector<uint8_t> grid(257 * 257 * 3), pixels(256 * 3, 90);
  for (size_t k = 0; k < grid.size(); ++k) grid[k] = static_cast<uint8_t>(100 + k % 50);
  auto span = state.range(0) ? render_span_shade_mmx : render_span_shade;
  for (auto _ : state) {
    // A step of 32768 is half a grid point per pixel: the row runs from point 3 to about 130, well
    // within the 257.
    span(pixels.data(), 256, grid.data(), 257, 3 << 16, 9 << 16, 32768);
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_SpanShade)->Arg(0)->Arg(1);

// The window comes first because the renderer start needs a current GL context. Callers undo this
// in reverse: render_reset, then closing the window.
velk_window *open_gl(int32_t w, int32_t h) {
  velk_window *window = velk_gl_window_open("Kestrova bench", w, h, 24, 0, 16, 0, 0);
  if (!window) return nullptr;
  render_install();
  render_gl_start(0);
  return window;
}

// One tile of 256 texels composited into a framebuffer object (the same
// region as the software one, without the decals' GL textures).
void BM_CompositeTileGpu(benchmark::State &state) {
  velk_window *window = open_gl(64, 64);
  if (!window || !world_settings.framebuffer_objects) {
    state.SkipWithError("no GL display with framebuffer objects");
    return;
  }
  {
    // The inner block ends the terrain's life before the renderer and the window go.
    composite_terrain c(256);
    c.t->texture_method = 3;
    world_services.gen_framebuffers(1, &c.t->framebuffer);
    for (int k = 0; k < 3; ++k)
      c.t->ground_textures[k] = static_cast<int32_t>(world_services.texture_create(c.images[k].data(), 256, 256, 4));
    terrain_ground_mipmaps = 1;
    terrain_surface_setup_renderer(c.t);
    const int32_t ids[3] = {c.t->tile_textures[0], 0, 0};
    for (auto _ : state) {
      ground_composite_texture(c.t, ids, 0, 0, 64);
      // GL may only queue the commands; waiting for them puts the drawing itself inside the
      // measured time.
      glFinish();
    }
    // Must come before the destructor of c, which zeroes the terrain and would lose the texture
    // names, and while the GL context still exists.
    terrain_surface_free(c.t);
  }
  render_reset();
  velk_gl_window_close(window);
}
BENCHMARK(BM_CompositeTileGpu)->Unit(benchmark::kMillisecond);

// The default track's terrain alone at 1280 x 720, textures built first.
void BM_GroundDrawFrame(benchmark::State &state) {
  velk_window *window = open_gl(1280, 720);
  if (!window) {
    state.SkipWithError("no GL display");
    return;
  }
  terrain_state *t = &world_terrain;
  if (!terrain_load(t, rabbithill(), 3)) {
    state.SkipWithError("the default track is not generated");
    render_reset();
    velk_gl_window_close(window);
    return;
  }
  place_viewer(t);
  // Untimed calls that get the initial texture work done, so that the loop measures steady frames.
  for (int frame = 0; frame < 200; ++frame) ground_update_textures(t);
  for (auto _ : state) {
    glViewport(0, 0, 1280, 720);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Evaluated from left to right in floating point; 1280 / 720 on its own would be the integer
    // 1. Half height equals the near distance, which gives a vertical view of 90 degrees.
    glFrustum(-0.5 * 1280 / 720, 0.5 * 1280 / 720, -0.5, 0.5, 0.5, 20000);
    glMatrixMode(GL_MODELVIEW);
    // Stored column by column. It turns the forward vector (0.7071, 0, 0.7071) into (0, 0, -1),
    // the direction in which GL looks.
    const float m[16] = {-0.7071f, 0, -0.7071f, 0, 0, 1, 0, 0, 0.7071f, 0, -0.7071f, 0, 0, 0, 0, 1};
    glLoadMatrixf(m);
    glTranslatef(-t->viewer_state[0], -t->viewer_state[1], -t->viewer_state[2]);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    ground_update_textures(t);
    // Set again in case the texture update has changed the viewport.
    glViewport(0, 0, 1280, 720);
    ground_draw(t);
    glFinish();
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  // Read before terrain_free, and so the figure of the last frame drawn.
  state.counters["ground_polygons"] = t->ground_polygons;
  terrain_free(t);
  render_reset();
  velk_gl_window_close(window);
}
BENCHMARK(BM_GroundDrawFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
