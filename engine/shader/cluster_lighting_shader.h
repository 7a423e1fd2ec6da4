#pragma once
// The compute shader of clustered lighting: it lights the screen from the
// cluster light lists, which its "ClusterLightList" accessory binds at the
// compute stage. Run on the compute path (BeginWithOptions, BeginPassEx,
// CommitStates, the dispatch, ResetPass, ReleaseStateSet); its programs
// and dispatch come from its shader-set file.
#include "engine/shader/shader.h"

namespace orgl {

class CClusterLightingShader : public CShader {
 public:
  bool CanBeginWithOptions(void*, u32) override { return true; }
  // Puts the light-list accessory (when the file names one) in compute mode.
  [[nodiscard]] bool InitParameters() override;
  // Technique records match on word 0.
  bool IsTechniqueCompatible(const void* candidate, const void* request) override;
};

}  // namespace orgl
