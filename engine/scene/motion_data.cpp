/*
 * Turns motion files read from a stream into motions held in memory and computes bone poses from
 * them at a given time. The A1G side keeps the file as it is and checks a track's offsets when
 * GetTrack looks it up, so EvaluateMotionCurve and SampleBoneTrack do no checks of their own and
 * need a track from there. The A2G side walks all tracks and groups once at load, and its samplers
 * rely on that. A time goes through FrameTime to a pose sampler, then Sample, EvaluateCurveGroup
 * and DecodeKey. In both, one allocated block holds object and data, and Destroy frees it.
 */
#include "engine/scene/motion_data.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/core/byte_order.h"
#include "engine/core/system.h"

namespace orgl {

namespace {

// Serves two purposes: the amount taken off an A1G duration, and the length below which the
// rotation-vector conversions stop dividing.
constexpr f32 kEpsilon = 1.1920929e-5f;

// The first character lands in the low byte, as LoadLe32 gives it, so the result compares directly
// with a word read from a file.
constexpr u32 MotionFourCC(const char (&s)[5]) {
  return u32(u8(s[0])) | u32(u8(s[1])) << 8 | u32(u8(s[2])) << 16 | u32(u8(s[3])) << 24;
}

f32 LoadF32(const u8* p) {
  const u32 bits = LoadLe32(p);
  f32 v;
  std::memcpy(&v, &bits, 4);
  return v;
}

IMemoryAllocator* ResolveMotionAllocator(IMemoryAllocator* allocator) {
  return allocator ? allocator : g_pSystem ? g_pSystem->GetAllocator() : nullptr;
}

// A short read counts as a failure, so callers never go on with a partly filled buffer.
bool ReadMotionBytes(IInputStream* stream, void* to, u64 bytes) { return stream->Read(to, 0, bytes) == bytes; }

}  // namespace

// ---- A1G -----------------------------------------------------------------------------------------------

CMotionData* CMotionData::LoadFromStream(IInputStream* stream, IMemoryAllocator* allocator) {
  // The header is read onto the stack so that bad files are refused before anything is allocated.
  u8 header[kHeaderSize];
  if (!stream || !ReadMotionBytes(stream, header, kHeaderSize)) return nullptr;
  // The version's first character is the low byte, so "2400" to "5400" give differences 0 to 3.
  // Anything lower wraps to a large unsigned number and fails the same test.
  if (LoadLe32(header) != MotionFourCC("_A1G") || LoadLe32(header + 4) - MotionFourCC("2400") > 3) return nullptr;
  const f32 duration = LoadF32(header + 16) - kEpsilon;
  if (!(duration >= 0.0f)) return nullptr;  // a NaN is refused as well
  // The header counts the whole file, itself included, in 16-byte units. A count of 3 is the least
  // accepted: 48 bytes, the header with nothing after it.
  const u64 size = u64{LoadLe32(header + 8)} * 16;
  if (size < kHeaderSize) return nullptr;
  allocator = ResolveMotionAllocator(allocator);
  if (!allocator) return nullptr;
  const S_ALLOCATION_INFO info = AllocInfo(kAllocTagScene);
  // The file comes first and the object behind it. As size is a multiple of 16, block + size keeps
  // the 16-byte alignment of the block.
  u8* block = static_cast<u8*>(allocator->AllocAligned(size + sizeof(CMotionData), 16, &info));
  if (!block) return nullptr;
  std::memcpy(block, header, kHeaderSize);
  // The reduced duration replaces the one in the copied header, which is where GetDuration reads
  // it.
  std::memcpy(block + 16, &duration, 4);
  // No object exists yet at this point, so a failure frees the bare block instead of calling
  // Destroy.
  if (!ReadMotionBytes(stream, block + kHeaderSize, size - kHeaderSize)) {
    allocator->Free(block);
    return nullptr;
  }
  CMotionData* motion = new (block + size) CMotionData();
  motion->m_refCount = 1;
  motion->m_allocator = allocator;
  motion->m_data = block;
  motion->m_size = size;
  return motion;
}

// The object lies inside the block it frees. Allocator and block address are therefore copied out
// before the destructor ends the object, and the address to free is m_data, not this.
void CMotionData::Destroy() {
  IMemoryAllocator* allocator = m_allocator;
  u8* block = m_data;
  this->~CMotionData();
  allocator->Free(block);
}

f32 CMotionData::GetDuration() const { return LoadF32(m_data + 16); }

// The counts must agree with what SampleBoneTrack reads: 3 for scale, 3 or 4 for rotation, 3 for
// translation. Kind 6 has all three with a quaternion, 3 + 4 + 3 = 10; kind 7 has scale and Euler
// angles, 3 + 3 = 6.
u32 MotionCurveCount(u32 kind) {
  static constexpr u8 kCurves[9] = {0, 3, 4, 6, 7, 9, 10, 6, 7};
  if (kind < 9) return kCurves[kind];
  return kind == 101 ? 8 : kind == 102 ? 9 : 0;
}

// The set table starts at byte 32 with one word per set, giving the set's start in 16-byte units.
// Set 2's word is at byte 40, and a value of 5 there puts the set at byte 80.
u32 CMotionData::GetTrackCount(u32 set) const {
  const u64 entry = 32 + u64{set} * 4;
  if (!Inside(entry, 4)) return 0;
  const u64 start = u64{LoadLe32(m_data + entry)} * 16;
  if (!Inside(start, 4)) return 0;
  const u32 count = LoadLe16(m_data + start);
  // The count is given out only when its whole table of 8-byte entries lies in the data. A table
  // that runs over the end yields 0, not a shortened count.
  return Inside(start + 4, u64{count} * 8) ? count : 0;
}

// A successful GetTrackCount has already shown that the set's word and its entry table can be
// read, so both are used here without another check. The output is written only on success.
bool CMotionData::GetTrack(u32 set, u32 index, S_MOTION_TRACK* out) const {
  if (index >= GetTrackCount(set)) return false;
  const u64 start = u64{LoadLe32(m_data + 32 + u64{set} * 4)} * 16;
  const u8* entry = m_data + start + 4 + u64{index} * 8;
  // Track offsets count from the set's start, and the curve offsets below from the track's start,
  // both in 16-byte units. A set at byte 64 with an offset word of 3 has its track at 64 + 48 =
  // 112.
  const u64 track = start + u64{LoadLe32(entry + 4)} * 16;
  if (!Inside(track, 4)) return false;
  const u32 kind = LoadLe32(m_data + track);
  // A kind without curves is not refused: the track comes back with a curve count of 0.
  const u32 curves = MotionCurveCount(kind);
  if (!Inside(track + 4, u64{curves} * 8)) return false;
  for (u32 c = 0; c < curves; ++c) {
    const u8* curve = m_data + track + 4 + 8 * c;
    // Held in 64 bits, because a 32-bit key count times 20 or an offset times 16 could overflow 32
    // bits and slip past the range check.
    const u64 keys = u64{LoadLe32(curve)}, at = track + u64{LoadLe32(curve + 4)} * 16;
    // n keys of 16 bytes, then n end times.
    if (!Inside(at, keys * 20)) return false;
  }
  *out = S_MOTION_TRACK{m_data + track, kind, LoadLe32(entry), curves};
  return true;
}

// Does no bounds checks: the track must come from GetTrack and curve must be below its curveCount.
f32 EvaluateMotionCurve(const S_MOTION_TRACK& track, u32 curve, f32 time) {
  const u8* c = track.start + 4 + 8 * curve;
  const u32 n = LoadLe32(c);
  if (n == 0) return 0.0f;
  const u8* keys = track.start + u64{LoadLe32(c + 4)} * 16;
  const u8* ends = keys + u64{n} * 16;
  // The first key whose end time is past t; the last one at or past its end.
  u32 lo = 0, hi = n;
  // Finds the first end time strictly greater than time. With ends 10, 20, 30 and time 20 the
  // result is key 2, so a time on a boundary belongs to the key that begins there.
  while (lo < hi) {
    const u32 mid = lo + (hi - lo) / 2;
    if (LoadF32(ends + 4 * mid) > time)
      hi = mid;
    else
      lo = mid + 1;
  }
  // The search ends at n when no end time is greater, and the limit brings that back to the last
  // key.
  const u32 k = std::min(lo, n - 1);
  // A key begins where the one before it ends, and the first begins at 0. With ends 0.5 and 1.5,
  // time 1.0 falls in key 1 with span 1.0 and u = 0.5.
  const f32 previous = k ? LoadF32(ends + 4 * (k - 1)) : 0.0f;
  const f32 span = LoadF32(ends + 4 * k) - previous;
  // A span of zero or less gives u = 0, which avoids the division and yields the key's constant
  // term.
  const f32 u = span > 0.0f ? (time - previous) / span : 0.0f;
  const u8* key = keys + u64{k} * 16;
  // The coefficients are stored from the highest power down. A key of 0, 0, 2, 1 at u = 0.5 gives
  // 2 * 0.5 + 1 = 2.
  return ((LoadF32(key) * u + LoadF32(key + 4)) * u + LoadF32(key + 8)) * u + LoadF32(key + 12);
}

u32 CMotionData::SampleBoneTrack(S_MOTION_POSE* sample, const S_MOTION_TRACK& track, const S_MOTION_POSE& rest,
                                 f32 time) {
  const u32 kind = track.kind;
  if (kind > 8) return kRotationQuaternion;
  // Even kinds hold quaternions and odd ones Euler angles. Kind 0 has no curves at all, so it
  // returns the rest pose and reports a quaternion.
  const bool quaternion = kind % 2 == 0;
  const bool hasScale = kind >= 5, hasTranslation = kind >= 3 && kind <= 6, hasRotation = kind >= 1;
  // This counter runs on through all the reads below, so their order of scale, rotation,
  // translation is the order of the curves in the track and must not change.
  u32 curve = 0;
  auto read = [&](f32* to, u32 n) {
    for (u32 i = 0; i < n; ++i) to[i] = EvaluateMotionCurve(track, curve++, time);
  };
  // Working on a copy lets sample and rest be the same record, and leaves the w of scale and
  // translation as rest has them.
  S_MOTION_POSE out = rest;
  if (hasScale) read(&out.scale.x, 3);
  if (hasRotation) {
    if (quaternion) {
      read(&out.rotation.x, 4);
      const S_FLOAT_VECTOR4& q = out.rotation;
      // The four components are evaluated independently, so their result need not have unit
      // length. A zero quaternion has no direction and stays as it is.
      const f32 length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
      // q refers to out.rotation, but all four quotients are computed before the assignment
      // overwrites it.
      if (length > 0.0f) out.rotation = {q.x / length, q.y / length, q.z / length, q.w / length};
    } else {
      read(&out.rotation.x, 3);
      // Clears the w that the copy of rest's quaternion left here.
      out.rotation.w = 0.0f;
    }
  }
  if (hasTranslation) read(&out.translation.x, 3);
  *sample = out;
  return quaternion ? kRotationQuaternion : kRotationEuler;
}

bool CMotionData::SampleTransform(u32 set, S_FLOAT_VECTOR4* a, S_FLOAT_VECTOR4* b, f32* c, f32* d, f32* e, u32 track,
                                  f32 time) const {
  S_MOTION_TRACK t;
  if (!GetTrack(set, track, &t) || (t.kind != 101 && t.kind != 102)) return false;
  for (u32 i = 0; i < 3; ++i) {
    (&a->x)[i] = EvaluateMotionCurve(t, i, time);
    (&b->x)[i] = EvaluateMotionCurve(t, 3 + i, time);
  }
  *c = EvaluateMotionCurve(t, 6, time);
  *d = EvaluateMotionCurve(t, 7, time);
  // For kind 101, which has 8 curves, e keeps the caller's value even though the call succeeds.
  if (t.kind == 102) *e = EvaluateMotionCurve(t, 8, time);
  return true;
}

// ---- rotation vectors --------------------------------------------------------------------------------

void RotationVectorToQuat(S_FLOAT_QUATERNION* out, const S_FLOAT_VECTOR4* v) {
  const f32 theta = std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z);
  const f32 c = std::cos(theta * 0.5f);
  // sin(theta / 2) / theta tends to 1/2 as theta goes to 0, so the constant continues the formula
  // where the division would fail. For v = (pi, 0, 0), k is 1 / pi and the quaternion is (1, 0, 0,
  // 0).
  const f32 k = theta > kEpsilon ? std::sin(theta * 0.5f) / theta : 0.5f;
  *out = {v->x * k, v->y * k, v->z * k, c};
}

