// The "timing_gates" file: starting gate slots and their statues, timing
// gates, lap sequences with their clamps, and the writer.
#include <gtest/gtest.h>

#include <cmath>

#include "track_fixture.h"
#include "world/world_services.h"

using namespace track_fixture;

// The hooks below write here. A tables_first still at -1 after a read shows that no racing-line
// tables were asked for.
static int32_t tables_first = -1, tables_normal = -1, tables_freed = 0;

// Calls setup() first because that resets the world services; hooks installed before it would be
// lost. The counters start afresh too, so a test may call this once for each case of a table.
static void setup_gates() {
  setup();
  tables_first = tables_normal = -1;
  tables_freed = 0;
  world_services.line_tables_free = [] { ++tables_freed; };
  world_services.line_tables_make = [](int32_t first, int32_t normal) {
    tables_first = first;
    tables_normal = normal;
  };
}

// Holds only the checkpoint section, with valid indexes 0 to 4. Tests append their own lap
// sections, or put slots in front, to make a whole file.
static const char *const five_checkpoints =
    "checkpoints:\n"
    "10 [ 0 0 0 ] [ 1 0 0 ]\n"
    "10 [ 8 0 0 ] [ 1 0 0 ]\n"
    "10 [ 16 0 0 ] [ 0 0 1 ]\n"
    "10 [ 16 0 16 ] [ -1 0 0 ]\n"
    "12.5 [ 0 0 16 ] [ 0 0 -1 ]\n";

// Angles end up between -pi and pi, and both ends stay as they are. The value 10 needs two turns
// taken off: 10 - 2 pi is about 3.72, still above pi, and 10 - 4 pi is about -2.57.
TEST(TrackTimingGates, WrapAngleTable) {
  const float pi = 3.14159265358979f;
  struct {
    float in, out;
  } cases[] = {{4, 4 - 2 * pi}, {-4, -4 + 2 * pi}, {1, 1}, {pi, pi}, {-pi, -pi}, {7, 7 - 2 * pi}, {10, 10 - 4 * pi}};
  for (auto &c : cases) EXPECT_NEAR(track_wrap_angle(c.in), c.out, 1e-5f) << c.in;
}

TEST(TrackTimingGates, SequenceClampTable) {
  setup_gates();
  // With five checkpoints the highest index is 4. An entry of 100000 or more is an index with a
  // flag added, and the clamp works on the index while keeping the flag: 100007 becomes 100004, 9
  // becomes 4 and -3 becomes 0.
  write_data_file("timing_gates", std::string(five_checkpoints) +
                                      "firstlap:\n100007 9 -3 2 100001\n"
                                      "normallap:\n0 1 100004 3\n");
  track_timing_gates_read(path("timing_gates").c_str());
  ASSERT_EQ(track.checkpoint_count, 5);
  ASSERT_EQ(track.first_lap_count, 5);
  ASSERT_EQ(track.normal_lap_count, 4);
  // Both laps share one array, the five entries of the first lap followed at once by the four of
  // the normal lap.
  const int32_t expected[] = {100004, 4, 0, 2, 100001, 0, 1, 100004, 3};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(track.gate_sequence[i], expected[i]) << i;
  EXPECT_EQ(track.first_lap_timed, 3);  // -3 counts as timed
  // Flagged entries are not timed, so 0 1 100004 3 has four entries but three timed ones.
  EXPECT_EQ(track.normal_lap_timed, 3);
  // The table hook is given the timed counts, 3 and 3, rather than the lengths 5 and 4.
  EXPECT_EQ(tables_first, 3);
  EXPECT_EQ(tables_normal, 3);
  EXPECT_FLOAT_EQ(track.checkpoints[4].radius, 12.5f);
  EXPECT_FLOAT_EQ(track.checkpoints[3].direction[0], -1);
  // The racing-line tables go with the gates.
  track_timing_gates_free();
  EXPECT_EQ(tables_freed, 1);
  EXPECT_EQ(track.checkpoint_count, 0);
  // Freeing again with no gates left must not reach the hook a second time, hence the count stays
  // at 1.
  track_timing_gates_free();
  EXPECT_EQ(tables_freed, 1);
}

// Each lap needs at least one entry without the flag. If either has none, the whole set of gates
// is dropped, valid checkpoints included, and no tables are made.
TEST(TrackTimingGates, NoGatesTable) {
  struct {
    const char *name, *text;
  } cases[] = {
      {"all flagged", "firstlap:\n100000 100001\nnormallap:\n100002\n"},
      {"first lap all flagged", "firstlap:\n100000\nnormallap:\n1 2\n"},
      {"no normal lap", "firstlap:\n0 1 2\n"},
      {"no first lap", "normallap:\n0 1 2\n"},
  };
  for (auto &c : cases) {
    setup_gates();
    write_data_file("timing_gates", std::string(five_checkpoints) + c.text);
    track_timing_gates_read(path("timing_gates").c_str());
    EXPECT_EQ(track.checkpoint_count, 0) << c.name;
    EXPECT_EQ(track.checkpoints, nullptr) << c.name;
    EXPECT_EQ(track.first_lap_count + track.normal_lap_count, 0) << c.name;
    EXPECT_EQ(tables_first, -1) << c.name;
  }
  setup_gates();
  // Here the laps are fine but there is no checkpoint for index 0 to refer to.
  write_data_file("timing_gates", "firstlap:\n0\nnormallap:\n0\n");
  track_timing_gates_read(path("timing_gates").c_str());
  EXPECT_EQ(track.checkpoint_count, 0);
  track_timing_gates_read(path("absent").c_str());
  EXPECT_EQ(track.checkpoint_count, 0);
  EXPECT_EQ(track.slots.count, 0);
}

