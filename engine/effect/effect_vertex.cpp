/*
 * Fills the colour, packed and w fields of effect vertices in the layout each vertex kind needs.
 * EffectVertexBuilderTable maps a kind to a row of five builders: screen quad, rotated quad, world
 * quad, directional vertex and list vertex; the quad builders write four vertices, the other two
 * write one. Many builders copy words that PackEffectViewWords derives from cameraWorld, so it
 * must run first and again after the camera changes. Builders that rescale u or v, or measure from
 * the vertex position, need those fields filled in beforehand.
 */
#include "engine/effect/effect_vertex.h"

#include <cmath>

namespace orgl {

namespace {

constexpr f32 kHalfSqrt2 = 0.70710677f;
// Amount of the quad's normal added to a unit corner vector. The sum is about 1.17 long and is
// packed without normalising, so a component above 1 is clamped by PackDirectionComponent.
constexpr f32 kCornerLift = 0.6f;

struct V3 {
  f32 x, y, z;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(V3 a, f32 s) { return {a.x * s, a.y * s, a.z * s}; }
f32 Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 Row(const f32* r) { return {r[0], r[1], r[2]}; }
// Unit length, or zero for a (nearly) zero vector.
V3 Normalised(V3 a) {
  const f32 length = std::sqrt(Dot(a, a));
  // A collapsed axis becomes zero instead of dividing by zero, and each of its components then
  // packs to 127. A NaN length fails the comparison and also gives zero.
  return length > 1e-30f ? a * (1.0f / length) : V3{0, 0, 0};
}
u32 Pack(V3 d) { return PackDirection(d.x, d.y, d.z); }
// Directions use only the low 24 bits, which leaves byte 3 free for an alpha or a shading value.
u32 WithByte3(u32 word, u32 byte) { return (word & 0xFFFFFF) | (byte & 0xFF) << 24; }
u8 Alpha(u32 colour) { return static_cast<u8>(colour >> 24); }
// Mirror of w across the plane normal to n.
V3 Mirror(V3 w, V3 n) { return w - n * (2.0f * Dot(w, n)); }

// Shading bytes.
u32 Sigma(const S_EFFECT_DRAW_ITEM* item) {
  // The flag adds 128 and the sum wraps to a byte: shading 100 gives 228 with the flag, while 200
  // gives 328, which wraps to 72.
  return (item->shading + ((item->flags & kItemShadingHigh) ? 128u : 0u)) & 0xFF;
}
u32 HalfSigma(const S_EFFECT_DRAW_ITEM* item) {
  // Halving first leaves bit 7 to the flag for shading up to 255, so nothing wraps: 100 gives 50,
  // or 178 with the flag.
  return (item->shading >> 1) + ((item->flags & kItemShadingHigh) ? 128u : 0u);
}
u32 SigmaStar(const S_EFFECT_DRAW_ITEM* item) {
  const u32 k = item->vertexKind;
  // These kinds share table rows with kinds that want the halved value (49 with 24 and 48, 56 with
  // 51 and 52, 57 with 54 and 55), so the choice is made here and not in the table.
  return k == 49 || k == 56 || k == 57 ? Sigma(item) : HalfSigma(item);
}

const f32* R0(const S_EFFECT_VIEW* view) { return view->cameraWorld[0]; }
// R1 and R2 also name rotated builders further down. The overloads differ in their parameters: the
// one-argument forms return camera rows.
const f32* R1(const S_EFFECT_VIEW* view) { return view->cameraWorld[1]; }
const f32* R2(const S_EFFECT_VIEW* view) { return view->cameraWorld[2]; }

void SetW(S_EFFECT_VERTEX* v, f32 w) {
  for (int i = 0; i < 4; ++i) v[i].w = w;
}
void SetColour(S_EFFECT_VERTEX* v, u32 colour) {
  for (int i = 0; i < 4; ++i) v[i].colour = colour;
}
void SetPacked(S_EFFECT_VERTEX* v, u32 packed) {
  for (int i = 0; i < 4; ++i) v[i].packed = packed;
}
void TweakU(S_EFFECT_VERTEX* v, f32 add) {
  // With u from 0 to 1 and a whole number added, the whole part holds the number and the fraction
  // holds half of u: u 1 and add 3 give 3.5. It overwrites u, so it may run only once for each
  // vertex.
  for (int i = 0; i < 4; ++i) v[i].u = v[i].u * 0.5f + add;
}
f32 HalfWidth(const S_EFFECT_SPRITE_ITEM* item) { return item->width * 0.5f; }

// ---- column 0: screen quads ----

void Empty0(const S_EFFECT_VIEW*, S_EFFECT_VERTEX* v, const S_EFFECT_SPRITE_ITEM*) {
  // Filler for combinations a kind doesn't support, so that table entries need no null check. Only
  // colour and packed are cleared; w, position and texture coordinates stay as they were.
  SetColour(v, 0);
  SetPacked(v, 0);
}
void S1(const S_EFFECT_VIEW*, S_EFFECT_VERTEX* v, const S_EFFECT_SPRITE_ITEM* it) {
  SetColour(v, it->colour);
  SetPacked(v, Sigma(&it->state) << 24);
}
void S2(const S_EFFECT_VIEW* view, S_EFFECT_VERTEX* v, const S_EFFECT_SPRITE_ITEM* it) {
  SetColour(v, it->colour);
  SetPacked(v, WithByte3(view->viewNormalWord, Sigma(&it->state)));
}
void S3(const S_EFFECT_VIEW*, S_EFFECT_VERTEX* v, const S_EFFECT_SPRITE_ITEM* it) {
  const u32 s = Sigma(&it->state);
  SetW(v, it->extraFloat);
  SetColour(v, it->colour);
  // The shading byte is repeated in the three low bytes: shading 0x40 with extra 2 gives
  // 0x02404040.
  SetPacked(v, s | s << 8 | s << 16 | u32{it->state.extra} << 24);
}
void FrontCorners(const S_EFFECT_VIEW* view, S_EFFECT_VERTEX* v, u32 byte3) {
  // Each vertex gets its own direction, so v must follow the corner order of PackEffectViewWords:
  // left-up, left-down, right-up, right-down.
  for (int i = 0; i < 4; ++i) v[i].packed = WithByte3(view->frontCornerWords[i], byte3);
}
void S4(const S_EFFECT_VIEW* view, S_EFFECT_VERTEX* v, const S_EFFECT_SPRITE_ITEM* it) {
  SetColour(v, it->colour);
  FrontCorners(view, v, Sigma(&it->state));
}
void S5(const S_EFFECT_VIEW*, S_EFFECT_VERTEX* v, const S_EFFECT_SPRITE_ITEM* it) {
  SetW(v, HalfWidth(it));
  SetColour(v, it->colour);
  SetPacked(v, Sigma(&it->state) << 24);
}
void S6(const S_EFFECT_VIEW* view, S_EFFECT_VERTEX* v, const S_EFFECT_SPRITE_ITEM* it) {
  SetW(v, HalfWidth(it));
  S4(view, v, it);
}
// The tangent frame: tangent with alpha, bitangent with the given byte.
void TangentFrame(const S_EFFECT_VIEW* view, S_EFFECT_VERTEX* v, u32 colour, u32 byte3) {
  // The tangent takes the place of the colour's low 24 bits, so only alpha survives here. Builders
  // that need the whole colour also pass it through w.
  SetColour(v, WithByte3(view->tangentWord, Alpha(colour)));
  SetPacked(v, WithByte3(view->bitangentWord, byte3));
}
void S7(const S_EFFECT_VIEW* view, S_EFFECT_VERTEX* v, const S_EFFECT_SPRITE_ITEM* it) {
  TangentFrame(view, v, it->colour, HalfSigma(&it->state));
}
void S8(const S_EFFECT_VIEW* view, S_EFFECT_VERTEX* v, const S_EFFECT_SPRITE_ITEM* it) {
  SetW(v, ColourFloat(it->colour));
  TangentFrame(view, v, it->colour, SigmaStar(&it->state));
}
void S9(const S_EFFECT_VIEW* view, S_EFFECT_VERTEX* v, const S_EFFECT_SPRITE_ITEM* it) {
  SetW(v, ColourFloat(it->colour));
  // HalfSigma is used for all kinds here, unlike S8, so S9 can't simply call S8 and then adjust u.
  TangentFrame(view, v, it->colour, HalfSigma(&it->state));
  TweakU(v, it->state.extra);
}
void S10(const S_EFFECT_VIEW* view, S_EFFECT_VERTEX* v, const S_EFFECT_SPRITE_ITEM* it) {
  SetW(v, HalfWidth(it));
  TangentFrame(view, v, it->colour, HalfSigma(&it->state));
}
void S11(const S_EFFECT_VIEW* view, S_EFFECT_VERTEX* v, const S_EFFECT_SPRITE_ITEM* it) {
  S8(view, v, it);
  // The half width is rounded up because u can carry only a whole number beside its fraction:
  // width 5 gives 2.5, stored as 3.
  TweakU(v, std::ceil(HalfWidth(it)));
}
void S12(const S_EFFECT_VIEW* view, S_EFFECT_VERTEX* v, const S_EFFECT_SPRITE_ITEM* it) {
  SetW(v, ColourFloat(it->colour));
  for (int i = 0; i < 4; ++i) {
    // Both direction sets travel with the vertex: the front corner with alpha in colour, the back
    // corner with the shading byte in packed.
    v[i].colour = WithByte3(view->frontCornerWords[i], Alpha(it->colour));
    v[i].packed = WithByte3(view->backCornerWords[i], Sigma(&it->state));
  }
}
void S13(const S_EFFECT_VIEW* view, S_EFFECT_VERTEX* v, const S_EFFECT_SPRITE_ITEM* it) {
  S12(view, v, it);
  TweakU(v, std::ceil(HalfWidth(it)));
}
void S14(const S_EFFECT_VIEW* view, S_EFFECT_VERTEX* v, const S_EFFECT_SPRITE_ITEM* it) {
  SetW(v, ColourFloat(it->colour));
  SetColour(v, WithByte3(view->viewNormalWord, Alpha(it->colour)));
  SetPacked(v, WithByte3(view->cameraRightWord, Sigma(&it->state)));
}
void S15(const S_EFFECT_VIEW* view, S_EFFECT_VERTEX* v, const S_EFFECT_SPRITE_ITEM* it) {
  S14(view, v, it);
  TweakU(v, std::ceil(HalfWidth(it)));
}

// ---- column 1: rotated screen quads ----

struct Rotated {
  V3 right, up;            // R', U'
  V3 front[4], back[4];    // corner normals
};
Rotated RotatedTerms(const S_EFFECT_VIEW* view, f32 sine, f32 cosine) {
  const V3 r0 = Row(R0(view)), r1 = Row(R1(view)), r2 = Row(R2(view));
  Rotated t;
  // Turns the camera axes from right towards up: sine 1 and cosine 0 give right = r1 and up = -r0.
  t.right = r0 * cosine + r1 * sine;
  t.up = r1 * cosine - r0 * sine;
  const f32 a = (sine + cosine) * kHalfSqrt2, b = (cosine - sine) * kHalfSqrt2;
  // These are the corners (-R'+U'), (-R'-U'), (R'+U') and (R'-U') scaled by kHalfSqrt2 and written
  // in terms of r0 and r1. At sine 0 and cosine 1 both a and b are 0.7071, which matches the table
  // in PackEffectViewWords; the two must keep the same order.
  const f32 corners[4][2] = {{-a, b}, {-b, -a}, {b, a}, {a, -b}};
  for (int i = 0; i < 4; ++i) {
    t.front[i] = r0 * corners[i][0] + r1 * corners[i][1] + r2 * kCornerLift;
    // Mirroring across the screen plane keeps the corner part and turns the lift from +0.6 r2 to
    // -0.6 r2, given orthonormal camera rows.
    t.back[i] = Mirror(t.front[i], r2);
  }
  return t;
}

void Empty1(const S_EFFECT_VIEW* view, S_EFFECT_VERTEX* v, const S_EFFECT_SPRITE_ITEM* it, f32, f32) {
  Empty0(view, v, it);
}
// Adapts a column 0 builder to this signature for kinds whose vertex data doesn't depend on the
// rotation.
template <BuildScreenQuad Build>
void Unrotated(const S_EFFECT_VIEW* view, S_EFFECT_VERTEX* v, const S_EFFECT_SPRITE_ITEM* it, f32, f32) {
  Build(view, v, it);
}
void R1(const S_EFFECT_VIEW* view, S_EFFECT_VERTEX* v, const S_EFFECT_SPRITE_ITEM* it, f32 s, f32 c) {
  const Rotated t = RotatedTerms(view, s, c);
  SetColour(v, it->colour);
  for (int i = 0; i < 4; ++i) v[i].packed = WithByte3(Pack(t.front[i]), Sigma(&it->state));
}
void R2(const S_EFFECT_VIEW* view, S_EFFECT_VERTEX* v, const S_EFFECT_SPRITE_ITEM* it, f32 s, f32 c) {
  SetW(v, HalfWidth(it));
  // Picks the five-argument builder above, not the camera row accessor of the same name.
  R1(view, v, it, s, c);
}
void RotatedFrame(const Rotated& t, S_EFFECT_VERTEX* v, u32 colour, u32 byte3) {
  SetColour(v, WithByte3(Pack(t.right), Alpha(colour)));
  // Up is negated to match bitangentWord, so rotated and unrotated quads of a kind agree in
  // handedness.
  SetPacked(v, WithByte3(Pack(t.up * -1.0f), byte3));
}
void R3(const S_EFFECT_VIEW* view, S_EFFECT_VERTEX* v, const S_EFFECT_SPRITE_ITEM* it, f32 s, f32 c) {
  RotatedFrame(RotatedTerms(view, s, c), v, it->colour, HalfSigma(&it->state));
}
void R4(const S_EFFECT_VIEW* view, S_EFFECT_VERTEX* v, const S_EFFECT_SPRITE_ITEM* it, f32 s, f32 c) {
  SetW(v, ColourFloat(it->colour));
  RotatedFrame(RotatedTerms(view, s, c), v, it->colour, SigmaStar(&it->state));
}
void R5(const S_EFFECT_VIEW* view, S_EFFECT_VERTEX* v, const S_EFFECT_SPRITE_ITEM* it, f32 s, f32 c) {
  SetW(v, ColourFloat(it->colour));
  R3(view, v, it, s, c);
  TweakU(v, it->state.extra);
}
void R6(const S_EFFECT_VIEW* view, S_EFFECT_VERTEX* v, const S_EFFECT_SPRITE_ITEM* it, f32 s, f32 c) {
  SetW(v, HalfWidth(it));
  R3(view, v, it, s, c);
}
void R7(const S_EFFECT_VIEW* view, S_EFFECT_VERTEX* v, const S_EFFECT_SPRITE_ITEM* it, f32 s, f32 c) {
  R4(view, v, it, s, c);
  TweakU(v, std::ceil(HalfWidth(it)));
}
void R8(const S_EFFECT_VIEW* view, S_EFFECT_VERTEX* v, const S_EFFECT_SPRITE_ITEM* it, f32 s, f32 c) {
  const Rotated t = RotatedTerms(view, s, c);
  SetW(v, ColourFloat(it->colour));
  for (int i = 0; i < 4; ++i) {
    v[i].colour = WithByte3(Pack(t.front[i]), Alpha(it->colour));
    v[i].packed = WithByte3(Pack(t.back[i]), Sigma(&it->state));
  }
}
void R9(const S_EFFECT_VIEW* view, S_EFFECT_VERTEX* v, const S_EFFECT_SPRITE_ITEM* it, f32 s, f32 c) {
  R8(view, v, it, s, c);
  TweakU(v, std::ceil(HalfWidth(it)));
}
void R10(const S_EFFECT_VIEW* view, S_EFFECT_VERTEX* v, const S_EFFECT_SPRITE_ITEM* it, f32 s, f32 c) {
  const Rotated t = RotatedTerms(view, s, c);
  SetW(v, ColourFloat(it->colour));
  // The quad turns about the view axis, so the normal word stays the shared one and only the right
  // axis has to be recomputed.
  SetColour(v, WithByte3(view->viewNormalWord, Alpha(it->colour)));
  SetPacked(v, WithByte3(Pack(t.right), Sigma(&it->state)));
}
void R11(const S_EFFECT_VIEW* view, S_EFFECT_VERTEX* v, const S_EFFECT_SPRITE_ITEM* it, f32 s, f32 c) {
  R10(view, v, it, s, c);
  TweakU(v, std::ceil(HalfWidth(it)));
}

// ---- column 2: world quads ----

struct World {
  V3 x, y, z;  // normalised axes
  f32 s;       // +1 when the quad faces the camera
  V3 n;        // s Z
  V3 k[4];     // corner vectors
};
World WorldTerms(const S_EFFECT_VIEW* view, const f32 (*basis)[4]) {
  World t;
  t.x = Normalised(Row(basis[0]));
  t.y = Normalised(Row(basis[1]));
  t.z = Normalised(Row(basis[2]));
  // Row 3 of both matrices is a position. With Z (0,0,1), the quad at z 8 and the camera at z 5,
  // the dot product is -3, so s is -1 and n becomes (0,0,-1). An edge-on quad counts as facing.
  t.s = Dot(t.z, Row(view->cameraWorld[3]) - Row(basis[3])) >= 0.0f ? 1.0f : -1.0f;
  t.n = t.z * t.s;
  const V3 hx = t.x * kHalfSqrt2, hy = t.y * kHalfSqrt2;
  // Same corner order as the screen quads, with the quad's own axes in place of the camera's.
  t.k[0] = hy - hx;
  t.k[1] = (hx + hy) * -1.0f;
  t.k[2] = hx + hy;
  t.k[3] = hx - hy;
  return t;
}

void Empty2(const S_EFFECT_VIEW* view, S_EFFECT_VERTEX* v, const S_EFFECT_SPRITE_ITEM* it, const f32 (*)[4]) {
  Empty0(view, v, it);
}
// Adapts a column 0 builder to world quads for kinds that need nothing from the basis.
template <BuildScreenQuad Build>
void Flat(const S_EFFECT_VIEW* view, S_EFFECT_VERTEX* v, const S_EFFECT_SPRITE_ITEM* it, const f32 (*)[4]) {
  Build(view, v, it);
}
void W1(const S_EFFECT_VIEW* view, S_EFFECT_VERTEX* v, const S_EFFECT_SPRITE_ITEM* it, const f32 (*b)[4]) {
  SetColour(v, it->colour);
  SetPacked(v, WithByte3(Pack(WorldTerms(view, b).n), Sigma(&it->state)));
}
void W2(const S_EFFECT_VIEW* view, S_EFFECT_VERTEX* v, const S_EFFECT_SPRITE_ITEM* it, const f32 (*b)[4]) {
  // The absolute value treats both sides of the quad alike: 1 when its plane is square to the view
  // axis, 0 when edge-on.
  const f32 d = std::fabs(Dot(WorldTerms(view, b).z, Row(R2(view))));
  SetColour(v, WithByte3(it->colour, AlphaByFacing(Alpha(it->colour), d)));
  SetPacked(v, Sigma(&it->state) << 24);
}
void W3(const S_EFFECT_VIEW* view, S_EFFECT_VERTEX* v, const S_EFFECT_SPRITE_ITEM* it, const f32 (*b)[4]) {
  const World t = WorldTerms(view, b);
  SetColour(v, it->colour);
  // Using n and not Z tilts the corner directions towards the side the camera is on.
  for (int i = 0; i < 4; ++i) v[i].packed = WithByte3(Pack(t.k[i] + t.n * kCornerLift), Sigma(&it->state));
}
void W4(const S_EFFECT_VIEW* view, S_EFFECT_VERTEX* v, const S_EFFECT_SPRITE_ITEM* it, const f32 (*b)[4]) {
  SetW(v, it->extraFloat);
  W1(view, v, it, b);
}
void W5(const S_EFFECT_VIEW* view, S_EFFECT_VERTEX* v, const S_EFFECT_SPRITE_ITEM* it, const f32 (*b)[4]) {
  SetW(v, it->extraFloat);
  W3(view, v, it, b);
}
void BasisFrame(const World& t, S_EFFECT_VERTEX* v, u32 colour, u32 byte3) {
  SetColour(v, WithByte3(Pack(t.x), Alpha(colour)));
  SetPacked(v, WithByte3(Pack(t.y * -1.0f), byte3));
}
void W6(const S_EFFECT_VIEW* view, S_EFFECT_VERTEX* v, const S_EFFECT_SPRITE_ITEM* it, const f32 (*b)[4]) {
  BasisFrame(WorldTerms(view, b), v, it->colour, HalfSigma(&it->state));
}
void W7(const S_EFFECT_VIEW* view, S_EFFECT_VERTEX* v, const S_EFFECT_SPRITE_ITEM* it, const f32 (*b)[4]) {
  SetW(v, ColourFloat(it->colour));
  BasisFrame(WorldTerms(view, b), v, it->colour, SigmaStar(&it->state));
}
void W8(const S_EFFECT_VIEW* view, S_EFFECT_VERTEX* v, const S_EFFECT_SPRITE_ITEM* it, const f32 (*b)[4]) {
  SetW(v, ColourFloat(it->colour));
  W6(view, v, it, b);
  TweakU(v, it->state.extra);
}
void W9(const S_EFFECT_VIEW* view, S_EFFECT_VERTEX* v, const S_EFFECT_SPRITE_ITEM* it, const f32 (*b)[4]) {
  const World t = WorldTerms(view, b);
  // Here w carries the packed normal, not the colour, so of the item's colour only alpha reaches
  // the vertex.
  SetW(v, ColourFloat(Pack(t.n)));
  BasisFrame(t, v, it->colour, HalfSigma(&it->state));
  TweakU(v, std::ceil(it->extraFloat));
}
void W10(const S_EFFECT_VIEW* view, S_EFFECT_VERTEX* v, const S_EFFECT_SPRITE_ITEM* it, const f32 (*b)[4]) {
  const World t = WorldTerms(view, b);
  SetW(v, ColourFloat(it->colour));
  BasisFrame(t, v, it->colour, SigmaStar(&it->state));
  TweakU(v, std::ceil(it->extraFloat));
  const V3 eye = Row(view->cameraWorld[3]);
  for (int i = 0; i < 4; ++i) {
    // Measured from each vertex and not from the quad's centre, so the positions must be final
    // before this builder runs.
    const V3 toEye = Normalised(eye - V3{v[i].x, v[i].y, v[i].z});
    // Same packing as TweakU, with the view angle in 4096 steps as the whole part: a cosine of 0.5
    // and v 1 give 2048.5.
    v[i].v = v[i].v * 0.5f + std::ceil(4096.0f * std::fabs(Dot(toEye, t.n)));
  }
}
void W11(const S_EFFECT_VIEW* view, S_EFFECT_VERTEX* v, const S_EFFECT_SPRITE_ITEM* it, const f32 (*b)[4]) {
  const World t = WorldTerms(view, b);
  SetW(v, ColourFloat(it->colour));
  for (int i = 0; i < 4; ++i) {
    // Z is not flipped towards the camera here, so which word holds which side depends only on the
    // quad's basis. W12 uses n, and its colour word holds the side facing the camera.
    v[i].colour = WithByte3(Pack(t.k[i] + t.z * kCornerLift), Alpha(it->colour));
    v[i].packed = WithByte3(Pack(t.k[i] - t.z * kCornerLift), Sigma(&it->state));
  }
}
void W12(const S_EFFECT_VIEW* view, S_EFFECT_VERTEX* v, const S_EFFECT_SPRITE_ITEM* it, const f32 (*b)[4]) {
  const World t = WorldTerms(view, b);
  SetW(v, ColourFloat(it->colour));
  for (int i = 0; i < 4; ++i) {
    v[i].colour = WithByte3(Pack(t.k[i] + t.n * kCornerLift), Alpha(it->colour));
    v[i].packed = WithByte3(Pack(t.k[i] - t.n * kCornerLift), Sigma(&it->state));
  }
  TweakU(v, std::ceil(it->extraFloat));
}
void W13(const S_EFFECT_VIEW* view, S_EFFECT_VERTEX* v, const S_EFFECT_SPRITE_ITEM* it, const f32 (*b)[4]) {
  const World t = WorldTerms(view, b);
  SetW(v, ColourFloat(it->colour));
  SetColour(v, WithByte3(Pack(t.n), Alpha(it->colour)));
  // X changes sign together with the normal, which amounts to a half turn about Y, so the frame
  // keeps its handedness from either side.
  SetPacked(v, WithByte3(Pack(t.x * t.s), Sigma(&it->state)));
}
void W14(const S_EFFECT_VIEW* view, S_EFFECT_VERTEX* v, const S_EFFECT_SPRITE_ITEM* it, const f32 (*b)[4]) {
  W13(view, v, it, b);
  TweakU(v, std::ceil(it->extraFloat));
}

// ---- column 3: directional vertices ----

void Empty3(const S_EFFECT_VIEW*, S_EFFECT_VERTEX* v, u32, const f32*) { v->colour = v->packed = 0; }
void D1(const S_EFFECT_VIEW*, S_EFFECT_VERTEX* v, u32 colour, const f32*) {
  v->colour = colour;
  // No draw item reaches this column, so the shading byte is a fixed 16.
  v->packed = 16u << 24;
}
void D2(const S_EFFECT_VIEW* view, S_EFFECT_VERTEX* v, u32 colour, const f32* d) {
  const V3 dir{d[0], d[1], d[2]};
  // Flips the direction onto the side r2 points to, so d and -d give the same normal unless they
  // are exactly perpendicular to r2.
  const f32 t = Dot(dir, Row(R2(view))) >= 0.0f ? 1.0f : -1.0f;
  v->colour = colour;
  v->packed = WithByte3(Pack(dir * t), 16);
}
void D3(const S_EFFECT_VIEW* view, S_EFFECT_VERTEX* v, u32 colour, const f32* d) {
  // Expects d to be unit length; a longer one would overstate the facing and weaken the alpha
  // boost.
  const f32 facing = std::fabs(Dot(V3{d[0], d[1], d[2]}, Row(R2(view))));
  v->colour = WithByte3(colour, AlphaByFacing(Alpha(colour), facing));
  v->packed = 16u << 24;
}

// ---- column 4: list vertices ----

void Empty4(const S_EFFECT_VIEW*, S_EFFECT_VERTEX* v, u32, const S_EFFECT_DRAW_ITEM*) { v->colour = v->packed = 0; }
void L1(const S_EFFECT_VIEW*, S_EFFECT_VERTEX* v, u32 colour, const S_EFFECT_DRAW_ITEM* it) {
  v->colour = colour;
  v->packed = Sigma(it) << 24;
}
void L2(const S_EFFECT_VIEW* view, S_EFFECT_VERTEX* v, u32 colour, const S_EFFECT_DRAW_ITEM* it) {
  v->colour = WithByte3(view->tangentWord, Alpha(colour));
  v->packed = WithByte3(view->bitangentWord, HalfSigma(it));
}
void L3(const S_EFFECT_VIEW* view, S_EFFECT_VERTEX* v, u32 colour, const S_EFFECT_DRAW_ITEM* it) {
  // L2 with the whole colour kept in w as well, and with the shading byte chosen by kind.
  v->w = ColourFloat(colour);
  v->colour = WithByte3(view->tangentWord, Alpha(colour));
  v->packed = WithByte3(view->bitangentWord, SigmaStar(it));
}

// Rows by shape (the vertex kinds sharing each are listed with the table).
constexpr S_EFFECT_BUILDER_ROW kPlain{S1, Unrotated<S1>, Flat<S1>, D1, L1};
// Entries follow the column order: screen, rotated, world, directional, list. Rotation leaves the
// view normal unchanged, so only the world and directional entries need their own builders.
constexpr S_EFFECT_BUILDER_ROW kViewNormal{S2, Unrotated<S2>, W1, D2, L1};
constexpr S_EFFECT_BUILDER_ROW kFacing{S1, Unrotated<S1>, W2, D3, L1};
constexpr S_EFFECT_BUILDER_ROW kSizedPoint{S3, Empty1, Empty2, Empty3, Empty4};
// The type of the column selects the R1 builder from its overloads.
constexpr S_EFFECT_BUILDER_ROW kCorners{S4, R1, W3, D2, L1};
constexpr S_EFFECT_BUILDER_ROW kHalfWidth{S5, Unrotated<S5>, Empty2, Empty3, Empty4};
constexpr S_EFFECT_BUILDER_ROW kHalfWidthCorners{S6, R2, Empty2, Empty3, Empty4};
constexpr S_EFFECT_BUILDER_ROW kTangent{S7, R3, W6, Empty3, L2};
constexpr S_EFFECT_BUILDER_ROW kTangentColour{S8, R4, W7, Empty3, L3};
constexpr S_EFFECT_BUILDER_ROW kTangentIndex{S9, R5, W8, Empty3, Empty4};
// Only the world column is supported here; the other entries write a zero colour and a zero packed
// word.
constexpr S_EFFECT_BUILDER_ROW kWorldExtra{Empty0, Empty1, W4, Empty3, Empty4};
constexpr S_EFFECT_BUILDER_ROW kWorldExtraCorners{Empty0, Empty1, W5, Empty3, Empty4};
constexpr S_EFFECT_BUILDER_ROW kTwoSided{S12, R8, W11, Empty3, Empty4};
constexpr S_EFFECT_BUILDER_ROW kTwoSidedWide{S13, R9, Empty2, Empty3, Empty4};
constexpr S_EFFECT_BUILDER_ROW kTwoSidedWorld{Empty0, Empty1, W12, Empty3, Empty4};
constexpr S_EFFECT_BUILDER_ROW kViewFrame{S14, R10, W13, Empty3, Empty4};
constexpr S_EFFECT_BUILDER_ROW kViewFrameWide{S15, R11, Empty2, Empty3, Empty4};
constexpr S_EFFECT_BUILDER_ROW kWorldViewFrame{Empty0, Empty1, W14, Empty3, Empty4};
constexpr S_EFFECT_BUILDER_ROW kTangentWidth{S10, R6, Empty2, Empty3, Empty4};
constexpr S_EFFECT_BUILDER_ROW kTangentWide{S11, R7, Empty2, Empty3, Empty4};
constexpr S_EFFECT_BUILDER_ROW kFullFrame{Empty0, Empty1, W9, Empty3, Empty4};
constexpr S_EFFECT_BUILDER_ROW kViewAngle{Empty0, Empty1, W10, Empty3, Empty4};

}  // namespace

// Indexed by vertex kind, so the position of an entry is its meaning. A change here must be
// matched in EffectTechniqueTable and HasCornerNormals, which use the same numbers.
const S_EFFECT_BUILDER_ROW EffectVertexBuilderTable[kEffectVertexKindCount] = {
    kPlain,             kPlain,             kViewNormal,        kFacing,            kPlain,            // 0-4
    kViewNormal,        kPlain,             kPlain,             kPlain,             kSizedPoint,       // 5-9
    kSizedPoint,        kSizedPoint,        kSizedPoint,        kSizedPoint,        kSizedPoint,       // 10-14
    kSizedPoint,        kSizedPoint,        kCorners,           kCorners,           kHalfWidth,        // 15-19
    kHalfWidthCorners,  kHalfWidthCorners,  kHalfWidth,         kTangent,           kTangentColour,    // 20-24
    kTangentIndex,      kWorldExtra,        kWorldExtra,        kWorldExtra,        kWorldExtra,       // 25-29
    kWorldExtra,        kWorldExtra,        kWorldExtraCorners, kWorldExtraCorners, kHalfWidth,        // 30-34
    kWorldExtra,        kTwoSided,          kTwoSided,          kTwoSidedWide,      kTwoSidedWide,     // 35-39
    kTwoSidedWorld,     kTwoSidedWorld,     kViewFrame,         kViewFrame,         kViewFrameWide,    // 40-44
    kViewFrameWide,     kWorldViewFrame,    kWorldViewFrame,    kTangentColour,     kTangentColour,    // 45-49
    kTangentWidth,      kTangentWide,       kTangentWide,       kFullFrame,         kViewAngle,        // 50-54
    kViewAngle,         kTangentWide,       kViewAngle,         kTangent,           kTangentWidth,     // 55-59
    kFullFrame,                                                                                        // 60
};

// Kinds may share a technique and differ only in how their vertices are built: 2 and 17 both give
// 4, but one uses a single normal and the other corner normals.
const u32 EffectTechniqueTable[kEffectVertexKindCount] = {
    0,  2,  4,  0,  3,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 4,  5,  17, 19,
    20, 21, 29, 30, 33, 22, 24, 25, 26, 27, 28, 24, 25, 18, 23, 46, 47, 48, 49, 50, 51,
    52, 53, 54, 55, 56, 57, 31, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45,
};

u32 PackDirectionComponent(f32 c) {
  // Maps -1 to 0, 0 to 127 and 1 to 255; the fraction is cut off, not rounded.
  const f32 v = (1.0f + c) * 127.5f;
  // Written as a negated test so that NaN also returns 0; converting NaN or a value of -1 or less
  // to u32 is undefined.
  if (!(v > 0.0f)) return 0;
  return v >= 255.0f ? 255u : static_cast<u32>(v);
}

u32 PackDirection(f32 x, f32 y, f32 z) {
  // Z goes in the lowest byte and X in the third: (0,0,1) packs to 0x7F7FFF.
  return PackDirectionComponent(z) | PackDirectionComponent(y) << 8 | PackDirectionComponent(x) << 16;
}

u8 AlphaByFacing(u8 alpha, f32 d) {
  // Alpha rises as the surface turns edge-on: 64 at d 0.5 gives 128, while 128 is already past
  // 127.5 and gives 255. Testing first keeps the quotient within a byte and avoids dividing by
  // zero; a d of zero, below zero or NaN gives 255 whatever the alpha.
  if (!(d > 0.0f) || alpha >= 255.0f * d) return 255;
  return static_cast<u8>(static_cast<f32>(alpha) / d);
}

void PackEffectViewWords(S_EFFECT_VIEW* view) {
  const V3 r0 = Row(R0(view)), r1 = Row(R1(view)), r2 = Row(R2(view));
  view->viewNormalWord = Pack(r2);
  view->cameraRightWord = Pack(r0);
  // Corner order left-up, left-down, right-up, right-down. This local array hides the builder row
  // of the same name.
  constexpr f32 kCorners[4][2] = {{-kHalfSqrt2, kHalfSqrt2}, {-kHalfSqrt2, -kHalfSqrt2}, {kHalfSqrt2, kHalfSqrt2},
                                  {kHalfSqrt2, -kHalfSqrt2}};
  for (int i = 0; i < 4; ++i) {
    const V3 w = r0 * kCorners[i][0] + r1 * kCorners[i][1] + r2 * kCornerLift;
    view->frontCornerWords[i] = Pack(w);
    view->backCornerWords[i] = Pack(Mirror(w, r2));
  }
  view->tangentWord = Pack(r0);
  // Points down the screen, against r1, as the rotated and world frames also do with their own up
  // axes.
  view->bitangentWord = Pack(r1 * -1.0f);
}

void InitEffectViewTables(S_EFFECT_VIEW* view) {
  // No row is chosen yet: one must be taken from the table for the kind in use before builders are
  // called through it. The packed words are not touched, so this may run before or after
  // PackEffectViewWords.
  view->builderRow = nullptr;
  view->builderTable = EffectVertexBuilderTable;
  view->techniqueTable = EffectTechniqueTable;
}

// Exactly the kinds whose rows write a separate direction for each corner: the kCorners,
// kHalfWidthCorners, kWorldExtraCorners and three kTwoSided rows.
bool HasCornerNormals(u32 k) { return k == 17 || k == 18 || k == 20 || k == 21 || k == 32 || k == 33 || (k >= 36 && k <= 41); }

}  // namespace orgl
