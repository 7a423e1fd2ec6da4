#include "game/battle/attachment_list.h"

#include <algorithm>
#include <cassert>
#include <iterator>
#include <cstring>
#include <memory>

#include "game/battle/character.h"
#include "game/battle/model/model_pools.h"
#include "game/battle/model/skeleton_matrices.h"

CVisualObjectPool* g_pVisualObjectPool = nullptr;

namespace {

// Model-set flags: drawn, shadow casting, out of the model update.
constexpr u32 kModelDrawnBits = (1u << 0) | (1u << 11);
constexpr u32 kModelExcluded = 1u << 15;
// A root scale within these bounds counts as none.
constexpr f32 kUnitScaleLow = 0.9999881f, kUnitScaleHigh = 1.0000119f;
// Attachment models that carry the two figure planes.
constexpr i32 kFigurePlaneModels[] = {87, 91, 123, 126, 1238, 1242, 1246, 1292, 1295, 1298};

template <typename T>
T LoadAt(const u8* bytes, size_t offset) {
  T v;
  std::memcpy(&v, bytes + offset, sizeof(T));
  return v;
}

// The afterimage takes the main model's joint matrices and the root of its
// first view block.
void CopyPose(CCharaModelSet* to, const CCharaModelSet& from) {
  to->blocks[0].root = from.blocks[0].root;
  if (!to->poseView.jointMatrices || !from.poseView.jointMatrices) return;
  const u32 n = std::min(to->poseView.jointCount, from.poseView.jointCount);
  std::memcpy(to->poseView.jointMatrices, from.poseView.jointMatrices, sizeof(orgl::S_FLOAT_MATRIX44) * n);
}

void HideModelSet(CCharaModelSet* model) {
  if (model) model->flags &= ~kModelDrawnBits;
}

void DetachModelSet(CCharaModelSet* model) {
  if (!model) return;
  model->flags |= kModelExcluded;
  HideModelSet(model);
}

}  // namespace

std::optional<AttachmentEntry> ReadAttachmentEntry(std::span<const u8> bytes) {
  if (bytes.size() < AttachmentEntry::kSize) return std::nullopt;
  const u8* b = bytes.data();
  AttachmentEntry e;
  e.key = LoadAt<u16>(b, 0);
  e.slot = LoadAt<i8>(b, 2);
  e.channel = LoadAt<i8>(b, 3);
  e.joint = LoadAt<i16>(b, 4);
  e.scale = LoadAt<f32>(b, 8);
  e.alpha = LoadAt<f32>(b, 12);
  e.flags = LoadAt<u8>(b, 16);
  e.defaultMotion = LoadAt<i16>(b, 18);
  return e;
}

std::optional<AttachmentOverride> FindAttachmentOverride(std::span<const u8> table, u16 key, i8 channel,
                                                         i8 stateId) {
  if (table.size() < AttachmentOverride::kTableHeader) return std::nullopt;
  const u32 count = LoadAt<u32>(table.data(), 0);
  // The count may claim more entries than the bytes hold: read only those.
  const size_t fit = (table.size() - AttachmentOverride::kTableHeader) / AttachmentOverride::kSize;
  const size_t n = count < fit ? count : fit;
  for (size_t i = 0; i < n; ++i) {
    const u8* e = table.data() + AttachmentOverride::kTableHeader + i * AttachmentOverride::kSize;
    if (LoadAt<u16>(e, 0) != key || LoadAt<i8>(e, 2) != stateId || LoadAt<u8>(e, 3) != static_cast<u8>(channel)) {
      continue;
    }
    AttachmentOverride o;
    o.key = key;
    o.stateId = stateId;
    o.channel = static_cast<u8>(channel);
    o.joint = LoadAt<u16>(e, 6);
    o.scale = LoadAt<f32>(e, 8);
    o.alpha = LoadAt<f32>(e, 12);
    return o;
  }
  return std::nullopt;
}

void CVisualObject::Release() {
  // A model set the object made goes back to the pools.
  CCharaVisual::Release();
  modelSet = nullptr;
  modelId = -1;
  inUse = false;
  ownerList = nullptr;
  descriptor = nullptr;
  override.reset();
}

