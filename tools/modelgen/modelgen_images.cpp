// Textures of the default models: one atlas per bike stem in its maker's
// colours (with the number-plate colours in its ".info"), the wheels, the
// rider's kit and helmet, and the statues' straw and tower.
#include <cstdio>
#include <cstring>

#include "modelgen.h"
#include "shapes.h"
#include "sim/bike_info.h"

namespace {

// A palette carries one bike's colours from palette_of into bike_image, which paints most of them
// into a 4 x 4 atlas and passes the plate pair through plate_info as text. The other image
// functions build their canvases the same way from fixed colours, while the model functions gather
// meshes at several levels of detail. Nothing reaches disk until the two write functions run on
// the returned lists. The art colours are bytes from 0 to 255, but the plate colours are floats
// from 0 to 1.
struct palette {
  art_colour plastic, accent, frame, spring;
  float plate_back[3], plate_number[3];
};

// Colours by the maker the stem's letters stand for.
palette palette_of(const std::string &stem) {
  // A stem shorter than the prefix just compares unequal, since compare clips the length at the
  // end of the string.
  auto starts = [&](const char *p) { return stem.compare(0, std::strlen(p), p) == 0; };
  // The tests run from special to general: this full name also starts with "yz", so it would get
  // the blue palette if the prefix test came first.
  if (stem == "yz250f_se")
    return {{30, 30, 34, 255}, {235, 235, 235, 255}, {60, 60, 66, 255}, {230, 230, 230, 255}, {0, 0, 0}, {1, 1, 1}};
  // This looks for "sx" anywhere in the stem and comes before the prefix tests, so it wins over
  // them.
  if (stem.find("sx") != std::string::npos)
    return {{240, 106, 12, 255}, {250, 250, 250, 255}, {236, 100, 20, 255}, {250, 150, 20, 255}, {1, 1, 1}, {0, 0, 0}};
  if (starts("kx"))
    return {{70, 185, 45, 255}, {250, 250, 250, 255}, {176, 188, 170, 255}, {60, 170, 40, 255}, {1, 1, 1}, {0, 0, 0}};
  if (starts("rm"))
    return {{242, 204, 22, 255}, {40, 60, 150, 255}, {190, 190, 196, 255}, {230, 190, 20, 255}, {1, 0.85f, 0.1f}, {0, 0, 0}};
  if (starts("yz"))
    return {{28, 70, 196, 255}, {250, 250, 250, 255}, {70, 100, 190, 255}, {30, 70, 200, 255}, {0.1f, 0.25f, 0.75f}, {1, 1, 1}};
  // Any stem that matched nothing above ends up here, with red plastic and red numbers on white.
  return {{214, 28, 30, 255}, {250, 250, 250, 255}, {196, 198, 204, 255}, {220, 40, 30, 255}, {1, 1, 1}, {0.8f, 0.05f, 0.05f}};
}

art_colour shade(art_colour c, float k) {
  auto f = [k](uint8_t v) {
    const float x = v * k;
    return static_cast<uint8_t>(x > 255 ? 255 : x < 0 ? 0 : x);
  };
  return {f(c.r), f(c.g), f(c.b), c.a};
}

// Cell k of an n x n atlas on a square canvas.
void cell_rect(const art_canvas &c, int k, int n, int *x0, int *y0, int *x1, int *y1) {
  // Cells count along the rows from the top left. With a 128 pixel canvas and n = 4 a cell is 32
  // pixels, so k = 7 is column 3, row 1 and starts at (96, 32); x1 and y1 are where the next cell
  // begins.
  const int size = c.width / n;
  *x0 = (k % n) * size;
  *y0 = (k / n) * size;
  *x1 = *x0 + size;
  *y1 = *y0 + size;
}

void fill(art_canvas *c, int k, int n, art_colour colour) {
  int x0, y0, x1, y1;
  cell_rect(*c, k, n, &x0, &y0, &x1, &y1);
  art_rect(c, x0, y0, x1, y1, colour);
}

// Stripes across a cell: every `period` pixels, `width` wide.
void stripes(art_canvas *c, int k, int n, int period, int width, art_colour colour, bool vertical) {
  int x0, y0, x1, y1;
  cell_rect(*c, k, n, &x0, &y0, &x1, &y1);
  // The period must be above zero or the loop never ends. A stripe isn't clipped to the cell, so
  // the last one has to fit: in a 32 pixel cell, period 10 and width 2 start at 0, 10, 20 and 30,
  // and the last ends exactly at 32.
  for (int p = 0; p < (vertical ? x1 - x0 : y1 - y0); p += period) {
    if (vertical) art_rect(c, x0 + p, y0, x0 + p + width, y1, colour);
    else art_rect(c, x0, y0 + p, x1, y0 + p + width, colour);
  }
}

std::string plate_info(const palette &p) {
  char text[160];
  // %g drops trailing zeros and float noise, so the default palette's number colour reads
  // 0.8,0.05,0.05.
  std::snprintf(text, sizeof text, "[numberbackground:%g,%g,%g][numberforeground:%g,%g,%g]\n", p.plate_back[0],
                p.plate_back[1], p.plate_back[2], p.plate_number[0], p.plate_number[1], p.plate_number[2]);
  return text;
}

// FNV-1a over the bytes, wrapping at 32 bits. Unlike std::hash it gives the same value with every
// compiler, so a stem's texture layout doesn't change between builds. The unsigned char keeps
// bytes above 127 from being sign-extended.
uint32_t hash_of(const std::string &s) {
  uint32_t h = 2166136261u;
  for (unsigned char c : s) h = (h ^ c) * 16777619u;
  return h;
}

modelgen_image bike_image(const std::string &stem) {
  const palette p = palette_of(stem);
  art_canvas c = art_canvas_make(128, 128, {128, 128, 128, 255});
  const int n = 4;
  fill(&c, 0, n, p.plastic);
  fill(&c, 1, n, {244, 244, 244, 255});
  // Repaints the light cell just filled, so only the "kx" stems and yz250f_se keep it.
  if (stem.compare(0, 2, "kx") != 0 && stem != "yz250f_se") fill(&c, 1, n, p.plastic);
  // Shroud graphics: the maker's colour with a band and a stripe; where
  // the band sits depends on the model, so each model looks its own.
  fill(&c, 2, n, p.plastic);
  {
    int x0, y0, x1, y1;
    cell_rect(c, 2, n, &x0, &y0, &x1, &y1);
    // The remainder is 0 to 13, so band is 6 to 19. The lower stripe then ends at 30 at most,
    // inside the 32 pixel cell; a larger range would spill into the cell below.
    const int band = 6 + static_cast<int>(hash_of(stem) % 14);
    art_rect(&c, x0, y0 + band, x1, y0 + band + 7, p.accent);
    art_rect(&c, x0, y0 + band + 9, x1, y0 + band + 11, shade(p.plastic, 0.45f));
    art_ellipse(&c, x0 + 22.0f, y0 + 24.0f, 6, 4, p.accent);
  }
  fill(&c, 3, n, {26, 26, 28, 255});
  fill(&c, 4, n, p.frame);
  fill(&c, 5, n, {70, 72, 76, 255});
  fill(&c, 6, n, {168, 170, 176, 255});
  fill(&c, 7, n, {24, 24, 26, 255});
  stripes(&c, 7, n, 6, 1, {44, 44, 48, 255}, false);
  fill(&c, 8, n, {40, 40, 44, 255});
  stripes(&c, 8, n, 3, 1, {88, 90, 96, 255}, true);
  fill(&c, 9, n, {150, 130, 112, 255});
  fill(&c, 10, n, {196, 198, 204, 255});
  stripes(&c, 10, n, 16, 2, {60, 60, 64, 255}, false);
  fill(&c, 11, n, {34, 34, 36, 255});
  fill(&c, 12, n, stem == "yz250f_se" ? art_colour{40, 40, 44, 255} : art_colour{200, 160, 60, 255});
  fill(&c, 13, n, {214, 216, 222, 255});
  fill(&c, 14, n, p.spring);
  fill(&c, 15, n, {20, 20, 20, 255});
  stripes(&c, 15, n, 4, 1, {44, 44, 44, 255}, true);
  // Grain comes last because a later fill would cover it with flat colour. Passing the stem's hash
  // ties the pattern to the stem rather than to the order of generation.
  art_grain(&c, 2, 0.04f, hash_of(stem));
  const std::string name = stem + ".png";
  return {name, c, plate_info(p)};
}

// Only cells 0 to 7 are painted and the lower half keeps the base colour. The empty info string
// means modelgen_write_images makes no ".info" file for it.
modelgen_image wheels_image() {
  art_canvas c = art_canvas_make(128, 128, {30, 30, 30, 255});
  const int n = 4;
  fill(&c, 0, n, {30, 30, 32, 255});
  stripes(&c, 0, n, 8, 3, {48, 48, 50, 255}, false);  // knob edges round the tyre
  fill(&c, 1, n, {36, 36, 38, 255});
  fill(&c, 2, n, {46, 46, 50, 255});
  fill(&c, 3, n, {176, 178, 184, 255});
  fill(&c, 4, n, {200, 202, 206, 255});
  fill(&c, 5, n, {150, 152, 158, 255});
  stripes(&c, 5, n, 5, 1, {110, 112, 118, 255}, true);
  fill(&c, 6, n, {60, 62, 66, 255});
  fill(&c, 7, n, {20, 20, 20, 255});
  art_grain(&c, 2, 0.05f, 101);
  return {"wheels.png", c, ""};
}

modelgen_image rider_image() {
  art_canvas c = art_canvas_make(128, 128, {128, 128, 128, 255});
  const int n = 4;
  const art_colour red{196, 30, 36, 255}, white{240, 240, 240, 255}, black{28, 28, 30, 255};
  fill(&c, 0, n, red);  // jersey: red with a white chest panel
  {
    int x0, y0, x1, y1;
    cell_rect(c, 0, n, &x0, &y0, &x1, &y1);
    // Drawn after the red fill, across the full width of the cell but only from row 10 up to row
    // 20.
    art_rect(&c, x0, y0 + 10, x1, y0 + 20, white);
  }
  fill(&c, 1, n, red);
  stripes(&c, 1, n, 16, 4, white, true);
  fill(&c, 2, n, black);
  stripes(&c, 2, n, 16, 3, red, true);
  fill(&c, 3, n, {70, 70, 74, 255});
  fill(&c, 4, n, black);
  stripes(&c, 4, n, 8, 2, red, false);
  fill(&c, 5, n, white);
  stripes(&c, 5, n, 10, 2, {90, 90, 96, 255}, false);  // buckles
  fill(&c, 6, n, black);
  fill(&c, 7, n, black);
  art_grain(&c, 2, 0.05f, 202);
  return {"rider_body.png", c, ""};
}

modelgen_image head_image() {
  art_canvas c = art_canvas_make(128, 128, {128, 128, 128, 255});
  const int n = 4;
  fill(&c, 0, n, {244, 244, 244, 255});
  // The period equals the cell size, so the loop runs once and leaves a single stripe, 6 pixels
  // wide, at the cell's left edge.
  stripes(&c, 0, n, 32, 6, {196, 30, 36, 255}, true);  // stripe over the crown
  fill(&c, 1, n, {196, 30, 36, 255});
  fill(&c, 2, n, {30, 30, 34, 255});
  fill(&c, 3, n, {60, 110, 170, 255});
  fill(&c, 4, n, {30, 30, 30, 255});
  stripes(&c, 4, n, 12, 5, {200, 200, 200, 255}, true);
  art_grain(&c, 2, 0.03f, 303);
  return {"rider_head.png", c, ""};
}

}  // namespace

