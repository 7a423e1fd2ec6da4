#pragma once
// Pass functors: the object that drives one pass of a technique. The base
// fixes the interface; the default functor runs a before step, the drawing
// in the default order and an after step; the generic functors run once,
// swap two container textures after each run, or draw into several targets.
#include <cmath>

#include "engine/core/resource.h"
#include "engine/posteffect/post_effect_common.h"

namespace orgl {

class CPostEffectFunctor : public CResource {
 public:
  CPostEffectFunctor() = default;
  ~CPostEffectFunctor() override;
  // Functors live in their post effect's block.
  void Destroy() override { this->~CPostEffectFunctor(); }

  virtual bool Run(CPostEffectParamContainer* container, CPostEffectContext* context, CPostEffectShader* shader) = 0;
  [[nodiscard]] virtual bool Init(CPostEffect* postEffect, CPostEffectShader* shader, IPostEffectTextureCreator* creator,
                    CPostEffectContext* context);
  virtual void Reset() {}
  // The float arguments of the functor record (kFunctorArgCount).
  virtual void SetArgs(const f32* args);

  // The post effect's texture list (one reference), technique and pass.
  void Attach(CPostEffectTextureList* list, u32 technique, u32 pass);
  CPostEffectTextureList* GetTextureList() const { return m_textureList; }
  u32 GetTechnique() const { return m_technique; }
  u32 GetPass() const { return m_pass; }
  void SetPass(u32 pass) { m_pass = pass; }
  u8 GetOption(u32 i) const { return m_options[i]; }
  void SetOption(u32 i, u8 value) { m_options[i] = value; }

 protected:
  // The texture-list entry with the pass's render-target id.
  CDX11Texture* GetTargetTexture(const CPostEffectShader* shader) const;
  CDX11Texture* GetListTexture(u32 id) const;
  // A container value by semantic: kValueMissing without the record,
  // kValueMistyped with another type code or fewer bytes than `size`.
  enum EValue { kValueRead, kValueMissing, kValueMistyped };
  static EValue ReadValue(const CPostEffectParamContainer* container, const char* semantic, u32 type, void* out,
                          u32 size);

  CPostEffectTextureList* m_textureList = nullptr;
  u32 m_technique = kPostEffectUnset;
  u32 m_pass = kPostEffectUnset;
  u8 m_options[4] = {255, 255, 255, 255};
};

class CPostEffectFunctorDefault : public CPostEffectFunctor {
 public:
  // PreRender, Render, PostRender; the first false answer.
  bool Run(CPostEffectParamContainer* container, CPostEffectContext* context, CPostEffectShader* shader) override;
  // The pass in the default order (begin, sampling offsets, upload, texture
  // list, rectangles, commit, draw, end).
  virtual bool Render(CPostEffectParamContainer* container, CPostEffectContext* context, CPostEffectShader* shader);
  virtual bool PreRender(CPostEffectParamContainer*, CPostEffectContext*, CPostEffectShader*) { return true; }
  virtual bool PostRender(CPostEffectParamContainer*, CPostEffectContext*, CPostEffectShader*) { return true; }

 protected:
  // The default order once the pass is open, in two halves: sampling
  // offsets, upload, texture list and rectangles (the texture list's
  // answer); then commit, draw and end (that answer and the end's).
  bool PreparePass(CPostEffectParamContainer* container, CPostEffectShader* shader);
  bool FinishPass(CPostEffectShader* shader, bool prepared);
  bool RenderOpenPass(CPostEffectParamContainer* container, CPostEffectShader* shader);
  // The sampling offsets for the size of the pass's target: its texture
  // when the render-target id names one, else the base size.
  void SetOffsetsForTarget(CPostEffectShader* shader);
};

// Runs the first time its technique runs, and again after each Reset.
class CPostEffectFunctorOnce final : public CPostEffectFunctorDefault {
 public:
  void Reset() override { m_done = false; }
  bool PreRender(CPostEffectParamContainer*, CPostEffectContext*, CPostEffectShader*) override { return !m_done; }
  bool PostRender(CPostEffectParamContainer*, CPostEffectContext*, CPostEffectShader*) override {
    m_done = true;
    return true;
  }
  bool IsDone() const { return m_done; }

 private:
  bool m_done = false;
};

// After each run exchanges the sampler indices of the container's texture
// slots for samplers A and B: a ping-pong of two targets.
class CPostEffectFunctorSwitchTex final : public CPostEffectFunctorDefault {
 public:
  void Reset() override { m_switched = false; }
  void SetArgs(const f32* args) override;
  bool PostRender(CPostEffectParamContainer* container, CPostEffectContext*, CPostEffectShader*) override;
  bool IsSwitched() const { return m_switched; }

 private:
  u32 m_a = kPostEffectUnset, m_b = kPostEffectUnset;
  bool m_switched = false;
};

// Draws into up to four targets: the pass's own and further ids.
class CPostEffectFunctorMRT final : public CPostEffectFunctorDefault {
 public:
  static constexpr u32 kMaxTargets = 4;
  void SetArgs(const f32* args) override;
  bool PreRender(CPostEffectParamContainer*, CPostEffectContext* context, CPostEffectShader*) override;
  bool Render(CPostEffectParamContainer* container, CPostEffectContext* context, CPostEffectShader* shader) override;
  bool PostRender(CPostEffectParamContainer*, CPostEffectContext* context, CPostEffectShader*) override;

 private:
  u32 m_count = 0;
  u32 m_ids[kMaxTargets - 1] = {kPostEffectUnset, kPostEffectUnset, kPostEffectUnset};
  u8 m_savedMasks[kMaxTargets] = {};  // colour bits 0-2, alpha bit 3
};

// Truncates a functor argument to a whole number; NaN and values beyond
// 64 bits (a corrupt file) give 0, as the processor's conversion does.
inline u32 FunctorArgU32(f32 value) {
  if (!(std::fabs(value) < 9.2e18f)) return 0;
  return static_cast<u32>(static_cast<i64>(value));
}

}  // namespace orgl
