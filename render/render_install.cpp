// Fills the renderer entries of the lower folders' tables.
#include "render/render_install.h"

#include "world/world_services.h"
#include "render/shader.h"
#include "render/texture.h"
#include "render/texture_number_plate.h"

void render_install() {
  world_services.texture_load = texture_load;
  world_services.texture_image_load = texture_image_load;
  world_services.texture_info_text = texture_info_text;
  world_services.texture_name = texture_name;
  world_services.texture_image_name = texture_image_name;
  world_services.texture_create = texture_create;
  world_services.texture_create_nomip = texture_create_nomip;
  world_services.texture_create_number_plate = texture_create_number_plate;
  world_services.texture_delete = texture_delete;
  world_services.texture_purge = texture_purge;
}

void render_reset() {
  texture_reset();
  shader_reset();
  world_services_reset();
}
