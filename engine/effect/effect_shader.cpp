/*
 * Draws batches of effect geometry, either in colour or as depth, by turning a technique number
 * into a shader pass and a draw function. Begin takes the camera, the lights and the textures and
 * fills the constants; BeginTechnique then opens a pass and picks the draw function that later
 * batches go through, and EndTechnique and End undo this in reverse. Lights handed to the shared
 * state manager in Begin are given back in End or when Begin fails. Free functions hold the
 * technique tables and the depth and texture mapping arithmetic, and the two shader classes share
 * one base for passes, lights and texture binding.
 */
#include "engine/effect/effect_shader.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <iterator>

#include "engine/effect/effect_draw_context.h"
#include "engine/gfx/recording_context.h"
#include "engine/gfx/render_state.h"
#include "engine/gfx/texture.h"
#include "engine/scene/scene_context.h"
#include "engine/shader/shader_state_manager.h"

namespace orgl {

// Views a scene context as a light set without copying: records points into its data, so the
// context has to outlive the set. Capacity and state are cut to 16 bits and serve as the packed
// layout and counts that Begin unpacks.
S_EFFECT_LIGHT_SET EffectLightSetOf(const CSceneContext* lights) {
  if (!lights) return {};
  return {reinterpret_cast<const S_FLOAT_VECTOR4*>(lights->m_data), static_cast<u16>(lights->m_capacity),
          static_cast<u16>(lights->m_state)};
}

namespace {

// Evaluated at compile time, so the masks need no initialisation order at start-up.
constexpr S_EFFECT_TECHNIQUE_MASKS MakeTechniqueMasks() {
  S_EFFECT_TECHNIQUE_MASKS m{};
  InitEffectTechniqueMasks(&m);
  return m;
}
constexpr S_EFFECT_TECHNIQUE_MASKS kTechniqueMasks = MakeTechniqueMasks();

// The state manager's setters of local lights, by light kind.
void HandLocalLights(CShaderStateManager* m, u32 kind, u32 count, const S_FLOAT_VECTOR4* records) {
  // The state manager only reads the records.
  S_FLOAT_VECTOR4* r = const_cast<S_FLOAT_VECTOR4*>(records);
  switch (kind) {
    case eLIGHT_DIRECTIONAL: m->SetLocalDirLights(count, r); break;
    case eLIGHT_POINT: m->SetLocalPointLights(count, r); break;
    case eLIGHT_SPOT: m->SetLocalSpotLights(count, r); break;
    // Callers loop over k below eLIGHT_KINDS, so the kind left over here is the hemisphere one.
    default: m->SetLocalHemiLights(count, r); break;
  }
}

// One bit per technique in two 64-bit words: 70 is bit 6 of word 1. Numbers from 128 on are
// answered with false before the array is read.
bool InMask(const u64 (&mask)[2], u32 t) { return t < 128 && (mask[t >> 6] >> (t & 63) & 1); }

// The order matters: the eES_ constants are used as slots into this table. The last column is the
// length of an array in registers, 0 for a single value.
const S_SHADER_PARAM_DESC kEffectShaderParams[] = {
    {"mEffectCameraWorld", 1u << eSPS_VERTEX, eSPT_MATRIX, 0},
    {"vEffectDepthDecode", 1u << eSPS_PIXEL, eSPT_FLOAT4, 0},
    {"fEffectProjectionRatio", (1u << eSPS_VERTEX) | (1u << eSPS_PIXEL), eSPT_FLOAT, 0},
    {"fEffectCameraFlag", (1u << eSPS_VERTEX) | (1u << eSPS_PIXEL), eSPT_FLOAT, 0},
    {"vEffectDepthMapping", (1u << eSPS_VERTEX) | (1u << eSPS_PIXEL), eSPT_FLOAT4, 0},
    {"vEffectSourceMapping", (1u << eSPS_VERTEX) | (1u << eSPS_PIXEL), eSPT_FLOAT4, 0},
    {"nEffectValue", 1u << eSPS_PIXEL, eSPT_INT, 0},
    {"vEffectColor", (1u << eSPS_VERTEX) | (1u << eSPS_PIXEL), eSPT_FLOAT4, 0},
    {"vEffectFog", (1u << eSPS_VERTEX) | (1u << eSPS_PIXEL), eSPT_FLOAT4, 0},
    {"fEffectTextureScale", 1u << eSPS_PIXEL, eSPT_FLOAT, 0},
    {"vEffectDirLit", 1u << eSPS_PIXEL, eSPT_FLOAT4, CORGLEffectShader::kLightArrayLengths[0]},
    {"vEffectPointLit", 1u << eSPS_PIXEL, eSPT_FLOAT4, CORGLEffectShader::kLightArrayLengths[1]},
    {"vEffectSpotLit", 1u << eSPS_PIXEL, eSPT_FLOAT4, CORGLEffectShader::kLightArrayLengths[2]},
    {"vEffectHemiLit", 1u << eSPS_PIXEL, eSPT_FLOAT4, CORGLEffectShader::kLightArrayLengths[3]},
    {"vEffectAuxLit0", 1u << eSPS_PIXEL, eSPT_FLOAT4, CORGLEffectShader::kLightArrayLengths[4]},
    {"vEffectAuxLit1", 1u << eSPS_PIXEL, eSPT_FLOAT4, CORGLEffectShader::kLightArrayLengths[5]},
};
// Catches a missing or extra row, but not two rows that changed places.
static_assert(std::size(kEffectShaderParams) == CORGLEffectShader::eES_COUNT);
const S_SHADER_PARAM_LIST kEffectShaderList = {nullptr, 0, CORGLEffectShader::eES_COUNT, kEffectShaderParams};

// Depth-shader pass of techniques 0-92, as runs of (pass, count).
constexpr u8 kDepthPassRuns[][2] = {{0, 17}, {1, 4}, {2, 1}, {3, 4}, {4, 1}, {5, 1}, {6, 1}, {0, 6}, {1, 3},
                                    {3, 3},  {1, 1}, {3, 1}, {0, 2}, {1, 2}, {3, 2}, {0, 2}, {1, 2}, {3, 2},
                                    {7, 20}, {8, 2}, {7, 12}, {8, 2}, {7, 2}};
constexpr u32 kDepthTechniques = 93;
struct S_DEPTH_PASS_TABLE {
  u8 pass[kDepthTechniques];
};
// Unrolls the runs into one pass per technique. The run lengths add up to 93; a longer sum would
// index past the array and fail to compile, and a shorter one would leave zeros at the end, which
// the assert on entry 92 catches.
constexpr S_DEPTH_PASS_TABLE MakeDepthPassTable() {
  S_DEPTH_PASS_TABLE t{};
  u32 at = 0;
  for (const auto& run : kDepthPassRuns)
    for (u32 i = 0; i < run[1]; ++i) t.pass[at++] = run[0];
  return t;
}
constexpr S_DEPTH_PASS_TABLE kDepthPasses = MakeDepthPassTable();
static_assert(kDepthPasses.pass[92] == 7 && kDepthPasses.pass[90] == 8 && kDepthPasses.pass[28] == 6);

// Reads four ASCII digits, the lowest byte being the leading one: the bytes '0', '1', '2', '3'
// give 123. Any other character makes the whole result 0, which the version check treats as too
// old.
u32 Digits(u32 word) {
  u32 value = 0;
  for (u32 i = 0; i < 4; ++i) {
    const u32 c = word >> (8 * i) & 0xFF;
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Our texture bindings carry no scale word before their view: the scale
// of a view is 1.
f32 TextureViewScale(const S_TEXTURE_BINDING* /*view*/) { return 1.0f; }

// Stores x, y, width and height, with negative values raised to 0. Without a rectangle the whole
// texture is taken, and a missing texture or an unknown size counts as 1 so that the extent is
// never zero.
void SetRect(u32 out[4], const CDX11Texture* texture, const S_SURFACE_RECT* rect) {
  if (rect) {
    out[0] = u32(std::max(rect->x, 0));
    out[1] = u32(std::max(rect->y, 0));
    out[2] = u32(std::max(rect->width, 0));
    out[3] = u32(std::max(rect->height, 0));
  } else {
    out[0] = out[1] = 0;
    out[2] = texture && texture->m_binding.width ? texture->m_binding.width : 1;
    out[3] = texture && texture->m_binding.height ? texture->m_binding.height : 1;
  }
}

// ---- draw functions ---------------------------------------------------------------------------------

// How a draw function treats a batch.
struct S_DRAW_KIND {
  u8 instance;  // instance packing (mesh + instance records), else vertex packing
  u8 textures;  // 1-3
  u8 blendRow;  // 0 none, 1 draw kind, 2 draw kind + 7
  u8 alphaTest;
  u8 stencil;   // function H
};

constexpr u32 kAlphaGreaterEqual = kCompareGreaterEqual;
constexpr u32 kStripKind = 4;

// The cast holds because just CORGLEffectShader::BeginTechnique hands out the functions that use
// it. The depth shader has its own pair with its own cast.
CORGLEffectShader* Effect(IEffectShader* s) { return static_cast<CORGLEffectShader*>(s); }

// The batch's user value is the address of the texture list, kept as an integer; 0 means no list.
const S_EFFECT_TEXTURE_LIST* TextureListOf(const S_EFFECT_BATCH* b) {
  return reinterpret_cast<const S_EFFECT_TEXTURE_LIST*>(static_cast<uptr>(b->userValue));
}

void BindBatchTextures(CORGLEffectShaderBase* s, const S_EFFECT_BATCH* b, u32 index, u32 count) {
  // Without a list every slot falls back to the default texture. The index is widened to 64 bits
  // below so that index + i cannot wrap round to a small valid number.
  const S_EFFECT_TEXTURE_LIST* list = TextureListOf(b);
  for (u32 i = 0; i < count; ++i) {
    // An index past the list draws with the white texture.
    const CDX11Texture* t = list && u64{index} + i < list->count ? list->textures[index + i] : nullptr;
    s->BindTexture(i, t);
  }
}

void ApplyBlendRow(CEffectDrawContext* ctx, u32 row, u32 drawKind) {
  const u32* table = ctx->GetBlendTables();
  // Row 0, or a context without tables, leaves the blend state as it was.
  if (!row || !table) return;
  // The table holds the second row 7 entries after the first, so draw kind 3 reads entry 3 for row
  // 1 and entry 10 for row 2.
  ctx->GetGraphicsContext()->SetBlendFunction(table[drawKind + (row == 2 ? 7 : 0)]);
}

void ApplyAlpha(CDX11SynergisticGraphicsContext* c, u8 reference) {
  c->SetAlphaTestFunc(kAlphaGreaterEqual, reference);
  // With a reference of 0 a greater-or-equal test lets everything pass, so the test is switched
  // off.
  c->SetAlphaTest(reference > 0);
}

// Vertex packing: non-indexed draw of the batch's vertices, or an indirect
// draw through its buffer when it carries no count.
void DrawVertices(CDX11SynergisticGraphicsContext* c, const S_EFFECT_BATCH* b, u32 first, u32 count) {
  // Anything above the low 20 bits means the word carries a count. Otherwise resource is read as
  // the argument buffer and firstVertex as the place in it, no longer as a vertex number.
  if (b->word > 0xFFFFF)
    c->Draw(b->Primitive(), first, count);
  else
    c->DrawInstancedIndirect(b->Primitive(), reinterpret_cast<CDX11Buffer*>(static_cast<uptr>(b->resource)),
                             b->firstVertex);
}

void DrawStencilled(CORGLEffectShader* s, CDX11SynergisticGraphicsContext* c, const S_EFFECT_BATCH* b) {
  switch (b->SubMode()) {
    case 1:
      c->SetStencilEnable(true);
      // The begin flags are the reference and the run starts the mask, so just the lowest bit of
      // each run is compared. Pixels that already carry the mark are left out, which keeps
      // overlapping parts of a batch from being drawn twice.
      c->SetStencilFunc(kCompareNotEqual, s->m_beginFlags, s->m_runStarts);
      c->SetStencilOps(0, 0, kStencilReplace);
      DrawVertices(c, b, b->firstVertex, b->VertexCount());
      return;
    case 2: {
      c->SetStencilEnable(true);
      c->SetStencilFunc(kCompareEqual, s->m_beginFlags, s->m_runStarts);
      // Read before the loop because each turn overwrites it; the second half of a turn puts it
      // back, so the loop also ends with the caller's depth test in force.
      const u32 depthFunc = c->GetDepthFunc();
      // Each segment between two vertex pairs: mark, then draw where marked.
      for (u32 v = 0; v + 4 <= b->VertexCount(); v += 2) {
        // With a depth test that never passes, this draw changes no colour and works on the
        // stencil alone.
        c->SetDepthFunc(kCompareNever);
        c->SetStencilOps(2, 1, 1);
        // Segments share a vertex pair: 6 vertices give two draws, from 0 and from 2. Fewer than 4
        // vertices give none.
        c->Draw(kStripKind, b->firstVertex + v, 4);
        c->SetDepthFunc(depthFunc);
        c->SetStencilOps(1, 1, 1);
        c->Draw(kStripKind, b->firstVertex + v, 4);
      }
      return;
    }
    default:
      c->SetStencilEnable(false);
      DrawVertices(c, b, b->firstVertex, b->VertexCount());
      return;
  }
}

void DrawVertexBatch(CORGLEffectShaderBase* s, CEffectDrawContext* ctx, const S_EFFECT_BATCH* b,
                     const S_DRAW_KIND& k) {
  CDX11SynergisticGraphicsContext* c = ctx->GetGraphicsContext();
  BindBatchTextures(s, b, b->TextureSlot(), k.textures);
  ApplyBlendRow(ctx, k.blendRow, b->DrawKind());
  if (k.alphaTest) ApplyAlpha(c, b->alphaRef);
  // Among the draw kinds just H sets stencil, and the effect shader alone uses it, so the cast
  // from the base is valid here.
  if (k.stencil)
    DrawStencilled(static_cast<CORGLEffectShader*>(s), c, b);
  else
    DrawVertices(c, b, b->firstVertex, b->VertexCount());
}

// Instance packing: states of the batch word, the mesh, the culling, then
// indexed draws with the instance record as stream 1.
void DrawInstanceBatch(CORGLEffectShaderBase* s, CEffectDrawContext* ctx, const S_EFFECT_BATCH* b,
                       const S_DRAW_KIND& k) {
  CDX11SynergisticGraphicsContext* c = ctx->GetGraphicsContext();
  // The word packs bits 0-2 draw kind, 3 depth write, 4-5 culling, 6-17 first texture and 18-39
  // the place of the instance record.
  const u64 word = b->InstanceWord();
  BindBatchTextures(s, b, static_cast<u32>(word >> 6 & 0xFFF), k.textures);
  ApplyBlendRow(ctx, k.blendRow, static_cast<u32>(word & 7));
  c->SetDepthWrite((word >> 3 & 1) != 0);
  if (k.alphaTest) ApplyAlpha(c, b->alphaRef);
  const auto* part = reinterpret_cast<const S_EFFECT_MESH_PART*>(static_cast<uptr>(b->resource));
  // Textures, blending, depth write and alpha state have been set by now, so even an empty batch
  // changes the state the next one starts from.
  if (!part || !part->mesh) return;  // a batch without a mesh has nothing to draw
  const S_EFFECT_MESH* mesh = part->mesh;
  // Consecutive batches often share a mesh, so the streams are set only on a change. Begin and
  // EndTechnique clear m_currentMesh, which forces a fresh bind after others may have used the
  // device.
  if (mesh != s->m_currentMesh) {
    c->SetVertexDeclaration(mesh->declaration);
    c->SetIndexStream(mesh->indices);
    c->SetVertexStream(0, mesh->vertices, mesh->stride, mesh->vertexOffset);
    s->m_currentMesh = mesh;
  }
  // A record is 64 bytes long but its place is counted in units of 32, so a value of 3 starts at
  // byte 96.
  c->SetVertexStream(1, ctx->GetDrawStream(), 64, static_cast<u32>(word >> 18 & 0x3FFFFF) * 32, 0);
  // Index buffers are shared, so the part's first index is relative to where its mesh begins.
  const u32 first = part->firstIndex + mesh->indexOffset;
  switch (word >> 4 & 3) {
    case 1:
      c->SetCullMode(kCullBack);
      break;
    case 2:
      // Both sides are drawn in two goes: the back faces first, then the front faces over them,
      // which gives blended meshes the right order. The second draw is the common one below the
      // switch.
      c->SetCullMode(kCullFront);
      c->DrawIndexed(part->primitive, first, part->indexCount);
      c->SetCullMode(kCullBack);
      break;
    default:
      c->SetCullMode(kCullNone);
      break;
  }
  c->DrawIndexed(part->primitive, first, part->indexCount);
}

// Turns each combination of settings into a function of its own, so that a plain function pointer
// can stand for it and no settings have to be kept with the shader.
template <u8 Instance, u8 Textures, u8 Row, u8 Alpha, u8 Stencil = 0>
void DrawWith(IEffectShader* shader, CEffectDrawContext* ctx, const S_EFFECT_BATCH* b) {
  static constexpr S_DRAW_KIND k{Instance, Textures, Row, Alpha, Stencil};
  if (Instance)
    DrawInstanceBatch(Effect(shader), ctx, b, k);
  else
    DrawVertexBatch(Effect(shader), ctx, b, k);
}

// Technique 33: one texture, drawn twice with the two additive words.
void DrawTwice(IEffectShader* shader, CEffectDrawContext* ctx, const S_EFFECT_BATCH* b) {
  // The second pass adds to the result of the first, so the order of the two words and the drawing
  // of all vertices in each pass must stay as they are.
  CDX11SynergisticGraphicsContext* c = ctx->GetGraphicsContext();
  BindBatchTextures(Effect(shader), b, b->TextureSlot(), 1);
  for (u32 word : {0x554400u, 0x114400u}) {
    c->SetBlendFunction(word);
    DrawVertices(c, b, b->firstVertex, b->VertexCount());
  }
}

// The default effect shader's draw when it has one; else one texture,
// blend row 1 and alpha testing without stencil.
void DrawDefault(IEffectShader* shader, CEffectDrawContext* ctx, const S_EFFECT_BATCH* b) {
  IEffectDefaultShader* fallback = ctx->GetDefaultShader();
  // A true result means the batch has been drawn; going on would draw it a second time.
  if (fallback && fallback->DrawDefaultBatch(ctx, b)) return;
  DrawWith<0, 1, 1, 1>(shader, ctx, b);
}

// Several letters share one function, such as D and F. Anything without a function of its own gets
// DrawNothing, so the result can always be called.
IEffectShader::DrawFunction DrawFunctionOf(E_EFFECT_DRAW d) {
  switch (d) {
    case E_EFFECT_DRAW::A: return &DrawWith<0, 2, 1, 1>;
    case E_EFFECT_DRAW::B: return &DrawWith<0, 2, 2, 1>;
    case E_EFFECT_DRAW::C: return &DrawWith<0, 1, 0, 0>;
    case E_EFFECT_DRAW::D: return &DrawWith<0, 2, 0, 0>;
    case E_EFFECT_DRAW::E: return &DrawTwice;
    case E_EFFECT_DRAW::F: return &DrawWith<0, 2, 0, 0>;
    case E_EFFECT_DRAW::G: return &DrawWith<0, 3, 0, 0>;
    case E_EFFECT_DRAW::H: return &DrawWith<0, 1, 1, 1, 1>;
    case E_EFFECT_DRAW::Default: return &DrawDefault;
    case E_EFFECT_DRAW::I: return &DrawWith<1, 1, 1, 1>;
    case E_EFFECT_DRAW::J: return &DrawWith<1, 1, 2, 1>;
    case E_EFFECT_DRAW::K: return &DrawWith<1, 2, 2, 1>;
    case E_EFFECT_DRAW::L: return &DrawWith<1, 1, 0, 0>;
    case E_EFFECT_DRAW::M: return &DrawWith<1, 3, 1, 1>;
    case E_EFFECT_DRAW::N: return &DrawWith<1, 2, 0, 0>;
    case E_EFFECT_DRAW::O: return &DrawWith<1, 2, 0, 0>;
    case E_EFFECT_DRAW::None: break;
  }
  return &IEffectShader::DrawNothing;
}

// Depth draws bind one texture and leave blending, alpha test and stencil alone.
void DrawDepthVertices(IEffectShader* shader, CEffectDrawContext* ctx, const S_EFFECT_BATCH* b) {
  static constexpr S_DRAW_KIND k{0, 1, 0, 0, 0};
  DrawVertexBatch(static_cast<CORGLEffectDepthShader*>(shader), ctx, b, k);
}
void DrawDepthInstances(IEffectShader* shader, CEffectDrawContext* ctx, const S_EFFECT_BATCH* b) {
  static constexpr S_DRAW_KIND k{1, 1, 0, 0, 0};
  DrawInstanceBatch(static_cast<CORGLEffectDepthShader*>(shader), ctx, b, k);
}

}  // namespace

bool TechniqueSamplesDepth(u32 technique) { return InMask(kTechniqueMasks.depth, technique); }
bool TechniqueSamplesSource(u32 technique) { return InMask(kTechniqueMasks.source, technique); }

// Sorts techniques by how their batches are drawn. The tests run in order and the later ones rely
// on it.
E_EFFECT_DRAW EffectDrawOf(u32 t, u32 beginFlags) {
  using D = E_EFFECT_DRAW;
  if (t == 9 || t == 10) return D::A;
  if (t >= 11 && t <= 16) return D::B;
  if (t == 29 || t == 30 || t == 35 || t == 36 || t == 38 || t == 39) return D::C;
  if (t == 31 || t == 34 || t == 37 || (t >= 40 && t <= 42)) return D::D;
  if (t == 33) return D::E;
  if (t >= 43 && t <= 45) return D::F;
  if (t >= 52 && t <= 57) return D::G;
  // Reached only by what the lines above leave over: 0-8, 17-28, 32 and 46-51. These alone depend
  // on the begin flags, which choose the stencilled draw.
  if (t <= 57) return beginFlags ? D::H : D::Default;
  if ((t >= 58 && t <= 61) || t == 63 || t == 64 || (t >= 80 && t <= 83)) return D::I;
  if (t >= 65 && t <= 71) return D::J;
  if (t >= 72 && t <= 75) return D::K;
  if ((t >= 76 && t <= 79) || t == 89 || t == 91 || t == 92 || t == 94) return D::L;
  if (t >= 84 && t <= 87) return D::M;
  if (t == 88 || t == 90 || t == 93 || t == 95) return D::N;
  if (t == 96 || t == 97) return D::O;
  return D::None;  // 62 and past the table
}

i32 EffectDepthPassOf(u32 technique) {
  // The table ends at technique 92. For -1 the depth shader opens no pass and draws nothing.
  return technique < kDepthTechniques ? kDepthPasses.pass[technique] : -1;
}

// Returns factors for a stored depth: the texel's x, y and z times the first three, plus w. For
// formats 1-4 the sum is 1 / distance. With n = 1 and f = 100, a is -0.99 and b is 1, so a stored
// 0 gives 1 and a stored 1 gives 0.01.
S_FLOAT_VECTOR4 EffectDepthDecode(f32 nearZ, f32 farZ, bool swapped, u32 format, bool fromViewport, f32 zmin,
                                  f32 zmax) {
  // All zeros is the answer both to unusable input and to a format not listed below. The
  // comparisons are written so that NaN fails them too.
  const S_FLOAT_VECTOR4 off{0, 0, 0, 0};
  // Decoding needs a camera with 0 < n < f and, from the viewport, a depth range.
  if (!(nearZ > 0.0f) || !(farZ > nearZ) || (fromViewport && !(zmax != zmin))) return off;
  f32 n = nearZ, f = farZ;
  // A swapped range stores near as 1 and far as 0, which exchanging the two values expresses
  // without another formula.
  if (swapped) std::swap(n, f);
  f32 a = 1.0f / f - 1.0f / n, b = 1.0f / n, c = f - n;
  const f32 d = 1.0f / f;
  if (fromViewport) {
    a /= zmax - zmin;
    c /= zmax - zmin;
    // Uses c after its division above, so the order matters. For n = 1, f = 100 and a range of 0.5
    // to 1, a is -1.98 and b is 1.99: a stored 0.5 gives 1 and a stored 1 gives 0.01, the same
    // ends as without a viewport.
    b = (1.0f / n) * (zmin * c * d + 1.0f);
  }
  switch (format) {
    case 1:
    case 2:
      // The depth is split over three 8-bit channels. The weights 255/256, 255/65536 and
      // 256/16777216 add up to exactly 1, so three full channels decode to the far end of the
      // range.
      return {a * 255.0f / 256.0f, a * 255.0f / 65536.0f, a * 256.0f / 16777216.0f, b};
    case 3:
    case 4:
      return {a, 0, 0, b};
    case 5:
    case 6:
      return {c * 255.0f / 256.0f, c * 255.0f / 65536.0f, c * 256.0f / 16777216.0f, d};
    case 7:
    case 8:
      return {c, 0, 0, d};
    default:
      return off;
  }
}

// Returns scale and offset for x, then for y, that take clip coordinates to texture coordinates.
// The y scale is negative because clip y points up and texture v points down.
S_FLOAT_VECTOR4 EffectTextureMapping(bool fixed, const S_VIEWPORT& v, u32 targetWidth, u32 targetHeight,
                                     const u32 rect[4], u32 textureWidth, u32 textureHeight) {
  S_FLOAT_VECTOR4 m{0.5f, 0.5f, -0.5f, 0.5f};
  if (!fixed && targetWidth && targetHeight) {
    const f32 W = f32(targetWidth), H = f32(targetHeight), w = f32(v.width) * 0.5f, h = f32(v.height) * 0.5f;
    // Narrows the mapping to the viewport's part of the target: x = 100 and width 100 in a target
    // of 200 give 0.25 and 0.75, so clip -1 lands at 0.5 and clip 1 at 1.
    m = {w / W, (f32(v.x) + w) / W, -h / H, (f32(v.y) + h) / H};
  }
  // Leaves before the divisions below when the texture has no size.
  if (!textureWidth || !textureHeight) return m;
  const f32 TW = f32(textureWidth), TH = f32(textureHeight);
  // Fits the result into the rectangle: x = 64 and width 128 in a texture of 256 turn 0.5 and 0.5
  // into 0.25 and 0.5, so clip -1 to 1 covers 0.25 to 0.75.
  return {m.x * f32(rect[2]) / TW, (f32(rect[0]) + f32(rect[2]) * m.y) / TW, m.z * f32(rect[3]) / TH,
          (f32(rect[1]) + f32(rect[3]) * m.w) / TH};
}

// ---- base ---------------------------------------------------------------------------------------------

CORGLEffectShaderBase::~CORGLEffectShaderBase() { HoldResource(&m_depthTexture, static_cast<CDX11Texture*>(nullptr)); }

bool CORGLEffectShaderBase::InitParameters() {
  // The CShader part has to begin at the object's own address; another order of base classes would
  // break that.
  assert(static_cast<void*>(static_cast<CShader*>(this)) == static_cast<void*>(this));
  RefreshDirectStages();
  return true;
}

const S_TEXTURE_BINDING* CORGLEffectShaderBase::BindingOf(const CDX11Texture* texture) const {
  if (texture) return &texture->m_binding;
  // The default is the context's white texture, known only once Begin has run; before that the
  // result may be null.
  return m_defaultTexture ? &m_defaultTexture->m_binding : nullptr;
}

void CORGLEffectShaderBase::BindTexture(u32 slot, const CDX11Texture* texture) {
  if (slot < kTextureSlots) m_context->SetTextureSampler(kStagePixel, slot, BindingOf(texture));
}

void CORGLEffectShaderBase::EndCurrentPass() {
  // Makes the call harmless without an open pass, so BeginTechnique, EndTechnique and End can each
  // make it.
  if (m_currentPass < 0) return;
  EndPass();
  ResetPass();
}

void CORGLEffectShaderBase::SetDepthTexture(CDX11Texture* texture, u32 format, const S_SURFACE_RECT* rect,
                                            bool fixedMapping, bool rangeFromViewport) {
  HoldResource(&m_depthTexture, texture);
  m_depthFormat = format;
  SetRect(m_depthRect, texture, rect);
  // Both choices are cleared first, so each call replaces the former setting and does not add to
  // it.
  m_shaderFlags = (m_shaderFlags & ~(kDepthMappingFixed | kDepthRangeFromViewport)) |
                  (fixedMapping ? kDepthMappingFixed : 0) | (rangeFromViewport ? kDepthRangeFromViewport : 0);
}

void CORGLEffectShaderBase::SetDirectStageMode(bool on) {
  if (on) {
    m_shaderFlags |= kDirectStageMode;
    RefreshDirectStages();
    return;
  }
  m_shaderFlags &= ~kDirectStageMode;
  // With empty masks no pass is bound directly.
  m_directVertex[0] = m_directVertex[1] = m_directPixel[0] = m_directPixel[1] = 0;
}

void CORGLEffectShaderBase::RefreshDirectStages() {
  m_directVertex[0] = m_directVertex[1] = m_directPixel[0] = m_directPixel[1] = 0;
  if (!(m_shaderFlags & kDirectStageMode) || !m_file) return;
  // A stage is bound directly when none of the tables resolved any of its
  // program's constants.
  auto unresolved = [&](u32 stage, i16 index) {
    // A negative index means the pass has no program in this stage, so there are no constants to
    // miss.
    if (index < 0) return true;
    // When the bindings cannot be looked up the stage counts as resolved, which keeps it on the
    // ordinary path.
    if (u32(index) >= m_file->GetShaderCount(stage) || !m_stageBindings[stage]) return false;
    const S_SHADER_STAGE_BINDING* b = m_stageBindings[stage][index];
    if (!b) return false;
    for (u32 i = 0; i < b->capacity; ++i)
      if (b->Entries()[i].variable) return false;
    return true;
  };
  // The masks have two words of 64 bits, so passes from 128 on are never marked.
  const u32 count = std::min<u32>(GetPassCount(), 128);
  for (u32 t = 0; t < count; ++t) {
    S_SHADER_PASS_ENTRY e;
    if (!m_file->GetPassEntry(m_passGroup + t, &e)) break;
    if (unresolved(eSPS_VERTEX, e.vertex)) m_directVertex[t >> 6] |= u64{1} << (t & 63);
    if (unresolved(eSPS_PIXEL, e.pixel)) m_directPixel[t >> 6] |= u64{1} << (t & 63);
  }
}

bool CORGLEffectShaderBase::Begin(CEffectDrawContext* context, const S_CAMERA* camera,
                                  const S_EFFECT_LIGHT_BLOCK* lights, const S_EFFECT_LIGHT_SET* lightSet, u32 sampler,
                                  u32 /*beginFlags*/) {
  assert(!m_begun && "Begin twice without End");
  assert(!m_lightsHanded);
  // Lights come from one of three sources: the set passed in if it has records, else the manager's
  // environment if it holds any light, else none.
  const S_SCENE_ENVIRONMENT* environment = m_stateManager ? m_stateManager->m_environment : nullptr;
  bool environmentLit = false;
  for (u32 k = 0; environment && k < eLIGHT_KINDS; ++k)
    environmentLit = environmentLit || (environment->lights[k] && environment->counts[k]);
  if (lightSet && lightSet->records) {
    // Both words pack four counts, 4 bits each from the lowest. The fourth has just 3 bits because
    // bit 15 of the counts says whether an ambient row follows.
    const u32 P = lightSet->layout, C = lightSet->counts;
    u32 at = 0;
    for (u32 k = 0; k < 4; ++k) {
      const u32 mask = k < 3 ? 15 : 7;
      m_lightLayout[k] = P >> (4 * k) & mask;
      // The records hold only the lights the layout counts.
      m_lightCounts[k] = std::min(C >> (4 * k) & mask, m_lightLayout[k]);
      m_lightGroups[k] = m_lightLayout[k] ? lightSet->records + at : nullptr;
      // Lights of group k take 32 (k + 1) bytes: two vectors a group step.
      at += 2 * (k + 1) * m_lightLayout[k];
    }
    m_ambientRow = (C & 0x8000) ? lightSet->records[at] : S_FLOAT_VECTOR4{0, 0, 0, 0};
    m_shaderFlags &= ~kNoLightData;
    // The shader system draws the set's lights as its local ones until End
    // gives it back its own.
    for (u32 k = 0; m_stateManager && k < eLIGHT_KINDS; ++k) {
      // Saved before the call below replaces them; HandLightsBack restores from these copies.
      m_savedLocalCounts[k] = m_stateManager->m_ownCounts[k];
      m_savedLocalLights[k] = m_stateManager->m_ownLights[k];
      HandLocalLights(m_stateManager, k, m_lightCounts[k], m_lightGroups[k]);
    }
    m_lightsHanded = m_stateManager != nullptr;
  } else if (environmentLit) {
    for (u32 k = 0; k < eLIGHT_KINDS; ++k) {
      // A kind without records counts as empty, even if its count is not zero. These lights
      // already belong to the manager, so none are handed over.
      const bool present = environment->lights[k] != nullptr;
      m_lightLayout[k] = present ? environment->counts[k] : 0;
      m_lightCounts[k] = m_lightLayout[k];
      m_lightGroups[k] = present ? environment->lights[k] : nullptr;
    }
    m_ambientRow = {environment->ambient[0], environment->ambient[1], environment->ambient[2], environment->ambient[3]};
    m_shaderFlags &= ~kNoLightData;
  } else {
    m_shaderFlags |= kNoLightData;
    for (u32 k = 0; k < 4; ++k) {
      m_lightLayout[k] = m_lightCounts[k] = 0;
      m_lightGroups[k] = nullptr;
    }
    m_ambientRow = {0, 0, 0, 1};
  }
  m_lightBlock = lights ? *lights : S_EFFECT_LIGHT_BLOCK{};
  // Without a camera the one from the previous Begin stays in use.
  if (camera) m_camera = *camera;
  m_cameraPointer = &m_camera;
  // A sampler of 0 means no choice, which leaves it to the manager's mode.
  m_sampler = sampler ? sampler : (m_stateManager ? m_stateManager->m_sampleMode : 0);
  m_defaultTexture = context ? context->GetWhiteTexture() : nullptr;
  // The cast picks CShader's own Begin, which the longer one here hides.
  if (!static_cast<CShader*>(this)->Begin()) {
    // End returns at once when m_begun is not set, so a failed start has to give the lights back
    // itself.
    HandLightsBack();
    return false;
  }
  m_begun = true;
  return true;
}

void CORGLEffectShaderBase::HandLightsBack() {
  // The flag makes a second call do nothing, so saved lights are restored exactly once.
  if (!m_lightsHanded) return;
  for (u32 k = 0; k < eLIGHT_KINDS; ++k)
    HandLocalLights(m_stateManager, k, m_savedLocalCounts[k], m_savedLocalLights[k]);
  m_lightsHanded = false;
}

void CORGLEffectShaderBase::End(CEffectDrawContext* /*context*/) {
  if (!m_begun) return;
  // The open pass has to be closed before the shader that owns it.
  EndCurrentPass();
  static_cast<CShader*>(this)->End();
  HandLightsBack();
  m_begun = false;
}

// ---- effect shader ------------------------------------------------------------------------------------

const S_SHADER_PARAM_LIST* CORGLEffectShader::OwnParameters() { return &kEffectShaderList; }

CORGLEffectShader::~CORGLEffectShader() {
  HoldResource(&m_sourceTexture, static_cast<CDX11Texture*>(nullptr));
  HoldResource(&m_texture6Holder, static_cast<CResource*>(nullptr));
  HoldResource(&m_furtherTexture, static_cast<CDX11Texture*>(nullptr));
}

bool CORGLEffectShader::InitParameters() {
  // A tag that is not four digits reads as 0 and is refused like an old version.
  if (!m_file || Digits(m_file->GetFormatTag()) < kMinVersion) return false;
  if (!CORGLEffectShaderBase::InitParameters()) return false;
  CShaderParameterTable* t = m_ownTable;
  if (!t) return false;
  t->AttachStorage(eES_CAMERA_WORLD, &m_cameraWorld, sizeof m_cameraWorld);
  t->SetShaderConstantVector(eES_COLOUR, &m_colour.x);
  // Marks the colour as changed by hand, so that the first upload includes it.
  t->m_dirty |= u64{1} << eES_COLOUR;
  for (u32 k = 0; k < kLightArrays; ++k) SetLightArrayLength(k, kLightArrayLengths[k]);
  return true;
}

void CORGLEffectShader::SetEffectTexture(CDX11Texture* texture, u32 mode, const S_SURFACE_RECT* rect,
                                         bool fixedMapping) {
  HoldResource(&m_sourceTexture, texture);
  // Mode 0 never copies the picture into the source texture, 1 does so once per Begin, 2 again
  // after each batch flag and 3 for every technique that samples it.
  m_sourceMode = mode & 3;
  SetRect(m_sourceRect, texture, rect);
  m_shaderFlags = (m_shaderFlags & ~kSourceMappingFixed) | (fixedMapping ? kSourceMappingFixed : 0);
}

void CORGLEffectShader::SetEffectColor(f32 r, f32 g, f32 b, f32 a) { m_colour = {r, g, b, a}; }

bool CORGLEffectShader::SetTextureParameter(u32 id, const S_TEXTURE_BINDING* value, CResource* texture) {
  if (id != kTexture6Id) return CORGLEffectShaderBase::SetTextureParameter(id, value, texture);
  // The view and the resource behind it are kept apart: m_texture6 is a bare pointer, and the held
  // resource is what keeps it alive.
  HoldResource(&m_texture6Holder, texture);
  m_texture6 = value;
  if (m_ownTable) m_ownTable->SetShaderConstantFloat(eES_TEXTURE6_SCALE, TextureViewScale(value));
  return true;
}

void CORGLEffectShader::OnBatchFlag() {
  // Clearing the bit lets the next sampling technique copy the picture afresh; in the other modes
  // the call has no effect.
  if (m_sourceMode == 2) m_shaderFlags &= ~kSourcePending;
}

bool CORGLEffectShader::Begin(CEffectDrawContext* context, const S_CAMERA* camera, const S_EFFECT_LIGHT_BLOCK* lights,
                              const S_EFFECT_LIGHT_SET* lightSet, u32 sampler, u32 beginFlags) {
  CDX11SynergisticGraphicsContext* c = m_context;
  c->SetAlphaTestFunc(kAlphaGreaterEqual, 0);
  c->SetAlphaTest(false);
  // Cleared before the base runs, which sets kNoLightData again if it finds no light. Without the
  // source bit the first sampling technique takes a new copy.
  m_shaderFlags &= ~(kSourcePending | kNoLightData);
  m_currentMesh = nullptr;
  m_technique = ~0u;
  if (!CORGLEffectShaderBase::Begin(context, camera, lights, lightSet, sampler, beginFlags)) return false;
  m_beginFlags = beginFlags;
  // Keeps the lowest bit of each run of set bits: 01101110 shifted is 11011100, which leaves
  // 00100010. The stencil tests use it as their mask.
  m_runStarts = beginFlags & ~(beginFlags << 1);

  CShaderParameterTable* t = m_ownTable;
  const S_CAMERA& cam = m_camera;
  t->SetShaderConstantMatrix(eES_CAMERA_WORLD, &cam.cameraMatrix.m[0][0]);
  S_VIEWPORT viewport;
  if (!c->GetViewport(&viewport)) viewport = {};
  u32 targetWidth = viewport.width, targetHeight = viewport.height;
  // The mapping needs the size of the whole target; the viewport may cover just a part of it and
  // serves only when no target is bound.
  if (const CDX11Surface* target = c->GetRenderTargetSurface(0)) {
    targetWidth = target->m_width;
    targetHeight = target->m_height;
  }
  const bool valid = cam.nearZ > 0.0f && cam.farZ > cam.nearZ;
  if (m_depthTexture) {
    const S_FLOAT_VECTOR4 decode =
        EffectDepthDecode(cam.nearZ, cam.farZ, (cam.flags & 2) != 0, m_depthFormat,
                          (m_shaderFlags & kDepthRangeFromViewport) != 0, viewport.minDepth, viewport.maxDepth);
    t->SetShaderConstantVector(eES_DEPTH_DECODE, &decode.x);
  }
  // For near 1 and far 100 this is 100 / 99 or 101 / 99, depending on the projection's form. An
  // invalid range gives 0 and avoids a division by zero.
  const f32 ratio = !valid ? 0.0f
                    : m_projectionForm ? cam.farZ / (cam.farZ - cam.nearZ)
                                       : (cam.nearZ + cam.farZ) / (cam.farZ - cam.nearZ);
  t->SetShaderConstantFloat(eES_PROJECTION_RATIO, ratio);
  t->SetShaderConstantFloat(eES_CAMERA_FLAG, (cam.flags & 2) ? 1.0f : 0.0f);
  if (m_depthTexture) {
    const S_FLOAT_VECTOR4 m =
        EffectTextureMapping((m_shaderFlags & kDepthMappingFixed) != 0, viewport, targetWidth, targetHeight,
                             m_depthRect, m_depthTexture->m_binding.width, m_depthTexture->m_binding.height);
    t->SetShaderConstantVector(eES_DEPTH_MAPPING, &m.x);
  }
  if (m_sourceTexture) {
    const S_FLOAT_VECTOR4 m =
        EffectTextureMapping((m_shaderFlags & kSourceMappingFixed) != 0, viewport, targetWidth, targetHeight,
                             m_sourceRect, m_sourceTexture->m_binding.width, m_sourceTexture->m_binding.height);
    t->SetShaderConstantVector(eES_SOURCE_MAPPING, &m.x);
  }
  t->SetShaderConstantWord(eES_EFFECT_VALUE, m_effectValue);
  t->SetShaderConstantVector(eES_COLOUR, &m_colour.x);
  const S_FOG_BLOCK& fog = m_stateManager->m_fog;
  const f32 fogVector[4] = {fog.start, fog.end, fog.intensity, f32(fog.mode)};
  t->SetShaderConstantVector(eES_FOG, fogVector);
  // Has to come after the base's Begin, which fills the light groups read here.
  UploadLights();
  return true;
}

// Copies the lights into one block that holds the arrays one after another, and marks for upload
// just what differs from the last time.
void CORGLEffectShader::UploadLights() {
  S_FLOAT_VECTOR4* storage = m_lightArrays;
  for (u32 k = 0; k < kLightArrays; ++k) {
    const u32 length = kLightArrayLengths[k];
    // Arrays 0-3 take the lights of groups 1-4, whole lights only; the
    // light set feeds nothing into the last two.
    const S_FLOAT_VECTOR4* source = k < eLIGHT_KINDS ? m_lightGroups[k] : nullptr;
    const u32 per = k < eLIGHT_KINDS ? kLightRegisters[k] : 1;
    // Cuts to whole lights: at 4 registers a light, an array of 18 takes 4 lights and uses 16
    // registers.
    const u32 registers = source ? std::min(m_lightCounts[k], length / per) * per : 0;
    // Equal contents can be skipped unless the array's unsent bit is set; then the device never
    // got what the storage holds.
    const bool changed = registers && ((m_lightArraysUnsent >> k & 1) ||
                                       std::memcmp(storage, source, registers * sizeof *storage) != 0);
    if (changed) std::memcpy(storage, source, registers * sizeof *storage);
    // Comes before the dirty range is widened, so the range falls on storage that is attached at
    // its new length.
    SetLightArrayLength(k, registers);
    if (changed) {
      m_ownTable->WidenDirtyRange(eES_LIGHT_ARRAY0 + k, 0, registers);
      m_lightArraysUnsent &= ~(1u << k);
    }
    // Steps by the full length, not by the registers in use, as SetLightArrayLength finds the
    // arrays at the same fixed offsets.
    storage += length;
  }
}

void CORGLEffectShader::SetLightArrayLength(u32 array, u32 registers) {
  assert(array < kLightArrays && registers <= kLightArrayLengths[array]);
  u32 offset = 0;
  // The arrays lie back to back, so the start of one is the sum of the lengths before it.
  for (u32 k = 0; k < array; ++k) offset += kLightArrayLengths[k];
  const u32 slot = eES_LIGHT_ARRAY0 + array;
  // Without storage the array is not uploaded at all.
  m_ownTable->AttachStorage(slot, registers ? m_lightArrays + offset : nullptr, registers * sizeof(S_FLOAT_VECTOR4));
  if (!registers && (m_ownTable->m_dirty >> slot & 1)) {
    // Dropped before it was sent: the storage no longer matches the device.
    m_ownTable->m_dirty &= ~(u64{1} << slot);
    m_lightArraysUnsent |= 1u << array;
  }
}

void CORGLEffectShader::End(CEffectDrawContext* context) {
  m_technique = ~0u;
  // Gives the arrays their full length back for the time between runs. It must come before the
  // base's End, which clears m_begun.
  if (m_begun)
    for (u32 k = 0; k < kLightArrays; ++k) SetLightArrayLength(k, kLightArrayLengths[k]);
  CORGLEffectShaderBase::End(context);
}

void CORGLEffectShader::BeginTechnique(CEffectDrawContext* /*context*/, u32 t) {
  // Set first, so that each early return below leaves batches that draw nothing instead of using
  // the last technique's function.
  m_draw = &DrawNothing;
  if (!m_begun || t >= kEffectTechniqueCount) return;
  EndCurrentPass();
  if (!static_cast<CShader*>(this)->BeginPass(t)) return;
  m_technique = t;
  CDX11SynergisticGraphicsContext* c = m_context;
  if ((t >= 29 && t <= 45) || (t >= 76 && t <= 97)) {
    // Copies only with a texture and a mode, and then just once until the pending bit is cleared,
    // except in mode 3. The bit stands for a copy already made.
    if (m_sourceTexture && m_sourceMode && (!(m_shaderFlags & kSourcePending) || m_sourceMode == 3)) {
      // The picture so far becomes the source the technique samples.
      const i32 rect[4] = {i32(m_sourceRect[0]), i32(m_sourceRect[1]), i32(m_sourceRect[0] + m_sourceRect[2]),
                           i32(m_sourceRect[1] + m_sourceRect[3])};
      if (CDX11Surface* surface = m_sourceTexture->GetSurface(0)) c->CopyTargetRect(0, nullptr, surface, rect);
      m_shaderFlags |= kSourcePending;
    }
    // A starting value: draw functions with a blend row replace it for each batch.
    c->SetBlendFunction(0x554400);
    // Techniques 76-97 skip this reset, so they keep the alpha state in force.
    if (t <= 45) {
      c->SetAlphaTestFunc(kAlphaGreaterEqual, 0);
      c->SetAlphaTest(false);
    }
  }
  m_draw = DrawFunctionOf(EffectDrawOf(t, m_beginFlags));
  // Comes after the copy above, so the source texture is bound once its contents are in place.
  CommitChanges();
}

void CORGLEffectShader::EndTechnique(CEffectDrawContext* /*context*/) {
  // Batches are drawn with stencil only when the begin flags are set, so otherwise there is
  // nothing to undo.
  if (m_beginFlags) {
    m_context->SetStencilEnable(false);
    m_context->SetStencilOps(0, 0, 0);
  }
  // Forces the next technique to set its streams again.
  m_currentMesh = nullptr;
  EndCurrentPass();
}

void CORGLEffectShader::CommitChanges() {
  if (m_currentPass < 0) return;
  // Passes are opened under the technique's own number, so the pass can be looked up in the
  // technique masks.
  const u32 t = u32(m_currentPass);
  if (TechniqueSamplesDepth(t)) {
    const u32 slot = FindExtraTextureSlot(kDepthTextureId);
    // kNoSlot means the current program does not take this texture. A missing depth texture is
    // replaced by the default one.
    if (slot < kNoSlot) BindTexture(slot, m_depthTexture);
  }
  if (TechniqueSamplesSource(t)) {
    const u32 slot = FindExtraTextureSlot(kSourceTextureId);
    if (slot < kNoSlot) BindTexture(slot, m_sourceTexture);
    const u32 slot6 = FindExtraTextureSlot(kTexture6Id);
    // Bound as a view and not as a texture, so the fallback to the default has to be made here.
    if (slot6 < kNoSlot) m_context->SetTextureSampler(kStagePixel, slot6, m_texture6 ? m_texture6 : BindingOf(nullptr));
  }
  CShader::CommitChanges();
}

// ---- depth shader ---------------------------------------------------------------------------------------

void CORGLEffectDepthShader::BeginTechnique(CEffectDrawContext* /*context*/, u32 technique) {
  // As in the colour shader, an early return leaves a draw that does nothing.
  m_draw = &DrawNothing;
  const i32 pass = EffectDepthPassOf(technique);
  if (!m_begun || pass < 0) return;
  EndCurrentPass();
  if (!static_cast<CShader*>(this)->BeginPass(u32(pass))) return;
  m_pass = pass;
  // Passes 0-6 take plain vertices, 7 and 8 a mesh with instance records; the wrong function would
  // read the batch word in the wrong packing.
  m_draw = pass <= 6 ? &DrawDepthVertices : &DrawDepthInstances;
  CommitChanges();
}

void CORGLEffectDepthShader::EndTechnique(CEffectDrawContext* /*context*/) {
  m_currentMesh = nullptr;
  EndCurrentPass();
  m_pass = -1;
}

void CORGLEffectDepthShader::CommitChanges() {
  if (m_currentPass < 0) return;
  // Passes 0, 7 and 8 do not sample the depth texture.
  if (m_currentPass >= 1 && m_currentPass <= 6) {
    const u32 slot = FindExtraTextureSlot(kDepthTextureId);
    if (slot < kNoSlot) BindTexture(slot, m_depthTexture);
  }
  CShader::CommitChanges();
}

}  // namespace orgl