void CVisualObject::LoadModel(const AttachmentEntry* entry, CAttachmentList* list, i32 id, u32 param) {
  if (!g_BattleWorldServices.attachmentModels || !g_BattleWorldServices.attachmentModels->IsModelLoaded(id)) return;
  // Its model set comes from the model pools; without them or the loaded
  // resources (tools, tests) the object records the model only.
  if (g_pModelPoolSet && g_BattleWorldServices.modelResources) {
    if (!CreateFromModelId(static_cast<u32>(id), false, false, param)) {
      Release();
      return;
    }
    if (std::find(std::begin(kFigurePlaneModels), std::end(kFigurePlaneModels), id) != std::end(kFigurePlaneModels))
      AcquireFigurePlanes();
  }
  modelId = static_cast<i16>(id);
  inUse = true;
  ownerList = list;
  descriptor = entry;
  override.reset();
}

u32 CVisualObject::Update(i8 stateId, u32 shown) {
  if (!modelSet || !ownerList || !descriptor) return 0;
  CCharaModelSet& set = *modelSet;
  const CCharacter* owner = ownerList->owner;
  if (stateId == 0) {
    override.reset();
  } else if (!override || override->stateId != stateId) {
    IAttachmentModelTable* table = g_BattleWorldServices.attachmentModels;
    override = table ? FindAttachmentOverride(table->GetOverrideTable(), descriptor->key, descriptor->channel, stateId)
                     : std::nullopt;
  }
  const i16 joint = override ? static_cast<i16>(override->joint) : descriptor->joint;
  const f32 alpha = override ? override->alpha : descriptor->alpha;
  const f32 scale = override ? override->scale : descriptor->scale;
  const bool hidden = joint < 0;
  const u32 standsIn = (descriptor->flags & AttachmentEntry::kFlagStandsInForBody) && !hidden ? 1 : 0;
  if (hidden) HideModelSet(&set);
  const CCharaModelSet* body = owner ? owner->GetModel() : nullptr;
  if (body && !(body->flags & kModelSetDrawn)) {
    HideModelSet(&set);
    return standsIn;
  }
  if (owner && (owner->m_kindFlags & kCharaKindWheel) && (owner->m_stateA & kCharaStateADefeated)) {
    HideModelSet(&set);
    return 0;
  }

  // The parent: the body, or the model of another slot.
  const CCharaVisual* parentVisual = owner ? &owner->m_bodyVisual : nullptr;
  const CCharaModelSet* parent = body;
  i32 parentJoint = joint;
  if (joint >= AttachmentEntry::kJointOfSlotBase) {
    const AttachmentJoint at = ResolveAttachmentJoint(joint);
    const bool inSlots = at.slot >= 0 && at.slot < static_cast<i32>(CAttachmentList::kSlotCount);
    parentVisual = inSlots ? ownerList->FindBySlot(at.slot) : nullptr;
    parent = inSlots ? ownerList->slotModels[at.slot] : nullptr;
    parentJoint = at.joint;
  }

  if (hidden) HideModelSet(&set);
  else if (shown) set.flags |= kModelDrawnBits;
  else set.flags &= ~kModelDrawnBits;

  SCharaViewBlock& block = set.DrawBlock();
  if (parent) {
    const SCharaViewBlock& from = parent->DrawBlock();
    block.state = from.state & ~kViewStateRelease;
    for (u32 v = 0; v < 2; ++v) {
      block.colour[v].w = from.colour[v].w * alpha;
      block.depth[v] = from.depth[v];
      block.axial[v] = from.axial[v];
    }
    block.bias = from.bias;
  } else {
    block.state = 0;
    block.colour[0].w = block.colour[1].w = alpha;
  }
  if (alpha < 1.0f) block.state |= ViewFaded(0) | ViewFaded(1);

  SCharaPoseView& view = set.poseView;
  if (!view.jointMatrices) {
    block.partMask = 0;
    return 0;
  }
  view.jointMatrices[0] = orgl::kIdentityMatrix;
  if (!parent || !parent->poseView.jointMatrices) {
    block.partMask = 0;
    return 0;
  }
  // A joint the parent does not map, or past its skeleton, gives the identity.
  orgl::S_FLOAT_MATRIX44 attach = orgl::kIdentityMatrix;
  const i32 mapped = parentVisual && parentJoint >= 0 ? parentVisual->GetSkeletonJoint(static_cast<u32>(parentJoint)) : -1;
  if (mapped >= 0 && static_cast<u32>(mapped) < parent->poseView.jointCount)
    attach = parent->poseView.jointMatrices[mapped];

  // No class motions are loaded: the model holds its bind pose, scaled at
  // the root.
  if (view.poseRecord && view.bindPose) {
    PoseJobContext ctx;
    ctx.poseView = &view;
    ctx.poseRecord = view.poseRecord;
    ctx.working = view.poseRecord->working;
    ctx.bindJointCount = view.bindJointCount;
    ctx.bindPose = view.bindPose;
    ResetPoseToBind(&ctx);
    for (f32& s : ctx.working[0].scale) s = scale;
    set.scaleMode = scale < kUnitScaleLow || scale > kUnitScaleHigh ? 1 : 0;
    BuildLocalMatrices(ctx, view.jointMatrices);
    BuildWorldMatrices(ctx, view.jointMatrices, attach, set.scaleMode, nullptr);
  }
  block.root = attach;
  block.culling = attach;
  block.partMask = ~0u;
  return standsIn;
}

