// Scan conversion of one decal quadrilateral into the composite buffer.
#include <cmath>

#include "render/ground_composite.h"
#include "render/render_span.h"

namespace {

// floor(v) as an int bounded to [low, high] (NaN gives low).
int32_t bounded_floor(double v, int32_t low, int32_t high) {
  v = std::floor(v);
  if (v > high) return high;
  return v >= low ? static_cast<int32_t>(v) : low;
}

// 16.16 fixed point of v, truncated, within the int range.
int32_t fixed(double v) {
  // 1.5 becomes 98304. Values outside the range stick at its ends, and NaN fails both tests and
  // gives the negative end.
  v *= 65536.0;
  if (v >= 2147483647.0) return 2147483647;
  return v > -2147483647.0 ? static_cast<int32_t>(v) : -2147483647;
}

// The x at which the line through a and b crosses height y; a horizontal edge gives a.x instead of
// dividing by zero.
double edge_x(ground_point a, ground_point b, double y) {
  const double dy = static_cast<double>(b.y) - a.y;
  const double slope = dy != 0.0 ? (static_cast<double>(b.x) - a.x) / dy : 0.0;
  return a.x + (y - a.y) * slope;
}

bool finite(ground_point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

}  // namespace

// Finds the left and right edge at each row's centre, fills the pixels whose centres lie between
// them and hands each run to a span routine. Rows and columns are clipped to the buffer; a NaN or
// infinite input draws nothing.
void ground_raster_quad(uint8_t *pixels, int32_t side, const uint8_t *texels, int32_t width, int32_t height,
                        ground_point top, ground_point left, ground_point bottom, ground_point right,
                        ground_point origin, ground_point step_x, ground_point step_y) {
  if (!pixels || !texels || side < 1 || width < 1 || height < 1) return;
  if (!finite(top) || !finite(left) || !finite(bottom) || !finite(right) || !finite(origin) || !finite(step_x) ||
      !finite(step_y))
    return;
  const int32_t first_row = bounded_floor(top.y - 0.5, -1, side) + 1;
  const int32_t last_row = bounded_floor(bottom.y - 0.5, -1, side - 1);
  const bool bilinear = step_x.x * step_x.x + step_x.y * step_x.y < 1.0f || step_y.x * step_y.x + step_y.y * step_y.y < 1.0f;
  const int32_t ds = fixed(step_x.x), dt = fixed(step_x.y);
  for (int32_t row = first_row < 0 ? 0 : first_row; row <= last_row; ++row) {
    const double y = row + 0.5;
    // Each side changes edge at its middle vertex: with left.y at 10, row 9 (centre 9.5) uses the
    // upper edge and row 10 the lower.
    const double xl = row < left.y - 0.5 ? edge_x(top, left, y) : edge_x(left, bottom, y);
    const double xr = row < right.y - 0.5 ? edge_x(top, right, y) : edge_x(right, bottom, y);
    const int32_t first = bounded_floor(xl - 0.5, -1, side) + 1;
    const int32_t last = bounded_floor(xr - 0.5, -1, side - 1);
    // A thin quadrilateral can pass between two pixel centres.
    if (first > last) continue;
    const double px = first + 0.5 - origin.x, py = y - origin.y;
    // Computed afresh from the origin for each row, so the rounding of ds and dt builds up along
    // one run at most.
    const int32_t s = fixed(px * step_x.x + py * step_y.x), t = fixed(px * step_x.y + py * step_y.y);
    uint8_t *start = pixels + (static_cast<size_t>(row) * side + first) * 3;
    if (bilinear)
      render_span_bilinear_any(start, last - first + 1, texels, width, height, s, t, ds, dt);
    else
      render_span_nearest_any(start, last - first + 1, texels, width, height, s, t, ds, dt);
  }
}
