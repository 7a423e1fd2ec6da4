/*
 * Two loaders turn a stream into one allocated block each, holding the object together with its
 * file bytes, and the evaluator reads those bytes in place instead of converting them first. The
 * pose loader does its range checks up front so that evaluation can follow pose pointers and
 * record counts directly. Evaluation moves a per-track cursor to the key covering the requested
 * time, then blends base, previous and current poses record by record into bone matrices. The
 * cursor belongs to the caller and has meaning only for the sequence that moved it, so the model
 * object clears it when its sequence changes. Both data classes end through Destroy, which returns
 * the whole block to the allocator that supplied it.
 */
#include "engine/scene/face_data.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/core/byte_order.h"
#include "engine/core/system.h"
#include "engine/scene/model_file_format.h"
#include "engine/scene/motion_blend.h"

namespace orgl {

namespace {

constexpr u32 kTag = 7;  // face data
constexpr u32 kTod2HeaderSize = 32;
// Sizes a file can ask for: pose data up to 256 MB.
constexpr u64 kMaxPoseBytes = u64{256} << 20;
// Frames beyond this are clamped before they become integers.
constexpr f32 kMaxFrame = 16777216.0f;

// Falls back to the system object's allocator, and gives null when there is no system object
// either; both loaders then fail.
IMemoryAllocator* Resolve(IMemoryAllocator* allocator) {
  return allocator ? allocator : g_pSystem ? g_pSystem->GetAllocator() : nullptr;
}

bool ReadAll(IInputStream* stream, void* to, u64 bytes) { return stream->Read(to, 0, bytes) == bytes; }

u32 RecordBytes(u8 type) { return type == kFaceRecordScaled ? 48 : 32; }

// A record as a pose (scale 1 for rigid records).
S_MOTION_POSE RecordPose(const u8* record, u8 type) {
  S_MOTION_POSE pose;
  f32 v[12];
  // Only the record's own size is copied, so for a rigid record the last four floats stay unset
  // and must not be read.
  std::memcpy(v, record, RecordBytes(type));
  if (type == kFaceRecordScaled) {
    pose.scale = {v[0], v[1], v[2], 0};
    pose.translation = {v[4], v[5], v[6], v[7]};
    pose.rotation = {v[8], v[9], v[10], v[11]};
  } else {
    // The fourth float of either layout shares its bytes with the bone id and the type, so it is
    // skipped here; a rigid translation gets a w of 1 instead.
    pose.scale = {1, 1, 1, 0};
    pose.translation = {v[0], v[1], v[2], 1};
    pose.rotation = {v[4], v[5], v[6], v[7]};
  }
  return pose;
}

u16 RecordBone(const u8* record) { return LoadLe16(record + 12); }

// base blended toward key by w: rotation slerped and normalised, the rest lerped.
S_MOTION_POSE Toward(const S_MOTION_POSE& base, const S_MOTION_POSE& key, f32 w) {
  S_MOTION_POSE out = base;
  const f32* b = &base.scale.x;
  const f32* k = &key.scale.x;
  f32* o = &out.scale.x;
  // Treats the pose as twelve consecutive floats starting at scale.x, so the struct must stay
  // tightly packed. The rotation lerped here is replaced by the slerp that follows.
  for (int i = 0; i < 12; ++i) o[i] = (1 - w) * b[i] + w * k[i];
  QuatSlerp(&out.rotation, &base.rotation, &key.rotation, w);
  const S_FLOAT_QUATERNION& q = out.rotation;
  const f32 length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  // q refers to out.rotation itself; the braced value is complete before it is assigned, so all
  // four quotients use the old components. A zero-length rotation is left as it is.
  if (length > 0) out.rotation = {q.x / length, q.y / length, q.z / length, q.w / length};
  return out;
}

void Compose(S_FLOAT_MATRIX44* out, const S_MOTION_POSE& a, const S_MOTION_POSE& b, f32 w, u8 type) {
  if (type == kFaceRecordScaled) ComposeBlendedPoseQuat(out, a, b, w);
  else ComposeBlendedPoseRT(out, a, b, w);
}

// The matrix a face bone id names, or null.
S_FLOAT_MATRIX44* FaceBone(S_FLOAT_MATRIX44* bones, const S_MODEL_SKELETON& skeleton, u16 id) {
  // The id is an index into the skeleton's map, not a bone number. With a map of 0, 1, 0xFFFF, 2,
  // 3, id 3 gives bone 2, while id 2 and ids from 5 up give null and their records are skipped.
  if (id >= skeleton.mapCountA) return nullptr;
  const u16 entry = skeleton.Map()[id];
  if (entry == 0xFFFF || entry >= skeleton.localBoneCount) return nullptr;
  return bones + entry;
}

}  // namespace

// Byte 15 is the type tag in both record layouts. Only the first record is asked, and its answer
// sets the stride for the whole pose.
u8 S_FACE_POSE::Type() const {
  if (recordCount == 0) return 0;
  const u8 type = Records()[15];
  return type == kFaceRecordScaled || type == kFaceRecordRigid ? type : 0;
}

// ---- TOD2 ---------------------------------------------------------------------------

CFaceData* CFaceData::LoadFromStream(IInputStream* stream, IMemoryAllocator* allocator) {
  u8 header[kTod2HeaderSize];
  if (!stream || !ReadAll(stream, header, sizeof header)) return nullptr;
  if (LoadLe32(header) != ModelFourCC("TOD2") || LoadLe32(header + 4) != ModelFourCC("0053")) return nullptr;
  const u32 end = LoadLe32(header + 8), start = LoadLe32(header + 12), count = LoadLe32(header + 28);
  // Start and end count 16-byte units from the beginning of the file; this check keeps the
  // unsigned subtraction below from wrapping.
  if (end < start) return nullptr;
  const u64 dataBytes = (u64{end} - start) * 16;
  // Every pose needs its head inside the data; the table ends where the data begins.
  const u64 tableEnd = (kTod2HeaderSize + 4 * u64{count} + 15) & ~u64{15};
  // Sixteen bytes per pose also guarantees that the 4-byte offsets fit in the data area, where
  // they are read first. For 5 poses the table ends at 32 + 20 = 52, rounded up to 64, so start
  // must be at least 4.
  if (dataBytes > kMaxPoseBytes || u64{count} * 16 > dataBytes || u64{start} * 16 < tableEnd) return nullptr;
  allocator = Resolve(allocator);
  if (!allocator) return nullptr;
  // The data comes first in the block, so a file offset becomes an address by subtracting start
  // and multiplying by 16, and every pose is 16-byte aligned.
  const u64 objectAt = (dataBytes + 15) & ~u64{15};
  const u64 tableAt = objectAt + ((sizeof(CFaceData) + 15) & ~u64{15});
  const S_ALLOCATION_INFO info = AllocInfo(kTag);
  u8* block = static_cast<u8*>(allocator->AllocAligned(tableAt + sizeof(void*) * u64{count}, 16, &info));
  if (!block) return nullptr;
  CFaceData* faces = new (block + objectAt) CFaceData();
  faces->m_refCount = 1;
  faces->m_allocator = allocator;
  faces->m_block = block;
  faces->m_poses = reinterpret_cast<const S_FACE_POSE**>(block + tableAt);
  faces->m_poseCount = count;

  bool ok = true;
  // The offsets are read through the data area, then turned into pointers.
  u32* offsets = reinterpret_cast<u32*>(block);
  ok = ReadAll(stream, offsets, 4 * u64{count});
  // All offsets must become pointers before the pose data is read, because that read overwrites
  // them. The pointer table lies behind the object and is not touched by it.
  for (u32 i = 0; ok && i < count; ++i) {
    const u32 offset = LoadLe32(reinterpret_cast<const u8*>(offsets + i));
    ok = offset >= start && (u64{offset} - start) * 16 + sizeof(S_FACE_POSE) <= dataBytes;
    if (ok) faces->m_poses[i] = reinterpret_cast<const S_FACE_POSE*>(block + (u64{offset} - start) * 16);
  }
  // Skips from the end of the offset table to the data: with 5 poses and start 4 that is 64 - 52 =
  // 12 bytes. The check against the table's end keeps this from going below zero.
  const u64 padding = u64{start} * 16 - kTod2HeaderSize - 4 * u64{count};
  ok = ok && stream->Skip(padding) == padding;
  ok = ok && ReadAll(stream, block, dataBytes);
  for (u32 i = 0; ok && i < count; ++i) {
    const S_FACE_POSE* pose = faces->m_poses[i];
    const u64 left = dataBytes - (reinterpret_cast<const u8*>(pose) - block) - sizeof(S_FACE_POSE);
    if (pose->recordCount == 0) continue;
    // The type tag is the sixteenth byte after the head, so that much must exist before Type() may
    // look. Poses of an unknown type are accepted without a size check, since evaluation skips
    // them.
    if (left < 16) ok = false;
    else if (const u8 type = pose->Type()) ok = u64{pose->recordCount} * RecordBytes(type) <= left;
  }
  if (!ok) {
    faces->Destroy();
    return nullptr;
  }
  return faces;
}

void CFaceData::Destroy() {
  // The members end with the destructor, so both pointers are copied first. The object sits inside
  // the block, which is why the block and not this is freed.
  IMemoryAllocator* allocator = m_allocator;
  void* block = m_block;
  this->~CFaceData();
  allocator->Free(block);
}

// ---- PAC0 ---------------------------------------------------------------------------

CFaceSequenceData* CFaceSequenceData::LoadFromStream(IInputStream* stream, IMemoryAllocator* allocator) {
  u8 header[kHeaderSize];
  if (!stream || !ReadAll(stream, header, sizeof header)) return nullptr;
  if (LoadLe32(header) != ModelFourCC("PAC0") || LoadLe32(header + 4) != ModelFourCC("2_00")) return nullptr;
  // Three bytes per key over the three tracks; the counts are 16-bit, so the sum stays below
  // 600,000 bytes.
  const u64 keyBytes = 3 * (u64{LoadLe16(header + 16)} + LoadLe16(header + 18) + LoadLe16(header + 20));
  allocator = Resolve(allocator);
  if (!allocator) return nullptr;
  const u64 dataAt = (sizeof(CFaceSequenceData) + 15) & ~u64{15};
  const S_ALLOCATION_INFO info = AllocInfo(kTag);
  u8* block = static_cast<u8*>(allocator->AllocAligned(dataAt + kHeaderSize + std::max<u64>(keyBytes, 4), 16, &info));
  if (!block) return nullptr;
  CFaceSequenceData* sequence = new (block) CFaceSequenceData();
  sequence->m_refCount = 1;
  sequence->m_allocator = allocator;
  sequence->m_data = block + dataAt;
  std::memcpy(sequence->m_data, header, kHeaderSize);
  if (!ReadAll(stream, sequence->m_data + kHeaderSize, keyBytes)) {
    sequence->Destroy();
    return nullptr;
  }
  // The first key has no predecessor to blend from, so it must end at frame 0. This needs the
  // header already in m_data, as the counts and key positions are read from there.
  for (u32 t = 0; t < kFaceTracks; ++t)
    if (sequence->GetKeyCount(t)) const_cast<S_FACE_KEY*>(sequence->GetKeys(t))[0].duration = 0;
  sequence->m_frameRate = LoadLe16(header + 22) == 60 ? 60.0f : 30.0f;
  return sequence;
}

void CFaceSequenceData::Destroy() {
  IMemoryAllocator* allocator = m_allocator;
  this->~CFaceSequenceData();
  // Here the object is the start of its allocation, so this is the pointer to free.
  allocator->Free(this);
}

f32 CFaceSequenceData::GetLength() const { return static_cast<f32>(LoadLe32(m_data + 12)) / m_frameRate; }

u32 CFaceSequenceData::GetKeyCount(u32 track) const { return track < kFaceTracks ? LoadLe16(m_data + 16 + 2 * track) : 0; }

const S_FACE_KEY* CFaceSequenceData::GetKeys(u32 track) const {
  static_assert(sizeof(S_FACE_KEY) == 3);
  u32 before = 0;
  // The tracks' keys are stored back to back, so a track begins after the keys of all earlier
  // ones.
  for (u32 t = 0; t < track; ++t) before += GetKeyCount(t);
  return reinterpret_cast<const S_FACE_KEY*>(m_data + kHeaderSize + 3 * u64{before});
}

void CFaceSequenceData::ResetState(const CFaceSequenceData*, S_FACE_STATE* state) { *state = {}; }

void CFaceSequenceData::Evaluate(const CFaceSequenceData* sequence, S_FACE_STATE* state, S_FLOAT_MATRIX44* bones,
                                 const S_MODEL_MESH_GROUP* group, const CFaceData* faces, f32 time) {
  if (!sequence || !state || !bones || !group || !group->skeleton || !faces) return;
  const S_MODEL_SKELETON& skeleton = *group->skeleton;
  f32 f = std::max(time, 0.0f) * sequence->m_frameRate;
  // std::max passes a NaN time through, and the negated comparison catches it. The limit lies past
  // any track's end, at most 65,534 x 255 = 16,711,170 frames, so such times show the last key.
  if (!(f <= kMaxFrame)) f = kMaxFrame;  // NaN too
  // Rounding up moves the cursor past a key as soon as its end is exceeded: at 10.2 the frame is
  // 11, so a key ending at 10 is left behind.
  const u32 frame = static_cast<u32>(std::ceil(f));

  for (u32 t = 0; t < kFaceTracks; ++t) {
    const u32 count = sequence->GetKeyCount(t);
    if (count == 0) continue;
    const S_FACE_KEY* keys = sequence->GetKeys(t);
    u32 key = state->key[t];
    u32 accumulated = state->accumulated[t];
    if (key >= count) key = accumulated = 0;  // a state of another sequence
    // Either walk stops at the first key whose end reaches the frame, or at the last key. With
    // durations 0, 10, 10 and frame 12 the end goes 0, 10, 20 and stops on key 2.
    if (accumulated < frame) {
      while (accumulated < frame && key + 1 < count) accumulated += keys[++key].duration;
    } else {
      while (key > 0 && accumulated >= keys[key].duration && accumulated - keys[key].duration >= frame)
        accumulated -= keys[key--].duration;
    }
    // Stored before the pose checks, so the cursor keeps up with time even when the track is
    // skipped below.
    state->key[t] = static_cast<u16>(key);
    state->accumulated[t] = accumulated;

    const S_FACE_POSE* base = faces->GetPose(sequence->GetBasePose(t));
    const S_FACE_POSE* current = faces->GetPose(keys[key].pose);
    if (!base || !current) continue;
    const u8 type = base->Type();
    if (!type || current->Type() != type) continue;
    const u32 stride = RecordBytes(type);
    // After the walk the end can lie before f only on the last key, which then holds its pose. Key
    // 0 has nothing before it to blend from.
    const bool single = key == 0 || static_cast<f32>(accumulated) < f;

    if (single) {
      const f32 w = keys[key].weight / 127.0f;
      const u32 records = std::min(base->recordCount, current->recordCount);
      for (u32 r = 0; r < records; ++r) {
        // Records are paired by position, not by bone id; the base record at the same index
        // supplies the starting pose. A bone named by two tracks keeps the matrix of the later
        // one.
        const u8* k = current->Records() + u64{r} * stride;
        S_FLOAT_MATRIX44* out = FaceBone(bones, skeleton, RecordBone(k));
        if (out) Compose(out, RecordPose(base->Records() + u64{r} * stride, type), RecordPose(k, type), w, type);
      }
      continue;
    }
    const S_FACE_POSE* previous = faces->GetPose(keys[key - 1].pose);
    if (!previous || previous->Type() != type) continue;
    const f32 duration = keys[key].duration;
    // The end minus the duration is the key's start. For f = 15 in a key of 10 frames ending at
    // 20, u is (15 - 10) / 10 = 0.5; a key without duration counts as finished.
    const f32 u = duration > 0 ? (f - static_cast<f32>(accumulated - keys[key].duration)) / duration : 1.0f;
    const f32 wp = keys[key - 1].weight / 127.0f, wc = keys[key].weight / 127.0f;
    const u32 records = std::min({base->recordCount, previous->recordCount, current->recordCount});
    for (u32 r = 0; r < records; ++r) {
      const u8* p = previous->Records() + u64{r} * stride;
      S_FLOAT_MATRIX44* out = FaceBone(bones, skeleton, RecordBone(p));
      if (!out) continue;
      const S_MOTION_POSE b = RecordPose(base->Records() + u64{r} * stride, type);
      // Each key pose is first weighted from the base on its own, then the two results are blended
      // by u, so a change of weight between keys is eased in as well.
      Compose(out, Toward(b, RecordPose(p, type), wp), Toward(b, RecordPose(current->Records() + u64{r} * stride, type), wc),
              u, type);
    }
  }
}

// ---- CExpressiveModelObject ---------------------------------------------------------------

void CExpressiveModelObject::SetFaceData(CFaceData* data) {
  // The new reference is taken before the old one is dropped, so setting the object already held
  // cannot destroy it in between.
  if (data) AddResourceRef(data);
  if (faceData) ReleaseResourceRef(faceData);
  faceData = data;
}

void CExpressiveModelObject::SetFaceSequence(CFaceSequenceData* next) {
  if (next) AddResourceRef(next);
  if (sequence) ReleaseResourceRef(sequence);
  // Setting the same sequence again keeps the cursor where it is; null clears it.
  if (next != sequence) CFaceSequenceData::ResetState(next, &state);
  sequence = next;
}

void CExpressiveModelObject::ReleaseFace() {
  if (faceData) ReleaseResourceRef(faceData);
  if (sequence) ReleaseResourceRef(sequence);
  // Cleared because both ReleaseModelData and the destructor come through here, and the second
  // pass must find nothing to release.
  faceData = nullptr;
  sequence = nullptr;
}

void CExpressiveModelObject::ReleaseModelData() {
  ReleaseFace();
  CModelObject::ReleaseModelData();
}

void CExpressiveModelObject::EvaluateFace(f32 time) {
  CFaceSequenceData::Evaluate(sequence, &state, boneMatrices, GetObjectGroup(*this), faceData, time);
}

}  // namespace orgl
