// Full-body IK trees built and iterated from fuzzed joint records, link
// masses, effector and dynamic constraints and solver settings over the
// 16-node humanoid pose: no crash, no leak, and the pose stays finite
// (a step whose rates are not finite leaves it untouched).
#include <cmath>
#include <cstring>

#include "engine/ik/fbik_test_tree.h"
#include "tools/testing/fuzz.h"

namespace fbik_fuzz {

namespace ft = orgl::fbik_test;
using orgl::S_FLOAT_VECTOR4;

// Everything one input sets.
struct Inputs {
  // The initialisers matter to the seed builder alone: when an input is decoded, Exchange
  // overwrites every field.
  u8 linkCount = ft::kHumanoidNodes;
  i32 nodes[ft::kHumanoidNodes];
  orgl::FbIkJointRecord joints[ft::kHumanoidNodes - 1];
  orgl::FbIkLinkMass masses[ft::kHumanoidNodes];
  orgl::FbIkLinkTreeParams params;
  u8 constraintCount = 0, dynamicCount = 0;
  orgl::FbIkConstraint constraints[4];
  orgl::FbIkDynamicConstraint dynamic[3];
  // As decoded at the entry point, 0x0D sets bits 0, 2 and 3: limit correction, rest return and
  // root rotation bias are on, weights-only is off, and the pose is written because bit 4 is
  // clear.
  u8 iterations = 1, solverMode = 1, switches = 0x0D;
  f32 step = 1.0f / 60.0f;
  i32 excluded[2] = {-1, -1};
};

// Bytes to values: a float is a selector byte, then either its raw bits
// (selector 0xFF: infinities and NaNs too) or a u16 spread over [lo, hi].
class Reader {
 public:
  Reader(const u8* data, size_t size) : data_(data), size_(size) {}
  // Past the end of the data each byte reads as 0, so a short input still fills every field. A
  // missing float then becomes the low end of its range.
  void Byte(u8& v) { v = at_ < size_ ? data_[at_++] : 0; }
  void Float(f32& v, f32 lo, f32 hi) {
    u8 selector;
    Byte(selector);
    if (selector == 0xFF) {
      u32 bits = 0;
      for (u32 i = 0; i < 4; ++i) {
        u8 b;
        Byte(b);
        // Low byte first, so a stored input gives the same bits on a host of any byte order.
        bits |= u32{b} << (8 * i);
      }
      std::memcpy(&v, &bits, 4);
      return;
    }
    u8 a, b;
    Byte(a);
    Byte(b);
    v = lo + (hi - lo) * (static_cast<f32>(a | (b << 8)) / 65535.0f);
  }

