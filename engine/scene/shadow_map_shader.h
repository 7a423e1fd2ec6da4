#pragma once
// Draws shadow casters into the map of the shadow mapper whose pass is
// open. The shader is made with its mapper's pass table as one of its
// extra tables; when another mapper's pass is open, Begin binds that
// mapper's table in its place for the draw, so one caster shader serves
// every mapper.
//
// Technique words: 0 the alpha-tested variant (compared as zero or not),
// 1 the format class of the open pass's mapper.
#include "engine/shader/shader.h"

namespace orgl {

class CShadowMapper;

class CShadowMapShader : public CShader {
 public:
  enum : u32 { eTW_ALPHA_TEST, eTW_FORMAT_CLASS };

  CShadowMapShader() { m_flags |= kFlagShadowCaster; }
  ~CShadowMapShader() override;

  // False without an open shadow pass (no current mapper) or when the pass
  // cannot be bound.
  [[nodiscard]] bool Begin() override;
  // Picks the alpha-tested variant under alpha test, blending or the force
  // flag, and turns blending off for the casters.
  u32 ResolvePassCount() override;
  // The pass and constants only: casters need no lights.
  void CommitChanges() override;
  bool IsTechniqueCompatible(const void* candidate, const void* request) override;

  // The mapper that made the shader's tables (one reference); set once,
  // right after creation.
  void SetShadowMapper(CShadowMapper* mapper);

  CShadowMapper* m_shadowMapper = nullptr;
  u8 m_forceAlphaTest = 0;
};

}  // namespace orgl
