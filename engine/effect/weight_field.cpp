/*
 * Computes a scalar weight for a point by walking a tree of raw byte records, where the kind
 * stored in a record selects its functions from a table. CheckWeightField walks the untouched data
 * first and tests the kinds, sizes and offsets that later steps read without looking again.
 * Binding writes table rows and starting positions into the records, updating refreshes the leaves
 * from the owner record, and evaluation only reads. Combiners hand these calls down to their
 * children, while leaves turn a distance into a weight through an embedded falloff record.
 * Unbinding clears the row slots, so the same bytes can be bound again.
 */
#include "engine/effect/weight_field.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <utility>
#include <vector>

#include "engine/effect/effect_curves.h"
#include "engine/effect/effect_element.h"
#include "engine/effect/particle_curve.h"
#include "engine/effect/particle_module.h"

namespace orgl {
namespace weight_nodes {

using V4 = S_FLOAT_VECTOR4;
V4 WeightSub(const V4& a, const V4& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
f32 Dot3(const V4& a, const V4& b) { return Vec3Dot(&a, &b); }
f32 Len3(const V4& a) { return Vec3Length(&a); }

// Null until BindFalloff fills the slot, which is how binding and unbinding tell whether there is
// anything to do.
const S_FALLOFF_ROW* FalloffRow(const u8* f) { return LoadField<const S_FALLOFF_ROW*>(f + 8); }
const S_WEIGHT_NODE_ROW* NodeRow(const u8* n) { return LoadField<const S_WEIGHT_NODE_ROW*>(n + 8); }
i32 KindOf(const u8* r) { return LoadField<i32>(r + 4); }

// ---- falloffs ----------------------------------------------------------------

f32 G0(const u8* f) { return LoadField<f32>(f + 16); }
// Width of the slope beyond G0 for the linear and smooth kinds, decay length for the exponential
// one, and for the inverse one the extra distance at which the weight has fallen to a half.
f32 G1(const u8* f) { return LoadField<f32>(f + 20); }

// The comparison is strict: a distance equal to G0 already gives 0.
f32 StepFalloff(const u8* f, f32 d) { return G0(f) > d ? 1.0f : 0.0f; }
// With G0 = 2 and G1 = 4, a distance of 3 gives e = 1 and a weight of 0.75; from 6 on the weight
// is 0.
f32 LinearFalloff(const u8* f, f32 d) {
  if (G0(f) > d) return 1.0f;
  const f32 e = d - G0(f);
  // e is not negative here, so the division runs only with a positive width; a width of 0 takes
  // the 0 branch.
  return G1(f) > e ? 1.0f - e / G1(f) : 0.0f;
}
// A width of 0 divides by zero here and in the inverse kind: data, not a fault.
f32 ExpFalloff(const u8* f, f32 d) { return G0(f) > d ? 1.0f : std::exp(-(d - G0(f)) / G1(f)); }
// Same range as the linear kind, but eased at both ends: u = 0.75 gives (3 - 1.5) * 0.5625 =
// 0.84375.
f32 SmoothFalloff(const u8* f, f32 d) {
  if (G0(f) > d) return 1.0f;
  const f32 e = d - G0(f);
  // The negated form also sends a NaN distance to 0, which a plain e >= G1 test would let through.
  if (!(G1(f) > e)) return 0.0f;
  const f32 u = 1.0f - e / G1(f);
  return (3.0f - 2.0f * u) * u * u;
}
// Never cuts off at the width: with G0 = 2 and G1 = 4, a distance of 6 gives 4 / (4 + 4) = 0.5.
f32 InverseFalloff(const u8* f, f32 d) { return G0(f) > d ? 1.0f : G1(f) / ((d - G0(f)) + G1(f)); }
// The distance is the context: field operand 0 reads it.
f32 CurveFalloff(const u8* f, f32 d) {
  const i32 op = LoadField<i32>(f + 28);
  const u8* data = f + 32;
  const CCurveScope* scope = CurrentCurveScope();
  // When the current scope holds this data, the operation runs on a cursor that can report a
  // fault. A fault becomes weight 0, the same result as a failed evaluation on the other path.
  if (scope && scope->data.Holds(data, 0)) {
    const S_CURVE_SPAN ctxSpan{reinterpret_cast<const u8*>(&d), reinterpret_cast<const u8*>(&d + 1)};
    S_CURVE_CURSOR c = MakeCurveCursor(scope->data, data, ctxSpan);
    const S_CURVE_CONTEXT ctx{ctxSpan.begin, ctxSpan};
    const f32 v = EvalCurveScalarOp(static_cast<u32>(op), c, ctx);
    return c.fault ? 0.0f : v;
  }
  f32 v = 0.0f;
  return EvaluateScalarCurve(op, data, &d, &v) ? v : 0.0f;
}
// Fills the init and term slots, so BindFalloff and UnbindFalloff can call them without a null
// test.
void NoFalloffOp(u8*) {}

f32 Falloff(const u8* f, f32 d) { return FalloffRow(f)->evaluate(f, d); }

// ---- combiners -----------------------------------------------------------------

u32 ChildCount(const u8* n) { return LoadField<u32>(n + 16); }
// The stored offset counts from its own entry, not from the node: for a node at 100, entry 1 lies
// at 124, and an offset of 40 there leads to 164.
u8* Child(const u8* n, u32 i) { return ResolveOffset(reinterpret_cast<const i32*>(n + 20 + 4 * i)); }
f32 EvalChild(const u8* n, u32 i, const V4* p) {
  const u8* c = Child(n, i);
  return NodeRow(c)->evaluate(c, p);
}

// Reads child 0 without testing the count, which the body check guarantees to be at least 1. The
// loop stops at the first zero, so later children may not be evaluated.
f32 Product(const u8* n, const V4* p) {
  f32 v = EvalChild(n, 0, p);
  for (u32 i = 1, count = ChildCount(n); i < count && v != 0.0f; ++i) v *= EvalChild(n, i, p);
  return v;
}
// Compares magnitudes but keeps the sign: 0.5 and -0.8 give -0.8. On a tie the earlier child wins.
f32 Largest(const u8* n, const V4* p) {
  f32 v = EvalChild(n, 0, p);
  for (u32 i = 1, count = ChildCount(n); i < count; ++i) {
    const f32 w = EvalChild(n, i, p);
    if (std::fabs(w) > std::fabs(v)) v = w;
  }
  return v;
}
// Also by magnitude with the sign kept; nothing is smaller than 0, so a zero ends the search.
f32 Smallest(const u8* n, const V4* p) {
  f32 v = EvalChild(n, 0, p);
  for (u32 i = 1, count = ChildCount(n); i < count && v != 0.0f; ++i) {
    const f32 w = EvalChild(n, i, p);
    if (std::fabs(v) > std::fabs(w)) v = w;
  }
  return v;
}
f32 Mean(const u8* n, const V4* p) {
  const u32 count = ChildCount(n);
  assert(count > 0);  // refused by CheckWeightField
  f32 sum = 0.0f;
  for (u32 i = 0; i < count; ++i) sum += EvalChild(n, i, p);
  return sum / static_cast<f32>(count);
}

// A child shared by two parents is updated twice. That does no harm, because leaves recompute from
// stored bases and never accumulate.
void UpdateChildren(u8* n, const u8* owner) {
  for (u32 i = 0, count = ChildCount(n); i < count; ++i) {
    u8* c = Child(n, i);
    NodeRow(c)->update(c, owner);
  }
}
void BindChildren(u8* n, const u8* owner) {
  for (u32 i = 0, count = ChildCount(n); i < count; ++i) {
    u8* c = Child(n, i);
    // The row comes from the kind, because the child's slot is still empty at this point; the slot
    // is filled once the child's whole subtree is bound.
    const S_WEIGHT_NODE_ROW* row = &WeightNodeOperations[KindOf(c)];
    row->bind(c, owner);
    StoreField(c + 8, row);
  }
}
void UnbindChildren(u8* n) {
  for (u32 i = 0, count = ChildCount(n); i < count; ++i) {
    u8* c = Child(n, i);
    // A shared child met a second time has a null slot and is skipped.
    if (const S_WEIGHT_NODE_ROW* row = NodeRow(c)) row->unbind(c);
    StoreField<const void*>(c + 8, nullptr);
  }
}

// ---- leaves --------------------------------------------------------------------

void BindFalloff(u8* f) {
  // A node reached through two parents is bound twice; the filled slot keeps init from running
  // again.
  if (FalloffRow(f)) return;
  const S_FALLOFF_ROW* row = &FalloffOperations[KindOf(f)];
  row->init(f);
  StoreField(f + 8, row);
}
void UnbindFalloff(u8* f) {
  if (const S_FALLOFF_ROW* row = FalloffRow(f)) row->term(f);
  StoreField<const void*>(f + 8, nullptr);
}

// Byte offsets of the falloff inside each leaf. The checker claims exactly this many bytes for the
// leaf itself, so the two ranges meet without overlapping.
constexpr u32 kPointFalloff = 64, kLineFalloff = 128, kTimeFalloff = 32;

f32 PointEval(const u8* n, const V4* p) { return Falloff(n + kPointFalloff, Len3(WeightSub(*p, LoadField<V4>(n + 16)))); }
// Writes base (+32) plus the owner's vector into the working position (+16). An offset of 0 or
// less means a fixed point.
void PointUpdate(u8* n, const u8* owner) {
  const i32 at = LoadField<i32>(n + 48);
  if (at <= 0) return;
  const V4 base = LoadField<V4>(n + 32), v = LoadField<V4>(owner + at);
  StoreField(n + 16, V4{base.x + v.x, base.y + v.y, base.z + v.z, base.w + v.w});
}
void PointBind(u8* n, const u8* owner) {
  // PointUpdate writes nothing without an owner field, so the working position must be set from
  // the base first.
  StoreField(n + 16, LoadField<V4>(n + 32));
  PointUpdate(n, owner);
  BindFalloff(n + kPointFalloff);
}
void PointUnbind(u8* n) {
  StoreField(n + 16, LoadField<V4>(n + 32));
  UnbindFalloff(n + kPointFalloff);
}

// With D = (0, 1, 0) and e = (3, 5, 4), along is 5 and the remainder (3, 0, 4) has length 5.
f32 LineEval(const u8* n, const V4* p) {
  const V4 e = WeightSub(*p, LoadField<V4>(n + 16)), D = LoadField<V4>(n + 32);
  // Distance from the line: e without its part along D (D is not normalised).
  const f32 along = Dot3(e, D);
  return Falloff(n + kLineFalloff, Len3(V4{e.x - D.x * along, e.y - D.y * along, e.z - D.z * along, 0.0f}));
}
// The distance is signed: points behind the plane give a negative value, which lies below any
// positive G0.
f32 PlaneEval(const u8* n, const V4* p) {
  return Falloff(n + kLineFalloff, Dot3(WeightSub(*p, LoadField<V4>(n + 16)), LoadField<V4>(n + 32)));
}
// Serves both line and plane. The record's matrix carries the owner's point and direction over,
// and each is skipped separately when its offset is not positive.
void LineUpdate(u8* n, const u8* owner) {
  const S_FLOAT_MATRIX44 M = LoadField<S_FLOAT_MATRIX44>(n + 48);
  const i32 pointAt = LoadField<i32>(n + 112), dirAt = LoadField<i32>(n + 116);
  if (pointAt > 0) {
    const V4 v = LoadField<V4>(owner + pointAt);
    V4 out;
    Vec4Transform(&out, &M, &v);
    StoreField(n + 16, out);
  }
  if (dirAt > 0) {
    const V4 v = LoadField<V4>(owner + dirAt);
    V4 out;
    // Only the upper 3x3 part is used, so the matrix's translation does not bend the direction.
    out.x = v.x * M.m[0][0] + v.y * M.m[1][0] + v.z * M.m[2][0];
    out.y = v.x * M.m[0][1] + v.y * M.m[1][1] + v.z * M.m[2][1];
    out.z = v.x * M.m[0][2] + v.y * M.m[1][2] + v.z * M.m[2][2];
    out.w = v.w;
    StoreField(n + 32, out);
  }
}
// Defaults for fields the owner does not supply: the matrix's row 3 as point and row 1 as
// direction. An identity matrix gives (0, 0, 0, 1) and (0, 1, 0, 0).
void LineReset(u8* n) {
  const S_FLOAT_MATRIX44 M = LoadField<S_FLOAT_MATRIX44>(n + 48);
  StoreField(n + 16, V4{M.m[3][0], M.m[3][1], M.m[3][2], M.m[3][3]});
  StoreField(n + 32, V4{M.m[1][0], M.m[1][1], M.m[1][2], M.m[1][3]});
}
void LineBind(u8* n, const u8* owner) {
  LineReset(n);
  LineUpdate(n, owner);
  BindFalloff(n + kLineFalloff);
}
void LineUnbind(u8* n) {
  LineReset(n);
  UnbindFalloff(n + kLineFalloff);
}

// The weight does not depend on the point, so TimeUpdate computes it once and evaluation returns
// the stored value.
f32 TimeEval(const u8* n, const V4*) { return LoadField<f32>(n + 16); }
void TimeUpdate(u8* n, const u8* owner) {
  const f32 t = LoadField<f32>(owner + kWeightOwnerTimeOffset);
  StoreField(n + 16, Falloff(n + kTimeFalloff, std::fabs(t - LoadField<f32>(n + 20))));
}
void TimeBind(u8* n, const u8* owner) {
  // The falloff must be bound first, since TimeUpdate calls through its row.
  BindFalloff(n + kTimeFalloff);
  TimeUpdate(n, owner);
}
void TimeUnbind(u8* n) { UnbindFalloff(n + kTimeFalloff); }

// ---- the body check --------------------------------------------------------------

struct Checker {
  const u8* body;
  u64 size;
  u64 ownerBytes;
  // Children may be shared: the walk is bounded in nodes, not only in depth.
  u32 budget = 4096;
  // The bytes of each node and falloff reached. Binding and updating write
  // into them, so two that overlap (other than one node reached twice) could
  // rewrite the offsets and kinds the walk checked.
  std::vector<std::pair<u64, u64>> claimed{};
  // Returns true only so that it can be chained in conditions; overlaps are judged later by
  // Disjoint.
  bool Claim(u64 at, u64 bytes) {
    claimed.emplace_back(at, at + bytes);
    return true;
  }
  // Sorting by start makes comparing neighbours enough, and identical ranges are one record
  // reached twice. [64, 128) and [128, 152) pass, [64, 128) and [100, 124) fail.
  bool Disjoint() {
    std::sort(claimed.begin(), claimed.end());
    claimed.erase(std::unique(claimed.begin(), claimed.end()), claimed.end());
    for (size_t i = 1; i < claimed.size(); ++i)
      if (claimed[i].first < claimed[i - 1].second) return false;
    return true;
  }
  // Subtracting after the first test cannot wrap, whereas at + n could for a large at.
  bool Inside(u64 at, u64 n) const { return at <= size && n <= size - at; }
  // Aligned, and the operation slot still as in the data (0): binding skips
  // a falloff whose slot is filled and unbinding calls through it.
  bool Head(u64 at, u64 n) const {
    return Inside(at, n) && reinterpret_cast<uintptr_t>(body + at) % 8 == 0 && LoadField<u64>(body + at + 8) == 0;
  }
  // An offset of 48 needs 64 owner bytes, because a whole vector is read there.
  bool OwnerField(i32 at) const { return at <= 0 || u64(at) + sizeof(V4) <= ownerBytes; }
  bool FalloffAt(u64 at) {
    if (!Inside(at, 16)) return false;
    const u32 bytes = FalloffSize(KindOf(body + at));
    return bytes != 0 && Head(at, bytes) && Claim(at, bytes);
  }
  bool Node(u64 at, u32 depth) {
    // The root has depth 0, so 32 levels pass. A cycle runs into the depth limit, and wide sharing
    // into the node budget.
    if (budget-- == 0 || depth >= kMaxWeightFieldDepth || !Inside(at, 16)) return false;
    const i32 kind = KindOf(body + at);
    const u32 bytes = WeightNodeSize(kind);
    if (bytes == 0 || !Head(at, bytes)) return false;
    const u8* n = body + at;
    switch (kind) {
      case 0: case 1: case 2: case 3: {
        const u32 count = ChildCount(n);
        // The product is taken in 64 bits: a count of 2^30 would wrap to 0 bytes in 32.
        if (count == 0 || !Inside(at + 20, u64{count} * 4)) return false;
        Claim(at, 20 + u64{count} * 4);
        for (u32 i = 0; i < count; ++i) {
          const u64 entry = at + 20 + 4 * u64{i};
          const i32 offset = LoadField<i32>(body + entry);
          const i64 child = static_cast<i64>(entry) + offset;
          // A negative position is refused before the cast would turn it into a huge one.
          if (offset == 0 || child < 0 || !Node(static_cast<u64>(child), depth + 1)) return false;
        }
        return true;
      }
      case 4: return OwnerField(LoadField<i32>(n + 48)) && Claim(at, kPointFalloff) && FalloffAt(at + kPointFalloff);
      case 5: case 6:
        return OwnerField(LoadField<i32>(n + 112)) && OwnerField(LoadField<i32>(n + 116)) && Claim(at, kLineFalloff) &&
               FalloffAt(at + kLineFalloff);
      // Only kind 7 arrives here, as WeightNodeSize gave 0 for unknown kinds.
      default:
        return ownerBytes >= kWeightOwnerTimeOffset + 4 && Claim(at, kTimeFalloff) && FalloffAt(at + kTimeFalloff);
    }
  }
};

}  // namespace weight_nodes

// Indexed by the kind in the data, so the order is part of the format; FalloffSize relies on the
// curve being 5.
const S_FALLOFF_ROW FalloffOperations[kFalloffKinds] = {
    {weight_nodes::StepFalloff, weight_nodes::NoFalloffOp, weight_nodes::NoFalloffOp},   {weight_nodes::LinearFalloff, weight_nodes::NoFalloffOp, weight_nodes::NoFalloffOp},
    {weight_nodes::ExpFalloff, weight_nodes::NoFalloffOp, weight_nodes::NoFalloffOp},    {weight_nodes::SmoothFalloff, weight_nodes::NoFalloffOp, weight_nodes::NoFalloffOp},
    {weight_nodes::InverseFalloff, weight_nodes::NoFalloffOp, weight_nodes::NoFalloffOp}, {weight_nodes::CurveFalloff, weight_nodes::NoFalloffOp, weight_nodes::NoFalloffOp},
};

// The order must agree with the cases in WeightNodeSize and Checker::Node.
const S_WEIGHT_NODE_ROW WeightNodeOperations[kWeightNodeKinds] = {
    {weight_nodes::Product, weight_nodes::UpdateChildren, weight_nodes::BindChildren, weight_nodes::UnbindChildren},
    {weight_nodes::Largest, weight_nodes::UpdateChildren, weight_nodes::BindChildren, weight_nodes::UnbindChildren},
    {weight_nodes::Smallest, weight_nodes::UpdateChildren, weight_nodes::BindChildren, weight_nodes::UnbindChildren},
    {weight_nodes::Mean, weight_nodes::UpdateChildren, weight_nodes::BindChildren, weight_nodes::UnbindChildren},
    {weight_nodes::PointEval, weight_nodes::PointUpdate, weight_nodes::PointBind, weight_nodes::PointUnbind},
    {weight_nodes::LineEval, weight_nodes::LineUpdate, weight_nodes::LineBind, weight_nodes::LineUnbind},
    {weight_nodes::PlaneEval, weight_nodes::LineUpdate, weight_nodes::LineBind, weight_nodes::LineUnbind},
    {weight_nodes::TimeEval, weight_nodes::TimeUpdate, weight_nodes::TimeBind, weight_nodes::TimeUnbind},
};

u32 FalloffSize(i32 kind) {
  if (kind < 0 || static_cast<u32>(kind) >= kFalloffKinds) return 0;
  return kind == 5 ? 32 + kBuiltInCurveDataSize : 24;
}

// Leaf sizes include the first 16 bytes of the falloff, enough to read its kind; combiner sizes
// leave out the child offsets.
u32 WeightNodeSize(i32 kind) {
  switch (kind) {
    case 0: case 1: case 2: case 3: return 20;
    case 4: return weight_nodes::kPointFalloff + 16;
    case 5: case 6: return weight_nodes::kLineFalloff + 16;
    case 7: return weight_nodes::kTimeFalloff + 16;
    default: return 0;
  }
}

// Meant for unbound data: a tree that is already bound fails, because its slots are no longer 0.
bool CheckWeightField(const u8* body, u64 size, u64 root, u64 ownerBytes) {
  weight_nodes::Checker check{body, size, ownerBytes};
  return check.Node(root, 0) && check.Disjoint();
}

// The kind indexes the table without a range test, so the tree must have passed CheckWeightField.
void BindWeightField(u8* root, const u8* owner) {
  const S_WEIGHT_NODE_ROW* row = &WeightNodeOperations[weight_nodes::KindOf(root)];
  row->bind(root, owner);
  StoreField(root + 8, row);
}
void UnbindWeightField(u8* root) {
  if (const S_WEIGHT_NODE_ROW* row = weight_nodes::NodeRow(root)) row->unbind(root);
  StoreField<const void*>(root + 8, nullptr);
}
void UpdateWeightField(u8* root, const u8* owner) { weight_nodes::NodeRow(root)->update(root, owner); }
f32 EvaluateWeightField(const u8* root, const S_FLOAT_VECTOR4* point) { return weight_nodes::NodeRow(root)->evaluate(root, point); }

}  // namespace orgl
