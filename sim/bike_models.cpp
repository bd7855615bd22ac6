/*
 * Builds, on first use, one constant table of bike models out of three sources: a row per class
 * for masses, suspension and engine limits, a row per model for gearing, torque peak and file
 * stem, and fixed rest-pose geometry shared by them all. build_model merges the three into one
 * bike_info and derives its two torque curves, which are sampled every 500 rpm. The lookups walk
 * the finished table up to its empty-named end entry, so they need no count. Old names must go
 * through bike_name_resolve_alias before bike_info_find, which matches exactly. The setup
 * functions at the end only read an entry and convert its stored foot-based values to menu units.
 */
#include <cmath>
#include <cstdio>
#include <cstring>

#include "sim/bike_info.h"

// The model table. Every model shares the rest-pose geometry; masses,
// suspension, engine and shift points follow the class; gearing, the
// open-throttle torque peak and the file stem are per model.
//
// Open-throttle curves: five models (one per class) carry a measured curve.
// Every other model's curve is made from the measured curve of its class by
// one rule (see open_curve_from_base): the rpm axis is stretched piecewise so
// that the base curve's peak lands on the model's peak rpm and the base
// curve's zero crossing lands at the same distance from the model's max rpm
// as in the base model (rounded up to the 500 rpm grid); the values of the
// rising part are scaled about the starting value so that the peak becomes
// the model's peak torque, the falling part is scaled proportionally (so it
// still ends at exactly 0) and the negative tail keeps its values, squeezed
// or stretched to end at 24500 rpm. So every curve starts at its class's
// starting value, peaks exactly at its listed rpm and value, reaches 0 near
// its max rpm and stays at or below 0 beyond, ending at its class's value.

namespace {

// Measured open-throttle curves, 0 to 24500 rpm in steps of 500.
const float open_crf450_2013[BIKE_TORQUE_POINTS] = {5.0f, 5.0f, 5.0f, 5.0f, 5.0f, 8.0f, 11.0f, 14.1f, 22.2f, 22.5f, 25.8f, 29.3f, 30.2f, 30.7f, 31.0f, 30.9f, 30.1f, 29.3f, 27.2f, 25.6f, 24.2f, 21.9f, 18.8f, 14.4f, 0.0f, -10.0f, -11.0f, -12.0f, -13.0f, -14.0f, -15.0f, -16.0f, -17.0f, -18.0f, -19.0f, -20.0f, -21.0f, -22.0f, -23.0f, -24.0f, -25.0f, -26.0f, -27.0f, -28.0f, -29.0f, -30.0f, -31.0f, -32.0f, -33.0f, -34.0f};
// Peaks at sample 15 (7500 rpm) and reaches 0 at sample 21 (10500 rpm), which is exactly the base
// max rpm of its class row, so curves made from it reach 0 at the model's own max rpm.
const float open_cr250_2007[BIKE_TORQUE_POINTS] = {5.0f, 5.0f, 5.0f, 5.0f, 7.5f, 12.5f, 17.51f, 20.56f, 22.45f, 21.83f, 25.74f, 28.07f, 28.62f, 30.14f, 31.59f, 32.84f, 30.79f, 27.87f, 22.99f, 17.03f, 9.401f, 0.0f, -10.0f, -10.5f, -11.0f, -11.5f, -12.0f, -12.5f, -13.0f, -13.5f, -14.0f, -14.5f, -15.0f, -15.5f, -16.0f, -16.5f, -17.0f, -17.5f, -18.0f, -18.5f, -19.0f, -19.5f, -20.0f, -20.5f, -21.0f, -21.5f, -22.0f, -22.5f, -23.0f, -23.5f};
// The top is nearly flat, 18.61 at sample 16 against 18.65 at sample 18, and the peak search takes
// the larger one, 9000 rpm. The curve reaches 0 at 14000 rpm, 750 above the class's base max rpm
// of 13250.
const float open_crf250_2013[BIKE_TORQUE_POINTS] = {5.0f, 5.0f, 5.0f, 5.0f, 5.0f, 6.4f, 7.9f, 9.4f, 10.8f, 11.5f, 11.76f, 11.46f, 12.55f, 13.84f, 16.46f, 18.35f, 18.61f, 18.58f, 18.65f, 18.35f, 18.15f, 17.22f, 16.39f, 15.14f, 14.51f, 13.88f, 12.95f, 12.0f, 0.0f, -13.5f, -14.0f, -14.5f, -15.0f, -15.5f, -16.0f, -16.5f, -17.0f, -17.5f, -18.0f, -18.5f, -19.0f, -19.5f, -20.0f, -20.5f, -21.0f, -21.5f, -22.0f, -22.5f, -23.0f, -23.5f};
// Samples 26 and 27 are both 0. The search for the zero crossing stops at the first, 13000 rpm, so
// the second belongs to the tail.
const float open_cr125[BIKE_TORQUE_POINTS] = {5.0f, 5.0f, 5.0f, 5.0f, 5.0f, 5.7f, 6.4f, 7.2f, 7.9f, 8.6f, 9.454f, 10.22f, 10.33f, 10.67f, 11.4f, 12.47f, 13.26f, 14.15f, 14.76f, 15.81f, 15.97f, 15.91f, 15.76f, 15.12f, 12.74f, 2.101f, 0.0f, 0.0f, -1.0f, -1.0f, -2.0f, -2.0f, -3.0f, -3.0f, -4.0f, -4.0f, -5.0f, -5.0f, -6.0f, -6.0f, -7.0f, -7.0f, -8.0f, -8.0f, -9.0f, -9.0f, -10.0f, -10.0f, -11.0f, -11.0f};
// The fall after the peak at 9500 rpm is not steady (3.601, then 3.772), and derived curves
// inherit that bump. It reaches 0 at 13500 rpm, 750 above the base max rpm.
const float open_rs50cr[BIKE_TORQUE_POINTS] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.101f, 1.91f, 1.751f, 2.02f, 2.101f, 2.311f, 2.823f, 3.584f, 4.143f, 4.312f, 3.729f, 3.601f, 3.772f, 3.562f, 2.67f, 1.681f, 0.808f, 0.0f, -0.5f, -0.5f, -1.0f, -1.0f, -1.5f, -1.5f, -2.0f, -2.0f, -2.5f, -2.5f, -3.0f, -3.0f, -3.5f, -3.5f, -4.0f, -4.0f, -4.5f, -4.5f, -5.0f, -5.0f, -5.5f, -5.5f};

