#pragma once
// The rules the frame's passes share: light-group iteration and a shader's
// passes over the full-target plane.
#include <cassert>

#include "engine/gfx/device.h"
#include "engine/scene/scene.h"
#include "engine/shader/figure.h"
#include "engine/shader/shader.h"
#include "game/render/renderer.h"

inline constexpr u32 kDefaultGroupRecord = 0xFFFFFFFFu;

template <class F>
void CRenderer::ForEachLightGroup(u32 set, F&& draw) {
  assert(set < 3);
  const u32 mask = m_frame.groupMasks[set];
  auto one = [&](const LightGroup* g, u32 record) {
    if (!g || !BeginScene(g->context)) return;
    ApplyGroupStencil(g->stencil[0]);
    draw(*g, record);
    m_frame.scene->End();
  };
  if (mask == 0) {
    one(m_frame.defaultGroup, kDefaultGroupRecord);
  } else {
    for (u32 i = 0; i < 4; ++i) {
      if ((mask >> i) & 1) one(m_frame.groups[set * 4 + i], set * 4 + i);
    }
  }
  RestoreStencil();
}

// before(p) sets pass p up and answers whether it draws; after(p) follows
// its draw.
template <class F>
bool CRenderer::DrawShaderPasses(orgl::CShader* shader, F&& before) {
  return DrawShaderPasses(shader, before, [](u32) {});
}

template <class F, class G>
bool CRenderer::DrawShaderPasses(orgl::CShader* shader, F&& before, G&& after) {
  if (!shader || !m_figure || !shader->Begin()) return false;
  const u32 passes = shader->ResolvePassCount();
  for (u32 p = 0; p < passes; ++p) {
    if (!before(p)) continue;
    if (shader->BeginPass(p)) {
      shader->CommitChanges();
      (void)m_figure->Draw(m_device);
      shader->EndPass();
    }
    after(p);
  }
  shader->End();
  return true;
}
