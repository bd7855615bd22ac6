// Header numbers of the Netpbm-style formats (PPM, PGM, J6/J7).
#pragma once
#include <cstdint>

struct vfs_stream;

// Skips "#" comment lines, then reads a decimal number; -1 when none.
int32_t netpbm_header_number(vfs_stream *stream);
