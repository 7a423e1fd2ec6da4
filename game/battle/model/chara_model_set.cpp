/*
 * Runs a character's body, parts and second instances as one set and turns them into draw entries.
 * Submission walks the shown parts, puts the set's draw tag and shared resource on each, and
 * appends them to a CCharaDrawList, which copies the colour, builds or shares a mesh and forwards
 * it to an open render list. The rest passes values on to the models, filters masks by detail
 * level, steps the fades of each view and sorts sets by depth. The body must be in slot 0 before
 * BindBodyModel, and RefreshPartKeys must run before parts are submitted under their own keys.
 */
#include "game/battle/model/chara_model_set.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <vector>

#include "game/battle/model/chara_model.h"

// Missing data or groups count as 0 levels, so the masks that ask for more levels than a given one
// drop such a model.
u32 GetSecondaryLevelCount(const orgl::CModelData* data) {
  const orgl::S_MODEL_MESH_GROUPS* groups = data ? data->GetMeshGroups() : nullptr;
  return groups ? groups->kind1 : 0;
}

u32 GetPrimaryLevelCount(const orgl::CModelData* data) {
  const orgl::S_MODEL_MESH_GROUPS* groups = data ? data->GetMeshGroups() : nullptr;
  return groups ? groups->kind0 : 0;
}

// Only the counters are reset; old entries stay in the buffer until they are overwritten. With a
// null target the entries are recorded but not forwarded.
void CCharaDrawList::Begin(CModelDrawList* target) {
  m_target = target;
  m_count = 0;
  m_dropped = 0;
  m_maxDepth = 0.0f;
  m_minDepth = 0.0f;
}

// Returns false, with the drop counted, when the buffer is full. The entry keeps plain pointers to
// the model, the colour source and any shared mesh, so these must live as long as the entry is
// used. A shared mesh must have been built for the same model.
bool CCharaDrawList::Add(CGameCharaModel* model, f32 depth, u32 passKind, u32 partKey, const void* colourSource,
                         const SDrawMesh* sharedMesh) {
  assert(model && passKind <= kCharaPassOpaque);
  assert(!sharedMesh || sharedMesh->model == model);
  if (m_count >= m_capacity) {
    ++m_dropped;
    return false;
  }
  SCharaDrawEntry& e = m_buffer[m_count];
  e.model = model;
  e.depth = depth;
  e.passKind = passKind;
  e.partKey = partKey;
  e.colourSource = colourSource;
  // Read before the count goes up, so it is the entry before this one.
  e.previous = Last();
  // The colour as it stands now: the source may change before the passes draw.
  if (colourSource)
    std::memcpy(e.colour, colourSource, sizeof e.colour);
  else
    e.colour[0] = e.colour[1] = e.colour[2] = e.colour[3] = 1.0f;
  if (sharedMesh) {
    e.drawn = sharedMesh;
  } else {
    // `drawn` then points into the entry itself, so entries must stay where they are in the buffer
    // while a list still uses them.
    BuildPartDrawMesh(*model, &e.mesh);
    e.drawn = &e.mesh;
  }
  // The first entry sets both limits. Starting from the zeros of Begin, a single part at depth 250
  // would give a minimum of 0.
  if (m_count == 0) {
    m_maxDepth = m_minDepth = depth;
  } else {
    m_maxDepth = std::max(m_maxDepth, depth);
    m_minDepth = std::min(m_minDepth, depth);
  }
  ++m_count;
  // The render list counts its parts by shader slot; the key moves them.
  if (m_target && m_target->IsOpen())
    (void)AddMeshToDrawList(m_target, e.drawn, depth, static_cast<u16>(passKind), 0, 0, static_cast<i16>(partKey),
                            e.colour);
  // True means that the entry was stored, whether or not a render list was open to take it.
  return true;
}

