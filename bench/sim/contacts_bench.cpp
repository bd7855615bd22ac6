// Cost of one wheel-torus test per stage it ends in (and of the edge stage
// skipped where it cannot go deeper than a contact already found), and of
// one sphere against a triangle, in nanoseconds per call.
#include <benchmark/benchmark.h>

#include "sim/collide_primitives.h"
#include "sim/wheel_torus.h"

namespace {

const float kAxle[3] = {1, 0, 0};
const float kLevel[3][3] = {{-8, 0, -8}, {-8, 0, 8}, {8, 0, 8}};
const float kCut[3][3] = {{-1, 0, -0.3f}, {1, 0, -0.3f}, {0, 0, -3}};
const float kBeside[3][3] = {{-2, 0, -5}, {-2, 0, -1.5f}, {2, 0, -1.5f}};

void run_torus(benchmark::State &state, const float centre[3], const float tri[3][3]) {
  float point[3], normal[3];
  float c[3] = {centre[0], centre[1], centre[2]};
  for (auto _ : state) {
    benchmark::DoNotOptimize(c);
    benchmark::DoNotOptimize(contact_torus_triangle(point, normal, c, kAxle, 0.75f, 0.3333333f, tri));
    benchmark::ClobberMemory();
  }
}

void BM_TorusFace(benchmark::State &state) {
  const float c[3] = {-4, 1.0f, 4};
  run_torus(state, c, kLevel);
}
void BM_TorusRimCrossing(benchmark::State &state) {
  const float c[3] = {-4, 0.5f, 4};
  run_torus(state, c, kLevel);
}
void BM_TorusEdgeCut(benchmark::State &state) {
  const float c[3] = {0, 0.5f, 0};
  run_torus(state, c, kCut);
}
void BM_TorusSunk(benchmark::State &state) {
  const float c[3] = {-4, -1.5f, 4};
  run_torus(state, c, kLevel);
}
void BM_TorusEdgeDistance(benchmark::State &state) {
  const float c[3] = {0, 1, 0};
  run_torus(state, c, kBeside);
}

// The wheel beside the triangle again, where only a contact deeper than 0
// counts: the edge stage is skipped.
void BM_TorusEdgeDistanceSkipped(benchmark::State &state) {
  float point[3], normal[3];
  float c[3] = {0, 1, 0};
  for (auto _ : state) {
    benchmark::DoNotOptimize(c);
    benchmark::DoNotOptimize(contact_torus_triangle_deeper(point, normal, c, kAxle, 0.75f, 0.3333333f, kBeside, 0));
    benchmark::ClobberMemory();
  }
}

void run_sphere(benchmark::State &state, const float centre[3]) {
  float point[3], normal[3];
  float c[3] = {centre[0], centre[1], centre[2]};
  for (auto _ : state) {
    benchmark::DoNotOptimize(c);
    benchmark::DoNotOptimize(contact_sphere_triangle(point, normal, c, 0.5f, kLevel));
    benchmark::ClobberMemory();
  }
}
void BM_SphereFace(benchmark::State &state) {
  const float c[3] = {-4, 0.25f, 4};
  run_sphere(state, c);
}
void BM_SphereEdge(benchmark::State &state) {
  const float c[3] = {1, 0.25f, 0};
  run_sphere(state, c);
}
void BM_SphereVertex(benchmark::State &state) {
  const float c[3] = {-8.2f, 0.25f, 8.3f};
  run_sphere(state, c);
}

}  // namespace

BENCHMARK(BM_TorusFace);
BENCHMARK(BM_TorusRimCrossing);
BENCHMARK(BM_TorusEdgeCut);
BENCHMARK(BM_TorusSunk);
BENCHMARK(BM_TorusEdgeDistance);
BENCHMARK(BM_TorusEdgeDistanceSkipped);
BENCHMARK(BM_SphereFace);
BENCHMARK(BM_SphereEdge);
BENCHMARK(BM_SphereVertex);
BENCHMARK_MAIN();
