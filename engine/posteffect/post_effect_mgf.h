#pragma once
// The multi-level filter: the functor's own pass reduces each of five
// levels of a pyramid of ever smaller work targets, the three passes its
// option bytes name filter each level, and the five results are added
// into one target through the 2-D layer. It serves wide glows.
#include "engine/posteffect/post_effect_functor.h"

namespace orgl {

class CPostEffectFunctorMGF final : public CPostEffectFunctorDefault {
 public:
  static constexpr u32 kLevels = 5;
  static constexpr u32 kRecords = 4 * kLevels + 1;  // the last holds the final target

  ~CPostEffectFunctorMGF() override;
  [[nodiscard]] bool Init(CPostEffect* postEffect, CPostEffectShader* shader, IPostEffectTextureCreator* creator,
            CPostEffectContext* context) override;
  bool Run(CPostEffectParamContainer* container, CPostEffectContext* context, CPostEffectShader* shader) override;

  // Record 4L + k routes pass k of level L (0: the own pass, 1-3: the
  // passes of option bytes 0-2): id A reads texture A, id B writes B.
  struct S_LEVEL_RECORD {
    CDX11Texture* a;
    CDX11Texture* b;
    u32 idA, idB;
  };
  const S_LEVEL_RECORD& GetRecord(u32 i) const { return m_records[i]; }
  u32 GetBuiltLevels() const { return m_builtLevels; }

 private:
  void Set(S_LEVEL_RECORD* record, CDX11Texture* a, CDX11Texture* b);
  // Puts the record's textures into the entries with its ids, runs the pass
  // and puts back what the entries held.
  bool RunRouted(const S_LEVEL_RECORD& record, u32 pass, CPostEffectParamContainer* container,
                 CPostEffectContext* context, CPostEffectShader* shader);
  bool Compose(CPostEffectContext* context);

  S_LEVEL_RECORD m_records[kRecords] = {};
  u32 m_builtLevels = 0;
};

}  // namespace orgl
