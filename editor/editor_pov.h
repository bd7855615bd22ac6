// The "p" command: the loaded track's statues, billboards and ground as a
// POV-Ray scene-description file, "track.pov" in the track's folder. The file
// holds only declarations, for a scene of the user's own to include:
//   Model_<name>   one mesh2 per distinct statue model (its first mesh);
//   statues        a union of every statue with a model (only when the
//                  track has statues);
//   billboards     a union (possibly empty) of one call per billboard of a
//                  macro named Billboard_<texture>(), which the including
//                  scene defines before the include;
//   ground         a height field over "terrain.png" beside the file,
//                  spanning 0..F in x and z and the height range in y.
// <name> is made from the file name (see pov_identifier); names that would
// come out the same get "_2", "_3", ... so every identifier is distinct, and
// the capitalised prefixes keep them clear of POV-Ray's keywords (all lower
// case) and of the three union names.
#pragma once
#include <string>

// The identifier text of a file name: a leading "@" skipped, the part from
// the last "/" (the slash included) up to the last "." after it, "_" first
// when that starts with a digit, and every character that is not an ASCII
// letter or digit written as "_". "@models/tree.jm" gives "_tree",
// "3tree.png" "_3tree", "grass-01.png" "grass_01".
std::string pov_identifier(const char *name);

// Writes the file (through "track.pov.new", renamed when complete) and
// sets the status text: "Pov!" when it was written, "Pov failed!" (with a
// message) when it could not be opened or written. 1 on success.
int pov_export();
