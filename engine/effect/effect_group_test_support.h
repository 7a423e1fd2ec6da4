#pragma once
// Effect bodies with groups for tests and fuzz seeds: a byte writer for
// elements of any kind, group lists, spawners, emitter target entries and
// force fields, with self-relative offsets between them.
#include <array>
#include <cstddef>
#include <cstring>
#include <vector>

#include "engine/effect/effect_element.h"
#include "engine/effect/effect_group.h"
#include "engine/effect/effect_shape.h"
#include "engine/effect/emit_target.h"
#include "engine/effect/force_field.h"

namespace orgl::test {

class GroupBodyWriter {
 public:
  GroupBodyWriter() {
    Append(64);  // the body's run-time words
    Put<f32>(52, 1.0f);
  }

  u32 Append(u32 n) {
    const u32 at = static_cast<u32>((m_bytes.size() + 15) & ~size_t{15});
    m_bytes.resize(at + n, 0);
    return at;
  }
  template <class T>
  void Put(u32 at, T v) {
    std::memcpy(m_bytes.data() + at, &v, sizeof v);
  }
  void Link(u32 field, u32 target) { Put<i32>(field, static_cast<i32>(target) - static_cast<i32>(field)); }

  // An element of `kind` with a particle template of `stride` bytes; the
  // standard kinds (but the chain) get a one-frame texture pattern.
  u32 Element(u32 kind, u32 stride, u32 particleCount = 16, u32 flags = kElementRunsUpdate) {
    const u32 size = kind == kElementGroup ? kGroupRecordSize
                     : kind == kElementGroupVariant || kind == kElementChain
                         ? (kind == kElementChain ? kChainRecordSize : kGroupVariantRecordSize)
                         : (ParticleLayoutOf(kind) ? kElementStandardSize : kElementCommonSize);
    const u32 e = Append(size);
    Put<u32>(e + 4, kind);
    Put<u32>(e + 8, flags);
    Put<u32>(e + 12, particleCount);
    Put<u32>(e + 16, 1);
    for (u32 id = 0; id < kParticleAttributeCount; ++id) Put<i32>(e + 32 + 4 * id, -1);
    Put<i32>(e + 276, -1);
    Put<i32>(e + 280, -1);
    Put<u32>(e + 344, 0xFFFFFFFFu);
    Link(e + 24, 0);
    const u32 params = Append(ElementParamsSize(kind));
    Put<u32>(params, stride);
    Link(e + 20, params);
    const bool pattern = kind == kElementGroupVariant || (ParticleLayoutOf(kind) && kind != kElementChain);
    if (pattern) {
      const u32 p = Append(32);
      Put<u32>(p + 12, 1);
      Put<f32>(p + 24, 1.0f);
      Put<f32>(p + 28, 1.0f);
      Link(e + (kind == kElementGroupVariant ? 580 : 512), p);
    }
    return e;
  }
  void Attribute(u32 e, u32 id, i32 offset) { Put<i32>(e + 32 + 4 * id, offset); }
  u32 Params(u32 e) { return e + 20 + Get<i32>(e + 20); }

  // A list of records: count at `countField`, offsets array at `listField`.
  void List(u32 countField, u32 listField, const std::vector<u32>& records) {
    Put<u32>(countField, static_cast<u32>(records.size()));
    const u32 list = Append(static_cast<u32>(4 * records.size()));
    for (size_t i = 0; i < records.size(); ++i) Link(list + static_cast<u32>(4 * i), records[i]);
    Link(listField, list);
  }

  // A point shape at `position`.
  u32 PointShape(const S_FLOAT_VECTOR4& position) {
    const u32 s = Append(ShapeRecordSize(kShapePoint));
    Put<u32>(s, ShapeRecordSize(kShapePoint));
    Put<i32>(s + 4, kShapePoint);
    for (u32 d = 0; d < 4; ++d) Put<f32>(s + 16 + 20 * d, 1.0f);
    Put<f32>(s + 64, position.x);
    Put<f32>(s + 68, position.y);
    Put<f32>(s + 72, position.z);
    return s;
  }

  // An emitter target entry that makes `count` particles of `element`.
  u32 Target(u32 element, u32 flags = 0, f32 count = 1.0f) {
    const u32 t = Append(sizeof(S_EMIT_TARGET));
    Put<u32>(t + 4, flags);
    Link(t + offsetof(S_EMIT_TARGET, element), element);
    const u32 curve = Append(36);
    Put<f32>(curve + 16, count);
    Link(t + offsetof(S_EMIT_TARGET, countCurve), curve);
    Put<f32>(t + offsetof(S_EMIT_TARGET, velocityFactor), 1.0f);
    Put<f32>(t + offsetof(S_EMIT_TARGET, spawnScale), 1.0f);
    return t;
  }

  u32 Spawner(u32 group, u32 flags, const std::vector<u32>& targets, u32 slotIndex = 0,
              const S_FLOAT_VECTOR4& at = {0, 0, 0, 1}) {
    const u32 s = Append(sizeof(S_GROUP_SPAWNER));
    Put<u32>(s + 4, flags);
    Put<u32>(s + 12, slotIndex);
    Link(s + 16, PointShape(at));
    List(s + 8, s + 20, targets);
    Link(s + 28, group);
    return s;
  }

  // A constant field (kind 1) with a zero vector.
  u32 Field() {
    const u32 f = Append(ForceFieldSize(1));
    Put<i32>(f + 4, 1);
    return f;
  }

  // The element's operation list: {kind, argument} entries.
  void Ops(u32 e, const std::vector<std::array<i16, 2>>& ops) {
    const u32 list = Append(static_cast<u32>(4 + 4 * ops.size()));
    Put<u32>(list, static_cast<u32>(ops.size()));
    for (size_t i = 0; i < ops.size(); ++i) {
      Put<i16>(list + 4 + static_cast<u32>(4 * i), ops[i][0]);
      Put<i16>(list + 6 + static_cast<u32>(4 * i), ops[i][1]);
    }
    Link(e + offsetof(S_EFFECT_ELEMENT, initialisers), list);
  }
  // A scalar curve record holding the constant `value`.
  u32 ConstantCurve(f32 value) {
    const u32 curve = Append(36);
    Put<f32>(curve + 16, value);
    return curve;
  }

  void Children(u32 group, const std::vector<u32>& children) { List(group + 544, group + 560, children); }
  void Spawners(u32 group, const std::vector<u32>& spawners) { List(group + 536, group + 552, spawners); }
  void Bursts(u32 group, const std::vector<u32>& entries) { List(group + 540, group + 556, entries); }
  void Fields(u32 group, const std::vector<u32>& fields) { List(group + 548, group + 564, fields); }

  template <class T>
  T Get(u32 at) const {
    T v;
    std::memcpy(&v, m_bytes.data() + at, sizeof v);
    return v;
  }
  const std::vector<u8>& Bytes() const { return m_bytes; }

 private:
  std::vector<u8> m_bytes;
};

}  // namespace orgl::test
