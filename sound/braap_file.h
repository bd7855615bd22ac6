// Engine description files (".braap"): text lines of at most 1023
// characters, "#" starting a comment, tuning one voice's parameters.
#pragma once

#include "core/vfs_stream.h"
#include "sound/engine_sound.h"

// Applies the file's lines in order. 0 when the file does not parse: a line
// longer than 1023 characters, a key whose value is not a finite number,
// a sound-table name that is not a safe file name. Lines of no key are
// ignored; a sound table that cannot be read leaves the table as it was.
int braap_file_apply(engine_params *params, vfs_stream *in);