void BuildPartDrawMesh(const CGameCharaModel& part, SDrawMesh* out) {
  *out = SDrawMesh{};
  // Without joint matrices the part has nothing to skin with.
  out->group = part.jointMatrices ? orgl::GetObjectGroup(part) : nullptr;
  // The mesh refers to the part and does not copy it.
  out->model = &part;
  // A part is skinned from the joints its set shares, where an index of the
  // body's skeleton names the same joints; a part drawn from bones of its
  // own (a field model's) counts its own.
  const bool shared = part.parent && part.parent->boneMatrices == part.jointMatrices;
  // The joint count must match the array being bound: the parent's count when the part uses the
  // parent's matrices, the part's own otherwise.
  const orgl::S_MODEL_OBJECT& skeleton = shared ? *part.parent : static_cast<const orgl::S_MODEL_OBJECT&>(part);
  const u32 joints = part.jointMatrices ? orgl::GetLocalBoneCount(skeleton) : 0;
  out->groupCount = joints;
  out->meshData[0] = out->meshData[1] = reinterpret_cast<u64>(part.jointMatrices);
  out->boneCounts[0] = out->boneCounts[1] = joints;
  out->tintIndex = part.tintIndex;
  out->tintScale = part.tintScale;
  out->colourControllerIndex = part.colourPair;
  out->controllerKey = part.colourPair;
  out->materialIndex = part.rmIndex;
}

CCharaModelSet::CCharaModelSet() {
  for (SCharaViewBlock& b : blocks) b = SCharaViewBlock{};
}

// Visits models in slot order and skips empty slots. `from` decides whether the body takes part: 0
// includes it, 1 leaves it out.
template <class F>
void CCharaModelSet::ForEachPart(u32 from, F&& f) {
  for (u32 i = from; i < partCount && i < kMaxParts; ++i)
    if (parts[i]) f(*parts[i]);
}

template <class F>
void CCharaModelSet::ForEachSecond(F&& f) {
  for (u32 j = 0; j < secondCount && j < kMaxParts; ++j)
    if (second[j]) f(*second[j]);
}

// Puts the set back to its starting state without releasing anything: pointers are only forgotten,
// so whatever holds a reference has to be given back elsewhere.
void CCharaModelSet::Reset() {
  for (MotionChannel& c : channels) {
    c.motionIn = nullptr;
    c.motion = nullptr;
    c.lodIndex = 0;
  }
  fadeA[0] = fadeA[1] = fadeB[0] = fadeB[1] = 1.0f;
  fadeBLock[0] = fadeBLock[1] = 1.0f;
  // Three flags are cleared and six set; all others keep their value across a reset.
  flags = ((flags & ~(kModelSetForceFadeOut | kModelSetKeepMatrices)) | kModelSetDrawn | kModelSetCullA | kModelSetCullB |
           kModelSetFadeARises | kModelSetFreshReset | kModelSetNearRange) &
          ~kModelSetNoUpdate;
  fadeBOut[0] = fadeBOut[1] = fadeBIn[0] = fadeBIn[1] = 0;
  // Zero counts are what empties the set for the loops bounded by them. The pointers in `parts`
  // and `second` stay as they were.
  partCount = secondCount = 0;
  poseView.jointMatrices = nullptr;
  poseView.previousJointMatrices = nullptr;
  clearedAfterScale = nullptr;
  bodyShape = nullptr;
  clearedPointer = nullptr;
  sharedDrawResource = nullptr;
  std::fill(std::begin(basePartKeys), std::end(basePartKeys), u16{0});
  std::fill(std::begin(partKeys), std::end(partKeys), u16{0});
  for (SCharaViewBlock& b : blocks) {
    b.state = 0;
    b.colour[0] = b.colour[1] = {1.0f, 1.0f, 1.0f, 1.0f};
    b.bias = 0.0f;
  }
  // The body is not drawn unless this is set to 0 afterwards.
  firstDrawnPart = 1;
  clearedWord = 0;
  blendFactors[0] = blendFactors[1] = 1.0f;
  // The pool gives the evaluator and its resource back on its own.
  rig = nullptr;
  rigParams = nullptr;
  secondListStart = 0;
  frameBlockSwitch = 1;
  std::fill(std::begin(partOverrides), std::end(partOverrides), nullptr);
  layerMask = ~0u;
}

void CCharaModelSet::BindBodyModel() {
  // Must come before the new pointer is stored below, or the previous and current matrices would
  // be the same after every bind. The first bind after a reset leaves the previous pointer null.
  poseView.previousJointMatrices = poseView.jointMatrices;
  CGameCharaModel* body = parts[0];
  assert(body && "the body model is bound before its skeleton is read");
  const orgl::S_MODEL_SKELETON* skeleton = orgl::GetObjectSkeleton(*body);
  poseView.skeleton = skeleton;
  poseView.bindPose = skeleton ? skeleton->bones : nullptr;
  // A body without a skeleton gives a null bind pose and no joints.
  poseView.bindJointCount = skeleton ? skeleton->localBoneCount : 0;
  poseView.jointCount = poseView.bindJointCount;
  poseView.jointMatrices = body->boneMatrices;
  poseView.poseRecord = poseRecord;
  poseView.core = body;
  // This is the block of the half that is current now; the view does not follow a later change of
  // half until it is bound again.
  poseView.block = &blocks[CurrentHalf()];
}

