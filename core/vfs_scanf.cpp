// The file layer's formatted input. It reads straight from the stream, one
// byte at a time, leaving at most one byte unread (the stream's pushback), so
// every text reader of the game parses the same way whatever the file's
// storage.
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstring>

#include "core/message_log.h"
#include "core/vfs_internal.h"
#include "core/vfs_stream.h"

namespace {

// Set by the prefixes h, hh, l, ll, q and L; it selects both the range a value is limited to and
// the type of pointer taken from the arguments.
enum vfs_scan_size { SCAN_DEFAULT, SCAN_CHAR, SCAN_SHORT, SCAN_LONG, SCAN_LONG_LONG, SCAN_LONG_DOUBLE };

// Exponents beyond this are far outside every floating type's range.
enum { SCAN_EXPONENT_LIMIT = 100000, SCAN_NO_WIDTH = -1 };

// One call's view of the stream. consumed is what "%n" stores, so bytes must be taken and returned
// through scan_get and scan_unget to keep it right.
struct vfs_scan_input {
  vfs_stream *stream;
  int32_t consumed;  // bytes taken by this call, minus a byte left unread
};

int scan_get(vfs_scan_input *in) {
  int byte = vfs_stream_getc(in->stream);
  if (byte >= 0) in->consumed++;
  return byte;
}

// Accepts the negative end value, so callers can hand back whatever scan_get gave last. The stream
// holds a single byte, so another byte must be read before the next unget.
void scan_unget(vfs_scan_input *in, int byte) {
  if (byte < 0) return;
  vfs_stream_ungetc(in->stream, byte);
  in->consumed--;
}

// A fixed set rather than isspace, so the locale cannot change how files parse.
int scan_is_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Skips input whitespace; 0 when the input ended.
int scan_skip_space(vfs_scan_input *in) {
  for (;;) {
    int byte = scan_get(in);
    if (byte < 0) return 0;
    if (!scan_is_space(byte)) {
      scan_unget(in, byte);
      return 1;
    }
  }
}

// 99 lies above every base in use, so the caller's test against the base stops at any character
// that is not a digit.
int scan_digit_value(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

// Integer in the given base (0: decided by the number's prefix). 1 with the
// value saturated at +-2^63 - 1 in *negative / *magnitude, 0 for no match.
int vfs_scan_int(vfs_scan_input *in, int base, int32_t width, int *negative, uint64_t *magnitude) {
  int32_t left = width == SCAN_NO_WIDTH ? INT32_MAX : width;
  *negative = 0;
  *magnitude = 0;
  int byte = scan_get(in);
  if (byte == '-' || byte == '+') {
    *negative = byte == '-';
    // The sign uses up width. The sign is not put back on failure: "%1d" on "-5" fails with "5"
    // next in the stream.
    if (--left <= 0) return 0;
    byte = scan_get(in);
  }
  int digits = 0;
  if (base == 0) {
    if (byte >= '1' && byte <= '9') {
      base = 10;
    } else if (byte == '0') {
      // The leading zero is already a digit, so "0" alone matches. "017" gives 15, "0x1F" gives
      // 31, and "09" gives 0 with "9" left unread.
      digits = 1;
      --left;
      // Once the width is used up no byte is read ahead, and -1 marks that there is nothing to put
      // back.
      byte = left > 0 ? scan_get(in) : -1;
      if (byte == 'x' || byte == 'X') {
        base = 16;
        digits = 0;  // a hexadecimal digit must follow
        --left;
        byte = left > 0 ? scan_get(in) : -1;
      } else {
        base = 8;
      }
    } else {
      scan_unget(in, byte);
      return 0;
    }
  }
  const uint64_t cap = INT64_MAX;
  while (left > 0 && byte >= 0) {
    int d = scan_digit_value(byte);
    if (d >= base) break;
    // Tests before multiplying, so nothing wraps. In base 10, 922337203685477580 followed by 7
    // gives exactly the cap, while followed by 8 it exceeds the limit and becomes the cap. Further
    // digits leave it there, but are still consumed.
    if (*magnitude > (cap - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base)) *magnitude = cap;
    else *magnitude = *magnitude * base + static_cast<uint64_t>(d);
    ++digits;
    --left;
    byte = left > 0 ? scan_get(in) : -1;
  }
  scan_unget(in, byte);
  return digits > 0;
}

// Decimal floating-point number: sign, digits with one ".", an exponent.
// 1 with the value in *value (+-infinity when it is too large), 0 for no match.
int vfs_scan_float(vfs_scan_input *in, int32_t width, long double *value) {
  int32_t left = width == SCAN_NO_WIDTH ? INT32_MAX : width;
  int byte = scan_get(in);
  int negative = 0;
  if (byte == '-' || byte == '+') {
    negative = byte == '-';
    if (--left <= 0) return 0;
    byte = scan_get(in);
  }
  long double mantissa = 0;
  int32_t exponent = 0, significant = 0;
  int found = 0, point = 0;
  // Digits past the nineteenth cannot change a 64-bit mantissa; they only
  // move the decimal point.
  while (left > 0 && byte >= 0) {
    if (byte >= '0' && byte <= '9') {
      found = 1;
      // Leading zeros do not count as significant. "12.5" gives mantissa 125 and exponent -1;
      // "0.005" gives 5 and -3. After nineteen digits, those before the point raise the exponent
      // and those behind it are dropped.
      if (significant < 19) {
        mantissa = mantissa * 10 + (byte - '0');
        if (mantissa > 0) ++significant;
        if (point) --exponent;
      } else if (!point && exponent < SCAN_EXPONENT_LIMIT) {
        ++exponent;
      }
    } else if (byte == '.' && !point) {
      found = point = 1;
    } else {
      // Also reached by a second ".": "1.2.3" reads as 1.2 and leaves ".3" unread.
      break;
    }
    --left;
    byte = left > 0 ? scan_get(in) : -1;
  }
  if (!found) {
    scan_unget(in, byte);
    return 0;
  }
  // Only one byte can be put back, so an "e" without digits after it stays consumed and means
  // exponent 0: "5em" gives 5 and leaves "m".
  if (left > 0 && (byte == 'e' || byte == 'E')) {
    --left;
    byte = left > 0 ? scan_get(in) : -1;
    int exponent_negative = 0;
    if (left > 0 && (byte == '-' || byte == '+')) {
      exponent_negative = byte == '-';
      --left;
      byte = left > 0 ? scan_get(in) : -1;
    }
    int32_t e = 0;
    while (left > 0 && byte >= '0' && byte <= '9') {
      // Stops growing at the limit, so e stays below a million however many digits follow; the
      // rest are still consumed.
      if (e < SCAN_EXPONENT_LIMIT) e = e * 10 + (byte - '0');
      --left;
      byte = left > 0 ? scan_get(in) : -1;
    }
    exponent += exponent_negative ? -e : e;
  }
  scan_unget(in, byte);
  if (exponent > SCAN_EXPONENT_LIMIT) exponent = SCAN_EXPONENT_LIMIT;
  if (exponent < -SCAN_EXPONENT_LIMIT) exponent = -SCAN_EXPONENT_LIMIT;
  long double result = mantissa;
  // A zero mantissa is left alone: with "0e99999" the scale would be infinite, and zero times
  // infinity is not a number.
  if (mantissa != 0 && exponent != 0) {
    // Entry i is 10 to the power 2^i, so the exponent's bits pick the factors: 5 is binary 101 and
    // gives 1e1 * 1e4.
    static const long double powers[13] = {1e1L,   1e2L,   1e4L,   1e8L,    1e16L,   1e32L,  1e64L,
                                           1e128L, 1e256L, 1e512L, 1e1024L, 1e2048L, 1e4096L};
    int32_t e = exponent < 0 ? -exponent : exponent;
    long double scale = 1;
    // At the limit of 100000 this runs 24 times and leaves 1696 for the twelve lower bits.
    for (; e > 4095; e -= 4096) scale *= powers[12];  // bounded by the exponent limit
    for (int bit = 0; bit < 12; ++bit)
      if (e & (1 << bit)) scale *= powers[bit];
    // Dividing by a positive power avoids the rounding of a negative one: 125 / 10 is exactly
    // 12.5, while 0.1 has no exact binary form.
    result = exponent < 0 ? mantissa / scale : mantissa * scale;
  }
  *value = negative ? -result : result;
  return 1;
}

// Takes a pointer to the list so that the caller's position moves on with each stored value. The
// magnitude is at most 2^63 - 1, so negating it cannot overflow.
void scan_store_int(va_list *args, int size, int is_unsigned, int negative, uint64_t magnitude) {
  // Saturate at the target's range: signed for d and i, unsigned bits for
  // o and x (where "-1" gives all ones, as in C).
  int64_t value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
  int64_t lo, hi;
  switch (size) {
  // The negative lower bound for unsigned targets lets "-1" through to the cast, where it becomes
  // 255; "1ff" is limited to 255 as well.
  case SCAN_CHAR: lo = is_unsigned ? -UCHAR_MAX : SCHAR_MIN, hi = is_unsigned ? UCHAR_MAX : SCHAR_MAX; break;
  case SCAN_SHORT: lo = is_unsigned ? -USHRT_MAX : SHRT_MIN, hi = is_unsigned ? USHRT_MAX : SHRT_MAX; break;
  case SCAN_LONG: lo = LONG_MIN, hi = LONG_MAX; break;
  case SCAN_LONG_LONG: lo = LLONG_MIN, hi = LLONG_MAX; break;
  // "3000000000" with "%d" stores 2147483647, while "b2d05e00" with "%x", the same number, fits
  // unsigned and is stored unchanged.
  default: lo = is_unsigned ? -static_cast<int64_t>(UINT_MAX) : INT_MIN, hi = is_unsigned ? UINT_MAX : INT_MAX; break;
  }
  if (value < lo) value = lo;
  if (value > hi) value = hi;
  switch (size) {
  case SCAN_CHAR: *va_arg(*args, signed char *) = static_cast<signed char>(value); break;
  case SCAN_SHORT: *va_arg(*args, short *) = static_cast<short>(value); break;
  case SCAN_LONG: *va_arg(*args, long *) = static_cast<long>(value); break;
  case SCAN_LONG_LONG: *va_arg(*args, long long *) = static_cast<long long>(value); break;
  default:
    if (is_unsigned) *va_arg(*args, unsigned *) = static_cast<unsigned>(value);
    else *va_arg(*args, int *) = static_cast<int>(value);
    break;
  }
}

void scan_store_float(va_list *args, int size, long double value) {
  // Too large for the target: infinity of the value's sign, as the C
  // library's conversion gives, so readers' range checks see it.
  if (size == SCAN_LONG) {
    double v = value > DBL_MAX ? HUGE_VAL : value < -DBL_MAX ? -HUGE_VAL : static_cast<double>(value);
    *va_arg(*args, double *) = v;
  } else if (size == SCAN_LONG_DOUBLE || size == SCAN_LONG_LONG) {
    *va_arg(*args, long double *) = value;
  } else {
    // The range is tested first because converting a value that float cannot represent is
    // undefined: 1e39 is above FLT_MAX and gives infinity.
    float v = value > FLT_MAX ? HUGE_VALF : value < -FLT_MAX ? -HUGE_VALF : static_cast<float>(value);
    *va_arg(*args, float *) = v;
  }
}

void scan_warn_width(const char *conversion) {
  msg_printf("Warning: vfs_scanf: %%%s without a width", conversion);
}

// Returns the number of values stored, or -1 when literal text does not match or the input ends
// before the first value is stored. A literal mismatch gives -1 even after stored values: "%d,%d"
// on "3;4" stores 3 and returns -1.
int scan_run(vfs_stream *stream, const char *format, va_list *args) {
  vfs_scan_input in = {stream, 0};
  int count = 0;
  const char *p = format;
  for (;;) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c == 0) return count;
    if (scan_is_space(c)) {
      while (scan_is_space(static_cast<unsigned char>(*p))) ++p;
      // White space in the format matches any amount, including none, so the end of the input is
      // not a failure here.
      scan_skip_space(&in);
      continue;
    }
    if (c != '%') {
      int byte = scan_get(&in);
      if (byte != c) {
        scan_unget(&in, byte);
        return -1;
      }
      ++p;
      continue;
    }
    // A conversion: width digits and prefixes in any mix, then its letter.
    ++p;
    int suppress = 0, size = SCAN_DEFAULT;
    int32_t width = SCAN_NO_WIDTH;
    for (;; ++p) {
      if (*p >= '0' && *p <= '9') {
        int32_t w = width == SCAN_NO_WIDTH ? 0 : width;
        // Growth stops above 100000000, so the largest width is 1000000009, which still fits
        // int32_t.
        width = w > 100000000 ? w : w * 10 + (*p - '0');
      } else if (*p == '*') {
        suppress = 1;
      } else if (*p == 'h') {
        // A second "h" narrows short to char; the "l" below widens long to long long in the same
        // way.
        size = size == SCAN_SHORT ? SCAN_CHAR : SCAN_SHORT;
      } else if (*p == 'l') {
        size = size == SCAN_LONG ? SCAN_LONG_LONG : SCAN_LONG;
      } else if (*p == 'L') {
        size = SCAN_LONG_DOUBLE;
      } else if (*p == 'q') {
        size = SCAN_LONG_LONG;
      } else {
        break;
      }
    }
    char conversion = *p;
    if (conversion == 0) return count;
    ++p;
    // Suppressed conversions are not counted, so "%*d %d" on "5" returns -1 although a number was
    // read.
    int at_end_result = count ? count : -1;
    switch (conversion) {
    case '%': {
      int byte = scan_get(&in);
      if (byte != '%') {
        scan_unget(&in, byte);
        return -1;
      }
      break;
    }
    case 'd': case 'i': case 'o': case 'x': case 'X': {
      if (!scan_skip_space(&in)) return at_end_result;
      int base = conversion == 'd' ? 10 : conversion == 'i' ? 0 : conversion == 'o' ? 8 : 16;
      int negative;
      uint64_t magnitude;
      // A failed match keeps the earlier values and returns their count; bytes already taken, such
      // as a sign, stay consumed.
      if (!vfs_scan_int(&in, base, width, &negative, &magnitude)) return count;
      if (!suppress) {
        int is_unsigned = conversion == 'o' || conversion == 'x' || conversion == 'X';
        // "L" has no meaning of its own for integers and is treated as "ll".
        if (size == SCAN_LONG_DOUBLE) size = SCAN_LONG_LONG;
        scan_store_int(args, size, is_unsigned, negative, magnitude);
        ++count;
      }
      break;
    }
    case 'f': {
      if (!scan_skip_space(&in)) return at_end_result;
      long double value;
      if (!vfs_scan_float(&in, width, &value)) return count;
      if (!suppress) {
        scan_store_float(args, size, value);
        ++count;
      }
      break;
    }
    case 's': {
      // The width is the only bound on what is written to the caller's buffer, which must hold
      // width + 1 bytes. The test comes before any input or argument is taken. Suppressed
      // conversions store nothing and need no width.
      if (!suppress && width <= 0) {
        scan_warn_width("s");
        return count;
      }
      if (!scan_skip_space(&in)) return at_end_result;
      char *out = suppress ? nullptr : va_arg(*args, char *);
      int32_t left = width <= 0 ? INT32_MAX : width, n = 0;
      while (left-- > 0) {
        int byte = scan_get(&in);
        if (byte < 0) break;
        if (scan_is_space(byte)) {
          scan_unget(&in, byte);
          break;
        }
        if (out) out[n] = static_cast<char>(byte);
        ++n;
      }
      if (out) {
        out[n] = 0;
        ++count;
      }
      break;
    }
    case 'c': {
      // Unlike "%s" this skips no white space and adds no final zero, so the buffer needs exactly
      // width bytes.
      int32_t n = width <= 0 ? 1 : width;
      char *out = suppress ? nullptr : va_arg(*args, char *);
      for (int32_t i = 0; i < n; ++i) {
        int byte = scan_get(&in);
        // Bytes already stored stay in the buffer, but the incomplete field is not counted.
        if (byte < 0) return at_end_result;
        if (out) out[i] = static_cast<char>(byte);
      }
      if (out) ++count;
      break;
    }
    case '[': {
      unsigned char set[256];
      int invert = 0;
      if (*p == '^') {
        invert = 1;
        ++p;
      }
      memset(set, 0, sizeof set);
      if (*p == 0) return count;
      set[static_cast<unsigned char>(*p)] = 1;  // the first is always a member, even "]"
      unsigned char previous = static_cast<unsigned char>(*p++);
      for (;;) {
        if (*p == 0) return count;  // the format ended inside the set
        if (*p == ']') {
          ++p;
          break;
        }
        // A "-" just before the closing "]" is an ordinary member. The loop variable is an int
        // because an unsigned char could never pass a last value of 255.
        if (*p == '-' && p[1] != ']' && p[1] != 0) {
          unsigned char last = static_cast<unsigned char>(p[1]);
          for (int b = previous; b <= last; ++b) set[b] = 1;
          previous = last;
          p += 2;
          continue;
        }
        previous = static_cast<unsigned char>(*p++);
        set[previous] = 1;
      }
      if (!suppress && width <= 0) {
        scan_warn_width("[");
        return count;
      }
      char *out = suppress ? nullptr : va_arg(*args, char *);
      int32_t left = width <= 0 ? INT32_MAX : width, n = 0;
      while (left-- > 0) {
        int byte = scan_get(&in);
        if (byte < 0) break;
        // Stops at a byte outside the set, or with "^" at one inside it.
        if ((set[byte] != 0) == (invert != 0)) {  // not taken
          scan_unget(&in, byte);
          break;
        }
        if (out) out[n] = static_cast<char>(byte);
        ++n;
      }
      // An empty match ends the scan and leaves the caller's buffer untouched, without even a
      // final zero.
      if (n == 0) return count;
      if (out) {
        out[n] = 0;
        ++count;
      }
      break;
    }
    // Reads nothing and is not counted. The value covers this call only and leaves out a byte that
    // was put back.
    case 'n':
      if (!suppress) {
        // Exactly the target's size: a wider store would run past it.
        switch (size) {
        case SCAN_CHAR: *va_arg(*args, signed char *) = static_cast<signed char>(in.consumed); break;
        case SCAN_SHORT: *va_arg(*args, short *) = static_cast<short>(in.consumed); break;
        case SCAN_LONG: *va_arg(*args, long *) = in.consumed; break;
        case SCAN_LONG_LONG:
        case SCAN_LONG_DOUBLE: *va_arg(*args, long long *) = in.consumed; break;
        default: *va_arg(*args, int *) = in.consumed; break;
        }
      }
      break;
    // An unknown letter ends the scan, since neither its input nor the type of its argument is
    // known.
    default:
      return count;
    }
  }
}

}  // namespace

int vfs_vscanf(vfs_stream *stream, const char *format, va_list args) {
  if (!stream || !format) return -1;
  va_list copy;
  // va_list is an array type on some platforms, where a parameter turns into a pointer and its
  // address has the wrong type. The local copy has the right one.
  va_copy(copy, args);
  int result = scan_run(stream, format, &copy);
  va_end(copy);
  return result;
}

int vfs_scanf(vfs_stream *stream, const char *format, ...) {
  va_list args;
  va_start(args, format);
  int result = vfs_vscanf(stream, format, args);
  va_end(args);
  return result;
}