 private:
  const u8* data_;
  size_t size_, at_ = 0;
};

// Values to the bytes Reader turns back into them (within u16 steps).
class Writer {
 public:
  void Byte(u8& v) { bytes.push_back(v); }
  // Clamps v into [lo, hi] and emits the ranged form. For 0 in [-1, 1], t is 0.5 and raw is 32768,
  // which reads back as about 0.000015. A NaN ends up as lo, because fmax returns its other
  // argument.
  void Float(f32& v, f32 lo, f32 hi) {
    const f32 t = std::fmin(std::fmax((v - lo) / (hi - lo), 0.0f), 1.0f);
    const u16 raw = static_cast<u16>(std::lround(t * 65535.0f));
    bytes.push_back(0);
    bytes.push_back(static_cast<u8>(raw));
    bytes.push_back(static_cast<u8>(raw >> 8));
  }
  std::vector<u8> bytes;
};

template <typename S>
void Vector(S& s, S_FLOAT_VECTOR4& v, f32 extent) {
  s.Float(v.x, -extent, extent);
  s.Float(v.y, -extent, extent);
  s.Float(v.z, -extent, extent);
  s.Float(v.w, -extent, extent);
}

// Carries a u32 in one byte. 0xFF stands for 0xFFFFFFFF, so an all-ones value survives the round
// trip along with 0 to 254; other values lose their high bits.
template <typename S>
void Small(S& s, u32& v) {
  u8 b = static_cast<u8>(v);
  s.Byte(b);
  v = b == 0xFF ? 0xFFFFFFFFu : b;
}

// The fields both constraint records share.
template <typename S, typename C>
void Rows(S& s, C& c) {
  // The range is sized for positions, and a quaternion target shares its step of 600 / 65535,
  // about 0.009 per component.
  Vector(s, c.target, 300.0f);
  for (S_FLOAT_VECTOR4& row : c.frame) Vector(s, row, 1.0f);
  s.Byte(c.componentMask);
  s.Byte(c.frameFlag);
  // Small needs a u32, hence the copy. No check follows, so values that are no enumerator reach
  // the tree too.
  u32 kind = c.kind;
  Small(s, kind);
  c.kind = static_cast<decltype(c.kind)>(kind);
  s.Float(c.weight, 0.0f, 4.0f);
  s.Float(c.gain, 0.0f, 2.0f);
}

// One order for reading and writing.
template <typename S>
void Exchange(S& s, Inputs& in) {
  // The order of these calls is the input format. Inserting, removing or moving one changes the
  // meaning of every later byte in stored inputs.
  s.Byte(in.linkCount);
  for (i32& node : in.nodes) {
    // The index travels as a signed byte: 0xFF becomes -1, and values outside the 16 nodes are
    // passed on as they are.
    u8 b = static_cast<u8>(node);
    s.Byte(b);
    node = static_cast<i8>(b);
  }
  for (orgl::FbIkJointRecord& r : in.joints) {
    u32 kind = r.kind;
    Small(s, kind);
    r.kind = static_cast<orgl::FbIkJointKind>(kind);
    Small(s, r.linkOrdinal);
    Vector(s, r.anchor, 100.0f);
    Vector(s, r.parentSide, 1.0f);
    Vector(s, r.childSide, 1.0f);
    s.Float(r.weight, 0.0f, 4.0f);
    s.Byte(r.modelSpace);
    for (f32& l : r.limits) s.Float(l, -4.0f, 4.0f);
    for (f32& l : r.twistLower) s.Float(l, -4.0f, 4.0f);
    for (f32& l : r.twistUpper) s.Float(l, -4.0f, 4.0f);
    s.Byte(r.twistFollowsSwing);
  }
  for (orgl::FbIkLinkMass& m : in.masses) {
    Small(s, m.linkOrdinal);
    s.Float(m.mass, 0.0f, 20.0f);
    Vector(s, m.centreOffset, 50.0f);
    for (f32& moment : m.moments) s.Float(moment, 0.0f, 1000.0f);
  }
  s.Float(in.params.maxPositionErrorRate, -10.0f, 1000.0f);
  s.Float(in.params.maxAngularRate, -10.0f, 100.0f);
  s.Float(in.params.rootRotationWeight, 0.0f, 4.0f);
  for (f32& w : in.params.rootTranslationWeights) s.Float(w, 0.0f, 4.0f);
  Vector(s, in.params.rootAnchor, 100.0f);
  Vector(s, in.params.rootChildSide, 1.0f);
  s.Byte(in.constraintCount);
  for (orgl::FbIkConstraint& c : in.constraints) {
    Vector(s, c.offset, 50.0f);
    Vector(s, c.offsetOrientation, 1.0f);
    Small(s, c.linkOrdinal);
    Rows(s, c);
  }
  s.Byte(in.dynamicCount);
  for (orgl::FbIkDynamicConstraint& c : in.dynamic) {
    Vector(s, c.velocity, 300.0f);
    Rows(s, c);
    s.Float(c.velocityGain, 0.0f, 2.0f);
  }
  s.Byte(in.iterations);
  s.Byte(in.solverMode);
  s.Byte(in.switches);
  s.Float(in.step, 0.0f, 0.1f);
  for (i32& e : in.excluded) {
    u8 b = static_cast<u8>(e);
    s.Byte(b);
    e = static_cast<i8>(b);
  }
}

// Reads twelve consecutive floats from translation.x on, so it relies on the transform's members
// being packed in that order. The trap turns a bad value into a crash the fuzzer can record.
void CheckFinite(const orgl::S_JOINT_TRANSFORM& t) {
  const f32* values = &t.translation.x;
  for (u32 i = 0; i < 12; ++i) {
    if (!std::isfinite(values[i])) __builtin_trap();
  }
}

// The humanoid with a reach, an orientation and a centre-of-mass target.
Inputs HumanoidInputs(u8 variant) {
  ft::Humanoid h;
  Inputs in;
  std::memcpy(in.nodes, h.nodes, sizeof in.nodes);
  std::memcpy(in.joints, h.joints, sizeof in.joints);
  std::memcpy(in.masses, h.masses, sizeof in.masses);
  in.params = ft::HumanoidParams();
  in.params.rootTranslationWeights[2] = 4.0f;
  in.constraintCount = 2;
  in.constraints[0] = {{0, 0, 0, 0}, {0, 0, 0, 1}, ft::kLWrist, {55, 125, 15, 0}, {}, 7, 0, orgl::kFbIkPosition, 1, 1};
  in.constraints[1] = {{0, 0, 0, 0}, {0, 0, 0, 1}, ft::kHead, {0, 0.2f, 0, 0.98f}, {}, 6, 0, orgl::kFbIkOrientation, 1, 1};
  in.dynamicCount = variant == 0 ? 0 : 1;
  // Variants 1 to 4 double as the constraint kind, so each dynamic kind gets a seed. Variant 0
  // fills the record with kind 1 but leaves the count at 0.
  in.dynamic[0] = {{2, 100, 1, 0}, {}, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, 5, 1,
                   static_cast<orgl::FbIkDynamicConstraintKind>(variant == 0 ? 1 : variant), 1, 1, 0.5f};
  in.solverMode = variant == 2 ? 0 : 1;
  in.iterations = 2;
  return in;
}

}  // namespace fbik_fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace fz = fbik_fuzz;
  fz::Inputs in;
  fz::Reader reader(data, size);
  fz::Exchange(reader, in);

  fz::ft::Humanoid h;
  // Counted after the fixture is built, so its own blocks are part of the baseline.
  const u32 blocks = h.heap()->CountUsedBlocks();
  {
    orgl::CFbIkDynamicLinkTree tree(h.heap());
    // Folds the byte into 1..16: 0 and 16 give 16, while 1 and 17 give 1. An empty input therefore
    // builds the full humanoid.
    const i32 links = 1 + (in.linkCount + fz::ft::kHumanoidNodes - 1) % fz::ft::kHumanoidNodes;
    if (tree.Build(h.pose(), in.nodes, links, in.params, in.joints, in.masses)) {
      tree.m_iterationCount = in.iterations % 4;
      tree.m_solverMode = in.solverMode % 3;
      tree.m_limitCorrection = in.switches & 1;
      tree.m_weightsOnly = (in.switches >> 1) & 1;
      tree.m_restReturn = (in.switches >> 2) & 1;
      tree.m_rootRotationBias = (in.switches >> 3) & 1;
      // Inverted, so that a clear bit leaves writing to the pose on.
      tree.m_applyToPose = (in.switches >> 4) & 1 ? 0 : 1;
      tree.m_links[links - 1]->m_restLock = (in.switches >> 5) & 1;
      tree.m_stepTime = tree.m_biasStepTime = in.step;
      tree.SetExcludedLinks(in.excluded[0], in.excluded[1]);
      if ((in.switches >> 6) & 1) tree.ProjectJointConstraints();
      // Five calls on one tree let each start from the pose and state the last one left. The
      // counts are folded to 0..4 and 0..3 to stay within the two arrays. The result is ignored
      // because the pose must be finite after a failed step as well.
      for (int i = 0; i < 5; ++i) {
        (void)tree.Iterate(in.constraints, in.constraintCount % 5, in.dynamic, in.dynamicCount % 4);
        // Covers all 16 nodes, even when the tree has fewer links, in local and world form, since
        // finite local transforms can still overflow when combined.
        for (u32 j = 0; j < fz::ft::kHumanoidNodes; ++j) {
          fz::CheckFinite(h.pose()->m_local[j]);
          fz::CheckFinite(*orgl::GetWorldMatrix(h.pose(), j));
        }
      }
    }
  }
  // The tree left scope above, so any difference is a block it kept, also when Build failed.
  if (h.heap()->CountUsedBlocks() != blocks) __builtin_trap();
  return 0;
}

// One seed per variant, written through the same Exchange that decodes it, so each reads back as
// the intended scene within the u16 rounding.
std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  std::vector<std::vector<std::uint8_t>> seeds;
  for (u8 variant = 0; variant < 5; ++variant) {
    fbik_fuzz::Inputs in = fbik_fuzz::HumanoidInputs(variant);
    fbik_fuzz::Writer writer;
    fbik_fuzz::Exchange(writer, in);
    seeds.push_back(writer.bytes);
  }
  return seeds;
}

int TalvFuzzRegressCost() { return 4; }
