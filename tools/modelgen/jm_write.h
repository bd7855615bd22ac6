// Writing ".jm" model text: meshes of a material line, vertices (position,
// normal, uv and, in skinned files, one weight per bone) and triangles.
// One small piece any data generator can use:
//
//   jm_mesh m = jm_mesh_lit(24, 0.4f, 0.4f, 0.4f);   // shininess, specular
//   int a = jm_add_vertex(&m, {p, n, {u, v}});        // weights optional
//   m.triangles.push_back({a, b, c});                 // counter-clockwise
//   jm_write_file("out.jm", {m}, 0);                  // 0 bones: "JM1"
//
// With a bone count above 0 the header is "JM2 <count> bones" and every
// vertex carries that many weights. Reflective meshes (shininess -1) must
// come last in a file: the lit pass stops at the first one.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

enum { JM_MAX_BONES = 10 };

struct jm_vertex {
  float position[3];
  float normal[3];
  float uv[2];  // u across the image, v up from its bottom row (the file's sense)
  float weights[JM_MAX_BONES];
};

struct jm_mesh {
  // shininess >= 0: lit, specular (r, g, b, w); -1: reflective, strength w;
  // -2: unlit, constant colour (r, g, b, w).
  float shininess = 16, w = 1, r = 0.3f, g = 0.3f, b = 0.3f;
  std::vector<jm_vertex> vertices;
  std::vector<std::array<int32_t, 3>> triangles;
};

jm_mesh jm_mesh_lit(float shininess, float r, float g, float b);
jm_mesh jm_mesh_reflective(float strength, float r, float g, float b);
jm_mesh jm_mesh_unlit(float r, float g, float b, float a);
int32_t jm_add_vertex(jm_mesh *mesh, const jm_vertex &v);

// The whole file's text; the same meshes always give the same bytes.
std::string jm_text(const std::vector<jm_mesh> &meshes, int32_t bone_count);
// Writes through the game's file layer; 1 on success.
int jm_write_file(const std::string &path, const std::vector<jm_mesh> &meshes, int32_t bone_count);