// Gates that can never be passed are refused, slips of the author warn, and
// a file that gives no gates says so.
TEST(TrackTimingGates, DoubtfulGatesWarnAndImpassableOnesAreRefused) {
  struct {
    const char *name, *text;
    // One impassable gate in a lap refuses the whole set, even when its entry is only a flagged
    // one. The same gate outside both laps just warns, and both checkpoints are kept. A negative
    // radius or a direction without a horizontal part warns but stays.
    int32_t gates;        // checkpoints kept
    const char *message;  // null: no warning about the file
  } cases[] = {
      {"good", "checkpoints:\n10 [ 0 0 0 ] [ 1 0 0 ]\nfirstlap:\n0\nnormallap:\n0\n", 1, nullptr},
      {"radius 0", "checkpoints:\n0 [ 0 0 0 ] [ 1 0 0 ]\nfirstlap:\n0\nnormallap:\n0\n", 0, "never be passed"},
      {"radius 0 flagged", "checkpoints:\n10 [ 0 0 0 ] [ 1 0 0 ]\n0 [ 5 0 0 ] [ 1 0 0 ]\nfirstlap:\n0 100001\n"
       "normallap:\n0\n", 0, "never be passed"},
      {"radius 0 unused", "checkpoints:\n10 [ 0 0 0 ] [ 1 0 0 ]\n0 [ 5 0 0 ] [ 1 0 0 ]\nfirstlap:\n0\n"
       "normallap:\n0\n", 2, "never be passed"},
      {"negative radius", "checkpoints:\n-10 [ 0 0 0 ] [ 1 0 0 ]\nfirstlap:\n0\nnormallap:\n0\n", 1, "radius -10"},
      {"zero direction", "checkpoints:\n10 [ 0 0 0 ] [ 0 1 0 ]\nfirstlap:\n0\nnormallap:\n0\n", 1, "no direction"},
      {"empty file", "", 0, "no timing gates"},
      {"blank file", " \n\n", 0, "no timing gates"},
      {"no laps", "checkpoints:\n10 [ 0 0 0 ] [ 1 0 0 ]\n", 0, "no timing gates"},
      {"slots only", "startinggate:\n[ 1 0 1 ] 0\n", 0, nullptr},
  };
  for (auto &c : cases) {
    setup_gates();
    write_data_file("timing_gates", c.text);
    message_mark mark;
    track_timing_gates_read(path("timing_gates").c_str());
    EXPECT_EQ(track.checkpoint_count, c.gates) << c.name;
    // Every case that keeps its gates has a first lap of the single entry 0, so the hook gets 1;
    // otherwise it isn't called.
    EXPECT_EQ(tables_first, c.gates ? 1 : -1) << c.name;
    // The quiet cases only forbid messages that mention the file. The streamed since()[0] is
    // evaluated only on failure, when there is a message to show.
    if (c.message) EXPECT_TRUE(mark.saw(c.message)) << c.name;
    else EXPECT_FALSE(mark.saw("timing_gates")) << c.name << ": " << mark.since()[0];
    // setup_gates creates the track lists again for each case, so the lists of this one are freed
    // first.
    track_objects_free();
  }
}