void CAttachmentList::Update(f32 /*seconds*/) {
  CCharacter* character = owner;
  const i8 stateId = (flags & kFlagSpecialVariant) ? 1 : character ? static_cast<i8>(character->m_execution.phaseValueA) : 0;
  u32 standsIn = 0;
  for (CVisualObject* o = objects; o; o = o->next) standsIn |= o->Update(stateId, flags & kFlagShown);
  if (!character) return;
  if (standsIn) {
    character->m_stateA |= kCharaStateAKeepHidden;
    HideModelSet(character->m_bodyVisual.modelSet);
    HideModelSet(character->m_afterimageVisual.modelSet);
    flags |= kFlagBodyHidden;
  } else if (flags & kFlagBodyHidden) {
    character->m_stateA &= ~kCharaStateAKeepHidden;
    if (!(character->m_stateA & kCharaStateAEventHidden)) {
      if (CCharaModelSet* body = character->m_bodyVisual.modelSet) body->flags |= kModelDrawnBits;
      if (CCharaModelSet* second = character->m_afterimageVisual.modelSet) {
        second->flags |= kModelSetDrawn;
        second->flags &= ~kModelSetNearRange;
      }
    }
  }
}

void CVisualObject::CopyForAfterimage(const CVisualObject& main, const f32 colour[3], f32 alpha, bool copyPose) {
  if (!modelSet) return;
  CCharaModelSet& set = *modelSet;
  const CCharaModelSet* from = main.modelSet;
  SCharaViewBlock& block = set.DrawBlock();
  const bool live = from && !(set.flags & kModelExcluded) && !(from->flags & kModelExcluded) && (set.flags & kModelSetDrawn);
  if (!live) {
    block.partMask = 0;
    if (copyPose && from) CopyPose(&set, *from);
    return;
  }
  if (!set.poseView.jointMatrices) return;
  if (copyPose) CopyPose(&set, *from);
  const SCharaViewBlock& shown = from->DrawBlock();
  block.state = (shown.state | ViewFaded(0) | ViewFaded(1)) & ~(ViewPass(0) | ViewPass(1));
  block.state |= ViewOutOfNearRange(0) | ViewOutOfNearRange(1) | kViewStateHideSecond;
  block.partMask = shown.partMask;
  block.colour[0] = {colour[0], colour[1], colour[2], alpha};
  block.colour[1] = block.colour[0];
}