void QuatToRotationVector(S_FLOAT_VECTOR4* out, const S_FLOAT_QUATERNION* q) {
  const f32 s = std::sqrt(q->x * q->x + q->y * q->y + q->z * q->z);
  // atan2 gives half the angle, from 0 to pi, and dividing by s makes the axis a unit vector. The
  // quaternion (1, 0, 0, 0) has s = 1 and half angle pi / 2, so it gives (pi, 0, 0).
  const f32 k = s > kEpsilon ? 2.0f * std::atan2(s, q->w) / s : 2.0f;
  *out = {q->x * k, q->y * k, q->z * k, 0.0f};
}

void RotationVectorToMatrix(S_FLOAT_MATRIX44* out, const S_FLOAT_VECTOR4* v) {
  const f32 theta = std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z);
  // A vector this short has no usable axis, so the result is the identity.
  if (theta <= kEpsilon) {
    *out = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    return;
  }
  const S_FLOAT_VECTOR4 axis = {v->x, v->y, v->z, 0.0f};
  Mat44FromAxisAngle(out, &axis, theta);
}

// ---- A2G ---------------------------------------------------------------------------------------------

namespace {

// Bytes of a curve group of n keys: 8 of head, n start times, padded to 4.
u64 GroupBytes(u32 keys) { return (8 + 2 * u64{keys} + 3) & ~u64{3}; }

}  // namespace