TEST(TrackTimingGates, SlotsMakeGateStatues) {
  setup_gates();
  write_data_file("timing_gates", std::string("startinggate:\n"
                                              "[ 8 0.5 4 ] 0\n"
                                              "  [ 12 0 4 ] 4 gate.jm gate.png gate.shp\n"
                                              "[ 16 0 4 ] -1.5 gate.jm\n") +
                                      five_checkpoints + "firstlap:\n0 1 2 3 4\nnormallap:\n0 1 2 3 4\n");
  track_timing_gates_read(path("timing_gates").c_str());
  ASSERT_EQ(track.slots.count, 3);
  EXPECT_EQ(track.checkpoint_count, 5);
  EXPECT_EQ(track.normal_lap_count, 5);
  const float pi = 3.14159265358979f;
  // The file's angle of 4 is wrapped as it is read, to about -2.28.
  EXPECT_NEAR(track.slots.angle[1], 4 - 2 * pi, 1e-5f);
  EXPECT_FLOAT_EQ(track.slots.position[0][1], 0.5f);
  ASSERT_EQ(track.statues.count, 3);
  // Each slot stores the index of its statue in the list, not a pointer.
  const track_statue &first = item<track_statue>(track.statues, track.slots.gate_statue[0]);
  EXPECT_STREQ(first.model_name, "@startgate.jm");
  EXPECT_STREQ(first.texture_name, "@startgate.ppm");
  EXPECT_STREQ(first.shape_name, "@startgate.shp");
  EXPECT_FLOAT_EQ(first.x, 8);
  // At angle 0 the sine is 0 and the cosine 1, so x stays 8 and z goes from 4 to 1.
  EXPECT_FLOAT_EQ(first.z, 1);  // 3 ft behind the slot
  // The fixture's ground at x = 8 is 2 high, and the slot's own 0.5 goes on top, giving 2.5.
  EXPECT_FLOAT_EQ(first.y, 8 / 8.0f + 1 + 0.5f);
  const track_statue &second = item<track_statue>(track.statues, track.slots.gate_statue[1]);
  float a = track.slots.angle[1];
  // The wrapped angle turns the same 3 ft offset, so both coordinates move here.
  EXPECT_FLOAT_EQ(second.x, 12 - 3 * sinf(a));
  EXPECT_FLOAT_EQ(second.z, 4 - 3 * cosf(a));
  EXPECT_STREQ(second.model_name, "gate.jm");
  const track_statue &third = item<track_statue>(track.statues, track.slots.gate_statue[2]);
  // Names left off the end of a line take their defaults one by one: the model is the file's, the
  // texture is not.
  EXPECT_STREQ(third.model_name, "gate.jm");
  EXPECT_STREQ(third.texture_name, "@startgate.ppm");
}

// The second slot has no angle. Reading stops there, so the first slot stays but the valid
// checkpoints and laps further down are never reached.
TEST(TrackTimingGates, ShortSlotLineEndsTheFile) {
  setup_gates();
  write_data_file("timing_gates", std::string("startinggate:\n[ 8 0 4 ] 0\n[ 1 2 3 ]\n") + five_checkpoints +
                                      "firstlap:\n0\nnormallap:\n0\n");
  track_timing_gates_read(path("timing_gates").c_str());
  EXPECT_EQ(track.slots.count, 1);
  EXPECT_EQ(track.checkpoint_count, 0);
}

TEST(TrackTimingGates, MoreThan160SlotsWarnsAndKeepsTheGates) {
  setup_gates();
  std::string text = "startinggate:\n";
  // The remainder keeps x between 0 and 29, inside the fixture's 32 ft field.
  for (int i = 0; i < 165; ++i) text += "[ " + std::to_string(i % 30) + " 0 4 ] 0\n";
  write_data_file("timing_gates", text + five_checkpoints + "firstlap:\n0\nnormallap:\n1\n");
  message_mark mark;
  track_timing_gates_read(path("timing_gates").c_str());
  EXPECT_EQ(track.slots.count, 160);
  // Surplus slot lines are passed over rather than ending the file, so the sections after them
  // still load.
  EXPECT_EQ(track.checkpoint_count, 5);
  int warnings = 0;
  for (auto &m : mark.since())
    if (m.find("160") != std::string::npos) ++warnings;
  // Five lines are too many, yet the warning comes once and not once per line.
  EXPECT_EQ(warnings, 1);
}

TEST(TrackTimingGates, WriteThenReadReproduces) {
  setup_gates();
  // Written exactly as the writer prints it, with six decimals, no spaces inside the brackets and
  // a space after each lap entry, because the result is compared byte for byte. The first slot
  // names no files, so its default statue names must not appear in the output.
  const std::string text =
      "startinggate:\n"
      "[8.000000 0.500000 4.000000] 0.250000\n"
      "[12.000000 0.000000 4.000000] -1.500000 gate.jm null gate.shp\n"
      "checkpoints:\n"
      "10.000000 [0.000000 0.000000 0.000000] [1.000000 0.000000 0.000000]\n"
      "12.500000 [16.000000 2.000000 0.000000] [0.000000 0.000000 1.000000]\n"
      "firstlap:\n"
      "0 100001 1 \n"
      "normallap:\n"
      "1 0 \n";
  write_data_file("timing_gates", text);
  track_timing_gates_read(path("timing_gates").c_str());
  ASSERT_EQ(track.slots.count, 2);
  const track_statue &custom = item<track_statue>(track.statues, track.slots.gate_statue[1]);
  // The word null in the file means no texture, unlike a name left out, which gives the default.
  // The writer has to turn it back into null.
  EXPECT_EQ(custom.texture_name, nullptr);
  ASSERT_EQ(track_timing_gates_write(), 1);
  // The read takes the data folder's file and the write goes to the user folder, so this is not
  // the input read back.
  EXPECT_EQ(saved_file("timing_gates"), text);
}

TEST(TrackTimingGates, NothingToWriteGivesAnEmptyFile) {
  setup_gates();
  track_timing_gates_read(path("absent").c_str());
  ASSERT_EQ(track_timing_gates_write(), 1);
  // Tells an empty file that was written from one that doesn't exist, since the text alone could
  // be empty for both.
  bool ok = false;
  EXPECT_EQ(kv_test_read_file(kv_test_home() + "/Kestrova/testtrack/timing_gates", &ok), "");
  EXPECT_TRUE(ok);
}
