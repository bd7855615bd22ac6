/*
 * Checks the built-in bike model table, both by walking it until the entry with an empty name and
 * by looking entries up by name. The loops over the whole table hold rules for every model, such
 * as unique names, falling gear ratios and clamped setup conversions. The named lookups pin single
 * models to literal values, file names or another model's values. The torque checks start from a
 * separate list of peaks and read the curves as samples 500 rpm apart. The table is only read, so
 * the tests can run in any order.
 */
#include "sim/bike_info.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

// Counts the entries before the terminator, whose name is the empty string. The count is compared
// with BIKE_INFO_COUNT, so a model added without raising the constant fails.
int count_models() {
  int n = 0;
  for (const bike_info *b = bike_info_table(); b->name[0]; b++) n++;
  return n;
}

// Peak of each model as listed with its gearing, for the curve checks.
const struct {
  const char *name;
  float torque;
  // A multiple of 500, because the peak is looked for at a sample of the curve: 7000 rpm is index
  // 14.
  float rpm;
} kPeaks[] = {
    {"crf450(2013)", 31, 7000},     {"kx450f(2013)", 31.2f, 7000},  {"rmz450(2013)", 33.3f, 7500},
    {"yz450f(2013)", 29.7f, 7500},  {"450sxf(2013)", 33.9f, 7500},  {"350sxf(2013)", 27.1f, 8500},
    {"crf450(2011)", 34.6f, 6500},  {"kx450f(2011)", 35.8f, 6500},  {"rmz450(2011)", 36.1f, 7000},
    {"yz450f(2011)", 33, 7000},     {"450sxf(2011)", 35.4f, 7500},  {"350sxf(2011)", 27.7f, 8000},
    {"250sx(2012)", 32.58f, 8000},  {"cr250(2007)", 32.84f, 7500},  {"kx250(2006)", 32.07f, 7500},
    {"rm250(2008)", 31.51f, 7500},  {"yz250(2012)", 29.9f, 7500},   {"crf250(2013)", 18.65f, 9000},
    {"kx250f(2013)", 19.18f, 8500}, {"rmz250(2013)", 18.52f, 8500}, {"yz250f(2013)", 18.68f, 8000},
    {"250sxf(2013)", 18.87f, 8500}, {"crf250(2009)", 20.39f, 8500}, {"kx250f(2009)", 19.79f, 8000},
    {"rmz250(2009)", 20.24f, 8500}, {"yz250f(2009)", 20.07f, 8500}, {"250sxf(2009)", 20.19f, 8500},
    {"crf250(2008)", 19.1f, 9500},  {"kx250f(2008)", 19, 8500},     {"rmz250(2008)", 19.3f, 8500},
    {"yz250f(2008)", 19, 8500},     {"cr125", 15.97f, 10000},       {"kx125", 16.81f, 9500},
    {"rm125", 16.51f, 10500},       {"yz125", 15.86f, 10000},       {"125sx", 17.41f, 10500},
    {"crf250(2007)", 19, 8000},     {"kx250f(2007)", 19.6f, 8000},  {"rmz250(2007)", 19.9f, 8000},
    {"yz250f(2007)", 18.3f, 8000},  {"yz250f_se(2006)", 18.3f, 8000}, {"rs50cr", 4.31f, 9500},
    {"rs50kx", 4.31f, 9500},        {"rs50rm", 4.31f, 9500},        {"rs50yz", 4.31f, 9500},
};

}  // namespace

TEST(BikeModels, FortyFiveUniqueModelsFoundByName) {
  ASSERT_EQ(count_models(), BIKE_INFO_COUNT);
  std::set<std::string> names;
  const std::set<std::string> classes = {"450f", "250f", "250", "125", "50"};
  for (const bike_info *b = bike_info_table(); b->name[0]; b++) {
    // insert() reports false in second when the name is already in the set, which catches a
    // duplicate.
    EXPECT_TRUE(names.insert(b->name).second) << b->name;
    EXPECT_TRUE(classes.count(b->bike_class)) << b->name;
    // The pointers are compared, so the lookup has to return the table's own entry and not a copy
    // or an earlier entry with the same name.
    EXPECT_EQ(bike_info_find(b->name), b);
  }
  // The lookup matches the whole name and its case. An old name without its year is not found
  // here, since aliases are resolved by a separate function.
  EXPECT_EQ(bike_info_find("crf250"), nullptr);
  EXPECT_EQ(bike_info_find("CRF450(2013)"), nullptr);
  EXPECT_EQ(bike_info_find(""), nullptr);
  EXPECT_EQ(bike_info_find(nullptr), nullptr);
}

TEST(BikeModels, OldNamesResolveToCurrentModels) {
  const char *old_names[] = {"crf250", "kx250f", "rmz250", "yz250f"};
  // Each old name gains the year 2008, so "crf250" becomes "crf250(2008)", and the result must
  // exist in the table.
  for (const char *old_name : old_names) {
    const char *current = bike_name_resolve_alias(old_name);
    EXPECT_EQ(std::string(current), std::string(old_name) + "(2008)");
    EXPECT_NE(bike_info_find(current), nullptr);
  }
  // A name that is not an alias comes back unchanged, so callers can pass any name through.
  EXPECT_STREQ(bike_name_resolve_alias("cr125"), "cr125");
}