CMotionData2* CMotionData2::LoadFromStream(IInputStream* stream, IMemoryAllocator* allocator, u64 available) {
  // Zeroed and sized for the longer header; the shorter one fills 20 of the 24 bytes after the
  // magic and version.
  u8 head[8 + 24] = {};
  if (!stream || !ReadMotionBytes(stream, head, 8)) return nullptr;
  const u32 version = LoadLe32(head + 4);
  // "0100" to "0400": the versions differ in their second character.
  const u32 step = version - MotionFourCC("0100");
  if (LoadLe32(head) != MotionFourCC("_A2G") || (step & 0xFF) != 0 || step > 0x300) return nullptr;
  const u32 headerBytes = version == MotionFourCC("0400") ? 24 : 20;
  if (!ReadMotionBytes(stream, head + 8, headerBytes)) return nullptr;
  const u8* h = head + 8;
  const u16 packed = LoadLe16(h + 10);
  // From "0300" on, the word shares its bits between the bone-id kind and the track count: 0x0123
  // means kind 3 and 18 tracks. Before that the whole word is the count, here 291, and the kind is
  // 0.
  const bool packedKind = version >= MotionFourCC("0300");
  const u32 boneIdKind = packedKind ? packed & 0xF : 0;
  const u32 trackCount = packedKind ? packed >> 4 : packed;
  const u32 groupBytes = LoadLe32(h + 12), keyCount = LoadLe32(h + 16);

  // Object, track table, groups, then the keys on a 32-byte boundary.
  const u64 tracksAt = (sizeof(CMotionData2) + 3) & ~u64{3};
  const u64 groupsAt = tracksAt + u64{trackCount} * 4;
  const u64 keysAt = (groupsAt + groupBytes + 31) & ~u64{31};
  const u64 total = keysAt + u64{keyCount} * kKeySize;
  // Counts from the header must not ask for more than the file holds.
  const u64 body = u64{trackCount} * 4 + groupBytes + u64{keyCount} * kKeySize;
  // The first test keeps the subtraction in the second from wrapping. With the default value of
  // available, no header can fail either test.
  if (available < 8 + headerBytes || body > available - 8 - headerBytes) return nullptr;
  allocator = ResolveMotionAllocator(allocator);
  if (!allocator) return nullptr;
  const S_ALLOCATION_INFO info = AllocInfo(kAllocTagScene);
  u8* block = static_cast<u8*>(allocator->AllocAligned(total, 32, &info));
  if (!block) return nullptr;
  // Here the object is at the front of the block. Once it is constructed and has its allocator,
  // failures go through Destroy.
  CMotionData2* m = new (block) CMotionData2();
  m->m_refCount = 1;
  m->m_allocator = allocator;
  m->m_keyRate = [&] {
    f32 v;
    std::memcpy(&v, h + 4, 4);
    return v;
  }();
  m->m_frameCount = LoadLe16(h + 8);
  m->m_boneIdKind = u16(boneIdKind);
  m->m_trackCount = trackCount;
  m->m_mappingFlag = boneIdKind ? 0x7FFFFFFF : 0;
  m->m_flags = headerBytes == 24 ? h[20] : 0;
  m->m_groupBytes = groupBytes;
  m->m_keyCount = keyCount;
  m->m_tracks = reinterpret_cast<const u32*>(block + tracksAt);
  m->m_groups = block + groupsAt;
  m->m_keys = block + keysAt;
  // The track table and groups are adjacent in the block and come in one read. The keys need their
  // own, because the padding before them is not in the file.
  if (!ReadMotionBytes(stream, block + tracksAt, groupsAt - tracksAt + groupBytes) ||
      !ReadMotionBytes(stream, block + keysAt, u64{keyCount} * kKeySize)) {
    m->Destroy();
    return nullptr;
  }
  // Every track's groups and every group's keys inside their blocks.
  for (u32 t = 0; t < trackCount; ++t) {
    // An entry holds the group count in bits 0 to 3, the bone id in bits 4 to 15 and the offset of
    // its first group, in 4-byte units, above. 0x00050023 means 3 groups, bone 2, byte 20.
    const u32 entry = LoadLe32(block + tracksAt + 4 * u64{t});
    const u32 groups = entry & 0xF;
    u64 at = u64{entry >> 16} * 4;
    bool ok = groups >= 1 && groups <= 3;
    for (u32 g = 0; ok && g < groups; ++g) {
      // The 8-byte head must lie in the block before its key count can be read to find the group's
      // full size.
      ok = at + 8 <= groupBytes;
      if (!ok) break;
      const u8* group = m->m_groups + at;
      const u32 keys = LoadLe16(group + 2), first = LoadLe32(group + 4);
      // At least one key is required because EvaluateCurveGroup reads the first start time without
      // asking whether there is one.
      ok = keys >= 1 && LoadLe16(group) <= eGROUP_SCALE && u64{first} + keys <= keyCount &&
           at + GroupBytes(keys) <= groupBytes;
      at += GroupBytes(keys);
    }
    if (!ok) {
      m->Destroy();
      return nullptr;
    }
  }
  return m;
}

