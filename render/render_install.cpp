// Fills the renderer entries of the world's service table.
#include "render/render_install.h"

#include "render/font.h"
#include "render/gl_caps.h"
#include "render/ground_draw.h"
#include "render/ground_rut.h"
#include "render/ground_textures.h"
#include "render/hud_draw.h"
#include "render/model.h"
#include "render/overlay.h"
#include "render/model_draw.h"
#include "render/scene.h"
#include "render/screenshot.h"
#include "render/shader.h"
#include "render/texture.h"
#include "render/texture_number_plate.h"
#include "render/view.h"
#include "render/world_gl.h"
#include "sim/ruts.h"
#include "sim/sim_services.h"
#include "world/ground_lod.h"
#include "world/world_services.h"

// Publishes the renderer's functions as pointers, so that world and simulation code reach
// textures, models, fog and framebuffers through tables. It only assigns and makes no GL call
// itself, which lets it run before a context exists; render_gl_start does the GL work later.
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
  world_services.model_get = model_get_entry;
  world_services.model_name = model_name_entry;
  world_services.model_purge = model_purge;
  world_services.fog_apply = world_gl_fog_apply;
  world_services.gen_framebuffers = world_gl_gen_framebuffers;
  world_services.delete_framebuffers = world_gl_delete_framebuffers;
  world_services.placeholder_filter = world_gl_placeholder_filter;
  world_services.terrain_lod_errors_step = ground_lod_errors_step;
  // render_reset points this entry at rut_deform_heights instead, so a call made after the reset
  // no longer goes to ground_rut_deform.
  sim_services.rut_ground_deform = ground_rut_deform;
  scene_ground_hooks.update_textures = ground_draw_scene_update;
  scene_ground_hooks.draw = ground_draw_scene;
  world_services.hud_draw_loading_screen = hud_draw_loading_screen;
  // The overlay's projection until the scene renderer's own is installed.
  world_services.render_set_projection = overlay_set_track_projection;
}

// The GL start-up calls come first, because the capabilities copied into world_settings below must
// describe the live context.
int render_gl_start(int use_shader_setting) {
  render_init_gl();
  scene_gl_start();
  world_settings.framebuffer_objects = gl_caps.has_framebuffer_object;
  world_settings.generate_mipmap = gl_caps.has_generate_mipmap;
  // The driver is asked about shaders only when the setting wants them.
  int in_use = use_shader_setting && shader_available();
  // The build result replaces the flag, so a build that returns 0 leaves shader_programs at 0 and
  // render_bind_material then binds only the colour texture.
  if (in_use) in_use = shader_build_all();
  world_settings.shader_programs = in_use;
  return in_use;
}

// Undoes both start-up steps: the renderer's modules are reset first, then the shared tables and
// settings.
void render_reset() {
  font_reset();
  model_reset();
  model_draw_settings = model_draw_settings_record{};
  screenshot_reset();
  hud_draw_reset();
  texture_reset();
  shader_reset();
  ground_draw_reset();
  ground_textures_reset();
  view_reset();
  scene_reset();
  world_services_reset();
  sim_services.rut_ground_deform = rut_deform_heights;
  // This overwrites the capabilities and the shader flag that render_gl_start stored, so that
  // function has to run again before they can be relied on.
  world_settings = world_settings_record{};
}
