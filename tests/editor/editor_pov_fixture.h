// Helpers of the POV-Ray export's tests: models and textures known by name
// through the world's service table (no GL), statues and billboards put in
// the track's lists, the exported text, and the real `povray` run on a
// wrapper scene (camera, light, a stub macro per billboard texture) in a
// folder of the test's own.
#pragma once
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/vfs.h"
#include "render/model.h"
#include "support/kv_test.h"
#include "world/image.h"
#include "world/track.h"
#include "world/world_services.h"

namespace editor_pov_fixture {

// A unit block's eight corners and twelve triangles.
struct test_model {
  model_mesh mesh{};
  std::string name;
  std::vector<float> positions, normals, uvs;
  std::vector<int32_t> triangles;
  explicit test_model(const std::string &n) : name(n) {
    for (int k = 0; k < 8; ++k) {
      const float x = (k & 1) ? 4 : -4, y = (k & 2) ? 8 : 0, z = (k & 4) ? 4 : -4;
      positions.insert(positions.end(), {x, y, z});
      normals.insert(normals.end(), {x / 4, y / 8, z / 4});
      uvs.insert(uvs.end(), {(k & 1) ? 1.0f : 0.0f, (k & 2) ? 1.0f : 0.0f});
    }
    const int32_t faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    for (const auto &f : faces) triangles.insert(triangles.end(), {f[0], f[1], f[2], f[0], f[2], f[3]});
    mesh.name = name.c_str();
    mesh.vertex_count = 8;
    mesh.triangle_count = 12;
    mesh.positions = positions.data();
    mesh.normals = normals.data();
    mesh.uvs = uvs.data();
    mesh.triangles = triangles.data();
  }
};

inline std::map<std::string, std::unique_ptr<test_model>> models;
inline std::vector<std::string> texture_names;  // id k + 1

inline void *model_by_name(const char *name) {
  auto it = models.find(name ? name : "");
  return it == models.end() ? nullptr : &it->second->mesh;
}
inline const char *name_of_model(const void *model) { return static_cast<const model_mesh *>(model)->name; }
inline const char *name_of_texture(uint32_t id) {
  return id >= 1 && id <= texture_names.size() ? texture_names[id - 1].c_str() : nullptr;
}
inline uint32_t texture_id(const char *name) {
  if (!name) return 0;
  for (size_t k = 0; k < texture_names.size(); ++k)
    if (texture_names[k] == name) return static_cast<uint32_t>(k + 1);
  texture_names.push_back(name);
  return static_cast<uint32_t>(texture_names.size());
}

// The model writer's text of a mesh, as the export embeds it.
inline std::string model_text(const model_mesh *mesh) {
  const std::string path = kv_test_home() + "/mesh.txt";
  vfs_stream *out = vfs_open(path.c_str(), "wb");
  EXPECT_NE(out, nullptr);
  if (!out) return "";
  model_write_pov(mesh, out);
  vfs_close(out);
  return kv_test_read_file(path);
}

// Every text between an occurrence of the start and the next end after it.
inline std::vector<std::string> between(const std::string &text, const std::string &start, const std::string &end) {
  std::vector<std::string> out;
  for (size_t at = text.find(start); at != std::string::npos; at = text.find(start, at + 1)) {
    const size_t from = at + start.size(), to = text.find(end, from);
    if (to == std::string::npos) break;
    out.push_back(text.substr(from, to - from));
  }
  return out;
}

inline size_t count_of(const std::string &text, const std::string &part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Statues and billboards of the test, with the service entries the export
// asks; everything is put back at the end.
struct pov_scope {
  pov_scope() {
    world_services.model_name = name_of_model;
    world_services.texture_name = name_of_texture;
    growable_array_free(&track.statues);
    growable_array_free(&track.billboards);
    growable_array_create(&track.statues, sizeof(track_statue), 0);
    growable_array_create(&track.billboards, sizeof(track_billboard), 0);
  }
  ~pov_scope() {
    growable_array_free(&track.statues);
    growable_array_free(&track.billboards);
    models.clear();
    texture_names.clear();
    world_services_reset();
  }
  const model_mesh *model(const char *name) {
    auto &m = models[name];
    if (!m) m = std::make_unique<test_model>(name);
    return &m->mesh;
  }
  void statue(const char *model_name, const char *texture, float x, float y, float z,
              const float orientation[3][3] = nullptr) {
    track_statue s{};
    s.model = model_by_name(model_name);
    s.model_name = model_name;
    s.texture = texture_id(texture);
    s.texture_name = texture;
    s.x = x;
    s.y = y;
    s.z = z;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) s.orientation[r][c] = orientation ? orientation[r][c] : r == c ? 1.0f : 0.0f;
    growable_array_append(&track.statues, &s);
  }
  void billboard(const char *texture, float x, float y, float z) {
    track_billboard b{};
    b.texture = texture_id(texture);
    b.texture_name = texture;
    b.x = x;
    b.y = y;
    b.z = z;
    b.height = 10;
    b.aspect = 0.5f;
    growable_array_append(&track.billboards, &b);
  }
  std::string path() const { return kv_test_home() + "/Kestrova/" + track.folder_name + "/track.pov"; }
  std::string exported() const {
    bool ok = false;
    std::string text = kv_test_read_file(path(), &ok);
    EXPECT_TRUE(ok) << path();
    return text;
  }
};

inline bool povray_present() {
  const char *path = std::getenv("PATH");
  std::string all = path ? path : "/usr/bin:/bin";
  for (size_t start = 0; start <= all.size();) {
    size_t end = all.find(':', start);
    if (end == std::string::npos) end = all.size();
    const std::string candidate = all.substr(start, end - start) + "/povray";
    if (end > start && access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

struct wrapper_scene {
  std::string camera, light, objects;
};

struct povray_result {
  int status = -1;
  std::string log;
};

// Writes "scene.pov" into the folder (which holds "track.pov" and
// "terrain.png"): the camera, the light, a stub macro for every billboard
// texture the export calls, the include and the objects; then renders it
// into the picture with the folder as working folder, home and library
// path, so that the ray tracer's file restrictions allow every read and
// write wherever the folder lies.
inline povray_result render(const std::string &folder, const wrapper_scene &scene, const std::string &exported,
                            const std::string &picture, int32_t width, int32_t height, const std::string &options) {
  std::set<std::string> macros;
  for (const std::string &name : between(exported, "\nobject {\n\t", "(")) macros.insert(name);
  std::string text = "#version 3.7;\nglobal_settings { assumed_gamma 1.0 }\n";
  text += "camera { " + scene.camera + " }\n";
  text += "light_source { " + scene.light + " color rgb 1 parallel point_at <0, 0, 0> }\n";
  text += "background { rgb <0.55, 0.7, 0.95> }\n";
  for (const std::string &m : macros)
    text += "#macro " + m + "() cylinder { 0, <0, 20, 0>, 4 pigment { rgb <0.1, 0.5, 0.1> } } #end\n";
  text += "#include \"track.pov\"\n" + scene.objects;
  EXPECT_TRUE(kv_test_write_file(folder + "/scene.pov", text));
  const std::string log = folder + "/povray.log";
  const std::string command = "cd '" + folder + "' && HOME='" + folder + "' povray -D -V +WT2 +W" +
                              std::to_string(width) + " +H" + std::to_string(height) + " " + options +
                              " +L'" + folder + "' +Iscene.pov +FN +O'" + picture + "' > '" + log + "' 2>&1";
  povray_result r;
  const int raw = std::system(command.c_str());
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.log = kv_test_read_file(log);
  return r;
}

struct png_pixels {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

inline png_pixels read_png(const std::string &path) {
  png_pixels p;
  uint8_t *pixels = nullptr;
  int32_t channels = 0;
  if (!image_read_png(path.c_str(), &pixels, &p.width, &p.height, &channels, nullptr) || channels < 3) {
    free(pixels);
    p.width = p.height = 0;
    return p;
  }
  for (int64_t k = 0; k < static_cast<int64_t>(p.width) * p.height; ++k)
    for (int c = 0; c < 3; ++c) p.rgb.push_back(pixels[k * channels + c]);
  free(pixels);
  return p;
}

// The real povray run on a wrapper scene (as render() above) and its
// picture read back: fails the calling test when povray fails or the
// picture is not width x height (call it under ASSERT_NO_FATAL_FAILURE).
struct povray_picture {
  povray_result run;
  png_pixels pixels;
};

inline void render_picture(const std::string &folder, const wrapper_scene &scene, const std::string &exported,
                           const std::string &picture, int32_t width, int32_t height, const std::string &options,
                           povray_picture *out) {
  out->run = render(folder, scene, exported, picture, width, height, options);
  ASSERT_EQ(out->run.status, 0) << out->run.log;
  out->pixels = read_png(picture);
  ASSERT_EQ(out->pixels.width, width);
  ASSERT_EQ(out->pixels.height, height);
}

}  // namespace editor_pov_fixture
