// MT19937 that regenerates one state word per draw; the output sequence is
// the reference generator's.
#include "core/mt19937.h"

namespace {
constexpr int N = 624, M = 397;
uint32_t mt_state[N];
int mt_index = N + 1;  // not seeded yet
}  // namespace

void mt_seed(uint32_t seed) {
  mt_state[0] = seed;
  for (int i = 1; i < N; ++i) mt_state[i] = 1812433253u * (mt_state[i - 1] ^ (mt_state[i - 1] >> 30)) + uint32_t(i);
  mt_index = N;
}

uint32_t mt_next() {
  if (mt_index > N) mt_seed(5489u);
  if (mt_index >= N) mt_index = 0;
  int i = mt_index;
  uint32_t y = (mt_state[i] & 0x80000000u) | (mt_state[(i + 1) % N] & 0x7fffffffu);
  mt_state[i] = mt_state[(i + M) % N] ^ (y >> 1) ^ ((y & 1u) ? 0x9908b0dfu : 0u);
  y = mt_state[i];
  mt_index = i + 1;
  y ^= y >> 11;
  y ^= (y << 7) & 0x9d2c5680u;
  y ^= (y << 15) & 0xefc60000u;
  y ^= y >> 18;
  return y;
}
