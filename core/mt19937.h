// The MT19937 generator that race set-up, robot riders and roost draw from.
#pragma once
#include <cstdint>

void mt_seed(uint32_t seed);
uint32_t mt_next();
