#pragma once
// The effect vertex, the per-frame view block the vertex builders read, the
// draw items the element kinds hand to the display list, and the builder
// and technique tables indexed by an item's vertex kind.
#include <cstddef>

#include "engine/core/maths.h"
#include "platform/types.h"

namespace orgl {

class CEffectDrawContext;

// Stream 0 of the effect shaders, stride 32.
struct S_EFFECT_VERTEX {
  f32 x, y, z, w;  // w: or the builder's extra float
  u32 colour;      // byte 3 alpha; some builders put a packed direction here
  u32 packed;      // bytes 0-2 a packed direction (z, y, x), byte 3 the shading byte
  f32 u, v;
};
static_assert(sizeof(S_EFFECT_VERTEX) == 32);

constexpr u32 kEffectVertexKindCount = 61;

struct S_EFFECT_BUILDER_ROW;

// Heads every display-list frame and the draw context.
struct S_EFFECT_VIEW {
  f32 lightRow[4];        // the frame's first light record, or zero
  f32 cameraWorld[4][4];  // right, up, depth (towards the camera), position
  const S_EFFECT_BUILDER_ROW* builderRow;
  u32 viewNormalWord;
  u32 cameraRightWord;
  u32 frontCornerWords[4];  // top-left, bottom-left, top-right, bottom-right
  u32 backCornerWords[4];
  u32 tangentWord;
  u32 bitangentWord;
  const S_EFFECT_BUILDER_ROW* builderTable;
  const u32* techniqueTable;
};

// ---- draw items ------------------------------------------------------------

// Item types.
enum : u16 {
  kItemScreenQuad = 0,
  kItemRotatedQuad = 1,
  kItemWorldQuad = 2,
  kItemTriangleList = 3,
  kItemLineList = 4,
  kItemCallback = 5,
  kItemInstance = 6,
  kItemTransformed = 9,
  kItemTypeCount = 10,
};

// Item flags.
constexpr u16 kItemAxisBillboard = 1u << 0;
constexpr u16 kItemAlphaByViewAngle = 1u << 1;
constexpr u16 kItemBlendByColour = 1u << 2;
constexpr u16 kItemAlphaTest = 1u << 3;
constexpr u16 kItemDarkPrePass = 1u << 4;
constexpr u16 kItemShadingHigh = 1u << 5;
constexpr u16 kItemCameraAligned = 1u << 6;
constexpr u16 kItemBatchFlag = 1u << 7;

// The 16-byte draw state every item begins with.
struct S_EFFECT_DRAW_ITEM {
  u16 type;
  u16 flags;
  u8 kept[4];
  u16 drawKind;  // 0-6; kind 6 is drawn in the opaque pass
  u16 vertexKind;
  u16 textureSlot;  // 12 bits
  u8 shading;
  u8 extra;
};
static_assert(sizeof(S_EFFECT_DRAW_ITEM) == 16);

// Types 0 and 1.
struct S_EFFECT_SPRITE_ITEM {
  S_EFFECT_DRAW_ITEM state;
  u32 colour;
  f32 width, height;
  f32 extraFloat;  // the rotation in radians for type 1
  f32 rect[4];     // uL, vT, uR, vB
  f32 centre[4];
  u8 kept[4];
  f32 frame;  // animation frame: pattern . blend towards the next
};
static_assert(sizeof(S_EFFECT_SPRITE_ITEM) == 72);

// Type 2; shares the sprite's fields up to the rectangle.
struct S_EFFECT_WORLD_ITEM {
  S_EFFECT_DRAW_ITEM state;
  u32 colour;
  f32 width, height;
  f32 extraFloat;
  f32 rect[4];
  f32 basis[4][4];  // X, Y, Z axes, position
  u8 kept[4];
  f32 frame;
};
static_assert(sizeof(S_EFFECT_WORLD_ITEM) == 120 && offsetof(S_EFFECT_WORLD_ITEM, rect) == 32);

// Types 3 and 4: the vertices follow the item.
struct S_EFFECT_LIST_VERTEX {
  f32 x, y, z;
  u32 colour;
  f32 u, v;
  u8 unused[8];
};
struct S_EFFECT_LIST_ITEM {
  S_EFFECT_DRAW_ITEM state;
  f32 matrix[4][4];
  u32 count;
  u8 kept[12];
  S_EFFECT_LIST_VERTEX* Vertices() { return reinterpret_cast<S_EFFECT_LIST_VERTEX*>(this + 1); }
};
static_assert(sizeof(S_EFFECT_LIST_ITEM) == 96 && sizeof(S_EFFECT_LIST_VERTEX) == 32);
// The most vertices one batch can count.
constexpr u32 kMaxBatchVertices = 4095;

// Type 5: draws itself; the transform is null unless drawn through type 9.
using EffectItemCallback = void (*)(S_EFFECT_DRAW_ITEM* item, CEffectDrawContext* context,
                                    const S_FLOAT_MATRIX44* transform);
struct S_EFFECT_CALLBACK_ITEM {
  S_EFFECT_DRAW_ITEM state;
  EffectItemCallback callback;
};

// Type 6.
struct S_EFFECT_INSTANCE_ITEM {
  S_EFFECT_DRAW_ITEM state;
  u32 colour;
  f32 scale[3];
  f32 rect[4];
  f32 basis[3][4];
  f32 position[4];
  u64 resource;  // handed to the batch
  u16 tag;
  u8 kept[10];
  f32 frame;
};
static_assert(sizeof(S_EFFECT_INSTANCE_ITEM) == 136 && offsetof(S_EFFECT_INSTANCE_ITEM, basis) == 48 &&
              offsetof(S_EFFECT_INSTANCE_ITEM, resource) == 112);

// Type 9: another item under a transform whose second row's fourth element
// carries an opacity factor scaled by 2^-112.
struct S_EFFECT_TRANSFORMED_ITEM {
  u16 type;
  u16 flags;
  u8 kept[4];
  S_EFFECT_DRAW_ITEM* inner;
  const S_FLOAT_MATRIX44* transform;
};

// Stream 1 of the instanced shaders.
struct S_EFFECT_INSTANCE {
  f32 rows[3][4];  // (X.c sx, Y.c sy, Z.c sz, P.c) for c = x, y, z
  u8 colour2;
  u8 shading;
  u8 colour1;
  u8 extra;
  u8 colour0;
  u8 tag;
  u8 alpha;
  u8 bits;  // bit 0: vertex-kind bit 12
  u16 u, v, du, dv;  // 12-bit texture rectangle
};
static_assert(sizeof(S_EFFECT_INSTANCE) == 64);

// ---- vertex builders -------------------------------------------------------

// Column 0: screen quad; column 1: rotated screen quad; column 2: world quad
// (basis rows X, Y, Z, position); column 3: one directional vertex; column
// 4: one list vertex. Quad corners come in the order top-left, bottom-left,
// top-right, bottom-right with positions and texture coordinates written.
using BuildScreenQuad = void (*)(const S_EFFECT_VIEW* view, S_EFFECT_VERTEX* v, const S_EFFECT_SPRITE_ITEM* item);
using BuildRotatedQuad = void (*)(const S_EFFECT_VIEW* view, S_EFFECT_VERTEX* v, const S_EFFECT_SPRITE_ITEM* item,
                                  f32 sine, f32 cosine);
using BuildWorldQuad = void (*)(const S_EFFECT_VIEW* view, S_EFFECT_VERTEX* v, const S_EFFECT_SPRITE_ITEM* item,
                                const f32 (*basis)[4]);
using BuildDirectional = void (*)(const S_EFFECT_VIEW* view, S_EFFECT_VERTEX* v, u32 colour, const f32* direction);
using BuildListVertex = void (*)(const S_EFFECT_VIEW* view, S_EFFECT_VERTEX* v, u32 colour,
                                 const S_EFFECT_DRAW_ITEM* item);

struct S_EFFECT_BUILDER_ROW {
  BuildScreenQuad screen;
  BuildRotatedQuad rotated;
  BuildWorldQuad world;
  BuildDirectional directional;
  BuildListVertex list;
};

extern const S_EFFECT_BUILDER_ROW EffectVertexBuilderTable[kEffectVertexKindCount];
// Low 16 bits: the technique of vertex kind k.
extern const u32 EffectTechniqueTable[kEffectVertexKindCount];

// trunc(clamp((1 + c) × 127.5, 0, 255)); NaN packs to 0.
u32 PackDirectionComponent(f32 c);
// z in byte 0, y in byte 1, x in byte 2, byte 3 zero.
u32 PackDirection(f32 x, f32 y, f32 z);
// The low three bytes of a colour word as a float.
inline f32 ColourFloat(u32 colour) { return static_cast<f32>(colour & 0xFFFFFF); }
// An alpha seen at |cos| = d: 255 once alpha >= 255 d, else alpha / d.
u8 AlphaByFacing(u8 alpha, f32 d);

void PackEffectViewWords(S_EFFECT_VIEW* view);
void InitEffectViewTables(S_EFFECT_VIEW* view);

// Vertex kinds whose corner normals differ, for which quads choose their diagonal.
bool HasCornerNormals(u32 vertexKind);

}  // namespace orgl