// What the models of one class have in common. base_curve and base_max_rpm belong together: the
// gap between the curve's zero crossing and base_max_rpm is carried over to each model derived
// from it, so replacing a curve means checking that number too.
struct class_row {
  const char *bike_class;
  const float *base_curve;  // measured curve of the class
  float base_max_rpm;       // max rpm of the model that curve was measured on
  float frame_mass, fork_mass, fork_spring_min, fork_spring_max, fork_rebound, swingarm_mass;
  float shock_spring_min, shock_spring_max, shock_rebound, engine_inertia, drive_spring, drive_damping;
  float shift_down_rpm, shift_up_rpm, max_rpm, rider_mass;
};

// Initialisers are positional, so their order must follow class_row. The first row doubles as the
// fallback of find_class, so moving another class to the front changes what an unknown class gets.
const class_row class_rows[] = {
    {"450f", open_crf450_2013, 12000, 4.735f, 0.703125f, 376.30261f, 913.87781f, 32, 0.5025f, 2486.2852f, 5174.1611f,
     650, 0.0088501f, 7500, 0.75f, 6000, 10500, 12000, 5.46875f},
    {"250", open_cr250_2007, 10500, 4.365625f, 0.75375f, 322.5451f, 860.1203f, 30, 0.589375f, 2083.1038f, 4770.9795f,
     600, 0.0068359f, 7500, 0.75f, 6000, 9000, 10500, 5.46875f},
    {"250f", open_crf250_2013, 13250, 4.24f, 0.703125f, 335.9845f, 873.55969f, 30, 0.504375f, 2217.4976f, 4905.3735f,
     600, 0.0048828f, 7500, 0.75f, 8000, 12500, 13250, 4.6875f},
    {"125", open_cr125, 12750, 3.65375f, 0.7396875f, 322.5451f, 860.1203f, 30, 0.541875f, 1814.3163f, 4502.1919f, 600,
     0.0048828f, 7500, 0.75f, 9400, 12000, 12750, 4.6875f},
    {"50", open_rs50cr, 12750, 3.34125f, 0.7396875f, 309.10574f, 846.68091f, 30, 0.541875f, 1814.3163f, 4502.1919f,
     600, 0.0011902f, 1200, 1.0f, 9400, 12000, 12750, 4.6875f},
};

// What differs from model to model. stem is the start of the model's file names and may be shared:
// both kx450f years use one set of files, and rs50cr uses those of cr125. peak_rpm has to be a
// multiple of 500 for the peak to land on a sample of the curve.
struct model_row {
  const char *name;
  const char *bike_class;
  const char *stem;
  float primary_ratio;
  float front_sprocket, rear_sprocket;
  float gears[BIKE_GEARS];
  float peak_torque;
  float peak_rpm;
};

