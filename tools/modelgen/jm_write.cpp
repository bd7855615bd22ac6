/*
 * Builds the text of a model from meshes in memory and writes it through the game's file layer. A
 * caller gets a mesh from one of the material functions, adds vertices, uses the returned indices
 * in triangles and passes the finished list on; the whole text is built before the file is opened.
 */
#include "jm_write.h"

#include <cmath>
#include <cstdio>

#include "core/vfs.h"
#include "core/vfs_stream.h"

namespace {

// Short, exact enough text for a float (feet; normals and weights to 1e-4).
void put(std::string *out, float v, const char *format) {
  if (v == 0 || std::fabs(v) < 1e-6f) {  // no "-0", and short zeros
    *out += '0';
    return;
  }
  char text[32];
  std::snprintf(text, sizeof text, format, static_cast<double>(v));
  *out += text;
}

}  // namespace

jm_mesh jm_mesh_lit(float shininess, float r, float g, float b) {
  jm_mesh m;
  m.shininess = shininess;
  m.w = 1;
  m.r = r;
  m.g = g;
  m.b = b;
  return m;
}

jm_mesh jm_mesh_reflective(float strength, float r, float g, float b) {
  jm_mesh m = jm_mesh_lit(-1, r, g, b);
  m.w = strength;
  return m;
}

jm_mesh jm_mesh_unlit(float r, float g, float b, float a) {
  jm_mesh m = jm_mesh_lit(-2, r, g, b);
  m.w = a;
  return m;
}

// The index counts within this mesh and stays valid as long as vertices are only appended; the
// first vertex gives 0.
int32_t jm_add_vertex(jm_mesh *mesh, const jm_vertex &v) {
  mesh->vertices.push_back(v);
  return static_cast<int32_t>(mesh->vertices.size() - 1);
}

std::string jm_text(const std::vector<jm_mesh> &meshes, int32_t bone_count) {
  // The count is held within 0 to JM_MAX_BONES because the vertex loop below reads that many
  // entries of the fixed weights array: 12 becomes 10, and -1 becomes 0, which gives the boneless
  // header.
  if (bone_count < 0) bone_count = 0;
  if (bone_count > JM_MAX_BONES) bone_count = JM_MAX_BONES;
  std::string out = bone_count > 0 ? "JM2 " + std::to_string(bone_count) + " bones\n" : "JM1\n";
  for (const jm_mesh &m : meshes) {
    put(&out, m.shininess, "%.6g");
    out += ' ';
    put(&out, m.w, "%.6g");
    for (float c : {m.r, m.g, m.b}) {
      out += ' ';
      put(&out, c, "%.6g");
    }
    out += ' ' + std::to_string(m.vertices.size()) + ' ' + std::to_string(m.triangles.size()) + '\n';
    for (const jm_vertex &v : m.vertices) {
      for (int k = 0; k < 3; ++k) {
        put(&out, v.position[k], "%.5f");
        out += ' ';
      }
      for (int k = 0; k < 3; ++k) {
        put(&out, v.normal[k], "%.4f");
        out += ' ';
      }
      put(&out, v.uv[0], "%.5f");
      out += ' ';
      put(&out, v.uv[1], "%.5f");
      for (int32_t b = 0; b < bone_count; ++b) {
        out += ' ';
        put(&out, v.weights[b], "%.4g");
      }
      out += '\n';
    }
    for (const auto &t : m.triangles)
      out += std::to_string(t[0]) + ' ' + std::to_string(t[1]) + ' ' + std::to_string(t[2]) + '\n';
  }
  return out;
}

int jm_write_file(const std::string &path, const std::vector<jm_mesh> &meshes, int32_t bone_count) {
  const std::string text = jm_text(meshes, bone_count);
  vfs_stream *stream = vfs_open(path.c_str(), "wb");
  if (!stream) return 0;
  const size_t written = vfs_write(stream, text.data(), text.size());
  // Closing comes first in the test so that the stream is closed even after a short write; either
  // failure gives 0.
  return vfs_close(stream) && written == text.size();
}
