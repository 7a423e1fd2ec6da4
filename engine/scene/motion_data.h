#pragma once
// Skeletal motions of the two file formats. "_A1G": sets of bone tracks
// whose curves are cubic pieces over float end times, loaded whole and used
// in place (CMotionData). "_A2G": compressed tracks of rotation-vector,
// translation and scale groups whose keys pack cubic coefficients into
// 64-bit words with shared exponents over 16-bit frame times (CMotionData2),
// sampled in frames with 16 fraction bits.
//
// Both loaders check what the samplers will read: an A1G track is looked up
// through GetTrack, which refuses sets, tracks, curves and keys that do not
// lie in the data; an A2G file's tracks, groups and keys are checked whole
// at load.
#include "engine/core/maths.h"
#include "engine/core/memory.h"
#include "engine/core/resource.h"
#include "engine/core/stream.h"
#include "engine/scene/model_data.h"

namespace orgl {

// A bone's scale, rotation and translation: the layout of a skeleton's bone
// records. The rotation is a quaternion, Euler angles (A1G form 0) or, in
// rotation-vector poses, a rotation vector with w 0.
struct alignas(16) S_MOTION_POSE {
  S_FLOAT_VECTOR4 scale;
  S_FLOAT_VECTOR4 rotation;
  S_FLOAT_VECTOR4 translation;
};
static_assert(sizeof(S_MOTION_POSE) == 48);

// A track mapped to the object's root matrix.
constexpr u32 kMotionRootBone = 0xFFFFFFFFu;

// Rotation forms SampleBoneTrack reports.
constexpr u32 kRotationEuler = 0, kRotationQuaternion = 1;

// One track of an A1G set, checked to lie in the data with every curve.
struct S_MOTION_TRACK {
  const u8* start;  // the track's kind word
  u32 kind;
  u32 boneId;
  u32 curveCount;
};

class CMotionData : public CResource {
 public:
  static constexpr u32 kHeaderSize = 48;

  // Null on a short read, a wrong magic or version ("2400"-"5400"), a
  // negative duration once 1.1920929e-5 is taken off, a size below the
  // header, or a failed allocation. A null allocator is the system object's.
  static CMotionData* LoadFromStream(IInputStream* stream, IMemoryAllocator* allocator);
  void Destroy() override;

  f32 GetDuration() const;  // already reduced
  bool TracksCarryScale() const { return m_data[13] & 0x10; }
  bool RotationsAreQuaternions() const { return m_data[13] & 0x20; }
  const u8* GetData() const { return m_data; }
  u64 GetSize() const { return m_size; }

  // Tracks of a set (0 for a set outside the data), and one of them.
  u32 GetTrackCount(u32 set) const;
  [[nodiscard]] bool GetTrack(u32 set, u32 index, S_MOTION_TRACK* out) const;

  // Samples a bone track into `sample`; what the kind has no curves for
  // comes from `rest`. Returns the rotation form; kinds above 8 return
  // kRotationQuaternion at once and leave the sample alone.
  static u32 SampleBoneTrack(S_MOTION_POSE* sample, const S_MOTION_TRACK& track, const S_MOTION_POSE& rest, f32 time);
  // A transform track (kind 101 or 102) of a set, by index; false (outputs
  // unchanged) for other kinds or a track outside the data.
  bool SampleTransform(u32 set, S_FLOAT_VECTOR4* a, S_FLOAT_VECTOR4* b, f32* c, f32* d, f32* e, u32 track,
                       f32 time) const;

 private:
  CMotionData() = default;
  ~CMotionData() override = default;
  bool Inside(u64 offset, u64 bytes) const { return offset <= m_size && bytes <= m_size - offset; }

  IMemoryAllocator* m_allocator = nullptr;
  u8* m_data = nullptr;  // the file; the object follows it
  u64 m_size = 0;
};

// Curves of each A1G track kind (0 for kinds that are not tracks).
u32 MotionCurveCount(u32 kind);
// The value of a curve at `time`, clamped into its keys; 0 for a curve
// without keys.
f32 EvaluateMotionCurve(const S_MOTION_TRACK& track, u32 curve, f32 time);

// ---- A2G

// A rotation vector v: the rotation about v/|v| by |v|.
void RotationVectorToQuat(S_FLOAT_QUATERNION* out, const S_FLOAT_VECTOR4* v);
void QuatToRotationVector(S_FLOAT_VECTOR4* out, const S_FLOAT_QUATERNION* q);
void RotationVectorToMatrix(S_FLOAT_MATRIX44* out, const S_FLOAT_VECTOR4* v);

class CMotionData2 : public CResource {
 public:
  static constexpr u32 kKeySize = 32;
  enum : u16 { eGROUP_ROTATION, eGROUP_TRANSLATION, eGROUP_SCALE };

