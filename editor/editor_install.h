// Fills the editor's entries of the service tables below it (start-up).
#pragma once

void editor_install();
