// Envelopes, weight fields, collider shapes, torque terms and transform
// modules from file bytes: a record tree the body check accepts must bind
// and apply against a fixed particle and owner record without reading or
// writing outside them or the body.
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/effect/effect_collision.h"
#include "engine/effect/effect_element.h"
#include "engine/effect/particle_curve.h"
#include "engine/effect/particle_envelope.h"
#include "engine/effect/particle_motion.h"
#include "engine/effect/transform_modules.h"
#include "engine/effect/weight_field.h"
#include "tools/testing/fuzz.h"

namespace {

constexpr u32 kBodyBytes = 1024;
// The last attribute, the tracker link at 384, takes 8 bytes and ends at 392, inside this size.
constexpr u32 kParticleBytes = 400;
constexpr u32 kOwnerBytes = 64;

// A well-formed particle and owner for the records to work on. The link stored in the particle
// points at this object's own tracker member, so a copy would still refer to the original.
struct Fixed {
  orgl::S_EFFECT_ELEMENT element{};
  alignas(16) u8 particle[kParticleBytes] = {};
  alignas(16) u8 owner[kOwnerBytes] = {};
  alignas(16) orgl::S_FLOAT_MATRIX44 tracker[3] = {};
  Fixed() {
    // Everything starts absent, so the checks see just the ten attributes placed below.
    for (i32& a : element.attributeOffsets) a = orgl::kAttributeAbsent;
    const std::pair<u32, i32> attrs[] = {{orgl::kAttrWorldMatrix, 0},         {orgl::kAttrOrientation, 64},
                                         {orgl::kAttrInverseOrientation, 128}, {orgl::kAttrVelocity, 192},
                                         {orgl::kAttrAngularVelocity, 208},    {orgl::kAttrLocalToWorld, 224},
                                         {orgl::kAttrOffsetVector, 288},       {orgl::kAttrInertia, 304},
                                         {orgl::kAttrSpawnRotation, 320},      {orgl::kAttrTrackerLink, 384}};
    for (auto [id, at] : attrs) element.attributeOffsets[id] = at;
    for (u32 m : {0u, 64u, 128u, 224u, 320u}) std::memcpy(particle + m, &orgl::kIdentityMatrix, 64);
    // Eight floats fill the velocity at 192 and the angular velocity at 208 in one copy.
    const f32 v[] = {1.0f, 0.5f, -0.25f, 0.0f, 0.2f, 0.3f, 0.1f, 0.0f};
    std::memcpy(particle + 192, v, sizeof v);
    const f32 inertia[] = {1.0f, 2.0f, 3.0f, 0.0f};
    std::memcpy(particle + 304, inertia, sizeof inertia);
    const u8* link = reinterpret_cast<const u8*>(tracker);
    std::memcpy(particle + 384, &link, sizeof link);
    for (u32 i = 0; i < 2; ++i) tracker[i] = orgl::kIdentityMatrix;
  }
};

enum Family : u8 { kEnvelope, kWeight, kCollider, kTorque, kTransform, kFamilies };

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orgl;
  // The first two bytes choose the family and the root offset; what follows is the body.
  if (size < 2) return 0;
  const u8 family = data[0] % kFamilies;
  // A multiple of 16 from 0 to 496, so the root record keeps the body's 16-byte alignment.
  const u32 root = 16u * (data[1] % 32u);
  alignas(16) static u8 body[kBodyBytes];
  // The body is static, so it is cleared first; otherwise a short input would run on bytes left by
  // the one before it.
  std::memset(body, 0, sizeof body);
  std::memcpy(body, data + 2, std::min<size_t>(size - 2, kBodyBytes));
  Fixed fixed;
  // Tracker matrices sit at +16 and +80 of the link's target.
  const CCurveScope scope({body, body + kBodyBytes}, {fixed.particle, fixed.particle + kParticleBytes});
  u8* at = body + root;
  switch (family) {
    case kEnvelope: {
      u32 kind;
      std::memcpy(&kind, at + 4, 4);
      // Bounds both the table index and the end of the record before any row is called.
      if (kind >= kEnvelopeKinds || root + kEnvelopeRecordSize > kBodyBytes) return 0;
      const S_TIME_CURVE_ROW& row = EnvelopeOperations[kind];
      f32 c = 1.0f;
      // Times before zero, at zero, early and late. Each result is fed into the next call as the
      // current value, as a decay would see it.
      for (f32 t : {-1.0f, 0.0f, 0.25f, 3.0f}) {
        c = row.evaluate(at, c, t, 0.1f);
        c = row.evaluateScaled(at, c, t, 2.0f, 0.1f);
        (void)row.busy(at, t);
      }
      InitEnvelope(at);
      TermEnvelope(at);
      break;
    }
    case kWeight: {
      // The check has to come before binding, which writes into the body.
      if (!CheckWeightField(body, kBodyBytes, root, kOwnerBytes)) return 0;
      BindWeightField(at, fixed.owner);
      const S_FLOAT_VECTOR4 points[] = {{0, 0, 0, 1}, {1, -2, 3, 1}, {1e6f, 0, 0, 1}};
      for (const auto& p : points) (void)EvaluateWeightField(at, &p);
      UpdateWeightField(at, fixed.owner);
      (void)EvaluateWeightField(at, &points[1]);
      UnbindWeightField(at);
      break;
    }
    case kCollider: {
      u32 kind;
      std::memcpy(&kind, at + 4, 4);
      // The kind decides how long the record is, so it must be known before ColliderShapeSize is
      // compared with the space left.
      if (kind >= kColliderShapeKinds || root + ColliderShapeSize(kind) > kBodyBytes) return 0;
      BindColliderShape(at);
      const S_COLLIDER_SHAPE_ROW& row = ColliderShapeOperations[kind];
      // The loop runs to n inclusive, so it also asks for one size past the count.
      for (u32 i = 0, n = row.sizeCount(at); i <= n; ++i) (void)row.size(at, i);
      S_FLOAT_MATRIX44 m;
      row.getPlacement(at, &m);
      row.setPlacement(at, &m);
      (void)row.createBody(at, 255);  // no world: null
      break;
    }
    case kTorque: {
      // The attribute offsets and the particle size go into the check because a term may read the
      // particle at those offsets.
      if (!CheckTorqueTerm(body, kBodyBytes, root, fixed.element.attributeOffsets, kParticleBytes)) return 0;
      auto* term = reinterpret_cast<S_MODULE_HEAD*>(at);
      BindTorqueTerm(term);
      S_FLOAT_VECTOR4 acc{};
      ApplyTorqueTerm(term, &fixed.element, fixed.particle, &acc, 0.1f);
      break;
    }
    default: {
      if (!CheckTransformModule(body, kBodyBytes, root, fixed.element.attributeOffsets, kParticleBytes)) return 0;
      auto* module = reinterpret_cast<S_MODULE_HEAD*>(at);
      BindTransformModule(module);
      // Repeated so that the later steps start from what the module itself wrote into the
      // particle.
      for (int i = 0; i < 3; ++i) ApplyTransformModule(module, &fixed.element, fixed.particle, 0.1f);
      break;
    }
  }
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  std::vector<std::vector<std::uint8_t>> seeds;
  // Builds one input from pairs of byte offset and word. The second header byte stays 0, which
  // puts the root at offset 0 of the body, and words not listed stay 0.
  auto record = [&](u8 family, std::vector<std::pair<u32, u32>> words) {
    std::vector<u8> s(2 + 256, 0);
    s[0] = family;
    for (auto [at, v] : words) std::memcpy(s.data() + 2 + at, &v, 4);
    seeds.push_back(s);
  };
  // Gives the float's bit pattern, since the records are written as 32-bit words.
  auto f = [](f32 v) {
    u32 u;
    std::memcpy(&u, &v, 4);
    return u;
  };
  record(kEnvelope, {{4, 7}, {16, f(0.1f)}, {20, f(1.0f)}, {24, f(0.5f)}, {28, f(2.0f)}, {32, f(1.0f)}});
  // A mean of a point (step falloff) and a time node.
  record(kWeight, {{4, 3}, {16, 2}, {20, 64 - 20}, {24, 160 - 24}, {64 + 4, 4}, {128 + 16, f(1.0f)},
                   {160 + 4, 7}, {192 + 4, 1}, {192 + 16, f(0.5f)}, {192 + 20, f(1.0f)}});
  record(kCollider, {{4, 0}, {32, f(1.0f)}, {52, f(1.0f)}, {68, f(1.0f)}, {80, f(0.5f)}});
  // Child links count from the field that holds them: the entry at 36 stores 64 - 36 = 28 to reach
  // the source record at 64.
  record(kTorque, {{4, 9}, {16, f(1.0f)}, {32, 1}, {36, 64 - 36}, {64 + 4, 1}, {64 + 16, f(1.0f)}});
  // Rigid kind 13 over a drag term, wrapped by the pivot and spawn rotation.
  record(kTransform, {{4, 11}, {16 + 4, 17}, {32 + 4, 13}, {48, 1}, {52, 128 - 52}, {128 + 4, 2},
                      {128 + 16, f(0.5f)}, {128 + 20, f(0.5f)}, {128 + 24, f(0.5f)}});
  return seeds;
}