// The order here is the order of the public table. Names are also matched as text by the alias
// list, the measured-curve list and the special cases in build_model, so a rename must be made
// there as well. There must be BIKE_INFO_COUNT rows: one too few still compiles, but leaves a null
// name that build_model passes to string functions. A sixth gear of 0 marks a five-speed box.
const model_row model_rows[BIKE_INFO_COUNT] = {
    {"crf450(2013)", "450f", "crf450v2013", 2.73913f, 13, 48, {1.8f, 1.470588f, 1.235294f, 1.05f, 0.9090909f, 0}, 31.0f, 7000},
    {"kx450f(2013)", "450f", "kx450f", 2.727273f, 13, 50, {1.75f, 1.411765f, 1.1875f, 1, 0.875f, 0}, 31.2f, 7000},
    {"rmz450(2013)", "450f", "rmz450", 2.625f, 13, 50, {1.8f, 1.470588f, 1.235294f, 1.05f, 0.9090909f, 0}, 33.3f, 7500},
    {"yz450f(2013)", "450f", "yz450f", 2.652174f, 13, 48, {1.928571f, 1.533333f, 1.277778f, 1.090909f, 0.952381f, 0}, 29.7f, 7500},
    {"450sxf(2013)", "450f", "450sxfv2013", 2.375f, 14, 50, {2, 1.666667f, 1.4f, 1.181818f, 1, 0}, 33.9f, 7500},
    {"350sxf(2013)", "250f", "350sxfv2013", 3.041667f, 14, 50, {2, 1.625f, 1.333333f, 1.142857f, 0.9545454f, 0}, 27.1f, 8500},
    {"crf450(2011)", "450f", "crf450", 2.73913f, 13, 48, {1.8f, 1.470588f, 1.235294f, 1.05f, 0.9090909f, 0}, 34.6f, 6500},
    {"kx450f(2011)", "450f", "kx450f", 2.727273f, 13, 50, {1.75f, 1.411765f, 1.1875f, 1, 0.875f, 0}, 35.8f, 6500},
    {"rmz450(2011)", "450f", "rmz450", 2.625f, 13, 50, {1.8f, 1.470588f, 1.235294f, 1.05f, 0.9090909f, 0}, 36.1f, 7000},
    {"yz450f(2011)", "450f", "yz450f", 2.652174f, 13, 48, {1.928571f, 1.533333f, 1.277778f, 1.090909f, 0.952381f, 0}, 33.0f, 7000},
    {"450sxf(2011)", "450f", "450sxf", 2.551724f, 14, 52, {2.125f, 1.631579f, 1.3f, 1.086957f, 0.9230769f, 0}, 35.4f, 7500},
    {"350sxf(2011)", "450f", "350sxf", 3.041667f, 14, 50, {2, 1.625f, 1.333333f, 1.142857f, 0.9545454f, 0}, 27.7f, 8000},
    {"250sx(2012)", "250", "250sx", 2.769231f, 13, 48, {2, 1.6f, 1.333333f, 1.142857f, 0.9545454f, 0}, 32.58f, 8000},
    {"cr250(2007)", "250", "cr250", 3.0f, 13, 49, {1.8f, 1.470588f, 1.210526f, 1, 0.8695652f, 0}, 32.84f, 7500},
    {"kx250(2006)", "250", "kx250", 3.0f, 13, 51, {1.8f, 1.4375f, 1.176471f, 1, 0.8695652f, 0}, 32.07f, 7500},
    {"rm250(2008)", "250", "rm250", 3.0f, 13, 50, {1.8f, 1.470588f, 1.210526f, 1, 0.8695652f, 0}, 31.51f, 7500},
    {"yz250(2012)", "250", "yz250", 3.0f, 14, 50, {1.928571f, 1.533333f, 1.277778f, 1.090909f, 0.952381f, 0}, 29.9f, 7500},
    {"crf250(2013)", "250f", "crf250v2010", 3.166667f, 13, 49, {2.357143f, 1.882353f, 1.55f, 1.333333f, 1.136364f, 0}, 18.65f, 9000},
    {"kx250f(2013)", "250f", "kx250fv2013", 3.35f, 13, 50, {2.142857f, 1.75f, 1.444444f, 1.235294f, 1.045455f, 0}, 19.18f, 8500},
    {"rmz250(2013)", "250f", "rmz250v2010", 3.315789f, 13, 49, {2.153846f, 1.764706f, 1.470588f, 1.238095f, 1.090909f, 0}, 18.52f, 8500},
    {"yz250f(2013)", "250f", "yz250fv2010", 3.352941f, 13, 50, {2.142857f, 1.75f, 1.444444f, 1.222222f, 1.041667f, 0}, 18.68f, 8000},
    {"250sxf(2013)", "250f", "250sxfv2013", 3.041667f, 13, 50, {2.461539f, 2, 1.647059f, 1.368421f, 1.190476f, 1.090909f}, 18.87f, 8500},
    {"crf250(2009)", "250f", "crf250", 3.166667f, 13, 51, {2.142857f, 1.75f, 1.45f, 1.227273f, 1.041667f, 0}, 20.39f, 8500},
    {"kx250f(2009)", "250f", "kx250f", 3.35f, 13, 48, {2.142857f, 1.785714f, 1.444444f, 1.2f, 1.052632f, 0}, 19.79f, 8000},
    {"rmz250(2009)", "250f", "rmz250", 3.210526f, 13, 48, {2.153846f, 1.764706f, 1.470588f, 1.238095f, 1.090909f, 0}, 20.24f, 8500},
    {"yz250f(2009)", "250f", "yz250f", 3.352941f, 13, 48, {2.142857f, 1.75f, 1.45f, 1.227273f, 1.041667f, 0}, 20.07f, 8500},
    {"250sxf(2009)", "250f", "250sxf", 3.090909f, 13, 48, {2.461539f, 2, 1.647059f, 1.368421f, 1.190476f, 1.090909f}, 20.19f, 8500},
    {"crf250(2008)", "250f", "crf250", 3.166667f, 13, 51, {2.142857f, 1.75f, 1.45f, 1.227273f, 1.041667f, 0}, 19.1f, 9500},
    {"kx250f(2008)", "250f", "kx250f", 3.35f, 13, 48, {2.142857f, 1.785714f, 1.444444f, 1.2f, 1.052632f, 0}, 19.0f, 8500},
    {"rmz250(2008)", "250f", "rmz250", 3.210526f, 13, 48, {2.153846f, 1.764706f, 1.470588f, 1.238095f, 1.090909f, 0}, 19.3f, 8500},
    {"yz250f(2008)", "250f", "yz250f", 3.352941f, 13, 48, {2.142857f, 1.75f, 1.45f, 1.227273f, 1.041667f, 0}, 19.0f, 8500},
    {"cr125", "125", "cr125", 3.15f, 13, 52, {2.357143f, 1.866667f, 1.578947f, 1.294118f, 1.133333f, 0}, 15.97f, 10000},
    {"kx125", "125", "kx125", 3.2f, 13, 51, {2.384615f, 1.857143f, 1.529412f, 1.294118f, 1.125f, 1}, 16.81f, 9500},
    {"rm125", "125", "rm125", 3.368421f, 12, 50, {2.071429f, 1.6875f, 1.444444f, 1.2f, 1.052632f, 0.95f}, 16.51f, 10500},
    {"yz125", "125", "yz125", 3.368421f, 13, 48, {2.384615f, 1.933333f, 1.588235f, 1.352941f, 1.2f, 1.095238f}, 15.86f, 10000},
    {"125sx", "125", "125sx", 3.043478f, 13, 50, {2.461539f, 2, 1.647059f, 1.4f, 1.210526f, 1.090909f}, 17.41f, 10500},
    {"crf250(2007)", "250f", "crf250", 3.166667f, 13, 51, {2.142857f, 1.75f, 1.45f, 1.227273f, 1.041667f, 0}, 19.0f, 8000},
    {"kx250f(2007)", "250f", "kx250f", 3.35f, 13, 48, {2.142857f, 1.785714f, 1.444444f, 1.2f, 1.052632f, 0}, 19.6f, 8000},
    {"rmz250(2007)", "250f", "rmz250", 3.210526f, 13, 48, {2.153846f, 1.764706f, 1.470588f, 1.238095f, 1.090909f, 0}, 19.9f, 8000},
    {"yz250f(2007)", "250f", "yz250f", 3.352941f, 13, 48, {2.142857f, 1.75f, 1.45f, 1.227273f, 1.041667f, 0}, 18.3f, 8000},
    {"yz250f_se(2006)", "250f", "yz250f", 3.352941f, 13, 48, {2.142857f, 1.75f, 1.45f, 1.227273f, 1.041667f, 0}, 18.3f, 8000},
    {"rs50cr", "50", "cr125", 3.714286f, 12, 55, {3.090909f, 2, 1.5f, 1.2f, 1.045455f, 0.9565217f}, 4.31f, 9500},
    {"rs50kx", "50", "kx125", 3.714286f, 12, 55, {3.090909f, 2, 1.5f, 1.2f, 1.045455f, 0.9565217f}, 4.31f, 9500},
    {"rs50rm", "50", "rm125", 3.714286f, 12, 55, {3.090909f, 2, 1.5f, 1.2f, 1.045455f, 0.9565217f}, 4.31f, 9500},
    {"rs50yz", "50", "yz125", 3.714286f, 12, 55, {3.090909f, 2, 1.5f, 1.2f, 1.045455f, 0.9565217f}, 4.31f, 9500},
};

