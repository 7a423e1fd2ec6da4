#pragma once
// A custom character's body shape: one of twelve body records reshaped by
// the record's body values and face sliders into a bone set (scale, offset
// and rotation of the 120 adjustable bones), which the character's model set
// applies when it poses the skeleton. Bone sets come from a pool of 32 made
// at game initialisation.
#include "engine/core/maths.h"
#include "engine/core/memory.h"
#include "game/render/custom_chara.h"

constexpr u32 kBodyBones = 120;
constexpr u32 kBodyRecords = 12;
constexpr u32 kProportionRows = 8;
constexpr u32 kFaceSliders = 26;
constexpr u32 kFaceAdjustments = 100;
constexpr u32 kBoneSetPoolCapacity = 32;

struct SBoneSet {
  orgl::S_FLOAT_VECTOR4 scale[kBodyBones];
  orgl::S_FLOAT_VECTOR4 offset[kBodyBones];    // w 0
  orgl::S_FLOAT_VECTOR4 rotation[kBodyBones];  // w 0
  SBoneSet* next;
  SBoneSet* prev;
};

struct SBodyRecord {
  orgl::S_FLOAT_VECTOR4 scale[kBodyBones];
  orgl::S_FLOAT_VECTOR4 offset[kBodyBones];
  orgl::S_FLOAT_VECTOR4 rotation[kBodyBones];
  f32 extra[12];  // extra[1]: the body's height factor
};

// One face adjustment: scale, offset and rotation triples.
struct SFaceAdjustment {
  f32 scale[3];
  f32 offset[3];
  f32 rotation[3];
};

// The data tables of the body shape. Face adjustments are stored slider by
// slider, each slider's positive entries (one per listed bone) before its
// negative ones.
struct SBodyShapeTables {
  SBodyRecord body[kBodyRecords];
  f32 proportion[kProportionRows][kBodyBones][3];
  SFaceAdjustment face[kFaceAdjustments];
};

// The tables in use: the built-in ones (neutral bones, the body height
// factors, the face adjustments the game fixes, the others neutral) until
// the game's are set.
const SBodyShapeTables& GetBodyShapeTables();
void SetBodyShapeTables(const SBodyShapeTables& tables);
void ResetBodyShapeTables();

// Index of the first adjustment of slider i (its positive entries) and the
// slider's bone list.
u32 GetFaceAdjustmentIndex(u32 slider);
u32 GetFaceSliderBones(u32 slider, const u8** bones);

void BuildBodyShape(const SCustomChara& record, SBoneSet& set);
// The mirror partner of a bone, or -1.
i32 GetMirrorBone(u32 bone);
f32 GetCustomCharaHeightScale(const SCustomChara& record);

// ---- the bone-set pool
class CBoneSetPool {
 public:
  orgl::IMemoryAllocator* allocator = nullptr;
  SBoneSet* block = nullptr;
  SBoneSet* usedHead = nullptr;
  SBoneSet* usedTail = nullptr;
  SBoneSet* freeHead = nullptr;
  u32 used = 0;
  u32 capacity = 0;
};

extern CBoneSetPool* g_pBoneSetPool;

// Start-up, in this order; false when the memory cannot be had. The pool
// comes from the game's main heap.
[[nodiscard]] bool CreateBoneSetPool();
[[nodiscard]] bool InitBoneSetPool();
// Shut-down, in this order; each does nothing without a pool.
void TermBoneSetPool();
void DestroyBoneSetPool();

// Null when every set is in use (or without a pool).
[[nodiscard]] SBoneSet* AcquireBoneSet(CBoneSetPool* pool);
// A set that is not in use is ignored.
void ReleaseBoneSet(CBoneSetPool* pool, SBoneSet* set);