std::vector<modelgen_image> modelgen_stock_images() {
  std::vector<modelgen_image> out;
  for (const std::string &stem : modelgen_stems()) out.push_back(bike_image(stem));
  // This stem is named by hand; stock_models_at_detail has no matching extra entry, so the line
  // adds a texture and no models.
  out.push_back(bike_image("yz250f_se"));
  out.push_back(wheels_image());
  out.push_back(rider_image());
  out.push_back(head_image());
  return out;
}

std::vector<modelgen_image> modelgen_statue_images(const std::string &folder) {
  // The bale uses 64 pixel quarters, not the 32 pixel cells of the other atlases, so its
  // rectangles are written out directly. The lower right quarter keeps the base straw colour.
  art_canvas hay = art_canvas_make(128, 128, {214, 186, 104, 255});
  for (int y = 0; y < 64; y += 5) art_rect(&hay, 0, y, 64, y + 1, {176, 146, 72, 255});  // straw along the bale
  for (int x = 64; x < 128; x += 4) art_rect(&hay, x, 0, x + 1, 64, {186, 156, 80, 255});
  art_rect(&hay, 0, 64, 64, 128, {150, 120, 60, 255});  // twine
  art_grain(&hay, 2, 0.22f, 8);
  art_canvas tower = art_canvas_make(128, 128, {132, 96, 62, 255});
  for (int y = 0; y < 32; y += 6) art_rect(&tower, 0, y, 32, y + 1, {92, 64, 40, 255});  // planks
  art_rect(&tower, 32, 0, 64, 32, {84, 58, 38, 255});
  art_rect(&tower, 64, 0, 96, 32, {40, 58, 76, 255});  // glass
  art_rect(&tower, 66, 14, 94, 16, {90, 100, 110, 255});
  art_rect(&tower, 96, 0, 128, 32, {120, 124, 130, 255});  // roof
  for (int x = 96; x < 128; x += 4) art_rect(&tower, x, 0, x + 1, 32, {96, 100, 106, 255});
  art_rect(&tower, 0, 32, 32, 64, {250, 170, 40, 255});  // the sign: lamps on a board
  // Five bars start at 3, 9, 15, 21 and 27, with gaps as wide as the bars; the last ends at 30,
  // within the sign's cell.
  for (int x = 3; x < 32; x += 6) art_rect(&tower, x, 42, x + 3, 54, {60, 30, 10, 255});
  art_grain(&tower, 3, 0.12f, 9);
  // The folder becomes part of the file name, and modelgen_write_images puts the data folder in
  // front of that.
  const std::string f = folder + "/";
  return {{f + "hay.png", hay, ""}, {f + "tower.png", tower, ""}};
}

