#pragma once
// One frame of a shader as the fuzz targets drive it: Begin, each pass
// (at most 16) with one commit, End; nothing when Begin fails.
#include "engine/shader/shader.h"

namespace talv {

inline void RunShaderFrame(orgl::CShader* shader) {
  if (!shader->Begin()) return;
  const u32 passes = shader->ResolvePassCount();
  for (u32 p = 0; p < passes && p < 16; ++p) {
    if (!shader->BeginPass(p)) continue;
    shader->CommitChanges();
    shader->EndPass();
  }
  shader->End();
}

}  // namespace talv
