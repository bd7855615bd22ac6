// One stored copy of each name read from data, compared by pointer.
#pragma once

// The one stored copy of the text (case matters). Never null.
const char *intern_string(const char *text);
