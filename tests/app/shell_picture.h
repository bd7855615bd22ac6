// An overlay window for the shell's drawing tests, on the build's generated
// data (no base archive is looked for) with the default fonts loaded.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "core/vfs.h"
#include "render/font.h"
#include "render/overlay_fixture.h"
#include "support/kv_test.h"

class ShellPictureGl : public OverlayGl {
 protected:
  // Call under ASSERT_NO_FATAL_FAILURE: it fails without the data or fonts.
  void open_with_fonts(int32_t w, int32_t h) {
    ASSERT_FALSE(kv_test_data_dir().empty());
    setenv("KV_HOME", kv_test_data_dir().c_str(), 1);
    vfs_startup("0000000000000000000000000000000000000000");
    ASSERT_NO_FATAL_FAILURE(open(w, h));
    font_load_all();
    ASSERT_NE(main_font.texture, 0u);
  }
};
