// The talk cast's slots and operations; the frame life is in talk_cast_frame.cpp.
#include "game/event/talk/talk_cast.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "game/battle/model/chara_model_set.h"
#include "game/battle/model/scene_chara_visual.h"
#include "game/event/scene/event_actor_table.h"
#include "game/event/scene/scene_chara_id.h"
#include "game/event/scene/talk_tables.h"

// Keeps the actors, props and place of a talk scene in fixed slots and applies the scene's orders
// to them. Most calls look an actor up by person id and do nothing when it is not there, but the
// Play functions take a slot number. Setup builds a body model, then up to four attachments that
// hang on it. Many orders only store a target, a timer or a request bit on the slot, while others
// reach the visual at once. Init must run while no actor is active and supplies the motion sets
// that motions and stance heights depend on.
const f32 TalkStanceHeights[34] = {133.33f,  120.639f, 117.469f, 99.9f,    102.48f,  121.157f, 106.926f,
                                   21.406f,  37.081f,  32.644f,  108.809f, 133.33f,  102.671f, 120.639f,
                                   116.676f, 117.469f, 133.33f,  101.119f, 121.512f, 104.419f, 114.299f,
                                   124.04f,  117.469f, 37.081f,  37.081f,  37.847f,  32.644f,  33.65f,
                                   117.469f, 117.469f, 102.48f,  37.081f,  117.469f, 102.48f};

namespace {
// Angles of 3, 5, 12 and 23 degrees in radians.
constexpr f32 k3 = 0.05235988f, k5 = 0.08726646f, k12 = 0.20943952f, k23 = 0.40142572f;
}  // namespace

// Each row is yaw and pitch for one eye, then yaw and pitch for the other. Row 0 turns the eyes 3
// degrees in opposite directions, the same pose that ResetGaze sets.
const f32 TalkEyePresets[10][4] = {
    {-k3, 0.0f, k3, 0.0f},   {0.0f, -k5, 0.0f, -k5}, {0.0f, k5, 0.0f, k5},   {k23, 0.0f, k12, 0.0f},
    {-k12, 0.0f, -k23, 0.0f}, {k23, -k5, k12, -k5},   {-k12, -k5, -k23, -k5}, {k23, k5, k12, k5},
    {-k12, k5, -k23, k5},     {-k12, 0.0f, k12, 0.0f}};