  // Null on a short read, a wrong magic or version ("0100"-"0400"), a track
  // whose groups (1 to 3) or keys lie outside their blocks, or a failed
  // allocation. A null allocator is the system object's. With `available`
  // (the stream's bytes), a header whose tracks, groups and keys need more
  // is refused before anything is allocated.
  static CMotionData2* LoadFromStream(IInputStream* stream, IMemoryAllocator* allocator,
                                      u64 available = ~u64{0});
  void Destroy() override;

  // Seconds as a frame time with 16 fraction bits, clamped to [0, frames].
  u32 FrameTime(f32 seconds) const;
  f32 GetKeyRate() const { return m_keyRate; }
  u32 GetFrameCount() const { return m_frameCount; }
  u32 GetBoneIdKind() const { return m_boneIdKind; }
  u32 GetTrackCount() const { return m_trackCount; }
  u32 GetFlags() const { return m_flags; }
  // Bytes from the track table to the end of the keys, and of the part
  // before the keys (track table and groups).
  u64 GetDataSpan() const { return GetFirstSectionSpan() + u64{m_keyCount} * kKeySize; }
  u64 GetFirstSectionSpan() const { return static_cast<u64>(m_keys - reinterpret_cast<const u8*>(m_tracks)); }
  u32 GetTrackBone(u32 track) const { return m_tracks[track] >> 4 & 0xFFF; }
  // With bone-id kind 0 the tracks stop at the first id at or above the
  // skeleton's local bone count; other kinds use every track.
  u32 CountTracks(u32 localBones) const;
  // The bone a track drives in `skeleton`: with bone-id kind 0 its local
  // index (false at or above the local bone count), otherwise its id mapped
  // through the skeleton's map, kMotionRootBone for the root matrix (false
  // for an id the map does not hold).
  [[nodiscard]] bool ResolveTrackBone(u32 track, const S_MODEL_SKELETON& skeleton, u32* bone) const;

  // c0 + c1 s + c2 s² + c3 s³ with s = local / length (0 for an empty
  // segment), per component, from a 32-byte key.
  static void DecodeKey(f32* out, const u8* key, f32 local, f32 length);
  // A curve group (an address inside this motion's group block) at a frame
  // time.
  void EvaluateCurveGroup(f32* out, const u8* group, u32 time) const;

  // The samplers of track `track` at frame time `time`. Those with a rest
  // record take groups the track lacks from it; the blending ones blend by
  // `weight`.
  void SamplePoseWithRest(S_MOTION_POSE* pose, u32 track, u32 time, const S_MOTION_POSE& rest) const;
  void SampleBlendPoseWithRest(S_MOTION_POSE* pose, u32 track, u32 time, const S_MOTION_POSE& rest, f32 weight) const;
  void SampleLogPoseWithRest(S_MOTION_POSE* pose, u32 track, u32 time, const S_MOTION_POSE& rest) const;
  void SampleBlendLogPose(S_MOTION_POSE* pose, u32 track, u32 time, const S_MOTION_POSE& rest, f32 weight) const;
  void SampleMatrix(S_FLOAT_MATRIX44* out, u32 track, u32 time, const S_MOTION_POSE& rest) const;
  void SamplePose(S_MOTION_POSE* pose, u32 track, u32 time) const;
  void SampleBlendPose(S_MOTION_POSE* pose, u32 track, u32 time, f32 weight) const;

 private:
  struct S_SAMPLED {
    bool has[3];
    S_FLOAT_VECTOR4 value[3];  // rotation vector, translation, scale
  };
  CMotionData2() = default;
  ~CMotionData2() override = default;
  void Sample(u32 track, u32 time, S_SAMPLED* out) const;

  IMemoryAllocator* m_allocator = nullptr;
  f32 m_keyRate = 0;
  u16 m_frameCount = 0;
  u16 m_boneIdKind = 0;
  u32 m_trackCount = 0;
  u32 m_mappingFlag = 0;  // 0x7FFFFFFF when bone ids are mapped
  u16 m_flags = 0;
  u32 m_groupBytes = 0;
  u32 m_keyCount = 0;
  const u32* m_tracks = nullptr;
  const u8* m_groups = nullptr;
  const u8* m_keys = nullptr;
};

}  // namespace orgl