void CMotionData2::Destroy() {
  IMemoryAllocator* allocator = m_allocator;
  this->~CMotionData2();
  // The object starts the block, so freeing this releases the tracks, groups and keys too.
  allocator->Free(this);
}

// At 30 frames per second, 0.5 seconds is frame 15, returned as 15 * 65536 = 983040. The upper
// limit, at most 65535 << 16, still fits in 32 bits.
u32 CMotionData2::FrameTime(f32 seconds) const {
  const f32 t = seconds * m_keyRate * 65536.0f;
  if (!(t > 0.0f)) return 0;  // negative or NaN
  // Clamped before the conversion, which out of range is undefined.
  return t < f32(m_frameCount) * 65536.0f ? u32(t) : u32{m_frameCount} << 16;
}

u32 CMotionData2::CountTracks(u32 localBones) const {
  if (m_boneIdKind != 0) return m_trackCount;
  // Tracks behind the first id that is too high are not counted, whatever their ids. Ids 0, 2, 7,
  // 3 with 5 local bones give 2.
  for (u32 t = 0; t < m_trackCount; ++t)
    if (GetTrackBone(t) >= localBones) return t;
  return m_trackCount;
}

bool CMotionData2::ResolveTrackBone(u32 track, const S_MODEL_SKELETON& skeleton, u32* bone) const {
  assert(track < m_trackCount);
  const u32 id = GetTrackBone(track);
  if (m_boneIdKind == 0) {
    *bone = id;
    // On this path bone is written even when the result is false; on the mapped path a false
    // result leaves it alone.
    return id < skeleton.localBoneCount;
  }
  if (id >= skeleton.mapCountA) return false;
  // The map's entry is handed on as it stands, without a comparison to localBoneCount.
  const u16 entry = skeleton.Map()[id];
  *bone = entry == 0xFFFF ? kMotionRootBone : entry;
  return true;
}