// Four pairs mirrored in x, then a single point on the centre line. Each table entry points at
// this one array instead of holding a copy.
const float skin_points[BIKE_SKIN_POINTS][3] = {
    {-1.456f, 0.875f, 0.01f}, {1.456f, 0.875f, 0.01f},   {-0.556f, 0.875f, 0.01f},
    {0.556f, 0.875f, 0.01f},  {-0.269f, -2.208f, 0.01f}, {0.269f, -2.208f, 0.01f},
    {-0.269f, -0.88f, 0.01f}, {0.269f, -0.88f, 0.01f},   {0.0f, -0.88f, 0.01f},
};

// Finds a class row by exact text and never returns null: an unknown class quietly gets the 450f
// row, so a misspelt class in model_rows shows up as wrong masses and limits rather than as a
// failure.
const class_row *find_class(const char *bike_class) {
  for (const class_row &row : class_rows)
    if (std::strcmp(row.bike_class, bike_class) == 0) return &row;
  return &class_rows[0];
}

void set3(float out[3], float x, float y, float z) {
  out[0] = x;
  out[1] = y;
  out[2] = z;
}

// Closed-throttle curves: 2, 2, 1, 0, then pairs falling by 1 from -1 to -23
// for the four-strokes; the two-strokes fall more gently at first; the 50s
// use half of the two-stroke values from 2000 rpm on.
void closed_curve(float out[BIKE_TORQUE_POINTS], const char *bike_class) {
  // Samples 0 to 21, that is 0 to 10500 rpm. It ends at -9 so that the common formula, which gives
  // -10 at sample 22, carries on without a jump.
  static const float two_stroke_start[22] = {2,     2,    1,     0,     -1,    -1.2f, -1.4f, -1.6f, -1.8f, -2, -2.25f,
                                             -2.5f, -2.75f, -3, -3.33f, -3.67f, -4,    -5,    -6,    -7,    -8, -9};
  // Classes other than these two take the two-stroke start, including any class text that is not
  // recognised.
  const bool four_stroke = std::strcmp(bike_class, "450f") == 0 || std::strcmp(bike_class, "250f") == 0;
  const bool fifty = std::strcmp(bike_class, "50") == 0;
  // The formula relies on integer division to make pairs: samples 4 and 5 both give -(2 - 1) = -1,
  // samples 6 and 7 give -2, and sample 49 gives -(24 - 1) = -23.
  for (int i = 0; i < BIKE_TORQUE_POINTS; i++) {
    float v;
    if (!four_stroke && i < 22) v = two_stroke_start[i];
    else if (i < 2) v = 2;
    else if (i == 2) v = 1;
    else if (i == 3) v = 0;
    else v = -(float)(i / 2 - 1);
    // Sample 4 is 2000 rpm. The halving also covers the part from the common formula, so a 50 ends
    // at -11.5 instead of -23.
    if (fifty && i >= 4) v *= 0.5f;
    out[i] = v;
  }
}

