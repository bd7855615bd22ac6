// The POV-Ray export: declarations of the statue models (their meshes as
// the model writer gives them), the statue and billboard unions and the
// ground's height field. See editor_pov.h.
#include "editor/editor_pov.h"

#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "core/message_log.h"
#include "core/vfs.h"
#include "editor/editor.h"
#include "render/model.h"
#include "world/terrain.h"
#include "world/track.h"
#include "world/world_services.h"

namespace {

// Writes the loaded track as POV-Ray declarations and installs the result by renaming a finished
// temporary file. pov_export opens the stream and hands it to write_file, which emits models,
// statues, billboards and ground in that order, so a model is declared before the union that
// refers to it. Two pov_names tables live for one export and turn file names into identifiers
// through pov_identifier. Success is carried in a flag that, once false, stays false.
bool ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Identifiers handed out in one export, each distinct.
struct pov_names {
  std::set<std::string> used;
  std::vector<std::pair<std::string, std::string>> by_name;  // file name, identifier

  // The identifier of a file name under a prefix: the same name always gets
  // the same identifier, another name never does.
  const std::string &of(const std::string &prefix, const char *name) {
    // The lookup ignores the prefix, so one table must serve one prefix. The returned reference
    // points into by_name and may dangle once a later call adds an entry; callers use it at once.
    for (const auto &entry : by_name)
      if (entry.first == name) return entry.second;
    std::string base = pov_identifier(name);
    if (!base.empty() && base[0] == '_') base.erase(0, 1);  // the prefix already starts it
    std::string id = prefix + base;
    // Different names can reduce to one base: "a-b.png" and "a_b.png" both give "a_b", so the
    // second becomes prefix plus "a_b_2".
    for (int n = 2; used.count(id); ++n) id = prefix + base + "_" + std::to_string(n);
    used.insert(id);
    by_name.emplace_back(name, id);
    return by_name.back().second;
  }
};

// The text of a POV-Ray string literal's body: quotes and backslashes
// escaped, control characters as \u escapes.
std::string quoted_body(const char *text) {
  std::string out;
  for (const char *p = text; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7f) {
      char escape[8];
      snprintf(escape, sizeof escape, "\\u%04X", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

const char *model_file_name(const track_statue &s) {
  const char *name = world_services.model_name(s.model);
  return name ? name : s.model_name;
}

// Two handles loaded from one file count as the same model, matching model_key, which builds the
// identifier from the file name. Models without a name match by handle alone.
bool same_model(const track_statue &a, const track_statue &b) {
  if (a.model == b.model) return true;
  const char *x = model_file_name(a), *y = model_file_name(b);
  return x && y && strcmp(x, y) == 0;
}

// The identifier key of a statue's model: its file name, else (a model
// without one) a name of its own.
std::string model_key(const track_statue &s) {
  const char *name = model_file_name(s);
  if (name) return name;
  char own[32];
  snprintf(own, sizeof own, "model%p", s.model);
  return own;
}

bool write_file(vfs_stream *out) {
  bool ok = true;
  pov_names models, textures;
  const track_statue *statues = growable_array_items<track_statue>(&track.statues);
  const int32_t count = statues ? track.statues.count : 0;
  // One declaration per distinct model, by the first statue that names it.
  std::vector<char> declared(static_cast<size_t>(count), 0);
  for (int32_t i = 0; i < count; ++i) {
    if (!statues[i].model || declared[i]) continue;
    // Starting at i marks the statue itself along with its later duplicates. For models A, B, A
    // the first pass marks 0 and 2, the second marks 1, and two declarations are written.
    for (int32_t j = i; j < count; ++j)
      if (statues[j].model && same_model(statues[i], statues[j])) declared[j] = 1;
    // The print stands before "&& ok" so that it still runs after an earlier failure, while that
    // failure is kept.
    ok = vfs_printf(out, "#declare %s = ", models.of("Model_", model_key(statues[i]).c_str()).c_str()) > 0 && ok;
    model_write_pov(static_cast<const model_mesh *>(statues[i].model), out);
  }
  if (count > 0) {
    ok = vfs_printf(out, "#declare statues = union {\n") > 0 && ok;
    for (int32_t i = 0; i < count; ++i) {
      const track_statue &s = statues[i];
      if (!s.model) continue;
      ok = vfs_printf(out, "\tobject {\n\t\t%s\n", models.of("Model_", model_key(s).c_str()).c_str()) > 0 && ok;
      const char *texture = s.texture ? world_services.texture_name(s.texture) : nullptr;
      if (texture) {
        const size_t length = strlen(texture);
        // The type is settled before the "@" is skipped, because length belongs to the unshifted
        // pointer. The test is case-sensitive: "a.ppm" gives ppm, "a.PPM" gives png.
        const char *type = length >= 5 && strcmp(texture + length - 4, ".ppm") == 0 ? "ppm" : "png";
        if (texture[0] == '@') ++texture;
        ok = vfs_printf(out, "\t\ttexture { uv_mapping pigment { image_map { %s \"%s\"} } scale <1,-1,1> }\n", type,
                        quoted_body(texture).c_str()) > 0 &&
             ok;
      }
      const float(*r)[3] = s.orientation;
      // Each written triple is a column of the orientation. POV-Ray multiplies row vectors by its
      // matrix, so the transposed order gives the same rotation. The offset stays zero because the
      // translate below places the statue.
      ok = vfs_printf(out, "\t\tmatrix <%f,%f,%f,%f,%f,%f,%f,%f,%f,0,0,0>\n", r[0][0], r[1][0], r[2][0], r[0][1],
                      r[1][1], r[2][1], r[0][2], r[1][2], r[2][2]) > 0 &&
           ok;
      ok = vfs_printf(out, "\t\ttranslate <%f,%f,%f>\n\t}\n", s.x, s.y, s.z) > 0 && ok;
    }
    ok = vfs_printf(out, "}\n") > 0 && ok;
  }
  ok = vfs_printf(out, "#declare billboards = union {\n") > 0 && ok;
  const track_billboard *b = growable_array_items<track_billboard>(&track.billboards);
  for (int32_t i = 0; b && i < track.billboards.count; ++i) {
    const char *texture = b[i].texture ? world_services.texture_name(b[i].texture) : nullptr;
    if (!texture) continue;
    ok = vfs_printf(out, "object {\n\t%s()\n\ttranslate <%f,%f,%f>\n}\n", textures.of("Billboard_", texture).c_str(),
                    b[i].x, b[i].y, b[i].z) > 0 &&
         ok;
  }
  ok = vfs_printf(out, "}\n") > 0 && ok;
  const terrain_state *t = editor_state.terrain ? editor_state.terrain : &world_terrain;
  // A height field fills the unit cube. Mirroring z moves it to -1..0 and the first translate
  // brings it back to 0..1, before the real size is applied. With heights from -5 to 15, y is
  // scaled by 20 and lowered by 5, giving -5..15.
  ok = vfs_printf(out,
                  "#declare ground = height_field {\n\tpng \"terrain.png\"\n\tscale <1, 1, -1>\n\ttranslate <0, 0, 1>\n"
                  "\tscale <%f,%f,%f>\n\ttranslate <0,%f,0>\n}\n",
                  t->field_size, t->max_height - t->min_height, t->field_size, t->min_height) > 0 &&
       ok;
  return ok;
}

}  // namespace

std::string pov_identifier(const char *name) {
  std::string out;
  if (!name) return out;
  if (name[0] == '@') ++name;
  const char *start = strrchr(name, '/');
  if (!start) start = name;
  // Searching from the last slash keeps a dot in a folder name from cutting the text: "a.b/tree"
  // gives "_tree".
  const char *dot = strrchr(start, '.');
  const char *end = dot ? dot : start + strlen(start);
  if (start < end && *start >= '0' && *start <= '9') out += '_';
  for (const char *p = start; p < end; ++p) out += ascii_alnum(*p) ? *p : '_';
  return out;
}

int pov_export() {
  char *path = track_file_path("track.pov");
  const std::string temporary = std::string(path) + ".new";
  vfs_stream *out = vfs_open(temporary.c_str(), "wb");
  bool ok = out != nullptr;
  if (out) {
    ok = write_file(out);
    ok = vfs_flush(out) == 0 && ok;
    ok = vfs_close(out) && ok;
    // The rename waits for a good write, flush and close, so a failed export does not replace an
    // existing track.pov.
    ok = ok && vfs_rename(temporary.c_str(), path);
  }
  if (!ok) msg_printf("Can't write '%s'", path);
  free(path);
  editor_state.status_text = ok ? "Pov!" : "Pov failed!";
  return ok ? 1 : 0;
}