// Refuses with 0 while a complete pair is held, so ReleaseRig has to run before a new one is set.
// Only `params` is reference counted; the evaluator is a plain pointer.
u32 CCharaModelSet::SetRig(EvaluateSupportJointRig* evaluator, orgl::CResource* params) {
  if (rig && rigParams) return 0;
  rig = evaluator;
  rigParams = params;
  if (params) orgl::AddResourceRef(params);
  return 1;
}

void CCharaModelSet::ReleaseRig() {
  if (!rig || !rigParams) return;
  orgl::ReleaseResourceRef(rigParams);
  rig = nullptr;
  rigParams = nullptr;
}

// The first part present from the first drawn slot on decides for the whole set: with 0 to 2
// secondary levels the choice is level 0, with 3 or more level 1. Bits are only added, so a caller
// who wants a fresh choice clears them first. With no such part nothing changes.
void CCharaModelSet::ChooseSecondLevel() {
  for (u32 i = firstDrawnPart; i < kMaxParts; ++i) {
    if (!parts[i]) continue;
    if (GetSecondaryLevelCount(parts[i]->modelData) < 3) {
      stateBits |= kModelSetStateSecondLevel0;
      secondLevel = 0;
    } else {
      stateBits |= kModelSetStateSecondLevel0 | kModelSetStateSecondLevel1;
      secondLevel = 1;
    }
    return;
  }
}

// Looks at the parts only, not at the body or the second instances. SetClothVector relies on this
// flag, so it must be brought up to date whenever parts are added or exchanged.
void CCharaModelSet::UpdateClothFlag() {
  bool any = false;
  ForEachPart(1, [&](CGameCharaModel& m) { any = any || m.GetClothSet() != nullptr; });
  flags = any ? flags | kModelSetHasCloth : flags & ~kModelSetHasCloth;
}

u32 CCharaModelSet::FilterSecondListMask(u32 mask) const {
  // Bit 0 of the incoming mask falls away and bit j + 1 becomes the bit of second[j]: 0xE turns
  // into 0x7, for instances 0 to 2.
  u32 out = mask >> 1;
  for (u32 j = 0; j < kMaxParts; ++j) {
    if (!(out & (1u << j))) continue;
    const bool keep = j < secondCount && second[j] && second[j]->modelData &&
                      GetSecondaryLevelCount(second[j]->modelData) > secondLevel;
    if (!keep) out &= ~(1u << j);
  }
  return out;
}

// Bits name part slots directly here, with no shift. Bit 0, the body, passes through untested; a
// part stays only if it has more primary levels than `level`, so one with a single level is
// dropped at level 1.
u32 CCharaModelSet::GetEffectiveMask(u32 mask, u32 level) const {
  for (u32 i = 1; i < kMaxParts; ++i) {
    if (!(mask & (1u << i))) continue;
    const bool keep = i < partCount && parts[i] && GetPrimaryLevelCount(parts[i]->modelData) > level;
    if (!keep) mask &= ~(1u << i);
  }
  return mask;
}

// Goes through the model's setter, so a model whose index is locked keeps its own value.
void CCharaModelSet::SetRmIndexAll(u8 value) {
  ForEachPart(0, [&](CGameCharaModel& m) { m.SetRmIndex(value); });
}

void CCharaModelSet::SetRmIndexOf(u8 value, u32 part) {
  if (part < partCount && part < kMaxParts && parts[part]) parts[part]->SetRmIndex(value);
}

// The saved index of each model is left alone, which is what lets RestoreTintIndexAll undo this.
void CCharaModelSet::SetTintIndexAll(u8 value) {
  ForEachPart(0, [&](CGameCharaModel& m) { m.SetTintIndex(value); });
}

void CCharaModelSet::RestoreTintIndexAll() {
  ForEachPart(0, [](CGameCharaModel& m) { m.tintIndex = m.savedTintIndex; });
}

