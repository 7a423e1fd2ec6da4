#pragma once
// Effect elements: the records of an effect body that own particles and turn
// them into draw items. An element's kind selects one row of
// `EffectElementOperations`; the particle effect drives elements only through
// that table. The element record is file data: `CheckElementRecord` must
// accept it before any operation runs on it.
#include <cstddef>

#include "engine/core/effect_channel.h"
#include "engine/core/maths.h"
#include "engine/effect/particle_memory.h"
#include "engine/effect/particle_module.h"

namespace orgl {

class CEffectCamera;
class CEffectContainer;
class IMemoryAllocator;
class IModelAttachment;
struct S_EFFECT_PARAM;

constexpr u32 kElementKindCount = 13;
constexpr u32 kElementOperationCount = 31;
constexpr u32 kParticleAttributeCount = 61;

// Element flags (offset 8).
constexpr u32 kElementBlendMask = 0xF;
constexpr u32 kElementWasReset = 1u << 4;
constexpr u32 kElementRunsUpdate = 1u << 5;
constexpr u32 kElementNoCreationPool = 1u << 6;
constexpr u32 kElementGrowStandalone = 1u << 7;
constexpr u32 kElementGrowFromMemory = 1u << 8;
constexpr u32 kElementOnGPU = 1u << 9;
constexpr u32 kElementClearGPUBuffer = 1u << 11;

// Element flags 2 (offset 528).
constexpr u32 kEndAtLife = 1u << 0;
constexpr u32 kEndBelowAlpha = 1u << 1;
constexpr u32 kEndOutsideView = 1u << 3;
constexpr u32 kEndOrphans = 1u << 4;
constexpr u32 kDrawnFollowsAlpha = 1u << 16;

// Particle flags (u16 at +6).
constexpr u16 kParticleTagged = 1u << 0;
constexpr u16 kParticleDrawn = 1u << 1;
constexpr u16 kParticleAlive = 1u << 2;
constexpr u16 kParticleMotionFrozen = 1u << 4;
constexpr u16 kParticleRemoveBody = 1u << 5;

// Attribute ids the element code reads.
constexpr u32 kAttrMatrix = 5;
constexpr u32 kAttrPosition = 6;
constexpr u32 kAttrOwningEmitter = 27;
constexpr u32 kAttrAlpha = 39;
constexpr u32 kAttrSlotHash = 57;
constexpr u32 kAttrCollisionBody = 58;
constexpr u32 kAttrCollisionId = 59;  // and 60

constexpr i32 kAttributeAbsent = -1;
constexpr u32 kUnregistered = 0xFFFFFFFFu;

// Element kinds.
enum : u32 {
  kElementScreenQuad = 0,
  kElementRotatedQuad = 1,
  kElementAxisQuad = 2,
  kElementGroup = 3,
  kElementMesh = 7,
  kElementGroupVariant = 8,
  kElementChain = 9,
  kElementGPUChildA = 10,
  kElementGPUChildB = 11,
  kElementLight = 12,
};

// The head of the record a particle's owning-emitter attribute points at
// (an emitter, or a group particle's tracker head).
struct S_PARTICLE_OWNER {
  u32 word0;
  u16 state;  // above 1: ended
  u16 word6;
  u32 liveCount;
};
constexpr u16 kOwnerEnding = 2;

using ParticleCallback = void (*)(struct S_EFFECT_ELEMENT* element, void* particle, f32 step);

// The element record, laid out as the effect body holds it; fields from 344
// on are run-time space the data reserves (zero in the file).
struct S_EFFECT_ELEMENT {
  u32 field0;
  u32 kind;
  u32 flags;
  u32 particleCount;
  u32 blockMultiplier;
  i32 params;        // -> parameter block P (u32 stride at P+0)
  i32 body;          // -> the effect body holding this element
  i32 initialisers;  // -> u32 count, then {i16 initialiser, i16 attribute} pairs
  i32 attributeOffsets[kParticleAttributeCount];
  u8 moduleData[68];
  u32 collisionSlot;
  i32 nextGpuElement;
  S_PARTICLE_NODE* memory;
  S_POOL_BLOCK* firstBlock;
  S_POOL_BLOCK* cursor;
  u64 clearedOnReset;
  ParticleCallback particleCallback;
  void* particleCallbackData;
  void* message9[2];
  void* collisionGroup;
  void* collisionCallbackA;
  void* collisionCallbackB;
  void* gpuManager;
  void* gpuParticleBuffer;
  void* gpuDrawBuffer;
  u8 reserved464[16];
  u8 gpuEmission[24];
  u8 reserved504[8];
  // The standard kind part (kinds 0, 1, 2, 7, 9, 12).
  i32 texturePattern;
  i32 motionModule;
  u32 firstListCount;
  i32 firstList;
  u32 flags2;
  u32 secondListCount;
  i32 secondList;
  i32 regionAction;
  i32 collisionRecord;
};
static_assert(offsetof(S_EFFECT_ELEMENT, attributeOffsets) == 32);
static_assert(offsetof(S_EFFECT_ELEMENT, collisionSlot) == 344);
static_assert(offsetof(S_EFFECT_ELEMENT, memory) == 352);
static_assert(offsetof(S_EFFECT_ELEMENT, particleCallback) == 384);
static_assert(offsetof(S_EFFECT_ELEMENT, collisionGroup) == 416);
static_assert(offsetof(S_EFFECT_ELEMENT, gpuManager) == 440);
static_assert(offsetof(S_EFFECT_ELEMENT, gpuEmission) == 480);
static_assert(offsetof(S_EFFECT_ELEMENT, texturePattern) == 512);
static_assert(offsetof(S_EFFECT_ELEMENT, collisionRecord) == 544);
// Bytes of the common part every kind has, and of the standard layout.
constexpr u32 kElementCommonSize = 504;
constexpr u32 kElementStandardSize = offsetof(S_EFFECT_ELEMENT, collisionRecord) + 4;

// The fixed part of a particle record (its size is P+0).
struct S_EFFECT_PARTICLE {
  u8 head[6];
  u16 flags;
  S_EFFECT_PARTICLE* prev;
  S_EFFECT_PARTICLE* next;
  u8 tail[8];
  u8 drawState[16];  // draw item from +32
  u32 colour;        // byte 3 alpha
  f32 width;
  f32 height;
  f32 extra;
  f32 uv[4];
  f32 body[4][4];  // +80: centre, or the axis quad's rows (8-byte aligned: copy out)
};
static_assert(offsetof(S_EFFECT_PARTICLE, colour) == 48);
static_assert(offsetof(S_EFFECT_PARTICLE, uv) == 64);
static_assert(offsetof(S_EFFECT_PARTICLE, body) == 80);

// Where the particle update finds a kind's tail fields; -1 when absent.
struct S_PARTICLE_LAYOUT {
  i32 patternState;
  i32 frame;
  i32 life;
  i32 age;
  i32 uv;
  i32 alphaByte;  // -1: the alpha attribute (kind 12)
  u32 minStride;  // bytes the fields above need
};
// The layout of kinds 0, 1, 2, 7, 9 and 12; null for the others.
const S_PARTICLE_LAYOUT* ParticleLayoutOf(u32 kind);

// The operation table.
struct S_ELEMENT_OPERATIONS {
  void (*updateParticle)(S_EFFECT_ELEMENT*, S_EFFECT_PARTICLE*, f32);
  void (*handleMessage)(S_EFFECT_ELEMENT*, u32, const void*, void*);
  void (*resetKind)(S_EFFECT_ELEMENT*);
  void (*updateParticles)(S_EFFECT_ELEMENT*, f32, bool);
  void (*registerDraw)(S_EFFECT_ELEMENT*, IEffectEngine*, const CEffectCamera*);
  void (*endOrphans)(S_EFFECT_ELEMENT*);
  void (*bindMotionModule)(S_EFFECT_ELEMENT*);
  void (*refreshParticleAttributes)(S_EFFECT_ELEMENT*, S_EFFECT_PARTICLE*);
  void (*tagParticle)(S_EFFECT_ELEMENT*, S_EFFECT_PARTICLE*);
  bool (*isBusy)(S_EFFECT_ELEMENT*);
  u32 (*getVertexCount)(S_EFFECT_ELEMENT*);
  u8* (*getColour)(S_EFFECT_ELEMENT*, void*);
  void* (*getRegionAction)(S_EFFECT_ELEMENT*);
  void* (*getCollisionRecord)(S_EFFECT_ELEMENT*);
  u32 (*getCollisionKind)(S_EFFECT_ELEMENT*);
  bool (*createResources)(S_EFFECT_ELEMENT*, IMemoryAllocator*);
  void (*releaseResources)(S_EFFECT_ELEMENT*, IMemoryAllocator*);
  void (*setBatchCallbacks)(S_EFFECT_ELEMENT*, S_POOL_BLOCK*);
  void (*updateRegion)(S_EFFECT_ELEMENT*, f32);
  void (*setMeshContainer)(S_EFFECT_ELEMENT*, u64);
  void (*clearRuntime)(S_EFFECT_ELEMENT*);
  void (*setCollisionGroup)(S_EFFECT_ELEMENT*, void*);
  bool (*hasCollision)(S_EFFECT_ELEMENT*);
  void (*setCollisionCallbackA)(S_EFFECT_ELEMENT*, u64);
  void (*setCollisionCallbackB)(S_EFFECT_ELEMENT*, u64);
  bool (*updateStep)(S_EFFECT_ELEMENT*, void*, f32, u32);
  bool (*updateStepDeferred)(S_EFFECT_ELEMENT*, void*, f32, u32);
  bool (*prepareDraw)(S_EFFECT_ELEMENT*, const CEffectCamera*, u32);
  void (*onGPUStep)(S_EFFECT_ELEMENT*, const CEffectCamera*);
  void (*dispatchGPUParticles)(S_EFFECT_ELEMENT*, void*, u32, const void*);
  void (*op30)(S_EFFECT_ELEMENT*);
};
static_assert(sizeof(S_ELEMENT_OPERATIONS) == kElementOperationCount * sizeof(void*));

extern const S_ELEMENT_OPERATIONS EffectElementOperations[kElementKindCount];
inline const S_ELEMENT_OPERATIONS& OperationsOf(const S_EFFECT_ELEMENT* element) {
  return EffectElementOperations[element->kind];
}

// Body and particle fields are only 4- or 8-byte aligned: copied in and out.
template <class T>
T LoadField(const void* at) {
  T v;
  std::memcpy(&v, at, sizeof v);
  return v;
}
template <class T>
void StoreField(void* at, const T& v) {
  std::memcpy(at, &v, sizeof v);
}

// Accessors of the data the element refers to.
inline u8* ElementParams(S_EFFECT_ELEMENT* e) { return ResolveOffset(&e->params); }
inline u32 ElementStride(S_EFFECT_ELEMENT* e) {
  u32 stride;
  std::memcpy(&stride, ElementParams(e), sizeof stride);
  return stride;
}
inline bool HasAttribute(const S_EFFECT_ELEMENT* e, u32 id) { return e->attributeOffsets[id] != kAttributeAbsent; }
inline u8* ParticleAttribute(const S_EFFECT_ELEMENT* e, void* particle, u32 id) {
  return static_cast<u8*>(particle) + e->attributeOffsets[id];
}

// Every particle of the live lists, block by block; `fn` may end the
// particle it is given.
template <class Fn>
void ForEachLiveParticle(S_EFFECT_ELEMENT* e, Fn&& fn) {
  for (S_POOL_BLOCK* block = e->firstBlock; block; block = block->next) {
    auto* p = reinterpret_cast<S_EFFECT_PARTICLE*>(block->firstLive);
    while (p) {
      S_EFFECT_PARTICLE* next = p->next;
      fn(p, block);
      p = next;
    }
  }
}

// Bytes of the parameter block a kind's code and messages use.
u32 ElementParamsSize(u32 kind);

// The body check: every offset the element and its modules hold resolves
// inside [body, body + size), attribute offsets fit the stride, kinds are
// within their tables and the pool fits a block. The element lies inside
// the body.
// Nothing the code reads for strides, kinds or counts may lie where it
// writes while running (the record itself, module flags, bound rows).
[[nodiscard]] bool CheckElementRecord(const u8* body, u64 size, const S_EFFECT_ELEMENT* element);
// Every element of a body: each checked, none overlapping another, and none
// reading inside another's record.
[[nodiscard]] bool CheckElementRecords(const u8* body, u64 size, const S_EFFECT_ELEMENT* const* elements, u32 count);

// A field tree an owner (a group element, the particle effect) holds: in
// the body, kinds known, no cycles, and nothing it reads where it or its
// modules write. As for elements, check before the effect pointer is set.
struct S_FORCE_FIELD;
[[nodiscard]] bool CheckFieldTree(const u8* body, u64 size, const S_FORCE_FIELD* field);
// A vector source (field-force record) or force term at `at` inside the
// body, with its children and fields; `readsBody` tells whether it reads the
// run-time words of the element's body.
[[nodiscard]] bool CheckVectorSourceRecord(const u8* body, u64 size, u64 at, bool* readsBody);
[[nodiscard]] bool CheckForceTermRecord(const u8* body, u64 size, u64 at, bool* readsBody);

// Run-time words of the particle effect body that modules and region
// actions read: the fade factor and the 64-bit pointer of the owning effect.
constexpr u32 kBodyFadeFactorOffset = 52;
constexpr u32 kBodyEffectOffset = 56;
constexpr u32 kBodyRunTimeEnd = 64;
// 1.0 without a body.
f32 EffectBodyFadeFactor(const u8* body);
// The attach list: the second container of the body's effect, or null.
CEffectContainer* EffectAttachList(const u8* body);
// Attachment `index` of that container; null for a negative index or none.
IModelAttachment* GetEffectAttachment(const u8* body, i32 index);
inline u8* ElementBody(S_EFFECT_ELEMENT* e) { return ResolveOffset(&e->body); }

// Element routines shared by every kind.
S_EFFECT_PARTICLE* EmitParticle(S_EFFECT_ELEMENT* element, f32 stepRemainder);
[[nodiscard]] S_EFFECT_PARTICLE* AllocateParticle(S_EFFECT_ELEMENT* element);
[[nodiscard]] S_POOL_BLOCK* TakePoolMemory(S_PARTICLE_NODE* root, u32 bytes);
void AppendBlock(S_POOL_BLOCK* first, S_POOL_BLOCK* block);
void EndParticle(S_EFFECT_ELEMENT* element, S_EFFECT_PARTICLE* particle, S_POOL_BLOCK* block);
void ResetElement(S_EFFECT_ELEMENT* element);
void ReleasePools(S_EFFECT_ELEMENT* element);
void GetParticleCounts(S_EFFECT_ELEMENT* element, u32* live, u32* size);
void InitTransformTracker(void* tracker);

// Shared operations.
void ResetKind(S_EFFECT_ELEMENT* element);
bool IsBusy(S_EFFECT_ELEMENT* element);
bool CreateResources(S_EFFECT_ELEMENT* element, IMemoryAllocator* allocator);
void ReleaseResources(S_EFFECT_ELEMENT* element, IMemoryAllocator* allocator);
void ClearRuntime(S_EFFECT_ELEMENT* element);
void TagParticle(S_EFFECT_ELEMENT* element, S_EFFECT_PARTICLE* particle);

void BindMotionModule(S_EFFECT_ELEMENT* element);
void EndOrphans(S_EFFECT_ELEMENT* element);

// Messages. A command is code (byte 0), target class (byte 1) and element
// index (byte 3); codes 6, 16 and 17 carry a pointer to a parameter record.
enum : u32 {
  kMessageRunUpdate = 0,
  kMessageReset = 1,
  kMessageColour = 6,
  kMessageParticleCallback = 8,
  kMessagePointers = 9,
  kMessageCollision = 10,
  kMessageSetDrawParams = 16,
  kMessageGetDrawParams = 17,
};
constexpr u32 kClassElementDefaults = 147;
constexpr u32 MessageCommand(u32 code, u32 targetClass, u32 index = 255) {
  return code | targetClass << 8 | index << 24;
}
// The value of message 10.
struct S_COLLISION_MESSAGE {
  u32 subCode;  // 0 group, 1 callback A, 2 callback B
  u64 argument;
};

// Operation 1 of kinds 0, 1, 2, 7 and 9; the GPU children's and the light's.
void HandleMessage(S_EFFECT_ELEMENT* element, u32 command, const void* value, void* entry);
void HandleGPUChildMessage(S_EFFECT_ELEMENT* element, u32 command, const void* value, void* entry);
void HandleLightMessage(S_EFFECT_ELEMENT* element, u32 command, const void* value, void* entry);
void HandleCommonMessage(S_EFFECT_ELEMENT* element, u32 command, const void* value);
// Codes 16 and 17 of the kinds with draw parameters; false for other codes
// and kinds.
bool HandleDrawParamsMessage(S_EFFECT_ELEMENT* element, u32 command, const void* value);

enum EColourChannel : u32 { kChannelRed, kChannelGreen, kChannelBlue, kChannelAlpha };
// Sub-codes 0-33 of the colour message to attribute ids; -1 none.
extern const i8 ColourMessageAttributes[34];
void SetDefaultColour(S_EFFECT_ELEMENT* element, S_EFFECT_PARAM* value);
void SetColour(S_EFFECT_ELEMENT* element, S_EFFECT_PARAM* value);
void SetColourChannel(S_EFFECT_ELEMENT* element, EColourChannel channel, u8 oldValue, u8 newValue);
void ChangeParticleTextureSlot(S_EFFECT_ELEMENT* element, u16 difference);

// The 16-byte draw state at P+32 and the head of a draw-parameter record.
struct S_DRAW_STATE {
  u16 itemType;
  u16 flags;
  u8 kept[4];
  u16 drawKind;
  u16 vertexKind;
  u16 textureSlot;
  u8 shading;
  u8 extra;
};
static_assert(sizeof(S_DRAW_STATE) == 16);
struct S_DRAW_PARAMS_HEAD {
  u32 shadingIndex;
  f32 scale;
  u32 drawKind;
  u32 vertexKind;
  u32 extra;
  u32 textureSlot;
};
static_assert(sizeof(S_DRAW_PARAMS_HEAD) == 24);
constexpr u32 kScaleSteps = 21;
extern const u8 ShadingScaleTable[kScaleSteps];
bool IsScaleVertexKind(u32 vertexKind);
void DrawStateFromParams(S_DRAW_STATE* state, const S_DRAW_PARAMS_HEAD* params);
void ParamsFromDrawState(S_DRAW_PARAMS_HEAD* params, const S_DRAW_STATE* state);
u32 BlendIndexFromFlags(u32 blendFlags);
u32 BlendFlagsFromIndex(u32 index);

// Particle collision (the world and groups: effect_collision.h).
u8* CollisionRecordOf(S_EFFECT_ELEMENT* element);
u32 GetCollisionKind(S_EFFECT_ELEMENT* element);
bool HasCollision(S_EFFECT_ELEMENT* element);
void SetCollisionGroup(S_EFFECT_ELEMENT* element, void* group);
void SetCollisionCallbackA(S_EFFECT_ELEMENT* element, u64 callback);
void SetCollisionCallbackB(S_EFFECT_ELEMENT* element, u64 callback);
void ReleaseCollision(S_EFFECT_ELEMENT* element, bool unregister);
// The initialiser of the collision-body attribute.
void CreateCollisionBody(S_EFFECT_ELEMENT* element, S_EFFECT_PARTICLE* particle);
void SyncCollisionBody(S_EFFECT_ELEMENT* element, S_EFFECT_PARTICLE* particle);
// Removes and destroys the particle's body, if it has one.
void DropCollisionBody(S_EFFECT_ELEMENT* element, S_EFFECT_PARTICLE* particle);

// The particle update of the kinds with CPU particles, and the quad kinds'
// view tests.
void UpdateParticle(S_EFFECT_ELEMENT* element, S_EFFECT_PARTICLE* particle, f32 step);
void UpdateParticles(S_EFFECT_ELEMENT* element, f32 step, bool withRegion);
void RegisterDraw(S_EFFECT_ELEMENT* element, IEffectEngine* reg, const CEffectCamera* camera);

// The depth key cap of axis quads.
constexpr f32 kAxisQuadKeyCap = 0.9999881f;

}  // namespace orgl