void CAttachmentList::BuildAfterimage(u8 style) {
  if (objects && afterimageObjects) {
    for (CVisualObject *m = objects, *a = afterimageObjects; m && a; m = m->next, a = a->next) {
      if (!a->modelSet) continue;
      a->modelSet->flags &= ~(kModelSetNearRange | kModelExcluded);
      a->modelSet->flags |= kModelSetDrawn;
      if (m->modelSet) CopyPose(a->modelSet, *m->modelSet);
    }
    return;
  }
  // An old chain goes back before a new one is taken, so none is lost.
  DropAfterimage(1);
  IAttachmentModelTable* table = g_BattleWorldServices.attachmentModels;
  if (!g_pVisualObjectPool || !table || !owner) return;
  const AttachmentEntry* entries[8] = {};
  const u32 n = std::min<u32>(table->CollectEntries(classId, entries), 8);
  afterimageObjects = n ? g_pVisualObjectPool->TakeChain(n) : nullptr;
  const CCharaModelSet* body = owner->GetModel();
  const bool bodyDrawn = body && (body->flags & kModelSetDrawn);
  CVisualObject* main = objects;
  u32 i = 0;
  for (CVisualObject* o = afterimageObjects; o; o = o->next, ++i, main = main ? main->next : nullptr) {
    const i32 id = table->GetEntryModelId(classId, i, listVariant);
    if (id >= 0) o->LoadModel(entries[i], this, id, modelParam);
    if (!o->modelSet) continue;
    CCharaModelSet& set = *o->modelSet;
    set.SetDrawOptionAll(style);
    const bool drawn = bodyDrawn && main && main->modelSet && (main->modelSet->flags & kModelSetDrawn);
    set.flags = drawn ? set.flags | kModelSetDrawn : set.flags & ~kModelSetDrawn;
    set.flags &= ~kModelSetNearRange;
  }
}

void CAttachmentList::UpdateAfterimage(const f32 colour[3], f32 alpha, f32 a, f32 b) {
  for (CVisualObject *m = objects, *o = afterimageObjects; m && o; m = m->next, o = o->next)
    o->CopyForAfterimage(*m, colour, alpha, b > a);
}

CVisualObjectPool* CVisualObjectPool::Create() {
  if (g_pVisualObjectPool) return g_pVisualObjectPool;
  std::unique_ptr<CVisualObjectPool> pool(new (std::nothrow) CVisualObjectPool);
  if (!pool) return nullptr;
  for (u32 i = 0; i < kCount; ++i) pool->m_objects[i].next = i + 1 < kCount ? &pool->m_objects[i + 1] : nullptr;
  pool->m_freeHead = &pool->m_objects[0];
  pool->m_freeCount = kCount;
  g_pVisualObjectPool = pool.release();
  return g_pVisualObjectPool;
}

void CVisualObjectPool::Destroy() {
  if (!g_pVisualObjectPool) return;
  for (CVisualObject& o : g_pVisualObjectPool->m_objects) {
    o.Release();
    o.next = nullptr;
  }
  delete g_pVisualObjectPool;
  g_pVisualObjectPool = nullptr;
}

CVisualObject* CVisualObjectPool::TakeChain(u32 n) {
  if (n == 0 || n > m_freeCount) return nullptr;
  CVisualObject* first = m_freeHead;
  CVisualObject* last = first;
  for (u32 i = 1; i < n; ++i) last = last->next;
  m_freeHead = last->next;
  last->next = nullptr;
  m_freeCount -= n;
  return first;
}

void CVisualObjectPool::GiveBack(CVisualObject* chain) {
  if (!chain) return;
  CVisualObject* last = chain;
  u32 n = 1;
  for (;; ++n) {
    last->Release();
    assert(last >= &m_objects[0] && last < &m_objects[0] + kCount);
    if (!last->next) break;
    last = last->next;
  }
  last->next = m_freeHead;
  m_freeHead = chain;
  m_freeCount += n;
  assert(m_freeCount <= kCount);
}