void CCharaModelSet::SetDrawOptionAll(u8 value) {
  ForEachPart(0, [&](CGameCharaModel& m) { m.SetDrawOption(value); });
}

void CCharaModelSet::SetColourPairAll(u8 value) {
  ForEachPart(0, [&](CGameCharaModel& m) { m.colourPair = value; });
}

// Bounded by the array size and not by the part count, so a slot can be set up before the count
// covers it.
void CCharaModelSet::SetPartFactor(u32 part, f32 value) {
  if (part < kMaxParts && parts[part]) parts[part]->partFactor = value;
}

// Overwrites all working keys, so any change made to them since the last call is lost.
void CCharaModelSet::RefreshPartKeys() { std::copy(std::begin(basePartKeys), std::end(basePartKeys), partKeys); }

void CCharaModelSet::SetPartsSecondData(orgl::CResource* data) {
  ForEachPart(firstDrawnPart, [&](CGameCharaModel& m) { m.SetTextureContext(data); });
}

void CCharaModelSet::SetPartsSecondDataValue(f32 value) {
  constexpr u32 kKindShift = 10, kKindMask = 0x1F;
  ForEachPart(firstDrawnPart, [&](CGameCharaModel& m) {
    // A null pointer casts to null, so a part without second data is skipped in the same way as
    // one whose data offers no entries.
    auto* entries = dynamic_cast<IPartSecondDataEntries*>(m.textureContext);
    if (!entries) return;
    for (SPartSecondDataEntry& e : entries->GetSecondDataEntries()) {
      // The kind is bits 10 to 14. A word of 0x87FF shifts down to 0x21 and masks to 1, so that
      // entry keeps its value.
      const u32 kind = (e.kindWord >> kKindShift) & kKindMask;
      if (kind != 1 && kind != 2) e.value = value;
    }
  });
}

// The step shared by both ways of submitting parts. `colour` is a local copy that overrides
// replace on the way, so the order of the slots matters: an override on part 2 also colours parts
// 3 and up until another one follows.
template <class F>
void CCharaModelSet::ForEachSubmittedPart(const void* colour, F&& f) {
  const u32 shown = DrawBlock().partMask;
  for (u32 i = firstDrawnPart; i < partCount && i < kMaxParts; ++i) {
    CGameCharaModel* m = parts[i];
    if (!m || !(shown & (1u << i))) continue;
    // The shared draw resource is every drawn part's third data.
    if (m->auxiliary != sharedDrawResource) {
      // The new reference is taken before the old one is dropped, so the shared resource cannot go
      // away in between. A null shared resource simply clears what the part held.
      if (sharedDrawResource) orgl::AddResourceRef(sharedDrawResource);
      if (m->auxiliary) orgl::ReleaseResourceRef(m->auxiliary);
      m->auxiliary = sharedDrawResource;
    }
    m->drawTag = drawTag;
    // An override stays the colour source of the parts after it.
    if (partOverrides[i]) colour = partOverrides[i];
    f(i, *m, colour);
  }
}

bool CCharaModelSet::SubmitModelDraw(CCharaDrawList* list, CGameCharaModel* model, f32 depth, u32 passKind,
                                     u32 partKey, const void* colour) {
  assert(list && model);
  return list->Add(model, depth, passKind, partKey, colour);
}

void CCharaModelSet::SubmitParts(CCharaDrawList* listA, CCharaDrawList* listB, const void* colour) {
  assert(listA);
  // The depth for list A's view is used for both lists, whatever view list B was made for.
  const f32 depth = DrawBlock().depth[listA->View()];
  ForEachSubmittedPart(colour, [&](u32 i, CGameCharaModel& m, const void* source) {
    // When list A is full there is no entry to share from; list B is then passed null and builds a
    // mesh of its own.
    const bool inA = SubmitModelDraw(listA, &m, depth, 0, partKeys[i], source);
    // List B draws the mesh list A's entry built, which lives as long.
    if (listB)
      static_cast<void>(listB->Add(&m, depth, 0, partKeys[i], source, inA ? listA->Last()->drawn : nullptr));
  });
}