// Reads a curve between its samples by linear interpolation, holding the end values outside 0 to
// 24500 rpm. For 6600 rpm x is 13.2, so the result lies a fifth of the way from sample 13 to
// sample 14. The upper check must come before the interpolation, which reads sample i + 1.
double base_at(const float *base, double rpm) {
  double x = rpm / 500.0;
  if (x <= 0) return base[0];
  int i = (int)x;
  if (i >= BIKE_TORQUE_POINTS - 1) return base[BIKE_TORQUE_POINTS - 1];
  double f = x - i;
  return base[i] + (base[i + 1] - (double)base[i]) * f;
}

// See the top of the file for the rule.
void open_curve_from_base(float out[BIKE_TORQUE_POINTS], const float *base, float base_max_rpm, float max_rpm,
                          float peak_torque, float peak_rpm) {
  const double top = 500.0 * (BIKE_TORQUE_POINTS - 1);
  // The strict comparison keeps the first of equal maxima.
  int base_peak = 0;
  for (int i = 1; i < BIKE_TORQUE_POINTS; i++)
    if (base[i] > base[base_peak]) base_peak = i;
  // Starts at the peak and stops at the first sample that is 0 or below, or at the last sample if
  // the curve never gets there.
  int base_zero = base_peak;
  while (base_zero < BIKE_TORQUE_POINTS - 1 && base[base_zero] > 0) base_zero++;
  // The divisions below need a base peak above the starting value and a model peak rpm above 0,
  // below the zero crossing. A base curve that only falls would make bv equal start and divide by
  // zero.
  const double start = base[0], bp = 500.0 * base_peak, bz = 500.0 * base_zero, bv = base[base_peak];
  // Keeps the base curve's distance between max rpm and zero crossing, then rounds up to a sample
  // so that one sample is exactly 0. For 350sxf(2013), with a max rpm of 12000 on the 250f curve:
  // 12000 + (14000 - 13250) = 12750, which becomes 13000.
  const double zero = std::ceil((max_rpm + (bz - base_max_rpm)) / 500.0) * 500.0;
  for (int i = 0; i < BIKE_TORQUE_POINTS; i++) {
    const double rpm = 500.0 * i;
    double v;
    // An exact comparison works because both sides are whole multiples of 500. It also puts the
    // listed torque in place without rounding from the scaling.
    if (rpm == peak_rpm) {
      v = peak_torque;
    } else if (rpm < peak_rpm) {
      // Scaling the height above start, not the value itself, leaves the value at 0 rpm unchanged.
      // For rmz450(2013) at 7000 rpm the base is read at 7000 * 7000 / 7500 = 6533 rpm, about
      // 30.72, giving 5 + 25.72 * 28.3 / 26, or about 33.0, just under its peak of 33.3.
      v = start + (base_at(base, rpm * bp / peak_rpm) - start) * (peak_torque - start) / (bv - start);
    } else if (rpm <= zero) {
      // Here the value itself is scaled, so the base's 0 stays 0 at the crossing. For rmz450(2013)
      // at 10000 rpm the base is read at 7000 + 2500 * 5000 / 4500 = 9778 rpm, about 24.8, and
      // 24.8 * 33.3 / 31 gives about 26.7.
      v = base_at(base, bp + (rpm - peak_rpm) * (bz - bp) / (zero - peak_rpm)) * peak_torque / bv;
    } else {
      // Torque is not scaled here, only the rpm axis. For 350sxf(2013) at 13500 rpm the base is
      // read at 14000 + 500 * 10500 / 11500 = 14457 rpm, about -12.3. With zero at the top of the
      // range this branch is not reached, so top - zero is never a zero divisor.
      v = base_at(base, bz + (rpm - zero) * (top - bz) / (top - zero));
    }
    out[i] = (float)v;
  }
}

