// Animated textures: ANIM1 ".seq" files give a list of images and the image
// to show at each step; the texture's content is replaced in place as race
// time passes, so every holder of the texture id sees the animation.
#pragma once
#include <cstdint>

// Once per frame with the race tick: each running animation shows the image
// of its current step (touching GL only when that image changes).
void texture_anim_update(int32_t tick);
// The animation of that texture restarts at step 0 from the tick.
void texture_anim_start(uint32_t id, int32_t tick);
// The animation of that texture keeps its image until started again.
void texture_anim_pause(uint32_t id);
// The image index the texture shows now, or -1 when it is not animated.
int32_t texture_anim_shown(uint32_t id);
// The number of animations held.
int32_t texture_anim_count();