void CCharaModelSet::SubmitPartsToList(CCharaDrawList* list, u32 passKind, const void* colour, u32 keyOverride) {
  assert(list);
  const f32 depth = DrawBlock().depth[list->View()];
  ForEachSubmittedPart(colour, [&](u32 i, CGameCharaModel& m, const void* source) {
    // `kOwnPartKey` is the one value that cannot serve as an override: it selects the key of each
    // part's slot.
    const u32 key = keyOverride == kOwnPartKey ? partKeys[i] : keyOverride;
    static_cast<void>(SubmitModelDraw(list, &m, depth, passKind, key, source));
  });
}

void CCharaModelSet::SubmitSecondInstances(CCharaDrawList* list, u32 mask) {
  assert(list);
  // Second instances are placed by axial distance, where parts use the depth.
  const f32 depth = DrawBlock().axial[list->View()];
  // Bit j stands for second[j], the layout that FilterSecondListMask returns. The null colour
  // makes the entry white.
  for (u32 j = 0; j < secondCount && j < kMaxParts; ++j)
    if (second[j] && (mask & (1u << j))) static_cast<void>(SubmitModelDraw(list, second[j], depth, 2, 0, nullptr));
}

// Returns false and leaves `out` alone until BindBodyModel has supplied matrices. The caller keeps
// `joint` below the joint count.
bool CCharaModelSet::GetJointPosition(orgl::S_FLOAT_VECTOR4* out, u32 joint) const {
  if (!poseView.jointMatrices) return false;
  const orgl::S_FLOAT_MATRIX44& m = poseView.jointMatrices[joint];
  *out = {m.m[3][0], m.m[3][1], m.m[3][2], m.m[3][3]};
  return true;
}

// Reaches the drawn parts and all second instances, the same models that RestoreClothParts visits,
// so the one undoes the other as long as the first drawn part does not change in between.
void CCharaModelSet::UpdateClothParts(f32 a, f32 b, u32 w) {
  ForEachPart(firstDrawnPart, [&](CGameCharaModel& m) { m.OverrideClothParams(a, b, w); });
  ForEachSecond([&](CGameCharaModel& m) { m.OverrideClothParams(a, b, w); });
}

void CCharaModelSet::RestoreClothParts() {
  ForEachPart(firstDrawnPart, [](CGameCharaModel& m) { m.RestoreClothParams(); });
  ForEachSecond([](CGameCharaModel& m) { m.RestoreClothParams(); });
}

void CCharaModelSet::ResetPartCloth(u32 part) {
  if (part < partCount && part < kMaxParts && parts[part]) parts[part]->ResetCloth(clothSettleTime);
}

void CCharaModelSet::ResetSecondInstanceCloth(u32 index) {
  if (index < secondCount && index < kMaxParts && second[index]) second[index]->ResetCloth(clothSettleTime);
}

void CCharaModelSet::SetClothMoveLimitsAll(f32 linear, f32 angular) {
  ForEachPart(firstDrawnPart, [&](CGameCharaModel& m) { m.SetClothMoveLimits(linear, angular); });
  ForEachSecond([&](CGameCharaModel& m) { m.SetClothMoveLimits(linear, angular); });
}

// Starts at slot 0, so the body's cloth is reset even when the body is not drawn.
void CCharaModelSet::ResetClothAll() {
  ForEachPart(0, [&](CGameCharaModel& m) { m.ResetCloth(clothSettleTime); });
  ForEachSecond([&](CGameCharaModel& m) { m.ResetCloth(clothSettleTime); });
}

// Asks the cloth sets directly and so passes no settle time, unlike ResetPartCloth and
// ResetClothAll.
void CCharaModelSet::RequestClothResetParts() {
  ForEachPart(1, [](CGameCharaModel& m) {
    if (orgl::CClothObjectSet* set = m.GetClothSet()) set->RequestResetAll();
  });
}

void CCharaModelSet::SetClothVector(const orgl::S_FLOAT_VECTOR4& v) {
  if (!(flags & kModelSetHasCloth)) return;
  ForEachPart(1, [&](CGameCharaModel& m) {
    if (orgl::CClothObjectSet* set = m.GetClothSet()) set->SetVectorAll(v);
  });
}

void CCharaModelSet::SetStateFlag(bool on, u32 view) {
  assert(view < 2);
  const u32 bit = ViewPass(view);
  SCharaViewBlock& draw = DrawBlock();
  SCharaViewBlock& update = blocks[CurrentHalf()];
  // Written to both the block being drawn and the one being updated, so the change shows at once
  // and is still there after the halves change over.
  for (SCharaViewBlock* b : {&draw, &update}) b->state = on ? b->state | bit : b->state & ~bit;
}

