#include "sound/sound_install.h"

#include "race/race_services.h"
#include "sim/rider.h"
#include "sound/engine_sound.h"
#include "sound/sound_state.h"

namespace {

// A slot's voice is the static voice of the rider's slot.
void *voice_create(rider *r, const char *bike_texture) {
  engine_voice *v = sound_state_voice(r ? r->slot : 0);
  engine_sound_create(v, r, bike_texture);
  return v;
}

void voice_free(void *voice) {
  if (voice) engine_sound_free(static_cast<engine_voice *>(voice));
}

}  // namespace

void sound_install() {
  race_services.engine_sound_create = voice_create;
  race_services.engine_sound_free = voice_free;
}
