// The small model objects of the field: attach points, props, field items
// and field pickups.
#include <cmath>

#include "game/battle/pool_records.h"

#include <cassert>

#include "engine/core/model_update_system.h"
#include "game/battle/model/chara_model.h"
#include "game/battle/model/model_pools.h"
#include "game/battle/model/model_recording.h"
#include "game/effect/effect_manager.h"


namespace {

// Serves as the tolerance around scale 1 and as the shortest horizontal part of a normal that
// still counts as a slope.
constexpr f32 kScaleEpsilon = 1.1920929e-5f;
constexpr i32 kRaisedPropModel = 288;
constexpr f32 kRaisedPropLift = 5.0f;

// With no graphics service the distance is 0, so objects count as near and their effects may play.
f32 NearestCameraDistance(const orgl::S_FLOAT_VECTOR4& p) {
  IBattleWorldGraphics* graphics = g_BattleWorldServices.graphics;
  return graphics ? graphics->ViewCameraDistance(p) : 0.0f;
}

// Spin and bob about the base position: the world matrix of a floating
// field object.
void PlaceFloating(orgl::S_FLOAT_MATRIX44* out, f32 spin, const orgl::S_FLOAT_VECTOR4& base) {
  MakeRotationY(out, spin);
  out->m[3][0] = base.x;
  // The bob uses the spin angle, so one turn is one full rise and fall. A base height of 20 at
  // spin 0.5 gives 20 + 70 + 15 * sin(0.5), about 97.2.
  out->m[3][1] = base.y + kFieldFloatHeight + kFieldBobHeight * std::sin(spin);
  out->m[3][2] = base.z;
}

void AdvanceSpin(f32* spin, f32* age, f32 step) {
  *spin += step;
  // A single subtraction brings the angle back into range as long as a step is shorter than a full
  // turn. Age is not wrapped, because the effect delay is measured against it.
  if (*spin > orgl::trig::kTwoPi) *spin -= orgl::trig::kTwoPi;
  *age += step;
}

// The ground ring's transform: lying on the ground below the base, tilted
// to the ground's normal.
orgl::S_FLOAT_MATRIX44 GroundTransform(const orgl::S_FLOAT_VECTOR4& base) {
  f32 height = base.y;
  orgl::S_FLOAT_VECTOR4 n{0.0f, 1.0f, 0.0f, 0.0f};
  IBattleWorldStage* stage = g_BattleWorldServices.stage;
  // A failed query may have written to height and n, so both are set back: the ring then lies flat
  // at the base height.
  if (stage && !stage->Ground(base, &height, &n)) {
    height = base.y;
    n = {0.0f, 1.0f, 0.0f, 0.0f};
  }
  orgl::S_FLOAT_MATRIX44 m = orgl::kIdentityMatrix;
  const f32 horizontal = std::sqrt(n.z * n.z + n.x * n.x);
  // A vertical normal has no heading, so the identity rotation stays. Otherwise the pitch is the
  // normal's angle from vertical and the yaw its heading, which makes row 1 equal a unit normal:
  // (0, 0.8, 0.6) gives pitch 0.644 and yaw 0, hence row 1 (0, 0.8, 0.6).
  if (horizontal > kScaleEpsilon) {
    MakeRotationPitchYaw(&m, orgl::trig::kHalfPi - std::atan2(n.y, horizontal), std::atan2(n.x, n.z));
  }
  m.m[3][0] = base.x;
  m.m[3][1] = height;
  m.m[3][2] = base.z;
  return m;
}

// Equals what PlaceFloating gives at spin 0, so an object does not jump between Init and its first
// Update.
orgl::S_FLOAT_MATRIX44 Raised(const orgl::S_FLOAT_VECTOR4& base) {
  orgl::S_FLOAT_MATRIX44 m = orgl::kIdentityMatrix;
  m.m[3][0] = base.x;
  m.m[3][1] = base.y + kFieldFloatHeight;
  m.m[3][2] = base.z;
  return m;
}

constexpr u32 kFieldDistanceLimit = 8000;
constexpr u32 kDoublePaletteStride = 6, kPaletteStride = 3;

}  // namespace

u32 GetPaletteStride(const orgl::S_MODEL_OBJECT& object) {
  return object.paletteMode == orgl::kPaletteModeDualQuaternion && object.paletteKind == 1 ? kDoublePaletteStride
                                                                                           : kPaletteStride;
}

