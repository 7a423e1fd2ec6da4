#pragma once
// Glare streaks from a bright-pass picture: a star of N lines at even
// angles, each drawn by three passes of eight samples whose reach grows
// eightfold, with colour fringes towards the ends; and one horizontal
// streak to both sides with a per-channel falloff. Both run the shader's
// pass several times through two work targets.
#include "engine/posteffect/post_effect_functor.h"

namespace orgl {

// The weights and offsets of the eight samples of one pass.
struct S_STAR_SAMPLES {
  f32 weights[8][4];
  f32 offsets[16];  // two a float4
};

// What both streak functors share: two work targets made from the source
// entry, and the operations the passes call.
class CPostEffectFunctorStreakBase : public CPostEffectFunctor {
 public:
  ~CPostEffectFunctorStreakBase() override;
  // The work targets of the source's size, format and view.
  [[nodiscard]] bool Init(CPostEffect* postEffect, CPostEffectShader* shader, IPostEffectTextureCreator* creator,
            CPostEffectContext* context) override;

  virtual bool Finish() { return true; }
  virtual CDX11Texture* GetTargetTexture(const CPostEffectShader* shader) const {
    return CPostEffectFunctor::GetTargetTexture(shader);
  }
  virtual u32 GetWorkTextureCount() const { return 2; }
  virtual void SetBlendOverride(CPostEffectShader* shader, bool enable, u32 word);
  CDX11Texture* GetWorkTexture(u32 i) const { return i < 2 ? m_work[i] : nullptr; }

 protected:
  // The passes of one line: three, each stepping eight times further.
  template <class Samples>
  bool RunLine(CPostEffectParamContainer* container, CPostEffectShader* shader, CDX11Texture* source,
               CDX11Texture* target, bool clearTarget, f32 mergeWeight, Samples samplesOfPass);

  CDX11Texture* m_work[8] = {};
  u32 m_source = 0;
  u32 m_pingPong = 0;
};

class CPostEffectFunctorRenderStarBase : public CPostEffectFunctorStreakBase {
 public:
  bool Run(CPostEffectParamContainer* container, CPostEffectContext* context, CPostEffectShader* shader) override;
  // A first argument other than 0 sets the line count and its maximum; the
  // second is the source id.
  void SetArgs(const f32* args) override;

  // Pass p (0-2) of a line stepping (du, dv) per sample with falloff power q.
  static void ComputeSamples(u32 pass, f32 du, f32 dv, f32 q, f32 attenuation, S_STAR_SAMPLES* out);
  u32 GetLineCount() const { return m_lines; }
  u32 GetMaxLineCount() const { return m_maxLines; }

 private:
  [[nodiscard]] bool ReadParams(const CPostEffectParamContainer* container);

  u32 m_maxLines = 4;
  u32 m_lines = 4;
  f32 m_length = 1.0f;
  f32 m_attenuation = 0.95f;
  f32 m_inclination = 25.0f;
};

class CPostEffectFunctorRenderAnamorphicStarBase : public CPostEffectFunctorStreakBase {
 public:
  bool Run(CPostEffectParamContainer* container, CPostEffectContext* context, CPostEffectShader* shader) override;
  // The source id.
  void SetArgs(const f32* args) override;

  static void ComputeSamples(f32 du, f32 q, const f32 attenuation[4], S_STAR_SAMPLES* out);

 private:
  [[nodiscard]] bool ReadParams(const CPostEffectParamContainer* container);

  f32 m_length = 1.0f;
  f32 m_attenuation[4] = {0.95f, 0.95f, 0.95f, 1.0f};
};

}  // namespace orgl
