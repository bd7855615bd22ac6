// A 64 x 64 framebuffer object with colour and depth of its own, bound for
// drawing, so that other windows on the shared display cannot touch the
// pixels a test reads back.
#pragma once
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include "platform/velk_window.h"
#include "render/gl_caps.h"

struct offscreen_target {
  GLuint framebuffer = 0, buffers[2] = {0, 0};
  PFNGLDELETERENDERBUFFERSEXTPROC delete_renderbuffers = nullptr;

  // Call under ASSERT_NO_FATAL_FAILURE: it fails when the target cannot be made.
  void open() {
    auto gen = reinterpret_cast<PFNGLGENRENDERBUFFERSEXTPROC>(velk_gl_proc_address("glGenRenderbuffersEXT"));
    auto bind = reinterpret_cast<PFNGLBINDRENDERBUFFEREXTPROC>(velk_gl_proc_address("glBindRenderbufferEXT"));
    auto storage = reinterpret_cast<PFNGLRENDERBUFFERSTORAGEEXTPROC>(velk_gl_proc_address("glRenderbufferStorageEXT"));
    auto attach =
        reinterpret_cast<PFNGLFRAMEBUFFERRENDERBUFFEREXTPROC>(velk_gl_proc_address("glFramebufferRenderbufferEXT"));
    delete_renderbuffers =
        reinterpret_cast<PFNGLDELETERENDERBUFFERSEXTPROC>(velk_gl_proc_address("glDeleteRenderbuffersEXT"));
    ASSERT_TRUE(gen && bind && storage && attach && delete_renderbuffers);
    gl_caps.gen_framebuffers(1, &framebuffer);
    gl_caps.bind_framebuffer(GL_FRAMEBUFFER_EXT, framebuffer);
    gen(2, buffers);
    bind(GL_RENDERBUFFER_EXT, buffers[0]);
    storage(GL_RENDERBUFFER_EXT, GL_RGBA8, 64, 64);
    attach(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT, buffers[0]);
    bind(GL_RENDERBUFFER_EXT, buffers[1]);
    storage(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT24, 64, 64);
    attach(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, buffers[1]);
    ASSERT_EQ(gl_caps.check_framebuffer_status(GL_FRAMEBUFFER_EXT),
              static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE_EXT));
  }

  void close() {
    if (!framebuffer) return;
    gl_caps.bind_framebuffer(GL_FRAMEBUFFER_EXT, 0);
    gl_caps.delete_framebuffers(1, &framebuffer);
    delete_renderbuffers(2, buffers);
    framebuffer = 0;
  }
};
