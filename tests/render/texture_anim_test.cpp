// ANIM1 sequences: the image shown by race tick, looping or holding the last
// step, pause and restart, and every way a ".seq" file can be refused.
#include <gtest/gtest.h>

#include "render/texture.h"
#include "render/texture_anim.h"
#include "render_fixture.h"

using namespace render_fixture;

namespace {

// A J7 image body of one colour: red = 80 x k.
std::string solid_j7(int32_t w, int32_t h, int k) {
  // The product 80 x k has to fit a byte, so k can go up to 3 (240); a k of 4 would wrap from 320
  // to 64.
  std::vector<uint8_t> p(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < p.size(); i += 4) {
    p[i] = static_cast<uint8_t>(80 * k);
    p[i + 1] = 10;
    p[i + 2] = 20;
    p[i + 3] = 255;
  }
  return j6j7_encode(p.data(), w, h, 4);
}

// The header gives steps, images, ticks per step and the loop flag: "4 3 32 1" is four steps over
// three images, 32 ticks each, looping. `images` is the number of bodies written, and may be less
// than the header's count to make a truncated file.
std::string seq(const std::string &header, const std::string &sequence, int images, int32_t w = 4, int32_t h = 4) {
  std::string text = "ANIM1 " + header + "\n" + sequence + "\n";
  for (int k = 0; k < images; ++k) text += solid_j7(w, h, k) + "\n";
  return text;
}

class Anim : public RenderGl {
 protected:
  void SetUp() override {
    RenderGl::SetUp();
    // The purge test raises this global, so every test starts again from 0.
    texture_generation = 0;
  }
  // The red of level 0 and of the last (1x1) level.
  int red(uint32_t id, int level = 0) { return read_texture(id, level, nullptr, nullptr)[0]; }
};

}  // namespace

TEST_F(Anim, LoopingSequenceFollowsTheRaceTick) {
  write("board.seq", seq("4 3 32 1", "0 1 2 1", 3));
  const uint32_t id = texture_load("@board.seq");
  ASSERT_NE(id, 0u);
  EXPECT_EQ(texture_anim_shown(id), 0);
  texture_anim_start(id, 100);
  // The step is (tick - 100) / 32, wrapped at 4: 131 is still step 0, 196 is step 3 (image 1), and
  // 228 would be step 4, so it wraps to step 0. Ticks before the start show step 0.
  struct Case {
    int32_t tick, image;
  } cases[] = {{0, 0}, {99, 0}, {100, 0}, {131, 0}, {132, 1}, {164, 2}, {196, 1}, {228, 0}, {260, 1}};
  for (const Case &c : cases) {
    texture_anim_update(c.tick);
    EXPECT_EQ(texture_anim_shown(id), c.image) << c.tick;
    EXPECT_EQ(red(id), 80 * c.image) << c.tick;
    EXPECT_EQ(red(id, 2), 80 * c.image) << c.tick;  // every level is replaced
  }
}

TEST_F(Anim, WithoutLoopTheLastStepStays) {
  write("lap.seq", seq("4 3 32 0", "0 1 2 1", 3));
  const uint32_t id = texture_load("@lap.seq");
  ASSERT_NE(id, 0u);
  texture_anim_start(id, 100);
  // 196 is step 3, the last; 228 would be step 4 and 5000 step 153, and both are held at step 3,
  // which shows image 1.
  for (int32_t tick : {196, 228, 5000}) {
    texture_anim_update(tick);
    EXPECT_EQ(texture_anim_shown(id), 1) << tick;
  }
  // Never started: it runs from tick 0.
  write("flag.seq", seq("2 2 10 0", "1 0", 2));
  const uint32_t flag = texture_load("@flag.seq");
  // The first step names image 1, so what shows right after loading is taken from the sequence,
  // not simply image 0.
  EXPECT_EQ(texture_anim_shown(flag), 1);
  texture_anim_update(10);
  EXPECT_EQ(texture_anim_shown(flag), 0);
}

TEST_F(Anim, NegativeTickAndPauseKeepTheImage) {
  write("board.seq", seq("4 3 32 1", "0 1 2 1", 3));
  const uint32_t id = texture_load("@board.seq");
  texture_anim_update(64);
  ASSERT_EQ(texture_anim_shown(id), 2);
  texture_anim_update(-5);
  EXPECT_EQ(texture_anim_shown(id), 2);
  texture_anim_pause(id);
  // Tick 96 would be step 3 (image 1), so image 2 still showing proves the pause.
  texture_anim_update(96);
  EXPECT_EQ(texture_anim_shown(id), 2);
  // A start also ends the pause and counts steps from tick 96, so tick 128 below is step 1.
  texture_anim_start(id, 96);
  texture_anim_update(96);
  EXPECT_EQ(texture_anim_shown(id), 0);
  texture_anim_pause(12345);  // another id: ignored
  texture_anim_update(128);
  EXPECT_EQ(texture_anim_shown(id), 1);
}