// Fading out wins over fading in, and the force flag makes the value fall without any request.
// With rate 2 and dt 0.25 a step is 0.5: 1 goes to 0.5, then to 0, and the request is cleared only
// by the next step, which would go below 0 and is clamped.
void CCharaModelSet::UpdateFadeA(u32 view, f32 rate, f32 dt) {
  assert(view < 2);
  const f32 d = rate * dt;
  if (!fadeAOut[view] && !(flags & kModelSetForceFadeOut)) {
    // A fade-in waits until the set may rise; the request stays meanwhile.
    if (fadeAIn[view] && (flags & kModelSetFadeARises)) {
      fadeA[view] += d;
      if (fadeA[view] > 1.0f) {
        fadeA[view] = 1.0f;
        fadeAIn[view] = 0;
      }
    }
    fadeAOut[view] = 0;
    return;
  }
  fadeA[view] -= d;
  if (fadeA[view] < 0.0f) {
    fadeA[view] = 0.0f;
    fadeAOut[view] = 0;
  }
  // A fade-out cancels a waiting fade-in, so the value does not rise again by itself afterwards.
  fadeAIn[view] = 0;
}

void CCharaModelSet::ApplyFade() {
  // Includes the body, whether or not it is drawn.
  for (u32 i = 0; i < partCount && i < kMaxParts; ++i)
    if (parts[i]) parts[i]->fadeValue = fadeValue;
}

void CCharaModelSet::UpdateFadeB(u32 view, f32 rate, f32 dt) {
  assert(view < 2);
  // The lock only runs down to 0 here; the fades below do not depend on it.
  if (fadeBLock[view] > 0.0f) fadeBLock[view] = std::max(fadeBLock[view] - dt, 0.0f);
  if (fadeBOut[view]) {
    fadeB[view] -= rate * dt;
    // Reaching the end exactly finishes the fade: steps of 0.5 from 1 end on the second one,
    // without the extra step UpdateFadeA needs.
    if (fadeB[view] <= 0.0f) {
      fadeB[view] = 0.0f;
      fadeBOut[view] = 0;
    }
    fadeBIn[view] = 0;
  } else if (fadeBIn[view]) {
    fadeB[view] += rate * dt;
    if (fadeB[view] >= 1.0f) {
      fadeB[view] = 1.0f;
      fadeBIn[view] = 0;
    }
    fadeBOut[view] = 0;
  }
}

// Sorts ascending by depth less bias and then rewrites the links of the list in that order. Depth
// 250 with bias 20 sorts as 230, so a larger bias moves a set towards the front.
void CCharaModelSet::SortByDepth(SCharaModelSetList* list, u32 view) {
  assert(view < 2);
  // An insertion sort over an array of keys: each set moves back past every
  // set whose key is strictly greater, so ties keep their listed order. The
  // keys are read once and compared in one array instead of through the
  // list's sets; the array keeps its storage from frame to frame.
  struct SDepthKey {
    f32 key;
    CCharaModelSet* set;
  };
  // One array per thread, so sorts on different threads do not share keys.
  thread_local std::vector<SDepthKey> keys;
  keys.clear();
  for (CCharaModelSet* s = list->head; s; s = s->listNext)
    keys.push_back({s->DrawBlock().depth[view] - s->DrawBlock().bias, s});
  const size_t count = keys.size();
  // An empty list or a single set is already in order, and head, tail and links stay as they are.
  if (count < 2) return;
  for (size_t i = 1; i < count; ++i) {
    // Copied out because the shifting below overwrites slot i. For keys 5, 3, 4 the 3 first moves
    // ahead of the 5, then the 4 passes the 5 and stops at the 3.
    const SDepthKey moved = keys[i];
    size_t j = i;
    for (; j > 0 && keys[j - 1].key > moved.key; --j) keys[j] = keys[j - 1];
    keys[j] = moved;
  }
  CCharaModelSet* prev = nullptr;
  for (const SDepthKey& k : keys) {
    k.set->listPrev = prev;
    if (prev)
      prev->listNext = k.set;
    else
      list->head = k.set;
    prev = k.set;
  }
  // The last set may have had a successor in the old order; leaving that link would turn the list
  // into a loop.
  prev->listNext = nullptr;
  list->tail = prev;
}