// out must have room for BIKE_FILE_NAME_CHARS, since the pointer carries no size. A longer name is
// cut to 39 characters and still terminated.
void copy_name(char *out, const char *text) { std::snprintf(out, BIKE_FILE_NAME_CHARS, "%s", text); }

// Same size rule as copy_name. The longest names made here, such as "@crf450v2013_side_plates.jm",
// take 27 characters, so there is room for somewhat longer stems.
void stem_name(char *out, const char *stem, const char *suffix) {
  std::snprintf(out, BIKE_FILE_NAME_CHARS, "@%s%s", stem, suffix);
}

// Fills one entry from its model row, its class row and the shared constants. The order matters in
// one place: max_rpm must be final before the open-throttle curve is made, because the curve's
// zero crossing depends on it.
void build_model(bike_info *b, const model_row &m) {
  // Clears first, so a field added to bike_info but not yet set below reads as 0, null or empty
  // text.
  std::memset(b, 0, sizeof *b);
  std::snprintf(b->name, sizeof b->name, "%s", m.name);
  std::snprintf(b->bike_class, sizeof b->bike_class, "%s", m.bike_class);
  // The 350s carry the 450 row (whatever their class text says) with the
  // 250 two-stroke's engine inertia.
  const bool is_350 = std::strncmp(m.name, "350sxf", 6) == 0;
  // This row gives the masses, springs, shift points and rpm limit. The torque curves are chosen
  // further down by the model's own class text, so 350sxf(2013) has 450f limits but a curve shaped
  // like the 250f one.
  const class_row &c = *find_class(is_350 ? "450f" : m.bike_class);

  // Positions up to the fork are rest-pose coordinates in one common frame. As the bike faces -z,
  // the front axle has the smaller z, and the wheelbase is 6.0 - 1.11 = 4.89 feet.
  set3(b->front_axle, 0, 1.09f, 1.11f);
  b->front_rim_radius = 0.8333333f;
  b->front_tube_radius = 0.3333333f;
  b->front_tyre_mass = 0.40625f;
  b->front_hub_radius = 0.5f;
  b->front_hub_mass = 0.15625f;
  set3(b->rear_axle, 0, 1.04f, 6.0f);
  b->rear_rim_radius = 0.75f;
  b->rear_tube_radius = 0.3333333f;
  b->rear_tyre_mass = 0.46875f;
  b->rear_hub_radius = 0.5f;
  b->rear_hub_mass = 0.3125f;
  set3(b->frame_pos, 0, 1.98f, 3.6f);
  b->frame_mass = c.frame_mass;
  set3(b->frame_box, 0.8333333f, 1.6666667f, 1.6666667f);
  set3(b->steering_head, 0, 2.9f, 2.16f);
  set3(b->swingarm_pos, 0, 1.34f, 4.99f);
  set3(b->swingarm_pivot, 0, 1.58f, 4.17f);
  set3(b->fork_lower_pos, 0, 1.77f, 1.59f);
  b->fork_width = 0.8333333f;
  b->fork_length = 3.0f;
  b->fork_mass = c.fork_mass;
  b->fork_spring_min = c.fork_spring_min;
  b->fork_spring_max = c.fork_spring_max;
  b->fork_preload_min = 0;
  b->fork_preload_max = 0.0833333f;
  // The minimum is the larger number on purpose of the scale: adjustment 0 gives 0.4166667 feet
  // (127 mm) and adjustment 1 gives 0.25 feet (76.2 mm). Code that clamps between the two must not
  // assume min <= max.
  b->fork_oil_level_min = 0.4166667f;
  b->fork_oil_level_max = 0.25f;
  b->fork_compression = 60;
  b->fork_rebound = c.fork_rebound;
  b->fork_travel = 1.0f;
  b->swingarm_mass = c.swingarm_mass;
  b->shock_spring_min = c.shock_spring_min;
  b->shock_spring_max = c.shock_spring_max;
  b->shock_preload_min = 0;
  b->shock_preload_max = 0.0275f;
  b->shock_compression = 800;
  b->shock_rebound = c.shock_rebound;
  b->swingarm_travel = 0.55f;
  b->shock_ratio_top = 0.6153846f;
  b->shock_ratio_bottom = 0.6153846f;
  b->primary_ratio = m.primary_ratio;
  b->front_sprocket = m.front_sprocket;
  b->rear_sprocket = m.rear_sprocket;
  // All six places are copied, including the 0 that marks a missing sixth gear, so users of the
  // ratios must check for values <= 0 before dividing by or selecting one.
  for (int g = 0; g < BIKE_GEARS; g++) b->gear_ratios[g] = m.gears[g];
  b->engine_inertia = is_350 ? 0.0068359f : c.engine_inertia;
  b->drive_spring = c.drive_spring;
  b->drive_damping = c.drive_damping;
  closed_curve(b->closed_torque, m.bike_class);
  b->shift_down_rpm = c.shift_down_rpm;
  b->shift_up_rpm = c.shift_up_rpm;
  b->max_rpm = c.max_rpm;
  // Only the limit is raised; the shift points stay those of the class. Coming before the curve is
  // made, it also moves the zero crossing: rm125 gets 13750 + 250 = 14000 rpm instead of 13000.
  if (std::strcmp(m.name, "rm125") == 0 || std::strcmp(m.name, "rs50rm") == 0) b->max_rpm = 13750;

  // The measured curves belong to the first model of each class that has one.
  const class_row &curve_class = *find_class(m.bike_class);
  static const struct {
    const char *name;
    const float *curve;
  } measured[] = {{"crf450(2013)", open_crf450_2013},
                  {"cr250(2007)", open_cr250_2007},
                  {"crf250(2013)", open_crf250_2013},
                  {"cr125", open_cr125},
                  {"rs50cr", open_rs50cr}};
  // A model in the list above gets its curve copied unchanged, and the peak columns of its row are
  // then not used: rs50cr lists 4.31 but its curve reaches 4.312. Other models get a curve
  // stretched from that of their class.
  const float *own = nullptr;
  for (const auto &entry : measured)
    if (std::strcmp(entry.name, m.name) == 0) own = entry.curve;
  if (own)
    std::memcpy(b->open_torque, own, sizeof b->open_torque);
  else
    open_curve_from_base(b->open_torque, curve_class.base_curve, curve_class.base_max_rpm, b->max_rpm, m.peak_torque,
                         m.peak_rpm);

  set3(b->rider_slide_dir, 0, 0.0833333f, 0.0833333f);
  set3(b->rider_pos, 0, 4.5f, 4.12f);
  b->rider_slide_min = -0.6666667f;
  b->rider_slide_max = 0.5f;
  b->rider_mass = c.rider_mass;

  stem_name(b->frame_model_file, m.stem, "_frame.jm");
  copy_name(b->frame_shape_file, "@generic_frame.shp");
  // This model shares the stem, and so the shapes, of the other yz250f rows; only its texture
  // differs.
  if (std::strcmp(m.name, "yz250f_se(2006)") == 0)
    copy_name(b->bike_texture_file, "@yz250f_se.png");
  else
    stem_name(b->bike_texture_file, m.stem, ".png");
  stem_name(b->fork_upper_model_file, m.stem, "_fork_upper.jm");
  copy_name(b->fork_upper_shape_file, "@generic_fork_upper.shp");
  stem_name(b->fork_lower_model_file, m.stem, "_fork_lower.jm");
  copy_name(b->fork_lower_shape_file, "@generic_fork_lower.shp");
  stem_name(b->swingarm_model_file, m.stem, "_swingarm.jm");
  copy_name(b->swingarm_shape_file, "@generic_swingarm.shp");
  copy_name(b->front_wheel_model_file, "@front_wheel.jm");
  copy_name(b->front_wheel_shape_file, "@front_wheel.shp");
  copy_name(b->rear_wheel_model_file, "@rear_wheel.jm");
  copy_name(b->rear_wheel_shape_file, "@rear_wheel.shp");
  copy_name(b->wheels_texture_file, "@wheels.png");
  copy_name(b->head_model_file, "@rider_head.jm");
  copy_name(b->head_texture_file, "@rider_head.png");
  copy_name(b->rider_model_file, "@rider_body.jm");
  copy_name(b->rider_fp_model_file, "@rider_body_fp.jm");
  copy_name(b->rider_shape_file, "@generic_rider.shp");
  copy_name(b->rider_texture_file, "@rider_body.png");
  stem_name(b->side_plates_model_file, m.stem, "_side_plates.jm");
  stem_name(b->front_plate_model_file, m.stem, "_front_plate.jm");
  copy_name(b->rider_plate_model_file, "@rider_plate.jm");

  // The two sides are mirror images in x. Facing -z with y up puts the left side at negative x,
  // and index 0 is the left in each of these arrays.
  for (int side = 0; side < 2; side++) {
    const float s = side == 0 ? -1.0f : 1.0f;  // left first
    set3(b->shoulders[side], s * 0.556f, 0.5803751f, -0.6545141f);
    set3(b->hips[side], s * 0.269f, -0.5708867f, 0.6706067f);
    set3(b->grips[side], s * 1.097f, 1.145f, 0.753f);
    set3(b->pegs[side], s * 0.6f, -0.557f, 0.584f);
  }
  b->upper_arm = 0.9f;
  b->forearm = 1.15f;
  b->thigh = 1.328f;
  b->shin = 1.701f;
  // Points at static storage, so a copied bike_info shares the same points and the pointer stays
  // valid for the whole run.
  b->skin_points = skin_points;
}

