#pragma once
// Faces are animated by blending stored face poses. A face-pose set ("TOD2",
// CFaceData) holds poses of local transforms for facial bones; a face
// sequence ("PAC0", CFaceSequenceData) holds three key tracks, each key a
// pose, a weight and a duration, and each track a base pose. Evaluating a
// sequence writes, for every bone of the poses involved, a local matrix
// blended from the track's base pose toward the key poses.
#include "engine/core/memory.h"
#include "engine/core/resource.h"
#include "engine/core/stream.h"
#include "engine/scene/model_object.h"

namespace orgl {

constexpr u8 kFaceRecordScaled = 12;  // 48 bytes: scale, translation, rotation
constexpr u8 kFaceRecordRigid = 13;   // 32 bytes: translation, rotation
constexpr u32 kFaceTracks = 3;

// A pose: a 16-byte head whose second word counts the records that follow.
struct S_FACE_POSE {
  u32 word0;
  u32 recordCount;
  u32 word2, word3;
  const u8* Records() const { return reinterpret_cast<const u8*>(this + 1); }
  // 12 or 13 from the first record; 0 for a pose without records or of another type.
  u8 Type() const;
};
static_assert(sizeof(S_FACE_POSE) == 16);

class CFaceData : public CResource {
 public:
  // Null on a wrong magic or version ("TOD2" "0053"), a short read, a
  // failed allocation, an end before the start, a pose head outside the
  // pose data, or records of type 12 or 13 running past it. A null
  // allocator is the system object's.
  [[nodiscard]] static CFaceData* LoadFromStream(IInputStream* stream, IMemoryAllocator* allocator);
  void Destroy() override;

  u32 GetPoseCount() const { return m_poseCount; }
  const S_FACE_POSE* GetPose(u32 index) const { return index < m_poseCount ? m_poses[index] : nullptr; }

 private:
  CFaceData() = default;
  ~CFaceData() override = default;

  IMemoryAllocator* m_allocator = nullptr;
  void* m_block = nullptr;  // the pose data, then this object, then the pose table
  const S_FACE_POSE** m_poses = nullptr;
  u32 m_poseCount = 0;
};

// Per-track cursor: the current key and the frames accumulated to its end.
struct S_FACE_STATE {
  u16 key[kFaceTracks];
  u32 accumulated[kFaceTracks];
};

struct S_FACE_KEY {
  u8 pose;
  u8 weight;  // / 127
  u8 duration;  // frames; 0 for the first key of a track
};

class CFaceSequenceData : public CResource {
 public:
  static constexpr u32 kHeaderSize = 32;

  // Null on a wrong magic or version ("PAC0" "2_00"), a short read or a
  // failed allocation. A null allocator is the system object's.
  [[nodiscard]] static CFaceSequenceData* LoadFromStream(IInputStream* stream, IMemoryAllocator* allocator);
  void Destroy() override;

  f32 GetLength() const;  // seconds
  f32 GetFrameRate() const { return m_frameRate; }
  u32 GetKeyCount(u32 track) const;
  const S_FACE_KEY* GetKeys(u32 track) const;
  u8 GetBasePose(u32 track) const { return m_data[28 + track]; }

  static void ResetState(const CFaceSequenceData* sequence, S_FACE_STATE* state);
  // Writes the matrices of the bones the poses name (mapped through the
  // group's skeleton) at `time` seconds, moving the cursors incrementally.
  // Tracks without keys, or whose base or key poses are not in `faces`, are
  // skipped; so are poses of another record type than the track's base.
  static void Evaluate(const CFaceSequenceData* sequence, S_FACE_STATE* state, S_FLOAT_MATRIX44* bones,
                       const S_MODEL_MESH_GROUP* group, const CFaceData* faces, f32 time);

 private:
  CFaceSequenceData() = default;
  ~CFaceSequenceData() override = default;

  IMemoryAllocator* m_allocator = nullptr;
  u8* m_data = nullptr;  // the 32-byte header, then the keys (in this allocation)
  f32 m_frameRate = 30;
};

// A model object with a face-pose set, a sequence and the sequence's state.
class CExpressiveModelObject : public CModelObject {
 public:
  CExpressiveModelObject() { state = {}; }
  ~CExpressiveModelObject() override { ReleaseFace(); }

  void SetFaceData(CFaceData* faceData);
  // A new sequence starts from its first keys.
  void SetFaceSequence(CFaceSequenceData* sequence);
  // The face set and the sequence, then what CModelObject releases.
  void ReleaseModelData() override;
  // Evaluates the sequence into this object's bone matrices.
  void EvaluateFace(f32 time);

  CFaceData* faceData = nullptr;
  CFaceSequenceData* sequence = nullptr;
  S_FACE_STATE state;

 private:
  void ReleaseFace();
};

}  // namespace orgl