// Takes one arena block holding the root matrix, the bone matrices and then the palette. The
// pointers are cleared first, so a false return leaves none from an earlier block. With 20 bones
// the matrices fill 21 * 64 = 1344 bytes and the palette starts there.
bool SetupMatrixBuffer(orgl::S_MODEL_OBJECT* object, u32 group, orgl::S_FRAME_BUFFER* arena) {
  assert(object);
  object->group = group;
  object->boneMatrices = nullptr;
  object->paletteOutput = nullptr;
  if (!arena || !object->modelData) return false;
  const u32 bones = orgl::GetLocalBoneCount(*object);
  const u32 form = object->paletteMode == orgl::kPaletteModeMatrix ? 0
                   : object->scaleMode == orgl::kScaleModeSeparate ? 2
                                                                    : 1;
  const u64 palette = orgl::MeasurePalette(*object, form);
  // The root matrix sits in front of bone 0.
  const u64 matrixBytes = u64{bones + 1} * sizeof(orgl::S_FLOAT_MATRIX44);
  auto* block = static_cast<u8*>(TakeFromArena(arena, matrixBytes + palette));
  if (!block) return false;
  auto* matrices = reinterpret_cast<orgl::S_FLOAT_MATRIX44*>(block);
  matrices[0] = orgl::kIdentityMatrix;
  // Bone 0 is the second matrix, so the root is reached as boneMatrices[-1]. An empty palette
  // still returns true with a null paletteOutput, which callers must check separately.
  object->boneMatrices = matrices + 1;
  object->paletteOutput = palette ? block + matrixBytes : nullptr;
  return true;
}

// Null without a model update system; SetupMatrixBuffer then returns false.
orgl::S_FRAME_BUFFER* CurrentModelArena() {
  return orgl::g_pModelUpdateSystem ? orgl::CurrentFrameBuffer(orgl::g_pModelUpdateSystem->GetBuffers()) : nullptr;
}

// Builds a two-part set, or returns null. Entry and textures are checked before anything is taken
// from the pools, so those early returns have nothing to give back. The texture id is separate
// from the model id because several models can share one texture entry.
CCharaModelSet* CreateFieldModelSet(u32 modelId, u32 textureId, u32 instanceWord) {
  ICharaModelResources* res = g_BattleWorldServices.modelResources;
  SCharaModelEntry entry;
  if (!g_pModelPoolSet || !res || !res->GetModelEntry(modelId, &entry) || entry.partCount < 2 || !entry.parts[0] ||
      !entry.parts[1])
    return nullptr;
  orgl::CResource* textures = res->GetModelTextures(textureId);
  if (!textures) return nullptr;
  CCharaModelSet* set = g_pModelPoolSet->AcquireModelSet();
  if (!set) return nullptr;
  set->parts[0] = g_pModelPoolSet->AcquireModel(entry.parts[0], nullptr, nullptr);
  // The second part is built on the first, so it is not attempted without it. A null parts[1]
  // therefore stands for either failure.
  set->parts[1] = set->parts[0] ? g_pModelPoolSet->AcquireModel(entry.parts[1], textures, set->parts[0]) : nullptr;
  if (!set->parts[1]) {
    // The release loop runs up to partCount, so the count must be set first or an acquired
    // parts[0] would stay out of the pool.
    set->partCount = 2;
    ReleaseSinglePartModelSet(&set);
    return nullptr;
  }
  set->partCount = 2;
  set->secondCount = 0;
  set->pairFlag = 0;
  set->alternateMesh = 0;
  set->drawTag = instanceWord;
  set->boxMin = entry.parts[1]->GetBoundsMin();
  set->boxMax = entry.parts[1]->GetBoundsMax();
  for (SCharaViewBlock& b : set->blocks) b.distanceLimit[0] = b.distanceLimit[1] = kFieldDistanceLimit;
  set->UpdateClothFlag();
  set->flags |= kModelSetDrawn;
  return set;
}

// Also takes a half-built set: empty part slots are skipped. The pose record and the parts go back
// before the set, since they are reached through it.
void ReleaseSinglePartModelSet(CCharaModelSet** set) {
  assert(set);
  CCharaModelSet* s = *set;
  if (!s || !g_pModelPoolSet) return;
  if (s->poseRecord) g_pModelPoolSet->ReleasePoseBuffer(&s->poseRecord);
  for (u32 i = 0; i < s->partCount && i < CCharaModelSet::kMaxParts; ++i)
    if (s->parts[i]) g_pModelPoolSet->ReleaseModel(&s->parts[i]);
  g_pModelPoolSet->ReleaseModelSet(set);
}