bool CAttachmentList::SetUp(CCharacter* character, u16 id, u16 variant, u32 param, bool hideNew) {
  assert(character);
  if (!g_pVisualObjectPool || !g_BattleWorldServices.attachmentModels) return false;
  classId = id;
  listVariant = variant;
  modelParam = param;
  afterimageObjects = nullptr;
  flags = 0;
  const AttachmentEntry* entries[8] = {};
  u32 n = g_BattleWorldServices.attachmentModels->CollectEntries(id, entries);
  if (n > 8) n = 8;
  const u16 type = character->m_shot.characterType;
  u32 total = n;
  if (id == 105 && type == 57) total = n + 1;
  if (id == 106 && (type == 27 || type == 44)) total = n + 2;
  if (id == 106 && type == 57) total = n + 1;
  if (total == 0) return true;
  objects = g_pVisualObjectPool->TakeChain(total);
  if (!objects) return false;
  for (CCharaModelSet*& s : slotModels) s = nullptr;
  classMotionTable = nullptr;
  classMotionCount = 0;
  objectCount = static_cast<u16>(total);
  owner = character;
  const AttachmentEntry* extra[8] = {};
  u32 extraCount = 0;
  u16 extraClass = id;
  if (id == 105 || id == 106) {
    if (id == 105 && type == 57) extraClass = 57;
    if (id == 106 && (type == 27 || type == 44 || type == 57)) extraClass = type;
    extraCount = g_BattleWorldServices.attachmentModels->CollectEntries(extraClass, extra);
    if (extraCount > 8) extraCount = 8;
  }
  u32 i = 0;
  for (CVisualObject* o = objects; o; o = o->next, ++i) {
    const AttachmentEntry* entry = nullptr;
    i32 modelId = -1;
    if (id == 105 || id == 106) {
      if (i == 0) {
        entry = n > 0 ? entries[0] : nullptr;
        modelId = entry ? g_BattleWorldServices.attachmentModels->GetEntryModelId(id, 0, 0) : -1;
      } else if (i - 1 < extraCount) {
        entry = extra[i - 1];
        modelId = g_BattleWorldServices.attachmentModels->GetEntryModelId(extraClass, i - 1, variant);
      }
    } else if (i < n) {
      entry = entries[i];
      modelId = g_BattleWorldServices.attachmentModels->GetEntryModelId(id, i, variant);
    }
    if (!entry || modelId < 0) continue;
    o->LoadModel(entry, this, modelId, param);
    if (entry->slot >= 0 && entry->slot < static_cast<i8>(kSlotCount) && o->modelSet) {
      slotModels[entry->slot] = o->modelSet;
      if (hideNew) HideModelSet(o->modelSet);
    }
  }
  flags |= kFlagSetUp;
  if (!hideNew) flags |= kFlagShown;
  if (variant == 65533) flags |= kFlagSpecialVariant;
  return true;
}

CVisualObject* CAttachmentList::FindBySlot(i32 slot) const {
  for (CVisualObject* o = objects; o; o = o->next) {
    if (!o->descriptor) return nullptr;
    if (o->descriptor->slot == slot) return o;
  }
  return nullptr;
}

void CAttachmentList::SetShown(u32 flag) {
  if (flag) {
    flags |= kFlagShown;
    return;
  }
  flags &= ~kFlagShown;
  if (!IsSetUp()) return;
  for (CVisualObject* o = objects; o; o = o->next) HideModelSet(o->modelSet);
  DropAfterimage(0);
}

void CAttachmentList::HideAll() {
  for (CVisualObject* o = objects; o; o = o->next) DetachModelSet(o->modelSet);
  for (CVisualObject* o = afterimageObjects; o; o = o->next) DetachModelSet(o->modelSet);
}

void CAttachmentList::DropAfterimage(u32 release) {
  if (!release) {
    for (CVisualObject* o = afterimageObjects; o; o = o->next) {
      if (!o->modelSet) continue;
      DetachModelSet(o->modelSet);
      o->modelSet->DrawBlock().partMask = 0;
      o->modelSet->DrawBlock().secondMask = 0;
    }
    return;
  }
  if (g_pVisualObjectPool) g_pVisualObjectPool->GiveBack(afterimageObjects);
  afterimageObjects = nullptr;
}

void CAttachmentList::ReleaseAll() {
  if (!g_pVisualObjectPool) return;
  g_pVisualObjectPool->GiveBack(afterimageObjects);
  g_pVisualObjectPool->GiveBack(objects);
  afterimageObjects = nullptr;
  objects = nullptr;
  objectCount = 0;
  flags = 0;
  for (CCharaModelSet*& s : slotModels) s = nullptr;
}