TEST_F(Anim, PngFramesByPath) {
  write_png("f0.png", 8, 8, 3);
  // The sequence may share the header's line, and the blanks around the frame name are dropped.
  write("pic.seq", "ANIM1 1 1 5 1 0\nPNG   @f0.png  \n");
  const uint32_t id = texture_load("@pic.seq");
  ASSERT_NE(id, 0u);
  EXPECT_EQ(read_texture(id, 0, nullptr, nullptr)[4 * 9 + 2], 2);  // pixel (1, 1): x + y
}

TEST_F(Anim, BadFilesAreRefusedWithTheirMessage) {
  write_png("wide.png", 64, 32, 4);
  write_png("rgb.png", 64, 64, 3);
  // The first frame is 64x64 with four channels; wide.png then differs only in height and rgb.png
  // only in channel count, so each triggers one specific message.
  const std::string square = solid_j7(64, 64, 1);
  struct Case {
    const char *file;
    std::string text;
    const char *message;  // null: none expected
  } cases[] = {
      {"size.seq", "ANIM1 2 2 8 1 0 1\n" + square + "\nPNG @wide.png\n", "Width/height mismatch reading .seq"},
      {"depth.seq", "ANIM1 2 2 8 1 0 1\n" + square + "\nPNG @rgb.png\n", "Depth mismatch reading .seq"},
      {"index.seq", seq("3 2 8 1", "0 1 2", 2), "Bad image index 2 reading .seq"},
      {"minus.seq", seq("2 2 8 1", "0 -1", 2), "Bad image index -1 reading .seq"},
      {"still.seq", seq("2 2 0 1", "0 1", 2), "Bad step ticks 0 reading .seq"},
      {"word.seq", "ANIM1 1 1 8 1 0\nGIF x\n", "Error reading .seq frame 0"},
      {"lost.seq", "ANIM1 1 1 8 1 0\nPNG @gone.png\n", "Can't read @gone.png"},
      {"unsafe.seq", "ANIM1 1 1 8 1 0\nPNG /etc/x.png\n", "Warning: animation frame name '/etc/x.png' refused (not a safe file name)"},
      {"eof.seq", "ANIM1 1 1 8 1 0\nPNG", "EOF while reading .seq"},
      {"short.seq", seq("2 3 8 1", "0 1", 2), "EOF while reading .seq"},
      {"header.seq", "ANIM1 2 2 8\n", nullptr},
      {"zero.seq", "ANIM1 0 2 8 1\n", nullptr},
      {"steps.seq", "ANIM1 3 1 8 1 0 0\n", nullptr},
      {"huge.seq", "ANIM1 2000000000 2000000000 8 1\n", "Too many steps or images reading .seq"},
  };
  for (const Case &c : cases) {
    write(c.file, c.text);
    const int32_t mark = message_log.next;
    EXPECT_EQ(texture_load(("@" + std::string(c.file)).c_str()), 0u) << c.file;
    if (c.message) {
      EXPECT_EQ(count_of(messages_since(mark), c.message), 1) << c.file;
    }
    // A failure on a later frame must also undo what earlier frames set up, leaving no animation
    // and no counted bytes.
    EXPECT_EQ(texture_anim_count(), 0) << c.file;
    EXPECT_EQ(texture_memory_bytes, 0) << c.file;
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(Anim, PurgeDeletesTheAnimationWithItsTexture) {
  write("board.seq", seq("2 2 8 1", "0 1", 2));
  // Textures loaded in generation 0 survive every purge, so this one has to be loaded in
  // generation 1 to be deleted in 2.
  texture_generation = 1;
  const uint32_t id = texture_load("@board.seq");
  ASSERT_EQ(texture_anim_count(), 1);
  texture_generation = 2;
  texture_purge();
  EXPECT_EQ(texture_anim_count(), 0);
  EXPECT_EQ(texture_anim_shown(id), -1);
  texture_anim_update(100);  // nothing left to touch
  EXPECT_EQ(texture_memory_bytes, 0);
}