namespace {

// Component k (x 2, y 1, z 0 in bit order) of a packed coefficient word.
f32 Component(u64 word, u32 shift) {
  // The shift by 12 puts the field's top bit into the sign position and the shift back spreads it:
  // 0xFFFFF becomes -1.
  const i32 integer = i32(u32(word >> shift & 0xFFFFF) << 12) >> 12;  // sign-extended 20 bits
  // The word's top four bits are an exponent shared by its three components. At 15 the integer is
  // taken as it is; at 14 it is halved, so 3 becomes 1.5.
  return std::ldexp(f32(integer), i32(word >> 60) - 15);
}

}  // namespace

void CMotionData2::DecodeKey(f32* out, const u8* key, f32 local, f32 length) {
  const f32 s = length > 0.0f ? local / length : 0.0f;
  f32 c[4][3];
  for (u32 i = 0; i < 4; ++i) {
    // Word i holds the coefficients of s to the power i, so the constant comes first, the reverse
    // of an A1G key.
    const u64 word = LoadLe64(key + 8 * i);
    c[i][0] = Component(word, 40);
    c[i][1] = Component(word, 20);
    c[i][2] = Component(word, 0);
  }
  for (u32 k = 0; k < 3; ++k) out[k] = c[0][k] + s * (c[1][k] + s * (c[2][k] + s * c[3][k]));
}

