// Track statues and flaggers as the scene draws and updates them.
#pragma once
#include <cstdint>

struct track_statue;

// Every statue: the lit pass, then the reflection pass.
void render_track_objects(const float camera[3]);
// The same for the scene: statues wholly out of the view render_scene set
// up are not sent (the binds and the face-camera turns are as above).
void render_track_objects_in_view(const float camera[3]);
// One statue; pass 0 lit, 1 reflection. Culled by distance at model detail
// 10 or less (20 x detail^2 feet); face-camera statues turn first.
void render_track_object(track_statue *statue, const float camera[3], int32_t pass);
// 1 when the statue's model can put a pixel in the current view (its bound
// sphere, as the orientation turns and stretches it, not wholly outside one
// plane); 0 without a model.
int32_t track_objects_in_view(const track_statue &statue);
// The maps bound for the shader programs: normal map on unit 1, specular
// map on unit 2 (0 = none, texturing off on that unit).
struct track_object_maps {
  uint32_t normal = 0, specular = 0;
};
// A statue's maps for the lit pass, each rebound only when it differs, then
// the program for what is bound: norm_spec_lit with a specular map, norm_lit
// with a normal map only, lit with neither. Unit 0 stays active.
void track_objects_bind_lit_maps(track_object_maps *maps, const track_statue &statue);
// The reflection pass: the statue's normal map on unit 1, then norm_env or env.
void track_objects_bind_reflection_map(track_object_maps *maps, const track_statue &statue);
// Both map units emptied and their texturing switched off; unit 0 active.
void track_objects_unbind_maps(track_object_maps *maps);
// Checkpoint alerts from the riders with incidents, then the flaggers' textures.
void render_update_flaggers();
// The checkpoint a rider with this many gates passed heads for (a flagged
// gate's entry less 100000); -1 when none.
int32_t track_objects_next_checkpoint(int32_t gates, int32_t first_lap_gates, int32_t normal_lap_gates,
                                      const int32_t *sequence);
// Each flagger's billboard gets its alternate texture when one of its
// checkpoints is alerted, its normal one otherwise.
void track_objects_flaggers_show();
