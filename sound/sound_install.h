// Fills the engine-voice entries of the race's service table.
#pragma once

void sound_install();
