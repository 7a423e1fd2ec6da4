// Draw-item operations: corner positions and texture coordinates of quads,
// transformed vertex lists, instance records; frame blending of animated
// patterns and items drawn under an extra transform.
#include <cmath>
#include <cstring>

#include "engine/effect/effect_draw_context.h"

namespace orgl {

namespace {

// Turns draw items into quad vertices, list vertices or instance records in the batches of a draw
// context. DrawEffectItem picks the operation by item type; quads and instances pass through
// Blend, which may run the plain operation up to three times on a changed copy to mix two pattern
// cells. A plain operation opens a batch, fills it from local values and closes it, or returns
// false when it is refused. Under an extra transform, sprites, world quads and instances are
// changed in place, sent through the same table and put back, while lists get a combined matrix
// instead.
constexpr f32 kPatternEdge = 1.0011921f;  // bits 0x3F802710
constexpr f32 kFactorScale = 5.1922969e33f;  // 2^112
// The two modes exclude each other: PlainWorld and PlainInstance refuse an item with both bits set
// before they open a batch.
constexpr u16 kOrientationBits = kItemAxisBillboard | kItemCameraAligned;

u8 AlphaOf(u32 colour) { return static_cast<u8>(colour >> 24); }
// Keeps the low 8 bits of alpha, so 256 would become 0; callers limit the value first.
u32 WithAlpha(u32 colour, u32 alpha) { return (colour & 0xFFFFFF) | (alpha & 0xFF) << 24; }

// Truncation toward zero that never leaves the integer range.
i64 Trunc(f32 f) {
  // NaN fails both comparisons and gives 0, as does a value beyond the range, where the cast would
  // be undefined. A huge positive value thus ends as 0, not as a maximum.
  if (!(f > -9.2e18f && f < 9.2e18f)) return 0;
  return static_cast<i64>(f);
}

f32 Dot3(const f32* a, const f32* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// The results go through locals, so out may be the same array as a or b.
void Cross3(f32* out, const f32* a, const f32* b) {
  const f32 x = a[1] * b[2] - a[2] * b[1], y = a[2] * b[0] - a[0] * b[2], z = a[0] * b[1] - a[1] * b[0];
  out[0] = x;
  out[1] = y;
  out[2] = z;
}
f32 Length3(const f32* a) { return std::sqrt(Dot3(a, a)); }
// A vector too short to divide by becomes zero instead of infinite.
void Normalise3(f32* a) {
  const f32 length = Length3(a);
  const f32 s = length > 1e-30f ? 1.0f / length : 0.0f;
  a[0] *= s;
  a[1] *= s;
  a[2] *= s;
}

// A quad's corners as position + texture coordinates, in the order
// top-left, bottom-left, top-right, bottom-right.
void QuadCorners(S_EFFECT_VERTEX* v, const f32* centre, const f32* x, const f32* y, const f32* rect) {
  // x and y are half extents. With centre (0, 0), x = (2, 0) and y = (0, 1) the corners are (-2,
  // 1), (-2, -1), (2, 1) and (2, -1).
  const f32 sx[4] = {-1, -1, 1, 1}, sy[4] = {1, -1, 1, -1};
  for (int i = 0; i < 4; ++i) {
    v[i].x = centre[0] + x[0] * sx[i] + y[0] * sy[i];
    v[i].y = centre[1] + x[1] * sx[i] + y[1] * sy[i];
    v[i].z = centre[2] + x[2] * sx[i] + y[2] * sy[i];
    v[i].w = centre[3] + x[3] * sx[i] + y[3] * sy[i];
    v[i].u = sx[i] < 0 ? rect[0] : rect[2];
    v[i].v = sy[i] > 0 ? rect[1] : rect[3];
  }
}

// Writes the quad, choosing the shared edge by the light row for kinds
// whose corner normals differ, and closes the batch.
void WriteQuad(CEffectDrawContext* ctx, S_EFFECT_VERTEX* out, const S_EFFECT_VERTEX* v, u32 vertexKind) {
  // The plain order has corners 1 and 2 in the middle, the swapped one corners 0 and 3.
  static constexpr int kPlain[4] = {0, 1, 2, 3}, kSwapped[4] = {1, 0, 3, 2};
  const int* order = kPlain;
  if (HasCornerNormals(vertexKind)) {
    const f32* l = ctx->View().lightRow;
    const f32 d0[3] = {v[3].x - v[0].x, v[3].y - v[0].y, v[3].z - v[0].z};
    const f32 d1[3] = {v[2].x - v[1].x, v[2].y - v[1].y, v[2].z - v[1].z};
    // The diagonal that runs less along the light row goes to the middle. For a square with
    // corners at ±1 and a light row of (1, 1, 0), d0 = (2, -2, 0) gives 0 and d1 = (2, 2, 0) gives
    // 4, so the order is swapped. A tie is swapped too.
    if (!(std::fabs(Dot3(l, d0)) > std::fabs(Dot3(l, d1)))) order = kSwapped;
  }
  for (int i = 0; i < 4; ++i) std::memcpy(out + i, v + order[i], sizeof *v);
  ctx->CloseBatch();
}

// ---- plain operations ----

bool PlainSprite(CEffectDrawContext* ctx, S_EFFECT_SPRITE_ITEM* item, bool rotated) {
  const S_EFFECT_VIEW& view = ctx->View();
  f32 r[4], u[4], sine = 0.0f, cosine = 1.0f;
  // The camera's first two rows span the quad, so it faces the camera wherever it stands.
  std::memcpy(r, view.cameraWorld[0], sizeof r);
  std::memcpy(u, view.cameraWorld[1], sizeof u);
  if (rotated) {
    SinCos(item->extraFloat, &sine, &cosine);
    for (int i = 0; i < 4; ++i) {
      // Turns both axes within the camera plane: at a quarter turn r becomes the old second row
      // and u the negated first row.
      r[i] = view.cameraWorld[0][i] * cosine + view.cameraWorld[1][i] * sine;
      u[i] = view.cameraWorld[1][i] * cosine - view.cameraWorld[0][i] * sine;
    }
  }
  const f32 hw = item->width * 0.5f, hh = item->height * 0.5f;
  for (int i = 0; i < 4; ++i) {
    r[i] *= hw;
    u[i] *= hh;
  }
  const u32 colour = item->colour;
  // Opened before the item is touched, so a refusal leaves it as it was. The batch gets the item's
  // own alpha for its alpha-test reference.
  S_EFFECT_VERTEX* out = ctx->OpenBatch(&item->state, 4, kPrimitiveQuads, AlphaOf(colour));
  if (!out) return false;
  S_EFFECT_VERTEX v[4];
  QuadCorners(v, item->centre, r, u, item->rect);
  // With the alpha test the opacity is already in the batch's reference (alpha 64 gives 191), so
  // the vertices get 255. The builder reads the colour from the item, hence the change in place,
  // undone below.
  if (item->state.flags & kItemAlphaTest) item->colour = WithAlpha(colour, 255);
  // Indexed without a check; ScreenQuad and RotatedQuad have refused kinds past the table.
  const S_EFFECT_BUILDER_ROW& row = EffectVertexBuilderTable[item->state.vertexKind];
  if (rotated)
    row.rotated(&view, v, item, sine, cosine);
  else
    row.screen(&view, v, item);
  item->colour = colour;
  WriteQuad(ctx, out, v, item->state.vertexKind);
  return true;
}

// The basis of a world quad or instance after its orientation mode.
void OrientBasis(const CEffectDrawContext* ctx, u16 flags, f32 (*basis)[4]) {
  const S_EFFECT_VIEW& view = ctx->View();
  // Keeps row 1 as the axis and turns rows 0 and 2 around it towards the eye. With axis (0, 1, 0)
  // and the eye 5 units away along z, d = (0, 0, 5), x = (5, 0, 0), and rows 0 and 2 end up along
  // +x and +z.
  if (flags & kItemAxisBillboard) {
    const f32* eye = view.cameraWorld[3];
    const f32 d[3] = {eye[0] - basis[3][0], eye[1] - basis[3][1], eye[2] - basis[3][2]};
    f32 x[3];
    Cross3(x, basis[1], d);
    // When the eye lies almost on the axis the cross product has no usable direction, and row 0
    // stays as it is.
    if (Dot3(x, x) >= 1.1920929e-5f) {
      // Gives the new row the old one's length, so the item keeps its width.
      const f32 s = Length3(basis[0]) / Length3(x);
      basis[0][0] = x[0] * s;
      basis[0][1] = x[1] * s;
      basis[0][2] = x[2] * s;
      basis[0][3] = 0.0f;
    }
    // Built from the new row 0, so it is perpendicular to both others; row 2 also keeps its old
    // length.
    f32 z[3];
    Cross3(z, basis[0], basis[1]);
    const f32 length = Length3(z);
    const f32 s = length > 1e-30f ? Length3(basis[2]) / length : 0.0f;
    basis[2][0] = z[0] * s;
    basis[2][1] = z[1] * s;
    basis[2][2] = z[2] * s;
    basis[2][3] = 0.0f;
  } else if (flags & kItemCameraAligned) {
    S_FLOAT_MATRIX44 camera, item, product;
    std::memcpy(camera.m, view.cameraWorld, sizeof camera.m);
    std::memcpy(item.m, basis, sizeof item.m);
    MatrixMultiplyAffine(&product, &camera, &item);
    // Three rows go back; row 3, the position, stays the item's own.
    std::memcpy(basis, product.m, 3 * sizeof basis[0]);
  }
}

bool PlainWorld(CEffectDrawContext* ctx, S_EFFECT_WORLD_ITEM* item) {
  if ((item->state.flags & kOrientationBits) == kOrientationBits) return false;
  f32 basis[4][4];
  std::memcpy(basis, item->basis, sizeof basis);
  OrientBasis(ctx, item->state.flags, basis);
  const u32 colour = item->colour;
  u32 alpha = AlphaOf(colour);
  // Fades the quad as it turns edge-on: alpha 200 becomes about 100 when the normal is 60 degrees
  // off the direction to the eye. The absolute value makes both faces behave alike.
  if (item->state.flags & kItemAlphaByViewAngle) {
    const f32* eye = ctx->View().cameraWorld[3];
    f32 n[3] = {basis[2][0], basis[2][1], basis[2][2]};
    f32 d[3] = {eye[0] - basis[3][0], eye[1] - basis[3][1], eye[2] - basis[3][2]};
    Normalise3(n);
    Normalise3(d);
    const i64 a = Trunc(std::fabs(Dot3(n, d)) * static_cast<f32>(alpha));
    // Rounding can push the dot product of two unit vectors slightly past 1, so the result is
    // capped; it cannot be negative.
    alpha = a > 255 ? 255u : static_cast<u32>(a);
  }
  S_EFFECT_VERTEX* out = ctx->OpenBatch(&item->state, 4, kPrimitiveQuads, AlphaOf(colour));
  if (!out) return false;
  f32 x[4], y[4];
  for (int i = 0; i < 4; ++i) {
    x[i] = basis[0][i] * item->width * 0.5f;
    y[i] = basis[1][i] * item->height * 0.5f;
  }
  S_EFFECT_VERTEX v[4];
  QuadCorners(v, basis[3], x, y, item->rect);
  // The alpha test replaces the view-angle fade: its batch was opened with the unfaded alpha and
  // its vertices get 255.
  item->colour = WithAlpha(colour, (item->state.flags & kItemAlphaTest) ? 255u : alpha);
  // The builders read the fields the world item shares with sprites.
  EffectVertexBuilderTable[item->state.vertexKind].world(&ctx->View(), v,
                                                         reinterpret_cast<const S_EFFECT_SPRITE_ITEM*>(item), basis);
  item->colour = colour;
  WriteQuad(ctx, out, v, item->state.vertexKind);
  return true;
}

// Shading byte of instanced kinds that take it halved.
bool HalvesInstanceShading(u32 low) {
  switch (low) {
    case 146: case 147: case 148: case 149: case 158: case 161: case 162: case 163: case 166: case 167:
      return true;
    default:
      return false;
  }
}

// Fixed point with 12 fraction bits, 1.0 being 4096. Negative values wrap to 16 bits: -0.25 gives
// -1024, stored as 0xFC00.
u16 Fixed12(f32 f) { return static_cast<u16>(Trunc(f * 4096.0f)); }

bool PlainInstance(CEffectDrawContext* ctx, S_EFFECT_INSTANCE_ITEM* item) {
  if ((item->state.flags & kOrientationBits) == kOrientationBits) return false;
  S_EFFECT_INSTANCE* out = ctx->OpenInstanceBatch(&item->state, AlphaOf(item->colour));
  if (!out) return false;
  f32 basis[4][4];
  std::memcpy(basis, item->basis, sizeof item->basis);
  // The item holds three basis rows and a separate position; joined, they form the matrix
  // OrientBasis expects.
  std::memcpy(basis[3], item->position, sizeof basis[3]);
  OrientBasis(ctx, item->state.flags, basis);
  S_EFFECT_INSTANCE r;
  // The record is transposed: row c holds coordinate c of the three basis rows, then of the
  // position. Scale is applied after orientation, so the orientation modes work on unscaled rows.
  for (int c = 0; c < 3; ++c) {
    r.rows[c][0] = basis[0][c] * item->scale[0];
    r.rows[c][1] = basis[1][c] * item->scale[1];
    r.rows[c][2] = basis[2][c] * item->scale[2];
    r.rows[c][3] = basis[3][c];
  }
  const S_EFFECT_DRAW_ITEM& s = item->state;
  const u32 high = (s.flags & kItemShadingHigh) ? 128u : 0u;
  // Halving leaves room for the high bit: 200 becomes 100, or 228 with the flag. Other kinds add
  // it modulo 256, so 200 with the flag becomes 72.
  const u32 sigma = HalvesInstanceShading(s.vertexKind & 0xFF) ? (s.shading >> 1) + high : (s.shading + high) & 0xFF;
  r.colour2 = static_cast<u8>(item->colour >> 16);
  r.shading = static_cast<u8>(sigma);
  r.colour1 = static_cast<u8>(item->colour >> 8);
  r.extra = s.extra;
  r.colour0 = static_cast<u8>(item->colour);
  r.tag = static_cast<u8>(item->tag);
  r.alpha = (s.flags & kItemAlphaTest) ? 255 : AlphaOf(item->colour);
  r.bits = static_cast<u8>((s.vertexKind >> 12) & 1);
  // The origin keeps just its fraction, so 1.25 is stored as 1024. The extents below keep 16 bits,
  // as a full width of 1.0 needs 4096.
  r.u = Fixed12(item->rect[0]) & 0xFFF;
  r.v = Fixed12(item->rect[1]) & 0xFFF;
  r.du = Fixed12(item->rect[2] - item->rect[0]);
  r.dv = Fixed12(item->rect[3] - item->rect[1]);
  std::memcpy(out, &r, sizeof r);
  ctx->CloseInstanceBatch(item->resource);
  return true;
}

// Vertex list: n vertices transformed by `matrix`; `factor` scales each
// vertex's alpha (transformed lists), negative for none.
bool DrawList(CEffectDrawContext* ctx, S_EFFECT_LIST_ITEM* item, const f32 (*matrix)[4], f32 factor) {
  const u32 n = item->count;
  const S_EFFECT_LIST_VERTEX* src = item->Vertices();
  const bool alphaTest = (item->state.flags & kItemAlphaTest) != 0;
  // One alpha-test reference serves the whole batch, so the first vertex's alpha decides it. An
  // empty list has no vertex to read.
  const u8 firstAlpha = n ? AlphaOf(src[0].colour) : 0;
  const u32 primitive = item->state.type == kItemTriangleList ? kPrimitiveQuads : kPrimitiveLines;
  S_EFFECT_VERTEX* out = ctx->OpenBatch(&item->state, n, primitive, firstAlpha);
  if (!out) return false;
  const BuildListVertex build = EffectVertexBuilderTable[item->state.vertexKind].list;
  for (u32 i = 0; i < n; ++i) {
    const S_EFFECT_LIST_VERTEX& s = src[i];
    S_EFFECT_VERTEX v;
    for (int c = 0; c < 4; ++c) {
      // Row vector times matrix with an input w of 1, so row 3 is added as the translation.
      const f32 value = s.x * matrix[0][c] + s.y * matrix[1][c] + s.z * matrix[2][c] + matrix[3][c];
      (&v.x)[c] = value;
    }
    v.colour = 0;
    v.packed = 0;
    v.u = s.u;
    v.v = s.v;
    u32 colour = s.colour;
    // Plain lists pass -1 and keep their vertex alpha, even with the alpha test. For transformed
    // ones the test sets 255 first, so a factor of 0.5 gives 127.
    if (factor >= 0.0f) {
      if (alphaTest) colour = WithAlpha(colour, 255);
      const i64 a = Trunc(static_cast<f32>(AlphaOf(colour)) * factor);
      colour = WithAlpha(colour, a > 255 ? 255u : static_cast<u32>(a));
    }
    build(&ctx->View(), &v, colour, &item->state);
    std::memcpy(out + i, &v, sizeof v);
  }
  ctx->CloseBatch();
  return true;
}

// ---- frame blending ----

// Field access of the three blendable item shapes.
template <class T>
struct Blendable;
template <>
struct Blendable<S_EFFECT_SPRITE_ITEM> {
  static f32* Rect(S_EFFECT_SPRITE_ITEM* i) { return i->rect; }
};
template <>
struct Blendable<S_EFFECT_WORLD_ITEM> {
  static f32* Rect(S_EFFECT_WORLD_ITEM* i) { return i->rect; }
};
template <>
struct Blendable<S_EFFECT_INSTANCE_ITEM> {
  static f32* Rect(S_EFFECT_INSTANCE_ITEM* i) { return i->rect; }
};

// The next pattern cell: right, else the next row, else the top.
void NextPatternCell(f32* rect) {
  // In a 4 × 4 pattern the cell (0.75, 0, 1, 0.25) is followed by (0, 0.25, 0.25, 0.5), and the
  // last one, (0.75, 0.75, 1, 1), by (0, 0, 0.25, 0.25).
  const f32 uL = rect[0], vT = rect[1], uR = rect[2], vB = rect[3];
  rect[0] = uR;
  rect[2] = uR + (uR - uL);
  // The limit lies a little above 1, so a last column whose right edge rounds just past 1 still
  // counts as inside.
  if (rect[2] > kPatternEdge) {
    rect[0] = 0.0f;
    rect[2] = uR - uL;
    rect[1] = vB;
    rect[3] = vB + (vB - vT);
    if (rect[3] > kPatternEdge) {
      rect[1] = 0.0f;
      rect[3] = vB - vT;
    }
  }
}

template <class T>
bool Blend(CEffectDrawContext* ctx, T* item, bool (*plain)(CEffectDrawContext*, T*)) {
  const u16 flags = item->state.flags;
  if (!(flags & (kItemBlendByColour | kItemDarkPrePass))) return plain(ctx, item);
  // The passes change colour, draw kind and rectangle on a copy, so the caller's item needs no
  // restoring.
  T copy = *item;
  copy.state.flags = static_cast<u16>(flags & ~(kItemBlendByColour | kItemDarkPrePass));
  // Without frame blending the current cell is drawn once at full colour.
  if (!ctx->GetFrameBlend()) return plain(ctx, &copy);
  const u32 colour = item->colour;
  if (copy.state.drawKind == 0 && (flags & kItemDarkPrePass)) {
    // Black with the item's alpha, written before the two cells so that it comes first in the
    // batch order.
    copy.colour = colour & 0xFF000000u;
    if (!plain(ctx, &copy)) return false;
  }
  f32 fraction = item->frame - std::floor(item->frame);
  // Catches NaN, which a NaN or infinite frame number produces. A negative frame already gives a
  // positive fraction: -0.25 gives 0.75.
  if (!(fraction >= 0.0f)) fraction = 0.0f;
  // Weights of the next and the current cell, together 255. Frame 3.25 gives f = 63 and g = 192,
  // so a channel of 200 splits into 49 and 150.
  const u32 f = static_cast<u32>(fraction * 255.0f), g = 255 - f;
  u32 a = colour, b = colour;
  const bool byColour = (flags & kItemBlendByColour) != 0;
  if (byColour) {
    a = colour & 0xFF000000u;
    b = colour & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
      const u32 c = (colour >> shift) & 0xFF;
      a |= (c * f >> 8) << shift;
      b |= (c * g >> 8) << shift;
    }
  } else {
    // Without colour weighting the split goes into alpha, and both passes keep the full colour.
    a = WithAlpha(colour, AlphaOf(colour) * f >> 8);
    b = WithAlpha(colour, AlphaOf(colour) * g >> 8);
  }
  const u16 kind = item->state.drawKind;
  copy.colour = b;
  // Draw kind 0 survives here just for colour weighting; the second cell turns it into 1 in either
  // case. Other kinds pass through.
  copy.state.drawKind = static_cast<u16>(kind == 0 && !byColour ? 1 : kind);
  std::memcpy(Blendable<T>::Rect(&copy), Blendable<T>::Rect(item), 4 * sizeof(f32));
  // False can follow a dark pass that is already in the frame; batches written earlier are not
  // taken back.
  if (!plain(ctx, &copy)) return false;
  copy.colour = a;
  copy.state.drawKind = static_cast<u16>(kind == 0 ? 1 : kind);
  NextPatternCell(Blendable<T>::Rect(&copy));
  return plain(ctx, &copy);
}

// Guards the builder table, which the plain operations and DrawList index unchecked.
bool ValidVertexKind(const S_EFFECT_DRAW_ITEM* item) { return item->vertexKind < kEffectVertexKindCount; }

bool PlainScreen(CEffectDrawContext* ctx, S_EFFECT_SPRITE_ITEM* item) { return PlainSprite(ctx, item, false); }
bool PlainRotated(CEffectDrawContext* ctx, S_EFFECT_SPRITE_ITEM* item) { return PlainSprite(ctx, item, true); }

// ---- the operation tables ----

bool ScreenQuad(CEffectDrawContext* ctx, S_EFFECT_DRAW_ITEM* item) {
  return ValidVertexKind(item) && Blend(ctx, reinterpret_cast<S_EFFECT_SPRITE_ITEM*>(item), PlainScreen);
}
bool RotatedQuad(CEffectDrawContext* ctx, S_EFFECT_DRAW_ITEM* item) {
  return ValidVertexKind(item) && Blend(ctx, reinterpret_cast<S_EFFECT_SPRITE_ITEM*>(item), PlainRotated);
}
bool WorldQuad(CEffectDrawContext* ctx, S_EFFECT_DRAW_ITEM* item) {
  return ValidVertexKind(item) && Blend(ctx, reinterpret_cast<S_EFFECT_WORLD_ITEM*>(item), PlainWorld);
}
bool VertexList(CEffectDrawContext* ctx, S_EFFECT_DRAW_ITEM* item) {
  auto* list = reinterpret_cast<S_EFFECT_LIST_ITEM*>(item);
  // Lists skip Blend, so the frame-blend flags have no effect on them.
  return ValidVertexKind(item) && DrawList(ctx, list, list->matrix, -1.0f);
}
bool Callback(CEffectDrawContext* ctx, S_EFFECT_DRAW_ITEM* item) {
  auto* callback = reinterpret_cast<S_EFFECT_CALLBACK_ITEM*>(item);
  if (!callback->callback) return false;
  callback->callback(item, ctx, nullptr);
  return true;
}
bool Instance(CEffectDrawContext* ctx, S_EFFECT_DRAW_ITEM* item) {
  // No vertex-kind check, since instance records use no vertex builder.
  return Blend(ctx, reinterpret_cast<S_EFFECT_INSTANCE_ITEM*>(item), PlainInstance);
}
bool Nothing(CEffectDrawContext*, S_EFFECT_DRAW_ITEM*) { return true; }

bool Transformed(CEffectDrawContext* ctx, S_EFFECT_DRAW_ITEM* item) {
  const auto* t = reinterpret_cast<S_EFFECT_TRANSFORMED_ITEM*>(item);
  // The inner type is checked because it indexes the table. An inner item that is itself a
  // transformed one reaches TransformedNothing, so nesting ends there with true and no output.
  if (!t->inner || !t->transform || t->inner->type >= kItemTypeCount) return false;
  return EffectTransformedItemOperations[t->inner->type](ctx, t->inner, t->transform);
}

// The opacity a transform carries, scaled by 2^-112.
f32 TransformFactor(const S_FLOAT_MATRIX44* transform) { return transform->m[1][3] * kFactorScale; }
u32 ScaleAlpha(u32 colour, f32 factor) {
  const i64 a = Trunc(static_cast<f32>(AlphaOf(colour)) * factor);
  // Limits both ends: a negative factor gives 0, and alpha 200 with factor 2 gives 255.
  return WithAlpha(colour, a < 0 ? 0u : a > 255 ? 255u : static_cast<u32>(a));
}

bool TransformedSprite(CEffectDrawContext* ctx, S_EFFECT_DRAW_ITEM* inner, const S_FLOAT_MATRIX44* transform) {
  auto* item = reinterpret_cast<S_EFFECT_SPRITE_ITEM*>(inner);
  const u32 colour = item->colour;
  f32 centre[4];
  std::memcpy(centre, item->centre, sizeof centre);
  S_FLOAT_VECTOR4 c{centre[0], centre[1], centre[2], centre[3]}, moved;
  // Just the centre moves; the size comes from the item's width and height, so a scale in the
  // transform does not change it.
  Vec4Transform(&moved, transform, &c);
  std::memcpy(item->centre, &moved, sizeof centre);
  // Scaled before the operation runs, so the alpha-test reference includes the opacity as well.
  item->colour = ScaleAlpha(colour, TransformFactor(transform));
  const bool ok = EffectDrawItemOperations[inner->type](ctx, inner);
  // Put back whether or not the draw succeeded, so the item can be drawn again without adding up
  // transforms.
  item->colour = colour;
  std::memcpy(item->centre, centre, sizeof centre);
  return ok;
}

// Basis rows × transform, the rows taken from and put back through `rows`.
void TransformBasis(f32 (*rows)[4], const S_FLOAT_MATRIX44* transform) {
  S_FLOAT_MATRIX44 m, product;
  std::memcpy(m.m, rows, sizeof m.m);
  Mat44Multiply(&product, &m, transform);
  std::memcpy(rows, product.m, sizeof m.m);
}

bool TransformedWorld(CEffectDrawContext* ctx, S_EFFECT_DRAW_ITEM* inner, const S_FLOAT_MATRIX44* transform) {
  auto* item = reinterpret_cast<S_EFFECT_WORLD_ITEM*>(inner);
  const u32 colour = item->colour;
  f32 basis[4][4];
  std::memcpy(basis, item->basis, sizeof basis);
  // All four rows are transformed, so position, direction and size follow the transform, unlike a
  // sprite's size.
  TransformBasis(item->basis, transform);
  item->colour = ScaleAlpha(colour, TransformFactor(transform));
  const bool ok = EffectDrawItemOperations[inner->type](ctx, inner);
  item->colour = colour;
  std::memcpy(item->basis, basis, sizeof basis);
  return ok;
}

bool TransformedInstance(CEffectDrawContext* ctx, S_EFFECT_DRAW_ITEM* inner, const S_FLOAT_MATRIX44* transform) {
  auto* item = reinterpret_cast<S_EFFECT_INSTANCE_ITEM*>(inner);
  const u32 colour = item->colour;
  f32 saved[4][4];
  std::memcpy(saved, item->basis, sizeof item->basis);
  std::memcpy(saved[3], item->position, sizeof saved[3]);
  f32 rows[4][4];
  // The copy in saved stays untouched for restoring; rows takes the product.
  std::memcpy(rows, saved, sizeof rows);
  TransformBasis(rows, transform);
  std::memcpy(item->basis, rows, sizeof item->basis);
  std::memcpy(item->position, rows[3], sizeof item->position);
  item->colour = ScaleAlpha(colour, TransformFactor(transform));
  const bool ok = EffectDrawItemOperations[inner->type](ctx, inner);
  item->colour = colour;
  std::memcpy(item->basis, saved, sizeof item->basis);
  std::memcpy(item->position, saved[3], sizeof item->position);
  return ok;
}

bool TransformedList(CEffectDrawContext* ctx, S_EFFECT_DRAW_ITEM* inner, const S_FLOAT_MATRIX44* transform) {
  // DrawList is called directly here, without the check in VertexList.
  if (!ValidVertexKind(inner)) return false;
  auto* item = reinterpret_cast<S_EFFECT_LIST_ITEM*>(inner);
  S_FLOAT_MATRIX44 m, product;
  std::memcpy(m.m, item->matrix, sizeof m.m);
  Mat44Multiply(&product, &m, transform);
  f32 factor = TransformFactor(transform);
  // A negative factor would tell DrawList to leave alpha alone and show the list at full strength;
  // it becomes 0 instead, as does NaN.
  if (!(factor >= 0.0f)) factor = 0.0f;
  return DrawList(ctx, item, product.m, factor);
}

bool TransformedCallback(CEffectDrawContext* ctx, S_EFFECT_DRAW_ITEM* item, const S_FLOAT_MATRIX44* transform) {
  auto* callback = reinterpret_cast<S_EFFECT_CALLBACK_ITEM*>(item);
  if (!callback->callback) return false;
  callback->callback(item, ctx, transform);
  return true;
}

bool TransformedNothing(CEffectDrawContext*, S_EFFECT_DRAW_ITEM*, const S_FLOAT_MATRIX44*) { return true; }

}  // namespace

// The position in the table is the item type, so both tables must keep the same order.
const EffectItemOperation EffectDrawItemOperations[kItemTypeCount] = {
    ScreenQuad, RotatedQuad, WorldQuad, VertexList, VertexList, Callback, Instance, Nothing, Nothing, Transformed,
};

const EffectTransformedOperation EffectTransformedItemOperations[kItemTypeCount] = {
    TransformedSprite,   TransformedSprite,  TransformedWorld,   TransformedList,    TransformedList,
    TransformedCallback, TransformedInstance, TransformedNothing, TransformedNothing, TransformedNothing,
};

bool DrawEffectItem(CEffectDrawContext* context, S_EFFECT_DRAW_ITEM* item) {
  if (!item || item->type >= kItemTypeCount) return false;
  return EffectDrawItemOperations[item->type](context, item);
}

}  // namespace orgl