namespace {

// Builds one full set of models at whatever detail shape_set_detail was last given; the caller has
// to set it beforehand.
std::vector<modelgen_model> stock_models_at_detail() {
  std::vector<modelgen_model> out;
  for (const std::string &stem : modelgen_stems()) {
    // The table ends at a row with an empty name. A stem that no row's frame file matches adds no
    // models and gives no message.
    for (const bike_info *b = bike_info_table(); b->name[0]; ++b)
      if (std::string(b->frame_model_file) == "@" + stem + "_frame.jm") {
        // Stopping at the first match matters when several rows share a frame file, as each would
        // otherwise add the same models again.
        for (modelgen_model &m : modelgen_bike_models(*b, stem)) out.push_back(m);
        break;
      }
  }
  // Wheels and rider are made once per set, not per bike, with the table's first row as their
  // source.
  const bike_info &first = bike_info_table()[0];
  for (modelgen_model &m : modelgen_wheel_models(first)) out.push_back(m);
  for (modelgen_model &m : modelgen_rider_models(first)) out.push_back(m);
  return out;
}

}  // namespace

std::vector<modelgen_model> modelgen_stock_models() {
  // The full models are built before any detail is changed here, so they rely on the setting still
  // being 1 on entry.
  std::vector<modelgen_model> out = stock_models_at_detail();
  // Coarser copies of each, "<name>_lod<n>.jm", drawn from 2^n ft on at the
  // default model detail. Each is as fine as keeps the round parts' outlines
  // within about half a pixel of the full model's at that distance in a
  // 1280 x 720 window, so the riders look the same with far fewer triangles.
  const struct {
    int level;
    float detail;
  } variants[] = {{3, 0.7f}, {4, 0.55f}, {6, 0.45f}};
  for (const auto &v : variants) {
    shape_set_detail(v.detail);
    for (modelgen_model &m : stock_models_at_detail()) {
      // Cuts the last three characters, so every name must end in ".jm": "a_frame.jm" at level 3
      // becomes "a_frame_lod3.jm". Without the suffix the copies would share the full model's file
      // name and overwrite it.
      m.file = m.file.substr(0, m.file.size() - 3) + "_lod" + std::to_string(v.level) + ".jm";
      out.push_back(m);
    }
  }
  // The detail outlasts this call, so without the reset later shapes would be built at 0.45.
  shape_set_detail(1);
  return out;
}

// A failed file is reported and the rest are still written. Returns 1 only if all succeeded, which
// includes an empty list.
int modelgen_write_models(const std::string &data_folder, const std::vector<modelgen_model> &models) {
  int ok = 1;
  for (const modelgen_model &m : models) {
    const std::string path = data_folder + "/" + m.file;
    if (!jm_write_file(path, m.meshes, m.bone_count)) {
      std::fprintf(stderr, "modelgen: cannot write %s\n", path.c_str());
      ok = 0;
    }
  }
  return ok;
}

int modelgen_write_images(const std::string &data_folder, const std::vector<modelgen_image> &images) {
  int ok = 1;
  for (const modelgen_image &i : images) {
    const std::string path = data_folder + "/" + i.file;
    int written = art_write_png(path, i.canvas);
    // The text goes beside the image with ".info" added to the whole name, as in
    // "wheels.png.info", and only once the image itself is written. A failure of either counts as
    // a failure of the pair, and the message names the image path.
    if (written && !i.info.empty()) written = art_write_text(path + ".info", i.info);
    if (!written) {
      std::fprintf(stderr, "modelgen: cannot write %s\n", path.c_str());
      ok = 0;
    }
  }
  return ok;
}