// Moves the set and rebuilds its palette. The roots are written before the arena is used, so a
// failed allocation still leaves the set at its new place, only without new bone matrices.
void UpdateFieldModelSet(CCharaModelSet* set, const orgl::S_FLOAT_MATRIX44& world, orgl::S_FRAME_BUFFER* arena) {
  if (!set || !set->parts[1]) return;
  for (SCharaViewBlock& b : set->blocks) b.root = world;
  // Points into the set itself, so part 0 sees each later write to that root without being told.
  set->parts[0]->worldMatrix = &set->blocks[0].root;
  CGameCharaModel& part = *set->parts[1];
  if (!SetupMatrixBuffer(&part, part.group, arena) || !part.paletteOutput) return;
  if (part.paletteMode == orgl::kPaletteModeMatrix)
    part.UpdateBoneMatricesMode0();
  else if (part.paletteKind == 1)
    part.UpdateBoneMatricesMode1Ex();
  else
    part.UpdateBoneMatricesMode1();
  // The part is drawn from the bones it just took, not the set's shared
  // joints: nothing poses a field model's root.
  part.jointMatrices = part.boneMatrices;
}

// Rows are the rotated axes and translation sits in row 3, for row vectors. The whole matrix is
// overwritten, so a position has to be written afterwards, as PlaceFloating does.
void MakeRotationY(orgl::S_FLOAT_MATRIX44* out, f32 angle) {
  const f32 c = std::cos(angle), s = std::sin(angle);
  *out = {{{c, 0.0f, -s, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {s, 0.0f, c, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}}};
}

// Pitch is applied first, then yaw; with pitch 0 the result equals MakeRotationY(yaw).
void MakeRotationPitchYaw(orgl::S_FLOAT_MATRIX44* out, f32 pitch, f32 yaw) {
  const f32 ca = std::cos(pitch), sa = std::sin(pitch), cb = std::cos(yaw), sb = std::sin(yaw);
  *out = {{{cb, 0.0f, -sb, 0.0f}, {sb * sa, ca, cb * sa, 0.0f}, {sb * ca, -sa, cb * ca, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}}};
}

orgl::S_FLOAT_MATRIX44* CModelAttachment::GetAttachMatrix(u32, orgl::S_FLOAT_MATRIX44* out) const {
  *out = m_matrix ? *m_matrix : orgl::kIdentityMatrix;
  return out;
}

// Without a linked matrix this gives the identity, matching GetAttachMatrix, so the pair still
// cancel out.
orgl::S_FLOAT_MATRIX44* CModelAttachment::GetAttachMatrix2(u32, orgl::S_FLOAT_MATRIX44* out) const {
  if (!m_matrix) {
    *out = orgl::kIdentityMatrix;
    return out;
  }
  return InverseAffineMatrix(out, m_matrix);
}

orgl::S_FLOAT_MATRIX44* CModelAttachment::MultiplyByAttachMatrix(u32, orgl::S_FLOAT_MATRIX44* out,
                                                               const orgl::S_FLOAT_MATRIX44* in) const {
  // Copied first so that in and out may be the same matrix. The input transform is applied before
  // the linked one.
  const orgl::S_FLOAT_MATRIX44 a = *in;
  if (!m_matrix) {
    *out = a;
    return out;
  }
  return Mat44Multiply(out, &a, m_matrix);
}

// Ignores the linked matrix, unlike GetAttachMatrix: the result is the identity whatever is
// linked.
orgl::S_FLOAT_MATRIX44* CModelAttachment::GetBoneWorldMatrix(u32, orgl::S_FLOAT_MATRIX44* out) const {
  *out = orgl::kIdentityMatrix;
  return out;
}

// Release comes before Setup because it clears the id and the followed matrix that Setup fills in.
// A negative id builds no model and returns false.
bool CPropModel::Create(i32 id, const orgl::S_FLOAT_MATRIX44* followed, u32 word, f32 propScale) {
  Release();
  Setup(id, followed, word, propScale);
  modelSet = id >= 0 ? CreateFieldModelSet(static_cast<u32>(id), static_cast<u32>(id), word) : nullptr;
  if (!modelSet) return false;
  if (follow) world = previousWorld = *follow;
  // The culling matrix is written only here; UpdateFieldModelSet later changes just the root.
  for (SCharaViewBlock& b : modelSet->blocks) b.root = b.culling = world;
  return true;
}

void CPropModel::Release() {
  if (modelSet) ReleaseSinglePartModelSet(&modelSet);
  modelId = -1;
  follow = nullptr;
}

// The followed matrix is read through its pointer on each call, so it must live until Release.
// Once released, the prop keeps its last matrix.
u32 CPropModel::Update(orgl::S_FRAME_BUFFER* arena) {
  if (!follow) return 1;
  if (std::fabs(scale - 1.0f) <= kScaleEpsilon) {
    world = *follow;
  } else {
    orgl::S_FLOAT_MATRIX44 s = orgl::kIdentityMatrix;
    s.m[0][0] = s.m[1][1] = s.m[2][2] = scale;
    // The scale goes first, so it sizes the model but not the followed position: at scale 2 a
    // height of 20 stays 20.
    Mat44Multiply(&world, &s, follow);
  }
  // Added after scaling, so the lift is 5 world units at any scale: 20 becomes 25.
  if (modelId == kRaisedPropModel) world.m[3][1] += kRaisedPropLift;
  previousWorld = world;
  UpdateFieldModelSet(modelSet, world, arena);
  return 1;
}

// The listed indices use the entry with their model's own number, such as 358 + 11 = 369. Others
// share 358, so index 18 draws model 376 with texture entry 358.
i32 CFieldItem::TextureEntryOf(u32 index) {
  switch (index) {
    case 11: return 369;
    case 12: return 370;
    case 14: return 372;
    case 15: return 373;
    case 16: return 374;
    case 17: return 375;
    default: return 358;
  }
}

// Resets the record before it can fail, so a refused item keeps modelId -1 and no effects. Without
// a tables service no model is refused here, and without the model pools the item runs with no
// model set.
bool CFieldItem::Init(u32 kind, const orgl::S_FLOAT_VECTOR4& base, u32 instanceWord, bool) {
  Release();
  type = kind;
  collected = 0;
  autoCollect = 0;
  const i32 model = kFirstModelId + static_cast<i32>(ModelIndexOf(kind));
  IBattleWorldTables* tables = g_BattleWorldServices.tables;
  if (tables && !tables->ItemModelAvailable(model)) return false;
  // With the model pools the item draws its two parts; a model that cannot
  // be built refuses the item.
  if (g_pModelPoolSet) {
    modelSet = CreateFieldModelSet(static_cast<u32>(model), static_cast<u32>(TextureEntryOf(ModelIndexOf(kind))),
                                   instanceWord);
    if (!modelSet) return false;
  }
  modelId = model;
  world = Raised(base);
  if (modelSet)
    for (SCharaViewBlock& b : modelSet->blocks) b.root = b.culling = world;
  position = base;
  age = 0.0f;
  spin = 0.0f;
  amount = 0;
  playedOnce = 0;
  attachMatrix = world;
  // The link is the address of this item's own member, so the item must stay where it is in memory
  // while linked.
  attach.SetLinkedObject(&attachMatrix);
  far = NearestCameraDistance(base) > kFieldItemFarDistance ? 1 : 0;
  stopped = 0;
  return true;
}

// The matrix is updated before the effects, so an effect attached in this call starts at the
// current position.
u32 CFieldItem::Update(f32 step, bool hidden, orgl::S_FRAME_BUFFER* arena) {
  AdvanceSpin(&spin, &age, step);
  PlaceFloating(&world, spin, position);
  attachMatrix = world;
  UpdateFieldModelSet(modelSet, world, arena);
  far = NearestCameraDistance(position) > kFieldItemFarDistance ? 1 : 0;
  CEffectManager* fx = CEffectManager::Get();
  if (!hidden && !far) {
    for (u32 i = 0; fx && i < 2; ++i) {
      EffectHandle& h = effects[i];
      // An effect that ended by itself is played again. If the first one cannot play, playedOnce
      // also keeps the second from being tried until the next Init.
      if (!IsEffectAlive(fx, h) && !playedOnce && age > kFieldCollectAge) {
        PlayEffect(fx, &h, GlowEffectOf(type) + static_cast<i32>(i));
        if (i == 1) {
          // The ring is placed once, since the base does not move; the other effect follows the
          // floating matrix through attach.
          SetEffectTransform(fx, h, GroundTransform(position));
        } else {
          AttachEffect(fx, h, 0, &attach);
        }
        // An effect that cannot play is not tried again.
        if (!IsEffectAlive(fx, h)) playedOnce = 1;
      }
      // Ended while hidden: it restarts from its start.
      if (stopped && IsEffectAlive(fx, h)) SetEffectInstanceValue(fx, h, 1.0f);
    }
    // Cleared only after the loop, so both effects are restarted.
    stopped = 0;
    return 1;
  }
  // Far: the effects go at once; hidden: they are told to end.
  for (EffectHandle& h : effects) {
    if (!fx || !IsEffectAlive(fx, h)) continue;
    // Far wins over hidden. The released handle is made invalid, so the effect plays anew when the
    // camera returns; a hidden item keeps its handle.
    if (far) {
      DetachEffect(fx, h);
      ReleaseEffect(fx, h);
      h = kInvalidEffectHandle;
    } else {
      NotifyEffectEmitters(fx, h);
    }
  }
  stopped = 1;
  return 1;
}

// Effects are told to end rather than released, so they can finish where they are after being
// detached.
void CFieldItem::Release() {
  if (CEffectManager* fx = CEffectManager::Get()) {
    // The record is reused at once: nothing may keep following its matrix.
    DetachEffectsFrom(fx, &attach);
    for (EffectHandle h : effects) {
      if (IsEffectAlive(fx, h)) NotifyEffectEmitters(fx, h);
    }
  }
  effects[0] = effects[1] = kInvalidEffectHandle;
  if (modelSet) ReleaseSinglePartModelSet(&modelSet);
  modelId = -1;
}

void CFieldEffectItem::Init(u32 pickupKind, u8 pickupValue, const orgl::S_FLOAT_VECTOR4& base, f32 farDistance,
                            i32 effect) {
  Release();
  // The parameter hides the member of the same name: it is an effect number, while the member is
  // the handle that Release has just reset. A negative number means no effect.
  effectId = effect;
  kind = pickupKind;
  world = Raised(base);
  position = base;
  age = 0.0f;
  spin = 0.0f;
  alive = 1;
  flag = 0;
  value = pickupValue;
  attachMatrix = world;
  attach.SetLinkedObject(&attachMatrix);
  far = NearestCameraDistance(base) > farDistance ? 1 : 0;
  stopped = 0;
}

// The far limit comes with each call, so it may differ from the one given to Init. The result is
// alive, which is 0 after Release.
u32 CFieldEffectItem::Update(f32 step, bool hidden, f32 farDistance) {
  AdvanceSpin(&spin, &age, step);
  PlaceFloating(&world, spin, position);
  attachMatrix = world;
  if (NearestCameraDistance(position) > farDistance) {
    far = 1;
  } else {
    far = 0;
    stopped = 0;
  }
  CEffectManager* fx = CEffectManager::Get();
  // Far: the effect goes at once; hidden: it is told to end.
  if (hidden || far) {
    if (fx && IsEffectAlive(fx, effect)) {
      if (far) {
        ReleaseEffect(fx, effect);
        effect = kInvalidEffectHandle;
      } else {
        NotifyEffectEmitters(fx, effect);
      }
    }
    stopped = 1;
    return alive;
  }
  // There is no playedOnce here: an effect that is not alive is played again on the next near,
  // visible update.
  if (fx && effectId >= 0 && !IsEffectAlive(fx, effect) && age > kFieldCollectAge) {
    PlayEffect(fx, &effect, effectId);
    if (IsEffectAlive(fx, effect)) SetEffectTransform(fx, effect, GroundTransform(position));
  }
  if (stopped && fx && IsEffectAlive(fx, effect)) SetEffectInstanceValue(fx, effect, 1.0f);
  return alive;
}

// Releases the effect at once, where CFieldItem::Release lets its effects end. Init calls this
// first and must set alive afterwards.
void CFieldEffectItem::Release() {
  CEffectManager* fx = CEffectManager::Get();
  if (fx && IsEffectAlive(fx, effect)) ReleaseEffect(fx, effect);
  effect = kInvalidEffectHandle;
  alive = 0;
}