// Holds the entries and one more as the end mark. Its constructor does all the building, so that a
// single static object is enough to build the table once.
struct built_table {
  bike_info entries[BIKE_INFO_COUNT + 1];
  built_table() {
    for (int i = 0; i < BIKE_INFO_COUNT; i++) build_model(&entries[i], model_rows[i]);
    // The empty name ends the walk in bike_info_find and in any caller that loops without the
    // count.
    std::memset(&entries[BIKE_INFO_COUNT], 0, sizeof entries[BIKE_INFO_COUNT]);
  }
};

// Clamps t, then interpolates. It does not need a < b, which the fork oil level range relies on.
float lerp01(float a, float b, float t) {
  if (!(t >= 0.0f)) t = 0.0f;  // NaN counts as the low end
  if (t > 1.0f) t = 1.0f;
  return a + t * (b - a);
}

}  // namespace

const bike_info *bike_info_table() {
  // A function-local static is constructed on the first call, and the language makes other threads
  // wait until that is done. Entry pointers therefore stay valid and can be kept.
  static const built_table table;
  return table.entries;
}

// Linear search by exact, case-sensitive name. Null and unknown names both give null, so callers
// must check the result.
const bike_info *bike_info_find(const char *name) {
  if (!name) return nullptr;
  for (const bike_info *b = bike_info_table(); b->name[0]; b++)
    if (std::strcmp(b->name, name) == 0) return b;
  return nullptr;
}