void CMotionData2::EvaluateCurveGroup(f32* out, const u8* group, u32 time) const {
  const u32 n = LoadLe16(group + 2), first = LoadLe32(group + 4);
  const u8* starts = group + 8;
  const u32 frame = time >> 16;
  // The last key starting at or before the frame (the first when none does).
  u32 lo = 0, hi = n;
  // Keeps hi above lo, and lo at a key that starts at or before the frame unless it is still 0.
  // With starts 0, 10, 20 and frame 12, lo moves to 1, then hi to 2, and key 1 is chosen.
  while (hi - lo > 1) {
    const u32 mid = lo + (hi - lo) / 2;
    if (LoadLe16(starts + 2 * mid) <= frame)
      lo = mid;
    else
      hi = mid;
  }
  const u32 start = LoadLe16(starts + 2 * lo);
  // A key lasts until the next one starts, and the last key until the motion's frame count.
  const u32 end = lo + 1 < n ? LoadLe16(starts + 2 * (lo + 1)) : m_frameCount;
  // Signed 64-bit arithmetic, because a time before the first start makes this negative. For a key
  // from frame 10 to 20, time 15.5 gives local / length = 0.55.
  const f32 local = f32(i64{time} - i64{start} * 65536);
  const f32 length = f32((i64{end} - i64{start}) * 65536);
  DecodeKey(out, m_keys + (u64{first} + lo) * kKeySize, local, length);
}

void CMotionData2::Sample(u32 track, u32 time, S_SAMPLED* out) const {
  *out = {};
  const u32 entry = m_tracks[track];
  u32 left = entry & 0xF;
  u64 at = u64{entry >> 16} * 4;
  // Groups come in the order rotation, translation, scale; absent ones are
  // left out.
  for (u16 type = eGROUP_ROTATION; type <= eGROUP_SCALE && left; ++type) {
    const u8* group = m_groups + at;
    // A mismatch does not advance at, so the same group is tried against the next type. This works
    // only for groups in ascending type order.
    if (LoadLe16(group) != type) continue;
    f32 v[3];
    EvaluateCurveGroup(v, group, time);
    out->has[type] = true;
    out->value[type] = {v[0], v[1], v[2], 0.0f};
    at += GroupBytes(LoadLe16(group + 2));
    // Ends the loop after the track's last group, before the bytes behind it are read as another
    // group.
    --left;
  }
}

