// artgen FOLDER REGULAR.ttf BOLD.ttf: writes the default fonts ("font.png",
// "numbers.png", "numbers-condensed.png"), the HUD images ("tach.png",
// "shifter.png", "pitboard.png", "title.png"), "roost.png" and
// "colors/white.png" into FOLDER (whose "colors" folder must exist).
// Deterministic for one FreeType version and one font file.
#include <cstdio>
#include <string>

#include "artgen.h"
#include "world/image.h"

namespace {

int write_font(art_face *face, const char *characters, int32_t width, const std::string &path) {
  art_canvas c;
  if (!face || !art_font_image(face, characters, width, &c)) return 0;
  if (image_write_png_rgba(path.c_str(), c.rgba.data(), c.width, c.height)) return 1;
  fprintf(stderr, "artgen: cannot write %s\n", path.c_str());
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: artgen FOLDER REGULAR.ttf BOLD.ttf\n");
    return 2;
  }
  const std::string folder = argv[1];
  std::string printable;
  for (int c = '!'; c <= '~'; ++c) printable += static_cast<char>(c);
  art_face *text = art_face_open(argv[2], 26, 1.0f);
  art_face *digits = art_face_open(argv[3], 44, 1.0f);
  art_face *condensed = art_face_open(argv[3], 44, 0.7f);
  art_face *label = art_face_open(argv[3], 22, 1.0f);
  art_face *gear = art_face_open(argv[3], 40, 1.0f);
  art_face *big = art_face_open(argv[3], 64, 1.0f);
  if (!text || !digits || !condensed || !label || !gear || !big) return 1;
  int ok = write_font(text, printable.c_str(), 512, folder + "/font.png");
  ok &= write_font(digits, "0123456789", 512, folder + "/numbers.png");
  ok &= write_font(condensed, "0123456789", 512, folder + "/numbers-condensed.png");
  ok &= art_write_hud_images(folder, label, gear, big);
  ok &= art_write_roost(folder);
  ok &= art_write_white(folder);
  ok &= art_write_startgate(folder);
  art_face_close(text);
  art_face_close(digits);
  art_face_close(condensed);
  art_face_close(label);
  art_face_close(gear);
  art_face_close(big);
  return ok ? 0 : 1;
}