// Each current name must exist in model_rows, as nothing here checks it. The old names equal some
// file stems, but the two are not connected.
const bike_name_alias bike_name_aliases[BIKE_NAME_ALIAS_COUNT] = {
    {"crf250", "crf250(2008)"},
    {"kx250f", "kx250f(2008)"},
    {"rmz250", "rmz250(2008)"},
    {"yz250f", "yz250f(2008)"},
};

// Makes a single replacement, not a chain. Without a match the caller's own pointer comes back,
// null included, so the result lives no longer than the argument did.
const char *bike_name_resolve_alias(const char *name) {
  if (!name) return name;
  for (const bike_name_alias &alias : bike_name_aliases)
    if (std::strcmp(alias.old_name, name) == 0) return alias.current_name;
  return name;
}

// The stored rate is in pounds per foot for both legs together, so the factor is half of the one
// used for the shock. For a 450f at t = 0, 376.30261 gives 0.28 kg/mm per leg.
float bike_info_fork_spring_kg_mm(const bike_info *info, float t) {
  return (float)(lerp01(info->fork_spring_min, info->fork_spring_max, t) * 0.0007440819724087572);
}
// There are 304.8 mm in a foot, so the full range of 0.0833333 feet shows as 25.4 mm.
float bike_info_fork_preload_mm(const bike_info *info, float t) {
  return (float)(lerp01(info->fork_preload_min, info->fork_preload_max, t) * 304.8);
}
// The shown value falls as t rises: 127 mm at 0, 101.6 mm at 0.5 and 76.2 mm at 1.
float bike_info_fork_oil_level_mm(const bike_info *info, float t) {
  return (float)(lerp01(info->fork_oil_level_min, info->fork_oil_level_max, t) * 304.8);
}
// Converts pounds per foot to kilograms per millimetre, 0.45359237 / 304.8, for the one shock. A
// 450f runs from 3.7 to 7.7 kg/mm.
float bike_info_shock_spring_kg_mm(const bike_info *info, float t) {
  return (float)(lerp01(info->shock_spring_min, info->shock_spring_max, t) * 0.0014881639448175144);
}
float bike_info_shock_preload_mm(const bike_info *info, float t) {
  return (float)(lerp01(info->shock_preload_min, info->shock_preload_max, t) * 304.8);
}
float bike_info_front_sprocket(const bike_info *info) { return info->front_sprocket; }
float bike_info_rear_sprocket(const bike_info *info) { return info->rear_sprocket; }
