#pragma once
// The default effect shader: the effect shader used when an element brings
// none of its own. One vertex program with per-vertex fog and two pixel
// programs (modulate, screen), built into the program.
//
// As an IEffectShader: Begin is BeginDraw (the camera's view-projection is
// the local-to-clip matrix, the light block's first seven words the fog
// record, begin flag bit 0 the full draw flag), BeginTechnique is SetPass
// with the technique as the pass, End is EndDraw.
#include <vector>

#include "engine/effect/effect_draw_context.h"
#include "engine/effect/effect_shader.h"

namespace orgl {

class CDX11HLPixelShader;
class CDX11HLVertexShader;

// The fog record at the start of the frame's light block.
struct S_EFFECT_FOG_RECORD {
  f32 colour[4];
  u32 mode;
  f32 start;
  f32 end;
};

// vFog and the two flags of a fog record.
struct S_DEFAULT_FOG {
  bool exponential;  // bFog0
  bool linearOrSquared;  // bFog1
  f32 vFog[2];
};
S_DEFAULT_FOG ComputeDefaultFog(u32 mode, f32 start, f32 end);
// The vertex program's fog factor at clip w (what the programs compute).
f32 DefaultFogFactor(const S_DEFAULT_FOG& fog, f32 w);

// The three program containers: vertex, pixel A, pixel B.
std::vector<u8> DefaultEffectVertexProgram();
std::vector<u8> DefaultEffectPixelProgram(bool screen);

class CDX11DefaultEffectShader final : public IEffectShader, public IEffectDefaultShader {
 public:
  static constexpr u32 kFullDraw = 1u << 0;  // begin flag

  CDX11DefaultEffectShader() = default;
  ~CDX11DefaultEffectShader() override;

  // Creates the programs still missing; false at the first failure (the
  // ones made stay).
  [[nodiscard]] bool CreateDefaultEffectShaders(CDX11GraphicsDevice* device);
  // Unbinds the programs the context holds (when given, on its recording
  // thread), then drops them.
  void ReleaseDefaultEffectShaders(CDX11SynergisticGraphicsContext* context);

  [[nodiscard]] bool BeginDraw(CDX11SynergisticGraphicsContext* context, const S_FLOAT_MATRIX44& localToClip,
                               const S_EFFECT_FOG_RECORD& fog, u32 fullDraw);
  void SetPass(CDX11SynergisticGraphicsContext* context, u32 pass);
  void EndDraw(CDX11SynergisticGraphicsContext* context);

  // IEffectShader
  [[nodiscard]] bool Begin(CEffectDrawContext* context, const S_CAMERA* camera, const S_EFFECT_LIGHT_BLOCK* lights,
                           const S_EFFECT_LIGHT_SET* lightSet, u32 sampler, u32 beginFlags) override;
  void End(CEffectDrawContext* context) override;
  void BeginTechnique(CEffectDrawContext* context, u32 technique) override;
  void EndTechnique(CEffectDrawContext*) override {}
  // Held by the effect system; no counting.
  void AddRef() override {}
  void Release() override {}

  // IEffectDefaultShader
  [[nodiscard]] bool Init(CDX11SynergisticGraphicsContext* context) override;
  void Term(CDX11SynergisticGraphicsContext* context) override;
  void Destroy() override;
  IEffectShader* GetEffectShader() override { return this; }

  // What tests read.
  CDX11HLVertexShader* GetVertexShader() const { return m_vertexShader; }
  CDX11HLPixelShader* GetPixelShader(u32 i) const { return m_pixelShader[i]; }
  u32 GetVertexConstant(u32 i) const { return m_vertexConstants[i]; }
  u32 GetFogColourConstant(u32 i) const { return m_fogColourConstant[i]; }
  const S_DEFAULT_FOG& GetFog() const { return m_fog; }
  bool DrawsNothing() const { return m_draw == &DrawNothing; }

 private:
  static void DrawFull(IEffectShader* shader, CEffectDrawContext* context, const S_EFFECT_BATCH* batch);
  static void DrawSimple(IEffectShader* shader, CEffectDrawContext* context, const S_EFFECT_BATCH* batch);
  void ApplyItemState(CEffectDrawContext* context, const S_EFFECT_BATCH* batch);
  void RecordVertexConstants(CDX11SynergisticGraphicsContext* context);
  void RecordFogColour(CDX11SynergisticGraphicsContext* context, u32 pixel, bool black);

  CDX11HLVertexShader* m_vertexShader = nullptr;
  CDX11HLPixelShader* m_pixelShader[2] = {};
  u32 m_vertexConstants[4] = {};  // mLC, bFog0, bFog1, vFog
  u32 m_fogColourConstant[2] = {};
  bool m_fogSuppressed = false;
  S_DEFAULT_FOG m_fog = {};
  f32 m_fogColour[4] = {};
  S_FLOAT_MATRIX44 m_localToClip = {};
  u32 m_fullDraw = 0;
  u32 m_drawState = 0;
  IMemoryAllocator* m_allocator = nullptr;

  friend IEffectDefaultShader* CreateDefaultEffectShader(IMemoryAllocator* allocator);
};

// The factory the effect system's draw context is given.
IEffectDefaultShader* CreateDefaultEffectShader(IMemoryAllocator* allocator);

}  // namespace orgl
