// Fills the renderer entries of the lower folders' tables.
#include "render/render_install.h"

#include "core/render_services.h"
#include "render/shader.h"
#include "render/texture.h"
#include "render/texture_number_plate.h"

void render_install() {
  render.texture_load = texture_load;
  render.texture_image_load = texture_image_load;
  render.texture_info_text = texture_info_text;
  render.texture_name = texture_name;
  render.texture_image_name = texture_image_name;
  render.texture_create = texture_create;
  render.texture_create_nomip = texture_create_nomip;
  render.texture_create_number_plate = texture_create_number_plate;
  render.texture_delete = texture_delete;
  render.texture_purge = texture_purge;
}

void render_reset() {
  texture_reset();
  shader_reset();
  render_services_reset_headless();
}
