/*
 * Runs vfs_scanf over short texts and compares three things: the returned count, the stored values
 * and the bytes the stream still holds. open_text puts each input into a file of its own and opens
 * it, and rest_of drains what a scan left behind. The tables carry the ordinary conversions, while
 * separate tests cover target sizes, extreme numbers, width limits and mixing scans with plain
 * reads.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <climits>
#include <cstring>
#include <string>

#include "core/message_log.h"
#include "core/vfs.h"
#include "support/kv_test.h"

namespace {

// A stream over the bytes, as a plain file in the test folder.
vfs_stream *open_text(const std::string &bytes) {
  // The counter gives every input its own file, so opening a new stream cannot rewrite the bytes
  // under an earlier one.
  static int serial = 0;
  std::string path = kv_test_home() + "/scan" + std::to_string(serial++) + ".txt";
  // EXPECT and not ASSERT, because the ASSERT macros return without a value and so cannot be used
  // in a function that returns one.
  EXPECT_TRUE(kv_test_write_file(path, bytes));
  vfs_stream *s = vfs_open(path.c_str(), "rb");
  EXPECT_NE(s, nullptr);
  return s;
}

// Everything the stream still holds.
std::string rest_of(vfs_stream *s) {
  std::string out;
  // An int, so that the negative end mark stays apart from a byte of 0xff.
  int c;
  while ((c = vfs_getc(s)) >= 0) out += static_cast<char>(c);
  return out;
}

// Targets start at 0, so a 0 in a or b also shows that a conversion never reached its target. rest
// is what must still be readable after the scan.
struct int_case {
  const char *format;
  const char *input;
  int result;
  int a, b;
  const char *rest;
};

struct float_case {
  const char *format;
  const char *input;
  int result;
  float a;
  const char *rest;
};

}  // namespace

TEST(VfsScanf, Integers) {
  // A conversion that finds no match returns the count so far, as "7 x" gives 1. A literal that
  // does not match gives -1 even after a value was stored: "3;4" stores 3 and still returns -1.
  // Input that ends before the first conversion gives -1 too. "%x" takes no 0x prefix, so it reads
  // the 0 and leaves "x1f", while "%i" picks the base from the prefix: 017 is 1 * 8 + 7 = 15.
  const int_case cases[] = {
      {"%d", "  -17x", 1, -17, 0, "x"},
      {"%x", "0x1f", 1, 0, 0, "x1f"},
      {"%i", "0x1f", 1, 31, 0, ""},
      {"%i", "017", 1, 15, 0, ""},
      {"%i", "-0X10 ", 1, -16, 0, " "},
      {"%o", "178", 1, 15, 0, "8"},
      {"%X", "fF", 1, 255, 0, ""},
      {"%3d", "12345", 1, 123, 0, "45"},
      {"%d %d", "7 x", 1, 7, 0, "x"},
      {"%d %d", "", -1, 0, 0, ""},
      {"%d %d", "   ", -1, 0, 0, ""},
      {"%d,%d", "3,4", 2, 3, 4, ""},
      {"%d,%d", "3;4", -1, 3, 0, ";4"},
      {"%d%%", "5%", 1, 5, 0, ""},
      {"%d%%", "5x", -1, 5, 0, "x"},
      {"%*d %d", "1 2", 1, 2, 0, ""},
      {"%d", "+8", 1, 8, 0, ""},
      {"%d", "-x", 0, 0, 0, "x"},  // the sign stays consumed
      {"%d%u", "1 2", 1, 1, 0, " 2"},  // unsupported conversion ends the scan
      {"%d", "99999999999", 1, INT_MAX, 0, ""},  // saturates instead of wrapping
      {"%d", "-99999999999999999999999", 1, INT_MIN, 0, ""},
      {"%d%n", "123 ", 1, 123, 3, " "},
  };
  for (const int_case &c : cases) {
    vfs_stream *s = open_text(c.input);
    int a = 0, b = 0;
    // Both pointers are passed for every row; a format with one conversion ignores the second, and
    // b must then stay 0.
    int result = vfs_scanf(s, c.format, &a, &b);
    EXPECT_EQ(result, c.result) << c.format << " on '" << c.input << "'";
    EXPECT_EQ(a, c.a) << c.format << " on '" << c.input << "'";
    EXPECT_EQ(b, c.b) << c.format << " on '" << c.input << "'";
    EXPECT_EQ(rest_of(s), c.rest) << c.format << " on '" << c.input << "'";
    vfs_close(s);
  }
}

TEST(VfsScanf, IntegerTargetsSaturateAtTheirRange) {
  vfs_stream *s = open_text("40000 -40000 99999999999 300 ffffffff");
  short h1 = 0, h2 = 0;
  long l = 0;
  signed char hh = 0;
  unsigned x = 0;
  // Each value but the third and last lies outside its target: 40000 is above 32767, -40000 below
  // -32768 and 300 above 127. Wrapping would store -25536 for the first.
  EXPECT_EQ(5, vfs_scanf(s, "%hd %hd %ld %hhd %x", &h1, &h2, &l, &hh, &x));
  EXPECT_EQ(h1, SHRT_MAX);
  EXPECT_EQ(h2, SHRT_MIN);
  EXPECT_EQ(l, 99999999999L);  // a long is stored whole
  EXPECT_EQ(hh, SCHAR_MAX);
  EXPECT_EQ(x, 0xffffffffu);  // hexadecimal fills the unsigned range
  vfs_close(s);
}

TEST(VfsScanf, CountTargetsTakeTheirOwnSize) {
  // "%n" writes exactly its target: a char, short, int, long or long long.
  vfs_stream *s = open_text("abcdefgh");
  // The guards sit right behind the narrow targets, so a count written as a full int would spill
  // into them and change their fill pattern.
  struct {
    signed char hh;
    signed char guard_hh[3];
    short h;
    short guard_h;
    int plain;
  } small;
  memset(&small, 0x55, sizeof small);
  long l = -1;
  long long ll = -1;
  // "%n" does not add to the result, hence 0 although five targets are written. Each literal
  // letter moves the count on by one, which gives 1 to 5.
  EXPECT_EQ(0, vfs_scanf(s, "a%hhnb%hnc%nd%lne%lln", &small.hh, &small.h, &small.plain, &l, &ll));
  EXPECT_EQ(small.hh, 1);
  EXPECT_EQ(small.h, 2);
  EXPECT_EQ(small.plain, 3);
  EXPECT_EQ(l, 4);
  EXPECT_EQ(ll, 5);
  for (signed char g : small.guard_hh) EXPECT_EQ(g, 0x55);
  EXPECT_EQ(small.guard_h, 0x5555);
  vfs_close(s);
}

TEST(VfsScanf, Floats) {
  // A lone "." counts as the number 0, but a lone "-" is no number, though its sign is consumed.
  // "3e" also consumes the e and keeps 3 when no exponent digits follow.
  const float_case cases[] = {
      {"%f", "1.5e3", 1, 1500.0f, ""},
      {"%f", ".", 1, 0.0f, ""},
      {"%f", "-", 0, 0.0f, ""},
      {"%f", "-2.25x", 1, -2.25f, "x"},
      {"%f", "3e", 1, 3.0f, ""},
      {"%f", "12.5E-1", 1, 1.25f, ""},
      {"%f", "inf", 0, 0.0f, "inf"},
      {"%f", "nan", 0, 0.0f, "nan"},
      // Past the float range: infinity, so readers' range checks catch it;
      // the exponent loop stays bounded.
      {"%f", "1e39", 1, HUGE_VALF, ""},
      {"%f", "-4e38", 1, -HUGE_VALF, ""},
      {"%f", "3.4e38", 1, 3.4e38f, ""},
      {"%f", "1e999999999999", 1, HUGE_VALF, ""},
      {"%f", "-1e99999", 1, -HUGE_VALF, ""},
      {"%f", "1e-99999999", 1, 0.0f, ""},
  };
  for (const float_case &c : cases) {
    vfs_stream *s = open_text(c.input);
    float a = 0;
    int result = vfs_scanf(s, c.format, &a);
    EXPECT_EQ(result, c.result) << c.format << " on '" << c.input << "'";
    EXPECT_FLOAT_EQ(a, c.a) << c.format << " on '" << c.input << "'";
    EXPECT_EQ(std::isinf(a), std::isinf(c.a)) << c.format << " on '" << c.input << "'";  // one ULP from FLT_MAX
    EXPECT_EQ(rest_of(s), c.rest) << c.format << " on '" << c.input << "'";
    vfs_close(s);
  }
}

TEST(VfsScanf, FloatTargetsAndLongMantissas) {
  // Thousands of digits neither overflow the mantissa nor lose the scale.
  std::string many = "1" + std::string(3000, '0') + "e-3000 0." + std::string(3000, '0') + "25e3000 0.1 0.1";
  // The first number is 10^3000 scaled by 10^-3000, so 1; the second is 25 moved 3002 places down
  // and 3000 up, so 0.25. Neither 10^3000 nor 10^-3000 fits a double, so digits and exponent have
  // to be combined before converting.
  vfs_stream *s = open_text(many);
  double big = 0, small = 0, d = 0;
  long double ld = 0;
  EXPECT_EQ(4, vfs_scanf(s, "%lf %lf %lf %Lf", &big, &small, &d, &ld));
  EXPECT_DOUBLE_EQ(big, 1.0);
  EXPECT_DOUBLE_EQ(small, 0.25);
  EXPECT_EQ(d, 0.1);  // correctly rounded
  // Doubles near 0.1 lie about 1.4e-17 apart, so this tolerance accepts only the nearest double
  // itself.
  EXPECT_NEAR(static_cast<double>(ld), 0.1, 1e-18);
  vfs_close(s);
  s = open_text("1e309 -1e400");
  EXPECT_EQ(2, vfs_scanf(s, "%lf %lf", &big, &small));
  EXPECT_EQ(big, HUGE_VAL);
  EXPECT_EQ(small, -HUGE_VAL);
  vfs_close(s);
}

TEST(VfsScanf, BracketedVectorFormat) {
  // A space in the format matches any run of whitespace, also none, which is why "[1 2 3]4 5" fits
  // as well.
  const char *format = " [ %f %f %f ] %f %f ";
  struct {
    const char *input;
    int result;
  } cases[] = {{"[ 1 2 3 ] 4 5", 5}, {"( 1 2 3 ) 4 5", -1}, {"[ 1 2", 2}, {"[1 2 3]4 5\n\n", 5}};
  // "(" fails on the literal and gives -1, whereas "[ 1 2" runs out at the third conversion and
  // returns the 2 values already stored.
  for (const auto &c : cases) {
    vfs_stream *s = open_text(c.input);
    float v[5] = {0, 0, 0, 0, 0};
    EXPECT_EQ(vfs_scanf(s, format, &v[0], &v[1], &v[2], &v[3], &v[4]), c.result) << c.input;
    if (c.result == 5) {
      EXPECT_FLOAT_EQ(v[4], 5.0f);
    }
    vfs_close(s);
  }
}

TEST(VfsScanf, StringsAndCharacters) {
  // The width of 1023 leaves room for the terminator in 1024 bytes; the other 977 characters must
  // stay in the stream.
  std::string word(2000, 'w');
  vfs_stream *s = open_text(word + " tail");
  static char buffer[1024];
  EXPECT_EQ(1, vfs_scanf(s, "%1023s", buffer));
  EXPECT_EQ(std::string(buffer), std::string(1023, 'w'));
  EXPECT_EQ(rest_of(s), std::string(977, 'w') + " tail");
  vfs_close(s);

  s = open_text("  abcdef");
  // Zero-filled with one spare byte, so the comparison does not depend on "%3c" adding a
  // terminator.
  char three[4] = {0, 0, 0, 0};
  char word2[8];
  EXPECT_EQ(2, vfs_scanf(s, "%3c%7s", three, word2));  // %c does not skip whitespace
  EXPECT_STREQ(three, "  a");
  EXPECT_STREQ(word2, "bcdef");
  vfs_close(s);

  s = open_text("ab");
  char five[5];
  EXPECT_EQ(-1, vfs_scanf(s, "%5c", five));  // ends before its last byte
  vfs_close(s);
}

TEST(VfsScanf, UnboundedStringConversionsAreRefused) {
  vfs_stream *s = open_text("hello world");
  char buffer[64] = "unchanged";
  EXPECT_EQ(0, vfs_scanf(s, "%s", buffer));
  EXPECT_EQ(0, vfs_scanf(s, "%[a-z]", buffer));
  EXPECT_STREQ(buffer, "unchanged");
  // The refusal must be logged, since a result of 0 alone looks like an ordinary mismatch.
  EXPECT_NE(std::string(msg_line_back(1)).find("without a width"), std::string::npos);
  EXPECT_EQ(1, vfs_scanf(s, "%*s %63s", buffer));  // "*" needs no width
  EXPECT_STREQ(buffer, "world");
  vfs_close(s);
}

TEST(VfsScanf, Scansets) {
  // A "]" placed first, or right after "^", belongs to the set, and a "-" at the end stands for
  // itself. The comment-line format stores the "#", drops the rest of the line and leaves the line
  // feed.
  struct {
    const char *format;
    const char *input;
    int result;
    const char *stored;
    const char *rest;
  } cases[] = {
      {"%9[a-c]", "abcd", 1, "abc", "d"},
      {"%9[]a]", "]a]b", 1, "]a]", "b"},
      {"%9[^]]", "xy]z", 1, "xy", "]z"},
      {"%9[a-]", "a-b", 1, "a-", "b"},
      {"%2[a-z]", "abc", 1, "ab", "c"},
      {"%9[0-9]", "x1", 0, "", "x1"},
      {"%9[abc", "abc", 0, "", "abc"},  // format ends inside the set
      {" %1[#]%*[^\n]", "# a comment line\nnext", 1, "#", "\nnext"},
      {" %1[#]%*[^\n]", "12", 0, "", "12"},
      {" \"%1023[^\"]\"", "  \"two words\" after", 1, "two words", " after"},
  };
  for (const auto &c : cases) {
    vfs_stream *s = open_text(c.input);
    static char buffer[1024];
    // The buffer is static and shared by the rows, so it is cleared to let a failed row show an
    // empty string.
    buffer[0] = 0;
    EXPECT_EQ(vfs_scanf(s, c.format, buffer), c.result) << c.format << " on '" << c.input << "'";
    EXPECT_STREQ(buffer, c.stored) << c.format << " on '" << c.input << "'";
    EXPECT_EQ(rest_of(s), c.rest) << c.format << " on '" << c.input << "'";
    vfs_close(s);
  }
}

TEST(VfsScanf, ReadAfterAStoppedScanGivesTheLeftByteFirst) {
  vfs_stream *s = open_text("42;rest");
  int v = 0;
  EXPECT_EQ(1, vfs_scanf(s, "%d", &v));
  char buffer[8] = {0};
  // The scan must look at ";" to know that 42 has ended. That byte has to come back ahead of
  // "rest", which makes 5 bytes.
  EXPECT_EQ(5u, vfs_read(s, buffer, 7));
  EXPECT_STREQ(buffer, ";rest");
  vfs_close(s);
}