namespace {

// The result's w is 0, so callers that need another w set it afterwards.
S_FLOAT_VECTOR4 Lerp(const S_FLOAT_VECTOR4& a, const S_FLOAT_VECTOR4& b, f32 w) {
  return {(1 - w) * a.x + w * b.x, (1 - w) * a.y + w * b.y, (1 - w) * a.z + w * b.z, 0.0f};
}
S_FLOAT_VECTOR4 Quat(const S_FLOAT_VECTOR4& v) {
  S_FLOAT_QUATERNION q;
  RotationVectorToQuat(&q, &v);
  return q;
}
S_FLOAT_VECTOR4 LogOf(const S_FLOAT_QUATERNION& q) {
  S_FLOAT_VECTOR4 v;
  QuatToRotationVector(&v, &q);
  return v;
}
S_FLOAT_VECTOR4 Slerp(const S_FLOAT_QUATERNION& a, const S_FLOAT_QUATERNION& b, f32 w) {
  S_FLOAT_QUATERNION q;
  QuatSlerp(&q, &a, &b, w);
  return q;
}
S_FLOAT_VECTOR4 Point(S_FLOAT_VECTOR4 v) {
  v.w = 1.0f;
  return v;
}
// The sample with the pose's w kept.
S_FLOAT_VECTOR4 Keep(S_FLOAT_VECTOR4 v, f32 w) {
  v.w = w;
  return v;
}
// Scale blends component-wise; its w becomes (1 - weight) w.
void BlendScale(S_MOTION_POSE* pose, const S_FLOAT_VECTOR4& sample, f32 weight) {
  // Computed before Lerp replaces the scale and zeroes its w. A w of 1 blended with weight 0.25
  // becomes 0.75.
  const f32 w = (1 - weight) * pose->scale.w;
  pose->scale = Lerp(pose->scale, sample, weight);
  pose->scale.w = w;
}

}  // namespace

void CMotionData2::SamplePoseWithRest(S_MOTION_POSE* pose, u32 track, u32 time, const S_MOTION_POSE& rest) const {
  S_SAMPLED s;
  Sample(track, time, &s);
  // The sampled rotation is a rotation vector and the pose holds a quaternion, so it is converted;
  // the rest record's rotation is copied as it is.
  pose->rotation = s.has[eGROUP_ROTATION] ? Quat(s.value[eGROUP_ROTATION]) : rest.rotation;
  pose->translation = s.has[eGROUP_TRANSLATION] ? Point(s.value[eGROUP_TRANSLATION]) : rest.translation;
  if (s.has[eGROUP_SCALE])
    pose->scale = Keep(s.value[eGROUP_SCALE], pose->scale.w);
  else
    pose->scale = rest.scale;
}

void CMotionData2::SampleBlendPoseWithRest(S_MOTION_POSE* pose, u32 track, u32 time, const S_MOTION_POSE& rest,
                                           f32 weight) const {
  S_SAMPLED s;
  Sample(track, time, &s);
  // A group the track lacks is set to the rest value outright. The weight does not apply to it, so
  // even a weight of 0 replaces that part of the pose.
  pose->rotation = s.has[eGROUP_ROTATION] ? Slerp(pose->rotation, Quat(s.value[eGROUP_ROTATION]), weight)
                                          : rest.rotation;
  pose->translation = s.has[eGROUP_TRANSLATION]
                          ? Point(Lerp(pose->translation, s.value[eGROUP_TRANSLATION], weight))
                          : rest.translation;
  if (s.has[eGROUP_SCALE])
    BlendScale(pose, s.value[eGROUP_SCALE], weight);
  else
    pose->scale = rest.scale;
}

