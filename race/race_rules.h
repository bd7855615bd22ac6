// Comparisons and pace tests of the race step: the collision order, the
// off-course pace test behind the network collision filter, and the field's
// average time over a stretch of gate passes.
#pragma once
#include <cstdint>

struct rider;

// heap_sort comparator over two rider pointers: fastest frame body first.
int32_t race_compare_speed(const void *a, const void *b);
// The frame body's speed that comparator orders by.
float race_frame_speed(const rider *r);
// 1 when the rider took too long over the stretch that ends at pass k (k >= 1).
int race_off_course(const rider *r, int32_t k);
// The field's average ticks from pass `start` to pass `end` (start may be
// -1); 7680 (60 s) when nobody counts.
int32_t race_section_average_time(int32_t start, int32_t end);
