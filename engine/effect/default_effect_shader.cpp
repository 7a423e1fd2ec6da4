/*
 * Builds the byte code for one vertex and two pixel programs, creates them on the device, and
 * records the state and draw calls for effect batches. Init has to succeed before Begin can; Begin
 * stores matrix and fog and binds the modulate program, BeginTechnique then picks the pixel
 * program or stops drawing, and End stops it again. These steps switch m_draw, which decides what
 * a batch does. The fog arithmetic exists twice, in DefaultFogFactor and in the vertex
 * instructions, so the two have to change together.
 */
#include "engine/effect/default_effect_shader.h"

#include <algorithm>
#include <cassert>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/core/memory.h"
#include "engine/effect/particle_memory.h"
#include "engine/gfx/device.h"
#include "engine/gfx/render_state.h"
#include "engine/gfx/shader.h"
#include "engine/gfx/texture.h"
#include "platform/dxbc/assembler.h"
#include "platform/dxbc/dxbc.h"

namespace orgl {

namespace dxbc = plat::dxbc;
namespace dxasm = plat::dxbc::assembly;
namespace dop = plat::dxbc::op;

namespace {

constexpr u32 kTextureStage = kStagePixel;
constexpr u32 kPassCount = 9;

// The vertex outputs and the pixel inputs both come from this list, which keeps the registers of
// the two stages matched: 0 position, 1 colour, 2 texture coordinate with the fog factor in z.
std::vector<dxbc::SignatureElement> DefaultInterpolants() {
  return {dxbc::MakeSignatureElement("SV_Position", 0, 0, 0xF, dxbc::SV_POSITION),
          dxbc::MakeSignatureElement("COLOR", 0, 1, 0xF), dxbc::MakeSignatureElement("TEXCOORD", 0, 2, 0x7)};
}

// log2(0.05): the exponent at which exponential fog reaches 0.05.
const f32 kFogLog = static_cast<f32>(std::log(0.05) / std::log(2.0));

template <class T>
T* Create(CDX11GraphicsDevice* device, T* (CDX11GraphicsDevice::*create)(const void*, u32),
          const std::vector<u8>& code) {
  return (device->*create)(code.data(), static_cast<u32>(code.size()));
}

}  // namespace

// A factor of 1 means no fog and 0 full fog. Mode 1 with start 10 and end 50 gives inv 0.025 and
// vFog {-0.025, 1.25}, so w 30 yields -0.75 + 1.25 = 0.5.
S_DEFAULT_FOG ComputeDefaultFog(u32 mode, f32 start, f32 end) {
  S_DEFAULT_FOG fog = {};
  // An empty or reversed range takes the largest finite slope, which avoids dividing by zero or
  // flipping the sign.
  const f32 inv = end > start ? 1.0f / (end - start) : FLT_MAX;
  switch (mode) {
    case 0:
      break;
    case 1:
      fog.linearOrSquared = true;
      fog.vFog[0] = -inv;
      fog.vFog[1] = inv * end;
      break;
    // Squared exponential: the exponent is 0 at start and log2(0.05) at end, growing with w x w.
    // With start 0 and end 10, w 5 reaches a quarter of it and the factor is about 0.47.
    case 3:
      fog.exponential = fog.linearOrSquared = true;
      fog.vFog[0] = end > start ? kFogLog / (end * end - start * start) : -FLT_MAX;
      fog.vFog[1] = -(start * start * fog.vFog[0]);
      break;
    // Mode 2 and every unlisted value land here. The exponent changes linearly, so with start 0
    // and end 10 a w of 5 gives half of log2(0.05) and a factor of about 0.22.
    default:
      fog.exponential = true;
      fog.vFog[0] = kFogLog * inv;
      fog.vFog[1] = -(kFogLog * start * inv);
      break;
  }
  return fog;
}

f32 DefaultFogFactor(const S_DEFAULT_FOG& fog, f32 w) {
  const f32 lin = fog.vFog[0] * w + fog.vFog[1];
  const f32 sq = fog.vFog[0] * w * w + fog.vFog[1];
  // linearOrSquared changes meaning with exponential: alone it selects the linear ramp, together
  // they select the squared exponent, and with neither set the factor stays 1.
  if (!fog.exponential) return fog.linearOrSquared ? std::clamp(lin, 0.0f, 1.0f) : 1.0f;
  return std::min(std::exp2(fog.linearOrSquared ? sq : lin), 1.0f);
}

// Clip position by the rows of mLC; colour plus the second colour; the fog
// factor into the third texture coordinate (see DefaultFogFactor).
std::vector<u8> DefaultEffectVertexProgram() {
  dxbc::ShaderInfo s;
  s.programType = dxbc::ProgramType::Vertex;
  s.creator = "orgl effect";
  // The member order fixes the swizzles below: register 0 holds bFog0 in x, bFog1 in y and vFog in
  // zw, and mLC fills registers 1 to 4, which makes the five declared for the buffer.
  s.constantBuffers.push_back(dxbc::ConstantBufferPacker("$Globals")
                                  .Scalar("bFog0", dxbc::TYPE_BOOL)
                                  .Scalar("bFog1", dxbc::TYPE_BOOL)
                                  .Vector("vFog", dxbc::TYPE_FLOAT, 2)
                                  .Matrix("mLC", 4, 4)
                                  .Finish());
  s.bindings.push_back(dxbc::MakeBinding("$Globals", dxbc::INPUT_CBUFFER, dxbc::DIM_UNKNOWN));
  s.inputs = {dxbc::MakeSignatureElement("POSITION", 0, 0, 0xF), dxbc::MakeSignatureElement("COLOR", 0, 1, 0xF),
              dxbc::MakeSignatureElement("COLOR", 1, 2, 0x7), dxbc::MakeSignatureElement("TEXCOORD", 0, 3, 0x3)};
  s.outputs = DefaultInterpolants();
  dxasm::ShaderAsm a(s);
  a.DclGlobalFlags(1).DclConstantBuffer(0, 5);
  a.DclInput(0, "xyzw").DclInput(1, "xyzw").DclInput(2, "xyz").DclInput(3, "xy");
  a.DclOutputSiv(0, "xyzw", dxbc::SV_POSITION).DclOutput(1, "xyzw").DclOutput(2, "xyz").DclTemps(2);
  const char* lanes[4] = {"x", "y", "z", "w"};
  // The position is built in r0 because output registers cannot be read back, and the fog below
  // needs its w.
  for (u32 i = 0; i < 4; ++i) a.Op(dop::DP4, {dxasm::R(0).Mask(lanes[i]), dxasm::V(0), dxasm::CB(0, 1 + i)});
  a.Op(dop::MOV, {dxasm::O(0).Mask("xyzw"), dxasm::R(0)});
  a.Op(dop::ADD, {dxasm::O(1).Mask("xyz"), dxasm::V(1).Swizzle("xyzx"), dxasm::V(2).Swizzle("xyzx")});
  a.Op(dop::MOV, {dxasm::O(1).Mask("w"), dxasm::V(1).Swizzle("w")});
  a.Op(dop::MOV, {dxasm::O(2).Mask("xy"), dxasm::V(3).Swizzle("xyxx")});
  // lin in r1.x, sq in r1.y.
  a.Op(dop::MAD, {dxasm::R(1).Mask("x"), dxasm::CB(0, 0).Swizzle("z"), dxasm::R(0).Swizzle("w"),
                  dxasm::CB(0, 0).Swizzle("w")});
  a.Op(dop::MUL, {dxasm::R(1).Mask("y"), dxasm::R(0).Swizzle("w"), dxasm::R(0).Swizzle("w")});
  a.Op(dop::MAD, {dxasm::R(1).Mask("y"), dxasm::CB(0, 0).Swizzle("z"), dxasm::R(1).Swizzle("y"),
                  dxasm::CB(0, 0).Swizzle("w")});
  // Both exponents are computed without a branch; bFog1 keeps the squared or the linear one for
  // the exponential result in r1.z.
  a.Op(dop::MOVC, {dxasm::R(1).Mask("z"), dxasm::CB(0, 0).Swizzle("y"), dxasm::R(1).Swizzle("y"),
                   dxasm::R(1).Swizzle("x")});
  a.Op(dop::EXP, {dxasm::R(1).Mask("z"), dxasm::R(1).Swizzle("z")});
  a.Op(dop::MIN, {dxasm::R(1).Mask("z"), dxasm::R(1).Swizzle("z"), dxasm::Imm(1.0f)});
  // The saturate is the 0 to 1 clamp of linear fog. The next step puts in 1.0 when bFog1 is clear,
  // and the last lets bFog0 choose between r1.z and r1.w.
  a.Op(dop::MOV, {dxasm::R(1).Mask("w"), dxasm::R(1).Swizzle("x")}, dxasm::kSaturate);
  a.Op(dop::MOVC, {dxasm::R(1).Mask("w"), dxasm::CB(0, 0).Swizzle("y"), dxasm::R(1).Swizzle("w"), dxasm::Imm(1.0f)});
  a.Op(dop::MOVC, {dxasm::O(2).Mask("z"), dxasm::CB(0, 0).Swizzle("x"), dxasm::R(1).Swizzle("z"),
                   dxasm::R(1).Swizzle("w")});
  return a.Ret().Build();
}

// A: texture times colour. B (screen): colour + texture x (1 - colour).
// Both blend the colour towards clFog by 1 - f.
std::vector<u8> DefaultEffectPixelProgram(bool screen) {
  dxbc::ShaderInfo s;
  s.programType = dxbc::ProgramType::Pixel;
  s.creator = "orgl effect";
  s.constantBuffers.push_back(
      dxbc::ConstantBufferPacker("$Globals").Vector("clFog", dxbc::TYPE_FLOAT, 3).Finish());
  s.bindings.push_back(dxbc::MakeBinding("smp", dxbc::INPUT_SAMPLER, dxbc::DIM_UNKNOWN));
  s.bindings.push_back(dxbc::MakeBinding("tex", dxbc::INPUT_TEXTURE, dxbc::DIM_TEXTURE2D));
  s.bindings.push_back(dxbc::MakeBinding("$Globals", dxbc::INPUT_CBUFFER, dxbc::DIM_UNKNOWN));
  s.inputs = DefaultInterpolants();
  s.outputs = {dxbc::MakeSignatureElement("SV_Target", 0, 0, 0xF, dxbc::SV_TARGET)};
  dxasm::ShaderAsm a(s);
  a.DclGlobalFlags(1).DclConstantBuffer(0, 1).DclSampler(0).DclTexture2D(0);
  a.DclInputPs(1, "xyzw", dxasm::Interpolation::Linear).DclInputPs(2, "xyz", dxasm::Interpolation::Linear);
  a.DclOutput(0, "xyzw").DclTemps(2);
  a.Op(dop::SAMPLE, {dxasm::R(0).Mask("xyzw"), dxasm::V(2).Swizzle("xyxx"), dxasm::T(0), dxasm::S(0)});
  if (screen) {
    // r1 becomes 1 - colour. With colour 0.5 and texture 0.4 the next step gives 0.4 x 0.5 + 0.5 =
    // 0.7.
    a.Op(dop::MAD, {dxasm::R(1).Mask("xyz"), dxasm::V(1).Swizzle("xyzx"), dxasm::Imm(-1.0f), dxasm::Imm(1.0f)});
    a.Op(dop::MAD, {dxasm::R(0).Mask("xyz"), dxasm::R(0).Swizzle("xyzx"), dxasm::R(1).Swizzle("xyzx"),
                    dxasm::V(1).Swizzle("xyzx")});
    a.Op(dop::MUL, {dxasm::R(0).Mask("w"), dxasm::R(0).Swizzle("w"), dxasm::V(1).Swizzle("w")});
  } else {
    a.Op(dop::MUL, {dxasm::R(0).Mask("xyzw"), dxasm::R(0), dxasm::V(1)});
  }
  // r1 takes colour - clFog, and the next step computes f x r1 + clFog: f 1 leaves the colour, f 0
  // leaves clFog. Alpha bypasses the fog.
  a.Op(dop::MAD, {dxasm::R(1).Mask("xyz"), dxasm::CB(0, 0).Swizzle("xyzx"), dxasm::Imm(-1.0f),
                  dxasm::R(0).Swizzle("xyzx")});
  a.Op(dop::MAD, {dxasm::O(0).Mask("xyz"), dxasm::V(2).Swizzle("zzzz"), dxasm::R(1).Swizzle("xyzx"),
                  dxasm::CB(0, 0).Swizzle("xyzx")});
  a.Op(dop::MOV, {dxasm::O(0).Mask("w"), dxasm::R(0).Swizzle("w")});
  return a.Ret().Build();
}

// ---- the shader -----------------------------------------------------------------------------------

CDX11DefaultEffectShader::~CDX11DefaultEffectShader() { ReleaseDefaultEffectShaders(nullptr); }

// Can be called again after a failure: programs already made are kept and just the missing ones
// are built. The constant handles are looked up once all three programs exist.
bool CDX11DefaultEffectShader::CreateDefaultEffectShaders(CDX11GraphicsDevice* device) {
  if (!device) return false;
  if (!m_vertexShader) m_vertexShader = Create(device, &CDX11GraphicsDevice::CreateVertexShader, DefaultEffectVertexProgram());
  if (!m_vertexShader) return false;
  for (u32 i = 0; i < 2; ++i) {
    if (!m_pixelShader[i])
      m_pixelShader[i] = Create(device, &CDX11GraphicsDevice::CreatePixelShader, DefaultEffectPixelProgram(i == 1));
    if (!m_pixelShader[i]) return false;
  }
  const char* names[4] = {"mLC", "bFog0", "bFog1", "vFog"};
  for (u32 i = 0; i < 4; ++i) m_vertexConstants[i] = m_vertexShader->FindConstant(names[i]);
  for (u32 i = 0; i < 2; ++i) m_fogColourConstant[i] = m_pixelShader[i]->FindConstant("clFog");
  return true;
}

void CDX11DefaultEffectShader::ReleaseDefaultEffectShaders(CDX11SynergisticGraphicsContext* context) {
  // The bindings are the recording thread's: a release elsewhere (a start
  // that failed on the loader thread) neither reads nor records them.
  if (context && context->IsRecordingThread()) {
    if (m_vertexShader && context->GetMirroredShader(kStageVertex) == m_vertexShader) context->SetVertexShader(nullptr);
    CDX11ShaderConstTable* pixel = context->GetMirroredShader(kStagePixel);
    if (pixel && (pixel == m_pixelShader[0] || pixel == m_pixelShader[1])) context->SetPixelShader(nullptr);
  }
  // Clearing each pointer lets this run twice, as it does when Term is followed by Destroy.
  if (m_vertexShader) ReleaseResourceRef(m_vertexShader);
  m_vertexShader = nullptr;
  for (CDX11HLPixelShader*& shader : m_pixelShader) {
    if (shader) ReleaseResourceRef(shader);
    shader = nullptr;
  }
}

void CDX11DefaultEffectShader::RecordVertexConstants(CDX11SynergisticGraphicsContext* context) {
  const u32 flags[2] = {m_fog.exponential ? 1u : 0u, m_fog.linearOrSquared ? 1u : 0u};
  context->SetShaderConstants(kStageVertex, m_vertexConstants[0], &m_localToClip, sizeof(m_localToClip));
  context->SetShaderConstants(kStageVertex, m_vertexConstants[1], &flags[0], 4);
  context->SetShaderConstants(kStageVertex, m_vertexConstants[2], &flags[1], 4);
  context->SetShaderConstants(kStageVertex, m_vertexConstants[3], m_fog.vFog, 8);
}

// clFog has three floats, so 12 bytes go out and the fourth of m_fogColour stays behind. With
// black the program's output becomes f x colour, a fade to black in place of the fog colour.
void CDX11DefaultEffectShader::RecordFogColour(CDX11SynergisticGraphicsContext* context, u32 pixel, bool black) {
  static constexpr f32 kBlack[3] = {0, 0, 0};
  context->SetShaderConstants(kStagePixel, m_fogColourConstant[pixel], black ? kBlack : m_fogColour, 12);
}

bool CDX11DefaultEffectShader::BeginDraw(CDX11SynergisticGraphicsContext* context, const S_FLOAT_MATRIX44& localToClip,
                                         const S_EFFECT_FOG_RECORD& fog, u32 fullDraw) {
  if (!context || !m_vertexShader || !m_pixelShader[0] || !m_pixelShader[1]) return false;
  m_fullDraw = m_drawState = fullDraw;
  m_localToClip = localToClip;
  std::memcpy(m_fogColour, fog.colour, sizeof(m_fogColour));
  m_fog = ComputeDefaultFog(fog.mode, fog.start, fog.end);
  // The context skips what its mirror already holds.
  context->SetAlphaTestFunc(kCompareGreaterEqual, 0);
  context->SetAlphaTest(false);
  context->SetVertexShader(m_vertexShader);
  RecordVertexConstants(context);
  // From here on the state equals that of pass 0, so batches can be drawn without a SetPass call
  // first.
  context->SetPixelShader(m_pixelShader[0]);
  RecordFogColour(context, 0, false);
  m_fogSuppressed = false;
  m_draw = m_fullDraw ? &DrawFull : &DrawSimple;
  return true;
}

void CDX11DefaultEffectShader::SetPass(CDX11SynergisticGraphicsContext* context, u32 pass) {
  // Passes 0, 1: modulate; 6: screen; 7, 8: the same with black fog.
  static constexpr i8 kPixel[kPassCount] = {0, 0, -1, -1, -1, -1, 1, 0, 1};
  // The range test comes first because pass indexes the table. Passes without a program leave the
  // bindings alone and drop their batches.
  if (pass >= kPassCount || kPixel[pass] < 0) {
    m_draw = &DrawNothing;
    return;
  }
  m_draw = m_fullDraw ? &DrawFull : &DrawSimple;
  const u32 pixel = static_cast<u32>(kPixel[pass]);
  const bool black = pass >= 7;
  context->SetPixelShader(m_pixelShader[pixel]);
  // Something else may have bound its own vertex program since BeginDraw; the constants are then
  // recorded anew along with the program.
  if (context->GetMirroredShader(kStageVertex) != m_vertexShader) {
    context->SetVertexShader(m_vertexShader);
    RecordVertexConstants(context);
    RecordFogColour(context, pixel, black);
  } else if (black != m_fogSuppressed) {
    RecordFogColour(context, pixel, black);
  }
  m_fogSuppressed = black;
}

void CDX11DefaultEffectShader::EndDraw(CDX11SynergisticGraphicsContext* context) {
  if (!m_fullDraw || !context) return;
  // The pass flag a full draw may leave set.
  if (context->GetPassFlag()) context->SetPassFlag(false);
}

void CDX11DefaultEffectShader::ApplyItemState(CEffectDrawContext* context, const S_EFFECT_BATCH* batch) {
  CDX11SynergisticGraphicsContext* c = context->GetGraphicsContext();
  const auto* list = reinterpret_cast<const S_EFFECT_TEXTURE_LIST*>(static_cast<uptr>(batch->userValue));
  const u32 index = batch->TextureSlot();
  // A null list, a slot at or past count and an empty entry all fall back to the white texture.
  CDX11Texture* texture = list && index < list->count ? list->textures[index] : nullptr;
  if (!texture) texture = context->GetWhiteTexture();
  c->SetTextureSampler(kTextureStage, 0, texture ? &texture->m_binding : nullptr);
  // Blend index 7 reads the second table's first word.
  if (const u32* blend = context->GetBlendTables()) c->SetBlendFunction(blend[batch->DrawKind()]);
  c->SetAlphaTestFunc(kCompareGreaterEqual, batch->alphaRef);
  // With a reference of 0 a greater-or-equal test would pass every pixel, so the test is switched
  // off.
  c->SetAlphaTest(batch->alphaRef > 0);
}

namespace {
// A word with a bit set from bit 20 up is drawn directly: 0x100000 is, 0xFFFFF is not. Otherwise
// resource serves as the indirect argument buffer, and a batch with no resource draws nothing.
void DrawItemVertices(CDX11SynergisticGraphicsContext* c, const S_EFFECT_BATCH* b) {
  if (b->word > 0xFFFFF)
    c->Draw(b->Primitive(), b->firstVertex, b->VertexCount());
  else if (b->resource)
    c->DrawInstancedIndirect(b->Primitive(), reinterpret_cast<CDX11Buffer*>(static_cast<uptr>(b->resource)),
                             b->firstVertex);
}
}  // namespace

void CDX11DefaultEffectShader::DrawSimple(IEffectShader* shader, CEffectDrawContext* context,
                                          const S_EFFECT_BATCH* batch) {
  auto* self = static_cast<CDX11DefaultEffectShader*>(shader);
  self->ApplyItemState(context, batch);
  DrawItemVertices(context->GetGraphicsContext(), batch);
}

void CDX11DefaultEffectShader::DrawFull(IEffectShader* shader, CEffectDrawContext* context,
                                        const S_EFFECT_BATCH* batch) {
  auto* self = static_cast<CDX11DefaultEffectShader*>(shader);
  self->ApplyItemState(context, batch);
  CDX11SynergisticGraphicsContext* c = context->GetGraphicsContext();
  // The plain draw keeps no per-batch state, so the draw state stays.
  DrawItemVertices(c, batch);
}

bool CDX11DefaultEffectShader::Begin(CEffectDrawContext* context, const S_CAMERA* camera,
                                     const S_EFFECT_LIGHT_BLOCK* lights, const S_EFFECT_LIGHT_SET* /*lightSet*/,
                                     u32 /*sampler*/, u32 beginFlags) {
  if (!context || !camera) return false;
  // Without a light block the record stays zero, which is mode 0 and so no fog.
  S_EFFECT_FOG_RECORD fog = {};
  if (lights) std::memcpy(&fog, lights->values, sizeof(fog));
  return BeginDraw(context->GetGraphicsContext(), camera->viewProjection, fog, beginFlags & kFullDraw);
}

void CDX11DefaultEffectShader::End(CEffectDrawContext* context) {
  if (context) EndDraw(context->GetGraphicsContext());
  // Runs even without a context, so a batch arriving after End draws nothing.
  m_draw = &DrawNothing;
}

void CDX11DefaultEffectShader::BeginTechnique(CEffectDrawContext* context, u32 technique) {
  // SetPass uses the programs unchecked, so a shader that was never initialised or has been
  // terminated is stopped here.
  if (!context || !m_vertexShader) {
    m_draw = &DrawNothing;
    return;
  }
  SetPass(context->GetGraphicsContext(), technique);
}

bool CDX11DefaultEffectShader::Init(CDX11SynergisticGraphicsContext* /*context*/) {
  return CreateDefaultEffectShaders(GetGraphicsDevice());
}

void CDX11DefaultEffectShader::Term(CDX11SynergisticGraphicsContext* context) { ReleaseDefaultEffectShaders(context); }

void CDX11DefaultEffectShader::Destroy() {
  // The allocator is read first because the destructor ends the object's life. The destructor
  // releases with a null context and unbinds nothing, so Term has to come earlier if the programs
  // may still be bound.
  IMemoryAllocator* allocator = m_allocator;
  this->~CDX11DefaultEffectShader();
  if (allocator)
    allocator->Free(this);
  else
    ::operator delete(this);
}

IEffectDefaultShader* CreateDefaultEffectShader(IMemoryAllocator* allocator) {
  // m_allocator stays null here, which sends Destroy to the matching operator delete.
  if (!allocator) return new (std::nothrow) CDX11DefaultEffectShader();
  const S_ALLOCATION_INFO info = AllocInfo(kAllocTagEffect);
  void* memory = allocator->AllocAlignedZeroed(sizeof(CDX11DefaultEffectShader), alignof(CDX11DefaultEffectShader), &info);
  if (!memory) return nullptr;
  auto* shader = new (memory) CDX11DefaultEffectShader();
  // Set after construction, since the default member initialiser would reset it to null.
  shader->m_allocator = allocator;
  return shader;
}

}  // namespace orgl