TEST(BikeModels, GearsAreContiguousFromFirst) {
  for (const bike_info *b = bike_info_table(); b->name[0]; b++) {
    // The count stops at the first ratio that is not positive. The loop after it then requires the
    // remaining slots to be unused too, so a gap between two gears fails.
    int gears = 0;
    while (gears < BIKE_GEARS && b->gear_ratios[gears] > 0) gears++;
    EXPECT_GE(gears, 5) << b->name;
    for (int g = gears; g < BIKE_GEARS; g++) EXPECT_LE(b->gear_ratios[g], 0) << b->name;
    // Strictly less: two equal neighbouring ratios fail as well.
    for (int g = 1; g < gears; g++) EXPECT_LT(b->gear_ratios[g], b->gear_ratios[g - 1]) << b->name;
  }
}

TEST(BikeModels, OpenCurvesPeakWhereListedAndKeepTheirShape) {
  // Equal sizes, together with the lookup of each listed name below, keep a new model from being
  // left out of the curve checks.
  ASSERT_EQ(sizeof kPeaks / sizeof kPeaks[0], (size_t)BIKE_INFO_COUNT);
  for (const auto &peak : kPeaks) {
    const bike_info *b = bike_info_find(peak.name);
    ASSERT_NE(b, nullptr) << peak.name;
    const float *q = b->open_torque;
    const bool fifty = std::strcmp(b->bike_class, "50") == 0;
    EXPECT_EQ(q[0], fifty ? 1.0f : 5.0f) << peak.name;
    // The strict comparison keeps the first of several equal maxima, so a flat top counts at its
    // lowest speed.
    int top = 0;
    for (int i = 1; i < BIKE_TORQUE_POINTS; i++)
      if (q[i] > q[top]) top = i;
    EXPECT_EQ(top * 500.0f, peak.rpm) << peak.name;
    // The listed peaks are given to two decimals.
    EXPECT_NEAR(q[top], peak.torque, 0.005f) << peak.name;
    // Up to the peak the torque may dip, but not below its value at index 0.
    for (int i = 0; i < top; i++) EXPECT_GE(q[i], q[0]) << peak.name << " " << i;
    // The search starts at the peak and ends at the first sample that is not positive. The
    // assertion after it must come before q[zero] is read, because zero equals the array's length
    // when the curve stays positive.
    int zero = top;
    while (zero < BIKE_TORQUE_POINTS && q[zero] > 0) zero++;
    ASSERT_LT(zero, BIKE_TORQUE_POINTS) << peak.name;
    // The crossing has to fall on a sample that is exactly zero; a curve that jumps from positive
    // to negative between two samples fails.
    EXPECT_EQ(q[zero], 0.0f) << peak.name;
    // The crossing may lie from 250 rpm below the limit to 1500 above it. For a max_rpm of 13750
    // that is 13500 to 15250, so index 27 to 30.
    EXPECT_GE(zero * 500.0f, b->max_rpm - 250) << peak.name;
    EXPECT_LE(zero * 500.0f, b->max_rpm + 1500) << peak.name;
    for (int i = zero; i < BIKE_TORQUE_POINTS; i++) EXPECT_LE(q[i], 0.0f) << peak.name << " " << i;
    const float last = q[BIKE_TORQUE_POINTS - 1];
    EXPECT_LE(last, -5.5f) << peak.name;
    EXPECT_GE(last, -34.0f) << peak.name;
  }
}

TEST(BikeModels, ClosedCurvesFollowTheClass) {
  const bike_info *four = bike_info_find("kx450f(2013)");
  const bike_info *four_250 = bike_info_find("yz250f(2009)");
  const bike_info *two = bike_info_find("kx250(2006)");
  const bike_info *two_125 = bike_info_find("rm125");
  const bike_info *fifty = bike_info_find("rs50kx");
  for (int i = 0; i < BIKE_TORQUE_POINTS; i++) {
    // Exact comparison is meant: the two four-strokes must hold the same numbers, and so must the
    // two two-strokes.
    EXPECT_EQ(four->closed_torque[i], four_250->closed_torque[i]);
    EXPECT_EQ(two->closed_torque[i], two_125->closed_torque[i]);
    // The fifty copies the first four points and halves the rest, so index 5 is -0.6 where the
    // larger bike has -1.2.
    EXPECT_EQ(fifty->closed_torque[i], i < 4 ? two->closed_torque[i] : two->closed_torque[i] * 0.5f);
  }
  EXPECT_EQ(four->closed_torque[0], 2.0f);
  EXPECT_EQ(four->closed_torque[3], 0.0f);
  EXPECT_EQ(four->closed_torque[5], -1.0f);
  EXPECT_EQ(four->closed_torque[49], -23.0f);
  EXPECT_EQ(two->closed_torque[5], -1.2f);
  EXPECT_EQ(two->closed_torque[23], -10.0f);
  EXPECT_EQ(two->closed_torque[49], -23.0f);
}

