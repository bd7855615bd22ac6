// "kvdata image [--grey16] NAME": the image as the game decodes it, as PAM.
#pragma once

// argv[0] is "kvdata", argv[1] "image". Exit status: 0, or 1 with a message.
int kvdata_image_command(int argc, char **argv);
