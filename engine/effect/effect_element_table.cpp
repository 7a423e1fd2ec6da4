// EffectElementOperations: one row of 31 operations per element kind. Rows
// of kinds whose own operations are not built yet take the shared bodies
// where every kind shares them and the empty bodies elsewhere.
#include "engine/effect/effect_chain.h"
#include "engine/effect/effect_element.h"
#include "engine/effect/effect_group.h"
#include "engine/effect/effect_mesh.h"
#include "engine/effect/effect_ribbon.h"
#include "engine/effect/gpu_element.h"
#include "engine/effect/transform_tracker.h"

namespace orgl {
namespace {

// The bodies with nothing to do fill the slots a kind has no use for, so a call through a row
// needs no null test first. Their return values are the neutral answers: false, zero or a null
// pointer.
void ElementNoParticle(S_EFFECT_ELEMENT*, S_EFFECT_PARTICLE*, f32) {}
void ElementNoMessage(S_EFFECT_ELEMENT*, u32, const void*, void*) {}
void ElementNothing(S_EFFECT_ELEMENT*) {}
void ElementNoWalk(S_EFFECT_ELEMENT*, f32, bool) {}
void ElementNoDraw(S_EFFECT_ELEMENT*, IEffectEngine*, const CEffectCamera*) {}
void ElementNoParticleCall(S_EFFECT_ELEMENT*, S_EFFECT_PARTICLE*) {}
bool ElementFalse(S_EFFECT_ELEMENT*) { return false; }
u32 ElementZero(S_EFFECT_ELEMENT*) { return 0; }
u32 ElementFour(S_EFFECT_ELEMENT*) { return 4; }
u8* ElementNoColour(S_EFFECT_ELEMENT*, void*) { return nullptr; }
u32 ElementTwo(S_EFFECT_ELEMENT*) { return 2; }
u32 ElementUnregisteredKind(S_EFFECT_ELEMENT*) { return kUnregistered; }
// The offset is in bytes from the start of the record passed in, so the caller gets a pointer into
// that record and not a copy of the colour. Writing through it changes the record.
u8* ElementColourAt48(S_EFFECT_ELEMENT*, void* record) { return static_cast<u8*>(record) + 48; }
u8* ElementColourAt64(S_EFFECT_ELEMENT*, void* record) { return static_cast<u8*>(record) + 64; }
void* ElementNull(S_EFFECT_ELEMENT*) { return nullptr; }
// regionAction stores an offset and not a pointer, so the address is worked out again on each
// call.
void* ElementRegionAction(S_EFFECT_ELEMENT* e) { return ResolveOffset(&e->regionAction); }
void* ElementCollisionRecord(S_EFFECT_ELEMENT* e) { return CollisionRecordOf(e); }
// Returns true because having nothing to create counts as success. False would tell the caller
// that creation had failed.
bool ElementCreatesNothing(S_EFFECT_ELEMENT*, IMemoryAllocator*) { return true; }
void ElementReleasesNothing(S_EFFECT_ELEMENT*, IMemoryAllocator*) {}
void ElementNoBlock(S_EFFECT_ELEMENT*, S_POOL_BLOCK*) {}
void ElementNoStep(S_EFFECT_ELEMENT*, f32) {}
void ElementNoValue(S_EFFECT_ELEMENT*, u64) {}
void ElementNoGroup(S_EFFECT_ELEMENT*, void*) {}
bool ElementNoPass(S_EFFECT_ELEMENT*, void*, f32, u32) { return false; }
bool ElementNoPrepare(S_EFFECT_ELEMENT*, const CEffectCamera*, u32) { return false; }
void ElementNoGPUStep(S_EFFECT_ELEMENT*, const CEffectCamera*) {}
// Adapts CreateGpuResources to the slot's signature. The allocator is dropped because that
// function takes the element alone.
bool CreateGpuChildResources(S_EFFECT_ELEMENT* e, IMemoryAllocator*) { return CreateGpuResources(e); }
void ElementNoDispatch(S_EFFECT_ELEMENT*, void*, u32, const void*) {}

// The row every kind starts from: nothing kind-specific, nothing that reads
// the standard kind part.
constexpr S_ELEMENT_OPERATIONS kEmptyRow = {
    ElementNoParticle,      ElementNoMessage,       ElementNothing,        ElementNoWalk,         ElementNoDraw,
    ElementNothing,         ElementNothing,         ElementNoParticleCall, ElementNoParticleCall, ElementFalse,
    ElementZero,            ElementNoColour,        ElementNull,           ElementNull,           ElementZero,
    ElementCreatesNothing,  ElementReleasesNothing, ElementNoBlock,        ElementNoStep,         ElementNoValue,
    ElementNothing,         ElementNoGroup,         ElementFalse,          ElementNoValue,        ElementNoValue,
    ElementNoPass,          ElementNoPass,          ElementNoPrepare,      ElementNoGPUStep,      ElementNoDispatch,
    ElementNothing,
};

// Copies kEmptyRow and lays the kind's functions over it in steps, from the widely shared to the
// kind-specific. A later assignment replaces an earlier one, so the order of the blocks matters: a
// chain first takes ResetKind with the standard kinds and then ResetChainKind, and swapping those
// blocks would leave it with the wrong reset. A slot that no block sets keeps its empty body.
constexpr S_ELEMENT_OPERATIONS RowOf(u32 kind) {
  S_ELEMENT_OPERATIONS row = kEmptyRow;
  const bool group = kind == kElementGroup || kind == kElementGroupVariant;
  const bool gpuChild = kind == kElementGPUChildA || kind == kElementGPUChildB;
  // Groups free their own chain too (their children are theirs to release).
  row.releaseResources = ReleaseResources;
  // Groups are left out here because the group block further down sets its own version of each of
  // these slots.
  if (!group) {
    row.tagParticle = TagParticle;
    row.isBusy = IsBusy;
    // The mesh and the GPU children are skipped here and get ClearMeshRuntime and
    // CreateGpuChildResources in their own blocks.
    if (kind != kElementMesh) row.clearRuntime = ClearRuntime;
    if (!gpuChild) row.createResources = CreateResources;
    row.setCollisionGroup = SetCollisionGroup;
    row.hasCollision = HasCollision;
    row.setCollisionCallbackA = SetCollisionCallbackA;
    row.setCollisionCallbackB = SetCollisionCallbackB;
  }
  // The GPU children take their own stepping functions and are the only kinds with
  // dispatchGPUParticles. They keep the empty prepareDraw and onGPUStep. The other branch covers
  // groups as well as the plain kinds.
  if (gpuChild) {
    row.handleMessage = HandleGPUChildMessage;
    row.getCollisionKind = ElementUnregisteredKind;
    row.resetKind = ResetGpuChildKind;
    row.createResources = CreateGpuChildResources;
    row.updateStep = GpuChildUpdateStep;
    row.updateStepDeferred = GpuChildUpdateStepDeferred;
    row.dispatchGPUParticles = DispatchGpuAttributes;
  } else {
    row.updateStep = GpuUpdateStep;
    row.updateStepDeferred = GpuUpdateStepDeferred;
    row.prepareDraw = PrepareGpuDraw;
    row.onGPUStep = OnGpuStep;
  }
  // The kinds with the standard part and CPU particles.
  const bool ribbon = kind == kElementRibbon || kind == kElementRibbonLine || kind == kElementBlade;
  const bool standard = kind == kElementScreenQuad || kind == kElementRotatedQuad || kind == kElementAxisQuad ||
                        kind == kElementMesh || kind == kElementChain || kind == kElementLight || ribbon;
  if (standard) {
    row.updateParticle = UpdateParticle;
    row.updateParticles = UpdateParticles;
    row.resetKind = ResetKind;
    row.endOrphans = EndOrphans;
    row.bindMotionModule = BindMotionModule;
    row.getRegionAction = ElementRegionAction;
    row.updateRegion = UpdateRegion;
    row.getCollisionRecord = ElementCollisionRecord;
    row.getCollisionKind = GetCollisionKind;
    // The light differs from the other standard kinds here in its message handler alone. Its draw
    // function follows below.
    row.handleMessage = kind == kElementLight ? HandleLightMessage : HandleMessage;
  }
  // Depends on the numbering: each kind up to kElementAxisQuad is treated as a quad with four
  // vertices and its colour at byte 48. A new kind numbered below it would take these functions
  // too.
  if (kind <= kElementAxisQuad) {
    row.registerDraw = RegisterDraw;
    row.getVertexCount = ElementFour;
    row.getColour = ElementColourAt48;
  }
  if (kind == kElementLight) row.registerDraw = RegisterLightDraw;
  if (kind == kElementChain) {
    row.registerDraw = RegisterChainDraw;
    row.resetKind = ResetChainKind;
    row.setBatchCallbacks = SetBatchCallbacks;
  }
  // A group answers through its own functions in nearly every slot set here, and shares just the
  // collision record and collision kind lookups with the standard kinds. The variant keeps the
  // empty setMeshContainer.
  if (group) {
    row.updateParticle = UpdateGroupParticle;
    row.handleMessage = HandleGroupMessage;
    row.resetKind = ResetGroupKind;
    row.updateParticles = UpdateGroupParticles;
    row.registerDraw = RegisterGroupDraw;
    row.endOrphans = EndGroupOrphans;
    row.bindMotionModule = BindGroupMotionModule;
    row.refreshParticleAttributes = RefreshGroupParticle;
    row.tagParticle = TagGroupParticle;
    row.isBusy = IsGroupBusy;
    row.getColour = GroupColour;
    row.getRegionAction = GroupRegionAction;
    row.getCollisionRecord = ElementCollisionRecord;
    row.getCollisionKind = GetCollisionKind;
    row.createResources = CreateGroupResources;
    row.releaseResources = ReleaseGroupResources;
    row.updateRegion = UpdateGroupRegion;
    if (kind == kElementGroup) row.setMeshContainer = SetGroupMeshContainer;
    row.clearRuntime = ClearGroupRuntime;
    row.setCollisionGroup = SetGroupCollisionGroup;
    row.hasCollision = GroupHasCollision;
    row.setCollisionCallbackA = SetGroupCollisionCallbackA;
    row.setCollisionCallbackB = SetGroupCollisionCallbackB;
  }
  if (kind == kElementMesh || kind == kElementChain) row.getVertexCount = ElementTwo;
  if (kind == kElementMesh) {
    row.getColour = ElementColourAt48;
    row.registerDraw = RegisterMeshDraw;
    row.setMeshContainer = SetMeshContainer;
    row.clearRuntime = ClearMeshRuntime;
  }
  // Must follow the standard block, whose updateParticle and resetKind it replaces. The ribbon
  // kinds keep the shared UpdateParticles walk and HandleMessage from there.
  if (ribbon) {
    row.updateParticle = RibbonUpdateParticle;
    row.resetKind = RibbonResetKind;
    row.registerDraw = RibbonRegisterDraw;
    row.getVertexCount = RibbonGetVertexCount;
    row.getColour = RibbonGetColour;
    row.setBatchCallbacks = RibbonSetBatchCallbacks;
  }
  // A chain's colour lies 16 bytes further into its record than a quad's, at 64 and not 48.
  if (kind == kElementChain) row.getColour = ElementColourAt64;
  return row;
}

}  // namespace

// Indexed by element kind, so row n must be RowOf(n). If kElementKindCount grows without a new
// entry here, the array still compiles, but the added row holds null pointers and not the empty
// bodies. RowOf is constexpr, so the rows are constants and are ready before any dynamic
// initialiser runs.
const S_ELEMENT_OPERATIONS EffectElementOperations[kElementKindCount] = {
    RowOf(0), RowOf(1), RowOf(2), RowOf(3), RowOf(4), RowOf(5), RowOf(6),
    RowOf(7), RowOf(8), RowOf(9), RowOf(10), RowOf(11), RowOf(12),
};

}  // namespace orgl