TEST(BikeModels, ClassValuesAndExceptions) {
  const bike_info *a = bike_info_find("350sxf(2013)");
  const bike_info *b = bike_info_find("350sxf(2011)");
  const bike_info *ref = bike_info_find("crf450(2013)");
  EXPECT_STREQ(a->bike_class, "250f");
  EXPECT_STREQ(b->bike_class, "450f");
  // The two 350s differ in class name but share these chassis, rider and engine speed values with
  // the crf450(2013). Engine inertia is held to a literal instead.
  for (const bike_info *m : {a, b}) {
    EXPECT_EQ(m->frame_mass, ref->frame_mass);
    EXPECT_EQ(m->shock_spring_max, ref->shock_spring_max);
    EXPECT_EQ(m->max_rpm, ref->max_rpm);
    EXPECT_EQ(m->rider_mass, ref->rider_mass);
    EXPECT_EQ(m->engine_inertia, 0.0068359f);
  }
  EXPECT_EQ(bike_info_find("rm125")->max_rpm, 13750.0f);
  EXPECT_EQ(bike_info_find("rs50rm")->max_rpm, 13750.0f);
  EXPECT_EQ(bike_info_find("kx125")->max_rpm, 12750.0f);
  EXPECT_EQ(bike_info_find("rs50cr")->drive_spring, 1200.0f);
}

TEST(BikeModels, FileNamesFollowTheStem) {
  const bike_info *b = bike_info_find("crf450(2013)");
  EXPECT_STREQ(b->frame_model_file, "@crf450v2013_frame.jm");
  EXPECT_STREQ(b->bike_texture_file, "@crf450v2013.png");
  EXPECT_STREQ(b->fork_upper_model_file, "@crf450v2013_fork_upper.jm");
  EXPECT_STREQ(b->fork_lower_model_file, "@crf450v2013_fork_lower.jm");
  EXPECT_STREQ(b->swingarm_model_file, "@crf450v2013_swingarm.jm");
  EXPECT_STREQ(b->side_plates_model_file, "@crf450v2013_side_plates.jm");
  EXPECT_STREQ(b->front_plate_model_file, "@crf450v2013_front_plate.jm");
  EXPECT_STREQ(b->frame_shape_file, "@generic_frame.shp");
  EXPECT_STREQ(b->rider_shape_file, "@generic_rider.shp");
  EXPECT_STREQ(b->rider_fp_model_file, "@rider_body_fp.jm");
  // This variant has a texture of its own but shares the frame model of the plain yz250f. In the
  // same way rs50kx takes its swingarm from kx125.
  EXPECT_STREQ(bike_info_find("yz250f_se(2006)")->bike_texture_file, "@yz250f_se.png");
  EXPECT_STREQ(bike_info_find("yz250f_se(2006)")->frame_model_file, "@yz250f_frame.jm");
  EXPECT_STREQ(bike_info_find("rs50kx")->swingarm_model_file, "@kx125_swingarm.jm");
}

TEST(BikeModels, SetupConversionsInMenuUnits) {
  for (const bike_info *b = bike_info_table(); b->name[0]; b++) {
    // The second argument is a fraction of the setting's range. The oil level in millimetres falls
    // as the fraction rises, from 127 at 0 to 76.2 at 1.
    EXPECT_NEAR(bike_info_fork_oil_level_mm(b, 0), 127.0f, 1e-4f) << b->name;
    EXPECT_NEAR(bike_info_fork_oil_level_mm(b, 1), 76.2f, 1e-4f) << b->name;
    // Fractions outside 0 to 1 are clamped to the nearer end.
    EXPECT_EQ(bike_info_fork_oil_level_mm(b, 5), bike_info_fork_oil_level_mm(b, 1));
    EXPECT_EQ(bike_info_fork_oil_level_mm(b, -1), bike_info_fork_oil_level_mm(b, 0));
  }
  const bike_info *b = bike_info_find("kx450f(2011)");
  EXPECT_NEAR(bike_info_fork_spring_kg_mm(b, 0), 0.28f, 1e-5f);
  EXPECT_NEAR(bike_info_fork_preload_mm(b, 1), 25.4f, 1e-4f);
  EXPECT_NEAR(bike_info_shock_preload_mm(b, 1), 8.382f, 1e-4f);
  // Halfway is the mean of the two end rates, 3830.22, which the factor turns into about 5.7
  // kg/mm.
  EXPECT_NEAR(bike_info_shock_spring_kg_mm(b, 0.5f), (2486.2852f + 5174.1611f) / 2 * 0.0014881639448175144, 1e-4);
  EXPECT_EQ(bike_info_front_sprocket(b), 13.0f);
  EXPECT_EQ(bike_info_rear_sprocket(b), 50.0f);
}