void CMotionData2::SampleLogPoseWithRest(S_MOTION_POSE* pose, u32 track, u32 time, const S_MOTION_POSE& rest) const {
  S_SAMPLED s;
  Sample(track, time, &s);
  // The sampled value is already a rotation vector and needs no conversion, while the rest record
  // holds a quaternion and does.
  pose->rotation = s.has[eGROUP_ROTATION] ? s.value[eGROUP_ROTATION] : LogOf(rest.rotation);
  pose->translation = s.has[eGROUP_TRANSLATION] ? Point(s.value[eGROUP_TRANSLATION]) : rest.translation;
  if (s.has[eGROUP_SCALE])
    pose->scale = Keep(s.value[eGROUP_SCALE], pose->scale.w);
  else
    pose->scale = rest.scale;
}

void CMotionData2::SampleBlendLogPose(S_MOTION_POSE* pose, u32 track, u32 time, const S_MOTION_POSE& rest,
                                      f32 weight) const {
  S_SAMPLED s;
  Sample(track, time, &s);
  // The pose's rotation vector goes to a quaternion for the slerp and the result back to a vector,
  // so the pose must already be in rotation-vector form.
  pose->rotation = s.has[eGROUP_ROTATION]
                       ? LogOf(Slerp(Quat(pose->rotation), Quat(s.value[eGROUP_ROTATION]), weight))
                       : LogOf(rest.rotation);
  if (s.has[eGROUP_TRANSLATION]) {
    // Moves w toward 1 by the weight: 0 with weight 0.25 becomes 0.25, and 1 stays 1. It is taken
    // first because Lerp zeroes w.
    const f32 w = (1 - weight) * pose->translation.w + weight;
    pose->translation = Lerp(pose->translation, s.value[eGROUP_TRANSLATION], weight);
    pose->translation.w = w;
  } else {
    pose->translation = rest.translation;
  }
  if (s.has[eGROUP_SCALE])
    BlendScale(pose, s.value[eGROUP_SCALE], weight);
  else
    pose->scale = rest.scale;
}

void CMotionData2::SampleMatrix(S_FLOAT_MATRIX44* out, u32 track, u32 time, const S_MOTION_POSE& rest) const {
  // Starting from rest gives scale.w a defined value, since SamplePoseWithRest keeps the pose's
  // own w when the track has a scale group.
  S_MOTION_POSE pose = rest;
  SamplePoseWithRest(&pose, track, time, rest);
  MatrixFromScaleRotTrans(out, &pose.scale.x, &pose.rotation, &pose.translation);
}

void CMotionData2::SamplePose(S_MOTION_POSE* pose, u32 track, u32 time) const {
  S_SAMPLED s;
  Sample(track, time, &s);
  if (s.has[eGROUP_ROTATION]) {
    pose->rotation = Quat(s.value[eGROUP_ROTATION]);
  } else {
    pose->rotation.x = pose->rotation.y = pose->rotation.z = 1.0f;
  }
  // There is no rest record here, so a missing translation or scale leaves what the pose already
  // holds.
  if (s.has[eGROUP_TRANSLATION]) pose->translation = Point(s.value[eGROUP_TRANSLATION]);
  if (s.has[eGROUP_SCALE])
    pose->scale = Keep(s.value[eGROUP_SCALE], pose->scale.w);
}

void CMotionData2::SampleBlendPose(S_MOTION_POSE* pose, u32 track, u32 time, f32 weight) const {
  S_SAMPLED s;
  Sample(track, time, &s);
  if (s.has[eGROUP_ROTATION])
    pose->rotation = Slerp(pose->rotation, Quat(s.value[eGROUP_ROTATION]), weight);
  else
    pose->rotation.x = pose->rotation.y = pose->rotation.z = 1.0f;
  // The translation's w is set to 1 whatever the weight, unlike in SampleBlendLogPose, where it is
  // blended.
  if (s.has[eGROUP_TRANSLATION]) pose->translation = Point(Lerp(pose->translation, s.value[eGROUP_TRANSLATION], weight));
  if (s.has[eGROUP_SCALE]) BlendScale(pose, s.value[eGROUP_SCALE], weight);
}

}  // namespace orgl