namespace {

// One bit per part: 65533 has only bit 1 cleared and 65531 only bit 2.
constexpr u32 kAllParts = 65535, kPartOneHidden = 65533, kPartTwoHidden = 65531;
constexpr u32 kAttachmentModelLimit = 1588;
constexpr f32 kSpecialClothStep = 0.033333335f, kSpecClothStep = 0.033333335f, kModelClothStep = 0.016666668f;

// A plain linear search, so the lists need no order; the first one is in fact not sorted.
bool InList(u32 id, std::span<const u16> list) { return std::find(list.begin(), list.end(), id) != list.end(); }

constexpr u16 kFirstGroup[] = {11,   15,   19,   20,   21,   54,   57,   3475, 3479, 3483, 3484, 3485, 3517, 3520,
                               3523, 3524, 3531, 3551, 3555, 3559, 3560, 3561, 3593, 3596, 3599, 3600, 3607, 100,
                               101,  203};
constexpr u16 kSecondGroup[] = {59, 205, 3522, 3533, 3598, 3609};

// The two groups are mirror images: for pose 0 the first hides part one and the second part two,
// and pose 1 swaps them. Id 11 in pose 1 gives 65531, id 59 gives 65533. A negative pose stands
// for the state at setup and equals pose 0. Higher poses and ids in neither list show everything.
// An id must not be put in both lists, since the first would win.
u32 PartMaskFor(u32 id, i32 pose) {
  const bool first = InList(id, kFirstGroup), second = InList(id, kSecondGroup);
  if (pose < 0) return first ? kPartOneHidden : second ? kPartTwoHidden : kAllParts;
  if (first) return pose == 0 ? kPartOneHidden : pose == 1 ? kPartTwoHidden : kAllParts;
  if (second) return pose == 0 ? kPartTwoHidden : pose == 1 ? kPartOneHidden : kAllParts;
  return kAllParts;
}

// Models in this range, both ends included, keep their mask through SetupActor and ApplyPartMask.
// Only SetPartMask still changes it.
bool KeepsMask(const CTalkActorModel& m) { return m.modelId >= 862 && m.modelId <= 1216; }

// Copies the bytes because a record need not start at an address aligned for u16.
u32 ReadU16At(const u8* p) {
  u16 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace

// A person with a remapped id is searched under that id only, not under the original one. The
// first matching record wins, and the result points at the table's own bytes, so it must not be
// used after the table is gone.
const STalkExtrasRecord* FindTalkExtrasRecord(const CTalkPersonTable& table, u32 person) {
  const i32 remapped = RemapPersonId(person);
  const u32 want = remapped >= 0 ? static_cast<u32>(remapped) : person;
  const u32 count = table.GetRecordCount(CTalkPersonTable::eCHARACTER_EXTRAS);
  for (u32 i = 0; i < count; ++i) {
    const u8* r = table.GetRecord(CTalkPersonTable::eCHARACTER_EXTRAS, i);
    if (r && ReadU16At(r) == want) return reinterpret_cast<const STalkExtrasRecord*>(r);
  }
  return nullptr;
}

CTalkCast::CTalkCast(IEventActorVisuals* visuals, ITalkCastScene* scene, ISceneCharaTables* tables)
    : m_visuals(visuals), m_scene(scene), m_tables(tables), m_place(visuals) {
  // The slot index is fixed here for good; ResetActorSlot carries it over, and PlayActorMotion is
  // called with it.
  for (u32 i = 0; i < kActors; ++i) m_actors[i].slot = static_cast<i32>(i);
  m_facePart.SetCast(this);
}

// Reset releases models and textures through the visuals and the scene, so both must outlive the
// cast.
CTalkCast::~CTalkCast() { Reset(); }

// Tables given to the constructor win over the global ones. The result can still be null, so
// callers check it.
ISceneCharaTables* CTalkCast::Tables() const { return m_tables ? m_tables : g_pSceneCharaTables; }

// Refuses to run while any actor is active and then changes nothing. Props, the place and the fade
// distance are left as they are; Reset is the call that covers those.
bool CTalkCast::Init(CTalkMotionSets* motionSets) {
  for (const CTalkActor& a : m_actors)
    if (a.IsActive()) return false;
  for (CTalkActor& a : m_actors) {
    for (CTalkActorModel& m : a.models) m = CTalkActorModel{};
    a.slotNumber = -1;
  }
  m_motionSets = motionSets;
  m_fadeInWait = m_fadeOutWait = m_instantFades = 0;
  m_continuousGaze = 1;
  m_faceDefault = 0.5f;
  m_facePart.Init();
  m_facePart.SetCast(this);
  return true;
}

void CTalkCast::Reset() {
  RemoveAllActors();
  RemoveAllProps();
  RemovePlace();
  m_fadeInWait = m_fadeOutWait = m_instantFades = 0;
  m_continuousGaze = 1;
  m_faceDefault = 0.5f;
  m_fadeDistance = 150.0f;
  m_speakerTurned = 0;
  m_facePart.ResetAll();
  // Released last, after the props that may be wearing these textures are gone.
  if (m_propTextures && m_scene) m_scene->ReleaseTextureSet(m_propTextures);
  m_propTextures = nullptr;
}

// ---- slots

CTalkActor* CTalkCast::FindActorMut(u32 id) const {
  // Shared by the const and non-const lookups, hence the cast. A slot whose body could not be
  // created still has person -1 and is not found under the id that was asked for.
  for (const CTalkActor& a : m_actors)
    if (a.IsActive() && a.person == static_cast<i32>(id)) return const_cast<CTalkActor*>(&a);
  return nullptr;
}
CTalkActor* CTalkCast::FindActor(u32 id) { return FindActorMut(id); }
const CTalkActor* CTalkCast::FindActor(u32 id) const { return FindActorMut(id); }

void CTalkCast::ReleaseModels(CTalkActorModel (&models)[5]) {
  // Attachments first: they hang on the body.
  for (u32 k = 5; k-- > 0;) {
    CTalkActorModel& m = models[k];
    if (m.visual && m_visuals) m_visuals->Release(m.visual);
    m = CTalkActorModel{};
  }
}

// Returns a slot to its defaults except for two values: the slot index, and the look mode, which
// SetGazeEnabled writes to empty slots too so that actors added later start with it.
void CTalkCast::ResetActorSlot(CTalkActor& actor) {
  ReleaseModels(actor.models);
  const i32 slot = actor.slot, lookMode = actor.lookMode;
  actor = CTalkActor{};
  actor.slot = slot;
  actor.lookMode = lookMode;
}

void CTalkCast::RemoveActor(u32 id) {
  if (CTalkActor* a = FindActor(id)) {
    // Done before the slot is cleared, while the person can still be looked up by id.
    m_facePart.ResetActor(id);
    ResetActorSlot(*a);
  }
}

void CTalkCast::RemoveAllActors() {
  for (CTalkActor& a : m_actors)
    if (a.IsActive() || a.person != -1) ResetActorSlot(a);
}

// Picks the slot that already holds this person, so an id never takes two slots; then the first
// free one; then the first active actor that has faded out, who is replaced. The result 1 means
// that a slot was taken, not that the models could be created; 0 means that every slot was busy.
i32 CTalkCast::AddActor(u32 id, i32 variant, const orgl::S_FLOAT_VECTOR4& position,
                        const orgl::S_FLOAT_VECTOR4& facing, const CTalkPersonTable* persons) {
  CTalkActor* slot = FindActor(id);
  if (!slot)
    for (CTalkActor& a : m_actors)
      if (!a.IsActive() && a.person == -1) {
        slot = &a;
        break;
      }
  if (!slot)
    for (CTalkActor& a : m_actors)
      if (a.IsActive() && a.fadedOut) {
        slot = &a;
        break;
      }
  if (!slot) return 0;
  ResetActorSlot(*slot);
  (void)SetupActor(*slot, id, variant, position, facing, persons);
  return 1;
}

// Finds the model in one of three ways: a loaded record for special persons, a spec for ids that
// resolve as generic, or a plain character number. Props pass false for the last argument and so
// never use the special records. On failure the body stays empty.
bool CTalkCast::CreateBody(CTalkActorModel& body, u32 id, i32 variant, bool actor) {
  body = CTalkActorModel{};
  CSceneCharaVisual* visual = nullptr;
  f32 clothStep = kModelClothStep;
  if (actor && IsSpecialPersonId(id)) {
    const CCharaLookRecord* record = GetSpecialModel(id);
    if (!record || !m_scene) return false;
    visual = m_scene->CreateFromRecord(record);
    clothStep = kSpecialClothStep;
  } else {
    u32 generic = 0;
    u16 value = static_cast<u16>(id);
    ISceneCharaTables* tables = Tables();
    // Without tables the id itself serves as the character number and generic stays 0. The branch
    // that dereferences the tables is therefore reached only when they exist.
    if (tables) ResolveSceneCharaId(&generic, &value, static_cast<u16>(id), 0, *tables);
    if (value == kNoSceneChara || !m_visuals) return false;
    if (generic) {
      SceneCharaVisualSpec spec;
      GetSceneCharaVisualSpec(&spec, static_cast<u16>(id), value, static_cast<i16>(variant), *tables);
      // One missing part of the identity is enough to give up.
      if (spec.kind == CSceneCharaVisual::kNoModelIdentity[0] || spec.visual == CSceneCharaVisual::kNoModelIdentity[1] ||
          spec.variant == CSceneCharaVisual::kNoModelIdentity[2])
        return false;
      visual = m_visuals->CreateFromSpec(spec.kind, spec.visual, spec.variant, 0);
      clothStep = kSpecClothStep;
    } else {
      // The visuals attach the bone followers of the persons that have them;
      // the option persons' models get data of their own.
      visual = UsesModelOption(id) ? m_visuals->CreateFromCharaWithOption(value) : m_visuals->CreateFromChara(value);
      // Only plain character models get a number here, and KeepsMask decides by it.
      body.modelId = value;
    }
  }
  if (!visual) return false;
  body.visual = visual;
  if (visual->modelSet) visual->modelSet->UpdateClothParts(3.0f, clothStep, 1);
  return true;
}

// A person without extras is a success with nothing to do. The end mark stops the list, while a
// generic or too high number is skipped and leaves its model slot empty: ids 40, 1600, 41 that
// resolve to themselves fill models 1 and 3. Only a visual that cannot be created counts as
// failure.
bool CTalkCast::CreateAttachments(CTalkActorModel (&models)[5], u32 id, const CTalkPersonTable* persons) {
  const STalkExtrasRecord* extras = persons ? FindTalkExtrasRecord(*persons, id) : nullptr;
  if (!extras) return true;
  for (u32 i = 0; i < 4; ++i) {
    const u16 extra = extras->models[i].id;
    if (extra == STalkExtrasRecord::kEnd) break;
    u32 generic = 0;
    u16 value = extra;
    if (ISceneCharaTables* tables = Tables()) ResolveSceneCharaId(&generic, &value, extra, 0, *tables);
    if (generic || value >= kAttachmentModelLimit) continue;
    CTalkActorModel& m = models[1 + i];
    m = CTalkActorModel{};
    m.visual = m_visuals ? m_visuals->CreateFromChara(value) : nullptr;
    if (!m.visual) return false;
    m.modelId = value;
    // Points into the same array, so a filled set of models must not be copied or moved to another
    // slot.
    m.parent = &models[0];
    m.parentBone = extras->models[i].bone;
    m.partMask = kAllParts;
    m.busy = 1;
  }
  return true;
}

// Position plus offset is turned about the origin first, and the origin's own place is added after
// that, unturned. With an origin at (100, 0, 0), a yaw of 180 degrees and a position of (0, 0,
// 10), the actor stands at (100, 0, -10). ToLocal undoes exactly these steps in reverse order.
void CTalkCast::BuildWorld(CTalkActor& a) const {
  const f32 yaw = a.originYaw * (3.14159265f / 180.0f);
  orgl::S_FLOAT_VECTOR4 p{a.position.x + a.offset.x, a.position.y + a.offset.y, a.position.z + a.offset.z,
                          a.position.w + a.offset.w};
  Vec4RotateY(&p, &p, yaw);
  orgl::S_FLOAT_VECTOR4 forward;
  Vec4RotateY(&forward, &a.facing, yaw);
  forward.w = 0.0f;
  const orgl::S_FLOAT_VECTOR4 up{0.0f, 1.0f, 0.0f, 0.0f};
  const orgl::S_FLOAT_VECTOR4 at{p.x + a.originOffset.x, p.y + a.originOffset.y, p.z + a.originOffset.z, 1.0f};
  MatrixLookAt(&a.world, &forward, &up, &at);
}

// Props do not follow the talk's origin: their position and facing are taken as world values.
void CTalkCast::BuildPropWorld(CTalkProp& prop) {
  const orgl::S_FLOAT_VECTOR4 up{0.0f, 1.0f, 0.0f, 0.0f};
  const orgl::S_FLOAT_VECTOR4 at{prop.position.x + prop.offset.x, prop.position.y + prop.offset.y,
                                 prop.position.z + prop.offset.z, 1.0f};
  MatrixLookAt(&prop.world, &prop.facing, &up, &at);
}

bool CTalkCast::SetupActor(CTalkActor& a, u32 id, i32 variant, const orgl::S_FLOAT_VECTOR4& position,
                           const orgl::S_FLOAT_VECTOR4& facing, const CTalkPersonTable* persons) {
  CTalkActorModel& body = a.models[0];
  // Comes first because the slot has just been reset: if it fails, person is still -1 and the slot
  // counts as unassigned.
  if (!CreateBody(body, id, variant, true)) return false;
  body.busy = 1;
  a.position = position;
  a.originOffset = m_origin;
  a.originYaw = m_originYaw;
  a.facing = facing;
  a.turn.current = facing;
  BuildWorld(a);
  a.slotNumber = a.slot;
  // Must be set before SetHeightOffsetByRecord below, which finds the actor by this id.
  a.person = static_cast<i32>(id);
  a.fadedOut = 0;
  // A new actor starts fully transparent, so IsShown answers false until its alpha is raised.
  a.alpha = 0.0f;
  if (!CreateAttachments(a.models, id, persons)) return false;
  // A random start from 0 to just under 7, so that actors added together do not all blink at the
  // same moment.
  a.blinkTimer = static_cast<f32>(RandomBelow(65535)) * 7.0f / 65536.0f;
  // Without motion sets the state is -1, which gives a height offset of 0.
  SetHeightOffsetByRecord(id, m_motionSets ? m_motionSets->GetVariant(id) : -1, persons);
  if (!KeepsMask(body)) body.partMask = PartMaskFor(id, -1);
  return true;
}

// ---- props and place

bool CTalkCast::SetupProp(CTalkProp& prop, i32 id, i32 variant, const orgl::S_FLOAT_VECTOR4& position,
                          const orgl::S_FLOAT_VECTOR4& facing, const CTalkPersonTable* persons) {
  // The id and the persons table are stored only after the body exists, so a prop that fails here
  // keeps its default person.
  if (!CreateBody(prop.models[0], static_cast<u32>(id), variant, false)) return false;
  prop.models[0].busy = 1;
  prop.position = position;
  prop.facing = facing;
  BuildPropWorld(prop);
  prop.person = id;
  prop.persons = persons;
  return CreateAttachments(prop.models, static_cast<u32>(id), persons);
}

// An id of -1 means there is nothing to place and counts as success. The result 0 is returned only
// when every prop slot is in use.
i32 CTalkCast::AddPropAt(i32 id, i32 variant, const orgl::S_FLOAT_VECTOR4& position,
                         const orgl::S_FLOAT_VECTOR4& facing, const CTalkPersonTable* persons) {
  if (id == -1) return 1;
  for (u32 n = 0; n < kProps; ++n) {
    CTalkProp& prop = m_props[n];
    if (prop.InUse()) continue;
    // A slot that is not in use may still hold leftovers, so it is cleared before it is filled.
    RemoveProp(n);
    prop.slotNumber = static_cast<i32>(n);
    (void)SetupProp(prop, id, variant, position, facing, persons);
    prop.queuedMotion = 0;
    prop.loop = 0;
    prop.randomStart = 1;
    if (CSceneCharaVisual* v = prop.models[0].visual) v->stateWord |= kSceneVisualClothReset;
    return 1;
  }
  return 0;
}

void CTalkCast::RemoveProp(u32 n) {
  if (n >= kProps) return;
  ReleaseModels(m_props[n].models);
  m_props[n] = CTalkProp{};
}

void CTalkCast::RemoveAllProps() {
  for (u32 n = 0; n < kProps; ++n) RemoveProp(n);
}

// The old place goes first in every case, and -1 does no more than that. The place id is kept even
// when Setup fails; m_placeInUse tells whether a place is really there. The second argument is
// ignored.
void CTalkCast::SetPlace(i32 n, u32, const orgl::S_FLOAT_VECTOR4& position, const orgl::S_FLOAT_VECTOR4& facing) {
  RemovePlace();
  if (n == -1) return;
  m_placeInUse = m_place.Setup(n, n + static_cast<i32>(kPlaceModelBase), position, facing, 0xFFFFFFFF) ? 1 : 0;
  m_placeId = n;
}

void CTalkCast::RemovePlace() {
  m_place.Reset();
  m_placeInUse = 0;
  m_placeId = -1;
}

i32 CTalkCast::LoadPropTextures(u32 n, u32 loadFlags) {
  // Returns 0 when there is no scene or the set cannot be loaded. The earlier set is given up
  // before loading, so after a failed load no set is held.
  if (!m_scene) return 0;
  if (m_propTextures) m_scene->ReleaseTextureSet(m_propTextures);
  m_propTextures = m_scene->LoadTextureSet(kTextureSetBase + n, loadFlags);
  if (!m_propTextures) return 0;
  // Only props with this one id wear the loaded set, and only those already standing receive it
  // here.
  for (CTalkProp& prop : m_props)
    if (prop.InUse() && prop.person == static_cast<i32>(kTexturedProp))
      m_scene->ApplyTextureSet(prop.models[0].visual, m_propTextures);
  return 1;
}

// ---- placement and turns

void CTalkCast::SetOrigin(const orgl::S_FLOAT_VECTOR4& position, f32 yawDegrees) {
  // Kept for actors added later, as SetupActor copies it, and also written to each active actor.
  // The world matrices are not rebuilt here; that takes BuildWorld.
  m_origin = position;
  m_originYaw = yawDegrees;
  for (CTalkActor& a : m_actors)
    if (a.IsActive()) a.originOffset = position, a.originYaw = yawDegrees;
}

// Stores the place relative to the talk's origin. GetActorPosition sees it at once, the world
// matrix only after the next BuildWorld.
void CTalkCast::SetPosition(u32 id, f32 x, f32 y, f32 z, f32 w) {
  if (CTalkActor* a = FindActor(id)) a->position = {x, y, z, w};
}

void CTalkCast::SetOffset(u32 id, f32 x, f32 y, f32 z, f32 w) {
  if (CTalkActor* a = FindActor(id)) a->offset = {x, y, z, w};
}

// Ignored while the actor's blends are off. A time of 0 turns the actor at once and sets remaining
// to -1, the mark for no turn in progress; the delay and mode are then dropped. Any other time
// only records the turn, starting from the present facing.
void CTalkCast::SetFacing(u32 id, const orgl::S_FLOAT_VECTOR4& direction, f32 time, f32 delay, u32 mode) {
  CTalkActor* a = FindActor(id);
  if (!a || !a->blendsEnabled) return;
  STalkTurn& t = a->turn;
  if (time == 0.0f) {
    a->facing = t.current = t.target = direction;
    t.remaining = -1.0f;
    t.mode = 0;
    return;
  }
  t.start = a->facing;
  t.target = direction;
  t.remaining = t.duration = time;
  t.delay = delay;
  t.mode = mode;
}

// Adds a stepping motion to larger turns. Facing +z and turning to +x has dot 0 and an angle of
// 1.57, above the limit of 30 degrees, so with a time over 0.1 motion 28 plays and the turn itself
// waits 0.6. A nonzero mode plays it for any angle. Both directions are expected to have length 1.
void CTalkCast::TurnToward(u32 id, const orgl::S_FLOAT_VECTOR4& direction, f32 time, u32 mode) {
  CTalkActor* a = FindActor(id);
  if (!a || a->fadedOut) return;
  const f32 dot = a->facing.x * direction.x + a->facing.y * direction.y + a->facing.z * direction.z;
  // Rounding can push the dot product of two unit vectors just past 1, where acos would return
  // NaN; the clamp prevents that.
  const f32 angle = std::acos(std::clamp(dot, -1.0f, 1.0f));
  f32 delay = 0.0f;
  if ((angle > 0.5235988f && time > 0.1f) || mode != 0) {
    PlayActorMotion(static_cast<u32>(a->slot), 28, 0, 0.5f, 0, 0);
    delay = 0.6f;
  }
  SetFacing(id, direction, time, delay, mode);
}

void CTalkCast::TurnTowardXZ(u32 id, f32 x, f32 y, f32 z, f32 w, f32 time, u32 mode) {
  TurnToward(id, {x, y, z, w}, time, mode);
}

namespace {
// Starts from the current angle, not the old target, so a new order during a blend continues
// without a jump. The target is held within the head limit on both sides.
void StartAngle(STalkAngleBlend& b, f32 angle, f32 time) {
  b.start = b.current;
  b.target = std::clamp(angle, -CTalkCast::kHeadLimit, CTalkCast::kHeadLimit);
  b.duration = time;
  b.remaining = time;
}
}  // namespace

void CTalkCast::SetHeadPitch(u32 id, f32 angle, f32 time) {
  CTalkActor* a = FindActor(id);
  if (!a || !a->blendsEnabled) return;
  StartAngle(a->headPitch, angle, time);
  // StartAngle has already stored the clamped target, so an immediate turn obeys the same limit as
  // a blended one. The visual gets the angle right here, and -1 marks the blend as finished.
  if (time == 0.0f) {
    a->headPitch.current = a->headPitch.target;
    a->headPitch.remaining = -1.0f;
    a->models[0].visual->SetHeadPitch(a->headPitch.current);
  }
}

void CTalkCast::SetHeadYaw(u32 id, f32 angle, f32 time) {
  CTalkActor* a = FindActor(id);
  if (!a || !a->blendsEnabled) return;
  StartAngle(a->headYaw, angle, time);
  if (time == 0.0f) {
    a->headYaw.current = a->headYaw.target;
    a->headYaw.remaining = -1.0f;
    a->models[0].visual->SetHeadYaw(a->headYaw.current);
  }
}

void CTalkCast::SetHeadTurn(u32 id, f32 pitch, f32 yaw, f32 time) {
  SetHeadPitch(id, pitch, time);
  SetHeadYaw(id, yaw, time);
}

void CTalkCast::SetEyePreset(u32 id, u32 n) {
  CTalkActor* a = FindActor(id);
  if (!a || n >= std::size(TalkEyePresets)) return;
  const f32* e = TalkEyePresets[n];
  // The second half of the row is passed first, so the order of the arguments must stay as it is.
  a->models[0].visual->SetEyeYaw(e[2], e[0]);
  a->models[0].visual->SetEyePitch(e[3], e[1]);
}

// Returns the head's yaw to 0 over 0.5 and sets the eyes at once. The head's pitch is left alone,
// and the head stays put if the actor's blends are off.
void CTalkCast::ResetGaze(u32 id) {
  CTalkActor* a = FindActor(id);
  if (!a) return;
  SetHeadYaw(id, 0.0f, 0.5f);
  a->models[0].visual->SetEyeYaw(0.05235988f, -0.05235988f);
  a->models[0].visual->SetEyePitch(0.0f, 0.0f);
}

// A given mode is applied once and not kept as pending. With -1 the gaze falls back to mode 0 if
// it is continuous; otherwise only the speaker is remembered.
void CTalkCast::SetGaze(i32 speaker, i32 mode) {
  m_speaker = speaker;
  m_pendingGaze = mode;
  if (mode != -1) {
    ApplyGaze(speaker, mode);
    m_pendingGaze = -1;
  } else if (m_continuousGaze) {
    ApplyGaze(speaker, 0);
  }
}

void CTalkCast::SetGazeEnabled(bool on) {
  m_gazeEnabled = on ? 1 : 0;
  // Covers empty slots as well, because the look mode outlives a slot reset.
  for (CTalkActor& a : m_actors) a.lookMode = on ? 2 : -1;
}

void CTalkCast::SetLookMode(u32 id, i32 mode) {
  if (CTalkActor* a = FindActor(id)) a->lookMode = mode;
}

// ---- motions and expressions

void CTalkCast::SetActorMotion(u32 id, i32 motion, u32 parameter) {
  // Only queues the motion; PlayActorMotion is what puts one on the model.
  CTalkActor* a = FindActor(id);
  if (!a) return;
  a->queuedMotion = motion;
  if (motion == 12 || motion == 13 || motion == 21) {
    // Must come before the blends are switched off, since SetHeadYaw ignores an actor whose blends
    // are off and the head would stay turned.
    ResetGaze(id);
    a->blendsEnabled = 0;
  }
  a->loop = parameter;
}

namespace {
// Wider than the list in SetActorMotion: 35, 36 and 38 count here too, though they leave gaze and
// blends alone.
bool IsExitMotionId(i32 m) { return m == 12 || m == 13 || m == 21 || m == 35 || m == 36 || m == 38; }
}  // namespace

void CTalkCast::SetModelMotion(CTalkActorModel& model, const orgl::CMotionData2* motion, f32 blend, u32 loop,
                               u32 randomStart) {
  // A model that is not busy has nothing set up to move. A null motion is accepted and clears the
  // present one.
  if (!model.busy) return;
  if (blend > 0.0f) {
    model.blendInTime = 0.0f;
    model.blendInLength = blend;
  } else {
    model.blendInTime = model.blendInLength = 0.0f;
  }
  model.motion = motion;
  model.loop = loop;
  model.motionTime = 0.0f;
  // Starts somewhere inside the motion: 60 frames at a key rate of 30 last 2, and a draw of 32768
  // starts at 1. The rate check avoids a division by zero.
  if (randomStart && motion && motion->GetKeyRate() > 0.0f) {
    const f32 length = static_cast<f32>(motion->GetFrameCount()) / motion->GetKeyRate();
    model.motionTime = static_cast<f32>(RandomBelow(65535)) * length / 65536.0f;
  }
}

// Takes a slot number, not a person id. Motion -1 plays motion 0 but is remembered as -1. The
// number and phase are recorded even when no motion data is found.
void CTalkCast::PlayActorMotion(u32 slot, i32 m, u32 phase, f32 blend, u32 loop, u32 randomStart) {
  if (slot >= kActors) return;
  CTalkActor& a = m_actors[slot];
  const i32 entry = m_motionSets && a.person >= 0 ? m_motionSets->FindEntry(static_cast<u32>(a.person)) : -1;
  const orgl::CMotionData2* motion = entry >= 0 ? m_motionSets->GetMotion(static_cast<u32>(entry), m == -1 ? 0 : m) : nullptr;
  // A faded-out actor that was last given one of the exit motions keeps it, so a new motion does
  // not replace the pose it left in.
  if (motion && !(a.fadedOut && IsExitMotionId(a.currentMotion))) SetModelMotion(a.models[0], motion, blend, loop, randomStart);
  a.currentMotion = m;
  a.phase = phase;
}

void CTalkCast::PlayPropMotion(u32 slot, i32 m, u32 phase, f32 blend, u32 loop, u32 randomStart) {
  if (slot >= kProps) return;
  CTalkProp& p = m_props[slot];
  const i32 entry = m_motionSets && p.person >= 0 ? m_motionSets->FindEntry(static_cast<u32>(p.person)) : -1;
  const orgl::CMotionData2* motion = entry >= 0 ? m_motionSets->GetMotion(static_cast<u32>(entry), m == -1 ? 0 : m) : nullptr;
  // Unlike for actors, nothing holds back a new motion here, as props have no fade test.
  if (motion) SetModelMotion(p.models[0], motion, blend, loop, randomStart);
  p.currentMotion = m;
  p.phase = phase;
}

// Values 0 to 5 request that expression. Anything higher asks again for the current one, or for 0
// if there is none: 9 gives 3 while 3 is showing. A negative value changes only the parameter.
void CTalkCast::SetExpression(u32 id, i32 e, u32 parameter) {
  CTalkActor* a = FindActor(id);
  if (!a) return;
  if (e >= 0 && e < 6) {
    a->requestedExpression = e;
  } else if (e >= 6) {
    a->requestedExpression = a->currentExpression >= 0 && a->currentExpression < 6 ? a->currentExpression : 0;
  }
  a->expressionParameters[0] = parameter;
}

void CTalkCast::SetExpressionNow(u32 id, i32 e, u32 parameter) {
  CTalkActor* a = FindActor(id);
  if (!a || e < 0 || e >= 6) return;
  // Setting both leaves no change pending. An expression outside 0 to 5 is ignored along with its
  // parameter.
  a->currentExpression = a->requestedExpression = e;
  a->expressionParameters[0] = parameter;
}

i32 CTalkCast::GetActorExpression(u32 person) const {
  const CTalkActor* a = FindActor(person);
  return a ? a->currentExpression : -1;
}

void CTalkCast::SetFaceData(u32 id, orgl::CFaceData* data) {
  if (CTalkActor* a = FindActor(id)) a->models[0].visual->SetFaceData(data);
}

void CTalkCast::SetFaceSequence(u32 id, orgl::CFaceSequenceData* sequence, bool hold) {
  CTalkActor* a = FindActor(id);
  if (!a) return;
  a->models[0].visual->SetFaceSequence(sequence);
  // The clock restarts so that the new sequence begins at its first moment.
  a->models[0].faceClock = 0.0f;
  a->models[0].faceHold = hold ? 1 : 0;
}

void CTalkCast::StopAllMouthMotions() {
  for (CTalkActor& a : m_actors) {
    CTalkActorModel& body = a.models[0];
    // Actors without a mouth motion are skipped, so a blend out already in progress is not started
    // over.
    if (!a.IsActive() || !body.mouthMotion) continue;
    body.mouthMotion = nullptr;
    body.mouthClock = 0.0f;
    body.blendOutTime = 0.0f;
    body.blendOutLength = 1.0f;
    a.mouthMode = 0;
  }
}

void CTalkCast::StartMouthMotion(u32 id, u32 n) {
  CTalkActor* a = FindActor(id);
  if (!a) return;
  CTalkActorModel& body = a->models[0];
  // Without motion sets this is null, yet the mouth mode below is still set to 1.
  body.mouthMotion = m_motionSets ? m_motionSets->GetSharedMotion(n) : nullptr;
  body.mouthClock = 0.0f;
  body.blendOutTime = 0.0f;
  body.blendOutLength = 1.0f;
  a->mouthMode = 1;
}

// ---- model words

void CTalkCast::SetVisible(u32 id, bool shown) {
  // Independent of fading: IsShown looks only at the alpha and does not notice this switch.
  CTalkActor* a = FindActor(id);
  if (a && m_visuals && a->models[0].visual->modelSet) m_visuals->SetShown(a->models[0].visual, shown);
}

void CTalkCast::SetModelFlagWord(u32 id, u32 word) {
  if (CTalkActor* a = FindActor(id)) a->modelFlagWord = word;
}

void CTalkCast::RequestClothReset(u32 id) {
  if (CTalkActor* a = FindActor(id)) a->models[0].visual->stateWord |= kSceneVisualClothReset;
}

// Adds its bit to whatever is already requested and sets the blend time to 1, starting it again if
// one is in progress.
void CTalkCast::RequestClothSettle(u32 id) {
  CTalkActor* a = FindActor(id);
  if (!a) return;
  a->models[0].visual->stateWord |= kSceneVisualClothBlend;
  a->models[0].visual->clothBlendTime = 1.0f;
}

void CTalkCast::RequestClothSettleAll() {
  for (CTalkActor& a : m_actors)
    if (a.IsActive()) RequestClothSettle(static_cast<u32>(a.person));
}

void CTalkCast::SetDrawFlag(u32 id, bool on) {
  CTalkActor* a = FindActor(id);
  if (!a) return;
  // Changes one bit in each draw word and keeps the others.
  for (u32& word : a->models[0].visual->drawWords) word = on ? word | kSceneDrawForce : word & ~kSceneDrawForce;
}

// Replaces the whole word on active actors' bodies; attachments and actors added later are not
// touched.
void CTalkCast::SetAllModelWord(u32 word) {
  for (CTalkActor& a : m_actors)
    if (a.IsActive()) a.models[0].visual->sceneWord3 = word;
}

void CTalkCast::ResetAllPartCloth() {
  for (CTalkActor& a : m_actors)
    if (a.IsActive() && a.models[0].visual->modelSet) a.models[0].visual->modelSet->ResetClothAll();
}

void CTalkCast::StepCloth(u32 id) {
  CTalkActor* a = FindActor(id);
  // Only visuals that hold bone followers have anything to settle.
  if (a && a->models[0].visual->HoldsBoneFollowers()) a->models[0].visual->SetFollowerSettle(m_frameStep, 60);
}

// Writes the mask as given, even for the models that KeepsMask protects from ApplyPartMask.
void CTalkCast::SetPartMask(u32 id, u32 model, u32 mask) {
  CTalkActor* a = FindActor(id);
  if (a && model < CTalkActor::kModels) a->models[model].partMask = mask;
}

// The top bit of the pose is dropped, so it can never turn negative and select the setup state:
// 0xFFFFFFFF becomes 2147483647, which shows all parts.
void CTalkCast::ApplyPartMask(u32 id, u32 model, u32 pose) {
  CTalkActor* a = FindActor(id);
  if (!a || model >= CTalkActor::kModels || KeepsMask(a->models[model])) return;
  // Attachments always show all their parts.
  a->models[model].partMask = model == 0 ? PartMaskFor(id, static_cast<i32>(pose & 0x7FFFFFFF)) : kAllParts;
}

// The alpha jumps to the start of the fade, even if another fade was halfway through. A negative
// time means the default of 0.3, while 0 is kept as 0.
void CTalkCast::FadeActor(u32 id, bool fadeIn, f32 seconds) {
  CTalkActor* a = FindActor(id);
  if (!a) return;
  a->fading = 1;
  a->fadeIn = fadeIn ? 1 : 0;
  a->fadeTime = seconds < 0.0f ? 0.3f : seconds;
  a->alpha = fadeIn ? 0.0f : 1.0f;
  SetFadeWait(fadeIn);
}

// ---- specials, heights, faces

bool CTalkCast::LoadSpecialModel(u32 id) {
  // The slot is the id minus 6000. Load before adding such a person, because CreateBody fails when
  // the record is null.
  if (id < 6000 || id - 6000 >= kSpecialModels) return false;
  return LoadSpecialModelData(&m_specials[id - 6000], id);
}

const CCharaLookRecord* CTalkCast::GetSpecialModel(u32 id) const {
  return id >= 6000 && id - 6000 < kSpecialModels ? m_specials[id - 6000] : nullptr;
}

void CTalkCast::SetHeightOffsetByRecord(u32 id, i32 state, const CTalkPersonTable* persons) {
  CTalkActor* a = FindActor(id);
  if (!a) return;
  const STalkPersonRecord* record = persons ? FindPersonRecord(*persons, id) : nullptr;
  // A person without a record stands at offset 0.
  if (!record || state < 0 || state >= 4 || record->stances[state] > 32) {
    a->heightOffset = 0.0f;
    return;
  }
  a->heightOffset = GetHeightOffset(id, record->stances[state]);
}

f32 CTalkCast::GetHeightOffset(u32 id, u32 n) const {
  if (n >= std::size(TalkStanceHeights)) return 0.0f;
  const f32 h = TalkStanceHeights[n];
  if (id > 3299) return 117.469f - h;
  if (id > 206) return 114.3f - h;
  orgl::S_FLOAT_VECTOR4 head, eye;
  const CTalkActor* a = FindActor(id);
  if (!a || !GetHeadPoint(*a, &head, &eye)) return 0.0f - h;
  orgl::S_FLOAT_VECTOR4 at;
  (void)GetActorPosition(&at, id);
  // Both heights are relative to the talk's origin, so they can be subtracted: a head at 150 on an
  // actor at 10 in stance 3 gives 150 - 10 - 99.9 = 40.1.
  return head.y - at.y - h;
}

void CTalkCast::SetFaceTable(u16 a, u16 b) {
  // The arguments are stored in swapped order, and the face part receives them in that same order.
  m_faceWords[0] = b;
  m_faceWords[1] = a;
  m_facePart.SetFaceWords(b, a);
}

// ---- queries

orgl::S_FLOAT_VECTOR4 CTalkCast::ToLocal(const orgl::S_FLOAT_VECTOR4& world) const {
  // Moves to the origin first and then turns back by the yaw; swapping the two would no longer
  // undo BuildWorld. The result has w = 0.
  orgl::S_FLOAT_VECTOR4 d{world.x - m_origin.x, world.y - m_origin.y, world.z - m_origin.z, 0.0f};
  Vec4RotateY(&d, &d, -m_originYaw * (3.14159265f / 180.0f));
  return d;
}

bool CTalkCast::GetBoneMatrix(orgl::S_FLOAT_MATRIX44* out, u32 id, u32 bone) const {
  const CTalkActor* a = FindActor(id);
  return a && m_visuals && m_visuals->GetBoneMatrix(a->models[0].visual, bone, out);
}

bool CTalkCast::GetBoneLocal(orgl::S_FLOAT_VECTOR4* out, u32 id, u32 bone) const {
  // The bone's place is the matrix's fourth row, converted to the talk's own space.
  orgl::S_FLOAT_MATRIX44 m;
  if (!GetBoneMatrix(&m, id, bone)) return false;
  *out = ToLocal({m.m[3][0], m.m[3][1], m.m[3][2], 1.0f});
  return true;
}

// Gives both points in the talk's own space. Only a missing head bone makes it fail, and models
// without a head role use a fixed bone instead.
bool CTalkCast::GetHeadPoint(const CTalkActor& a, orgl::S_FLOAT_VECTOR4* head, orgl::S_FLOAT_VECTOR4* eye) const {
  CSceneCharaVisual* v = a.models[0].visual;
  if (!v || !m_visuals) return false;
  auto point = [&](u32 bone, orgl::S_FLOAT_VECTOR4* out) {
    orgl::S_FLOAT_MATRIX44 m;
    if (bone == kNoRoleBone || !m_visuals->GetBoneMatrix(v, bone, &m)) return false;
    *out = ToLocal({m.m[3][0], m.m[3][1], m.m[3][2], 1.0f});
    return true;
  };
  const u32 headBone = v->RoleBone(kRoleHead);
  if (!point(headBone != kNoRoleBone ? headBone : kSpeakerHeadBone, head)) return false;
  orgl::S_FLOAT_VECTOR4 left, right;
  // Each eye is looked up on its own. With both, the point is their midpoint; with one, that eye;
  // with none, the head point.
  const bool l = point(v->RoleBone(kRoleEyeLeft), &left), r = point(v->RoleBone(kRoleEyeRight), &right);
  if (l && r)
    *eye = {(left.x + right.x) * 0.5f, (left.y + right.y) * 0.5f, (left.z + right.z) * 0.5f, 1.0f};
  else
    *eye = l ? left : r ? right : *head;
  return true;
}

bool CTalkCast::GetActorPosition(orgl::S_FLOAT_VECTOR4* out, u32 id) const {
  // The place relative to the talk's origin, offset included, without the origin's yaw or
  // position.
  const CTalkActor* a = FindActor(id);
  if (!a) return false;
  *out = {a->position.x + a->offset.x, a->position.y + a->offset.y, a->position.z + a->offset.z,
          a->position.w + a->offset.w};
  return true;
}

// A person who is not in the cast counts as not shown.
bool CTalkCast::IsShown(u32 id) const {
  const CTalkActor* a = FindActor(id);
  return a && a->alpha > 0.0f;
}

// Packs the active actors' positions at the front in slot order and returns their number. The span
// has one entry per slot, so it cannot overflow; entries past the count keep their old contents
// and must not be read.
u32 CTalkCast::GetSubjectPositions(std::span<orgl::S_FLOAT_VECTOR4, kActors> out) const {
  u32 n = 0;
  for (const CTalkActor& a : m_actors)
    if (a.IsActive()) (void)GetActorPosition(&out[n++], static_cast<u32>(a.person));
  return n;
}
