/*
 * Chooses and steps the camera for a player's view. Requests for looks, focuses, sequences and
 * camera entries change the mode and priority in a SPlayerRecord; UpdateCamera then has
 * ArbitrateCamera settle the mode, updates that mode's camera, applies collision, script blending,
 * shake and far clip, and stores the final eye. A request is refused while the record holds a
 * higher priority. A mode must be claimed during arbitration, or the view falls back to the follow
 * camera. GetPlayerRecord yields null for a player without a record, so its callers test the
 * result.
 */
#include "game/battle/player/player_data.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "engine/core/memory.h"
#include "engine/core/utility.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/action_tables.h"
#include "game/battle/character.h"
#include "game/stage/stage.h"

using game_camera::Distance3;
using orgl::S_FLOAT_VECTOR4;

// Published by CreatePlayerDataManager after Init has succeeded. While it is null, attaching a
// character or destroying the manager does nothing.
CPlayerDataManager* g_pPlayerDataManager = nullptr;

namespace {

// Compared with plain lengths and, in the straight-above test of ResolveCameraCollision, with a
// squared length, where it stands for about 0.0035 units.
constexpr f32 kEpsilon = 1.1920929e-5f;
constexpr f32 kTwoPi = 6.2831855f;
constexpr f32 kPi = 3.1415927f;
// Requests are refused when the record's priority is greater, so equal priorities replace each
// other. An entry of level 40 to 59 also maps to 132 and can therefore take over from a look, and
// a look from it.
constexpr u32 kLookPriority = 132;
constexpr u32 kFocusPriority = 136;
constexpr u32 kBasePriority = 128;
// The look preset's value pair counts as close below this spread.
constexpr f32 kLookPresetPairSpread = 0.5f;
// A character a script camera shows fades back in at this rate.
constexpr f32 kScriptCameraFadeRate = 2.0f;
// An action that, when its camera ends, shows everything once.
constexpr u16 kActionShowAllAfterCamera = 175;

f32 Length3(const S_FLOAT_VECTOR4& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// ((x >> 16) mod 65535) / 65536 x 2pi of the next shared state.
f32 RandomAngle() { return static_cast<f32>((StepSharedRandom() >> 16) % 65535u) * (1.0f / 65536.0f) * kTwoPi; }

// Result lies in (-pi, pi]. The loops subtract one turn at a time, which suits the angles below 2
// pi that RandomAngle gives: one pass is enough.
f32 WrapAngle(f32 a) {
  while (a > kPi) a -= kTwoPi;
  while (a <= -kPi) a += kTwoPi;
  return a;
}

// Eye on the line from the target through the eye, at distance d.
void PlaceEyeAt(CSceneCamera* camera, f32 d) {
  // With the eye 400 from the target and d = 100, k is 0.25 and the eye lands a quarter of the way
  // out. An eye on the target gives no direction, so it is left where it is.
  const S_FLOAT_VECTOR4& t = camera->target;
  const S_FLOAT_VECTOR4 e = camera->eye;
  const f32 length = Distance3(e, t);
  if (length < kEpsilon) return;
  const f32 k = d / length;
  camera->SetEye({t.x + (e.x - t.x) * k, t.y + (e.y - t.y) * k, t.z + (e.z - t.z) * k, t.w});
}

void SetNear(CSceneCamera* camera, f32 nearZ) {
  if (camera->nearZ != nearZ) camera->SetClipRange(nearZ, camera->farZ);
}

}  // namespace

// Checks a camera file and returns a view into it, or an empty table if the file is too short,
// misaligned or claims too many entries. Nothing is copied, so the file's memory must outlive the
// table.
SCameraRequestTable ReadCameraRequestTable(std::span<const u8> file) {
  constexpr size_t kHeader = 16;
  if (file.size() < kHeader || reinterpret_cast<uintptr_t>(file.data()) % alignof(SCameraRequestEntry) != 0) return {};
  u32 count;
  std::memcpy(&count, file.data(), sizeof(count));
  // Whole entries that fit after the header. Comparing the count with this, instead of multiplying
  // the count by the entry size, avoids an overflow: a file with room for 2 entries and a count of
  // 3 is refused.
  const size_t room = (file.size() - kHeader) / sizeof(SCameraRequestEntry);
  if (count > room) return {};
  return {reinterpret_cast<const SCameraRequestEntry*>(file.data() + kHeader), count};
}

// Levels fall into bands of 20, with everything from 80 up in the last: 19 gives 128, 20 gives
// 129, 59 gives 132, 80 gives 136.
u32 CameraEntryPriority(u32 level) {
  if (level < 20) return 128;
  if (level < 40) return 129;
  if (level < 60) return 132;
  if (level < 80) return 134;
  return 136;
}

// Leaves out the angle values, time, distance and priority, so a repeated request that differs
// just in those counts as the same look and does not restart it.
bool SLookRequest::SameLook(const SLookRequest& o) const {
  return character == o.character && words[0] == o.words[0] && words[1] == o.words[1] && words[2] == o.words[2] &&
         option == o.option && tall == o.tall && lookKind == o.lookKind && optionWords[0] == o.optionWords[0] &&
         optionWords[1] == o.optionWords[1];
}

// Normalises a point drawn from a cube of side 2 pi, with w set to 0. It takes three steps of the
// shared random state, so adding or dropping a call shifts what later users of that state draw.
void RandomUnitVector(S_FLOAT_VECTOR4* out) {
  S_FLOAT_VECTOR4 v;
  v.x = RandomAngle() - kPi;
  v.y = RandomAngle() - kPi;
  v.z = RandomAngle() - kPi;
  const f32 length = Length3(v);
  // Three draws of exactly -pi each are the only way to a zero vector.
  const f32 k = length < kEpsilon ? 0.0f : 1.0f / length;
  *out = {v.x * k, v.y * k, v.z * k, 0.0f};
}

// Returns false without an allocator, when allocation fails, or for a player count other than 1 or
// 2. The global is set last, so a failed creation leaves it null.
bool CreatePlayerDataManager(orgl::IMemoryAllocator* allocator, i32 playerCount, u32 viewCount) {
  assert(!g_pPlayerDataManager && "one manager a battle");
  if (!allocator) return false;
  CPlayerDataManager* data = orgl::NewObject<CPlayerDataManager>(allocator, orgl::kAllocTagGame);
  if (!data) return false;
  // The view count must come before Reset, because ResetRecord picks the far clip distance from
  // it.
  data->SetViewCount(viewCount);
  data->Reset();
  if (!data->Init(&playerCount)) {
    orgl::DeleteObject(allocator, data);
    return false;
  }
  // DestroyPlayerDataManager needs the same allocator to release the object.
  data->m_allocator = allocator;
  g_pPlayerDataManager = data;
  return true;
}

void DestroyPlayerDataManager() {
  CPlayerDataManager* data = g_pPlayerDataManager;
  if (!data) return;
  data->Term();
  g_pPlayerDataManager = nullptr;
  orgl::DeleteObject(data->m_allocator, data);
}

void AttachPlayerDataCharacter(u32 slot, const CCharacter* character, u32 snap) {
  CPlayerDataManager* data = g_pPlayerDataManager;
  const SPlayerRecord* r = data ? data->GetPlayerRecord(slot) : nullptr;
  if (!r) return;
  // A script camera started by an entry and showing its own character keeps playing; otherwise the
  // view returns to the follow camera and queued sequence entries are dropped. The new character
  // is attached in both cases.
  if (!(r->mode == kCameraModeEntry && r->scriptCharacter)) {
    data->ReturnToFollow(slot, snap, nullptr, 0);
    data->ClearSequence(slot);
  }
  data->AttachCharacter(slot, character, snap);
}

u32 CPlayerDataManager::GetPlayerRecordType(u32 player) const {
  const SPlayerRecord* r = GetPlayerRecord(player);
  return r ? static_cast<u32>(r->mode) : kNoPlayerRecordType;
}

SPlayerRecord::SPlayerRecord() {
  for (SCameraSequenceEntry& e : sequence) e = SCameraSequenceEntry{};
  pendingLook = SLookRequest{};
  flags = 0;
}

// ---- Lifecycle and accessors --------------------------------------------------

CPlayerDataManager::CPlayerDataManager() { Reset(); }

// Clears the global only if it still points here, so deleting an object that failed Init leaves
// another manager's pointer alone.
CPlayerDataManager::~CPlayerDataManager() {
  if (g_pPlayerDataManager == this) g_pPlayerDataManager = nullptr;
}

u32 CPlayerDataManager::Init(const i32* playerCount) {
  if (!playerCount || (*playerCount != 1 && *playerCount != 2)) return 0;
  m_playerCount = *playerCount;
  return 1;
}

void CPlayerDataManager::Reset() {
  for (SPlayerRecord& r : m_records) ResetRecord(r);
}

void CPlayerDataManager::ResetRecord(SPlayerRecord& r) {
  r.priority = kBasePriority;
  r.flags = 0;
  r.currentEntry = r.appliedEntry = nullptr;
  r.chainStep = 0;
  r.targetLift = 0.0f;
  r.mode = kCameraModeFollow;
  r.pullInDistance = 0.0f;
  r.blendSource = nullptr;
  r.postedOverride = nullptr;
  r.postedEntry = nullptr;
  const S_FLOAT_VECTOR4 eye{0.0f, 0.0f, 0.0f, 1.0f}, target{0.0f, 0.0f, 10.0f, 1.0f};
  r.pathCamera.SetupDefault(eye, target, 1.7777778f);
  r.scriptCamera.SetupDefault(eye, target, 1.7777778f);
  // An eye at x and z of 0 makes ResolveCameraCollision return early, so collision waits until a
  // placed eye has been stored in lastEye.
  r.lastEye = r.collisionEye = eye;
  r.collisionCharacterPosition = target;
  r.sequenceHasYaw = 0;
  r.sequenceYaw = 0.0f;
  r.sequencePriority = 0;
  r.sequenceIndex = r.sequenceCount = 0;
  for (SCameraSequenceEntry& e : r.sequence) e = SCameraSequenceEntry{};
  r.shakeVelocity = r.shakeOffset = {};
  r.shakeType = r.shakeUseSecondClock = 0;
  r.shakeRemaining = r.shakeDuration = r.shakeAmplitude = 0.0f;
  // Below any non-negative priority, so the next shake request with one is accepted.
  r.shakePriority = -1;
  // 1 means no far clip transition is running, and StepFarClip then takes farClipTo as it is.
  r.farClipT = 1.0f;
  r.farClipFrom = r.farClipTo = r.farClip = m_viewCount < 2 ? 100000.0f : 80000.0f;
}

void CPlayerDataManager::Term() {
  for (SPlayerRecord& r : m_records) {
    r.shakeType = 0;
    r.shakeUseSecondClock = 0;
    r.shakeDuration = 0.0f;
    r.shakePriority = -1;
  }
}

// The range test comes first because it guards the index into m_slots. With one player, just a
// player whose slot is 0 has a record.
bool CPlayerDataManager::HasPlayer(u32 player) const {
  return player < 2 && m_slots[player] < static_cast<u32>(m_playerCount);
}

const SPlayerRecord* CPlayerDataManager::GetPlayerRecord(u32 player) const {
  if (!HasPlayer(player)) return nullptr;
  // Online, the one record in use is the local player's.
  if ((g_BattleGlobals.flags & eBF_ONLINE) && player != g_BattleGlobals.localPlayer) return nullptr;
  return &m_records[m_slots[player]];
}

SPlayerRecord* CPlayerDataManager::GetPlayerRecord(u32 player) {
  // Shares the checks of the const overload; the cast is valid because this object is not const
  // here.
  return const_cast<SPlayerRecord*>(static_cast<const CPlayerDataManager*>(this)->GetPlayerRecord(player));
}

namespace {
// The camera that a mode draws from. Follow, override and unknown modes share the follow camera,
// so the result is never null.
CSceneCamera* ModeCamera(SPlayerRecord& r) {
  switch (r.mode) {
    case kCameraModeLook:
    case kCameraModeFocus:
      return &r.lookCamera;
    case kCameraModePath:
      return &r.pathCamera;
    case kCameraModeDirect:
    case kCameraModeEntry:
      return &r.scriptCamera;
    default:
      return &r.followCamera;
  }
}
// Same choice as ModeCamera, but null in path mode. Collision and shake therefore leave a path
// camera alone, and a look that starts from a path takes its first shot from the follow camera.
CSceneCameraExt* ActiveExt(SPlayerRecord& r) {
  switch (r.mode) {
    case kCameraModeLook:
    case kCameraModeFocus:
      return &r.lookCamera;
    case kCameraModePath:
      return nullptr;
    case kCameraModeDirect:
    case kCameraModeEntry:
      return &r.scriptCamera;
    default:
      return &r.followCamera;
  }
}
}  // namespace

CSceneCamera* CPlayerDataManager::GetCameraParams(u32 player) {
  SPlayerRecord* r = GetPlayerRecord(player);
  return r ? ModeCamera(*r) : nullptr;
}

CSceneCamera* CPlayerDataManager::GetActiveCamera(u32 player) {
  SPlayerRecord* r = GetPlayerRecord(player);
  return r ? ActiveExt(*r) : nullptr;
}

// The script camera is left out: it receives the follow camera's stored aspect when an entry or
// direct step starts, so a change made while it plays shows at its next start.
void CPlayerDataManager::SetAspect(u32 player, f32 aspect) {
  SPlayerRecord* r = GetPlayerRecord(player);
  if (!r) return;
  r->followCamera.SetStoredAspect(aspect);
  r->lookCamera.SetStoredAspect(aspect);
  r->pathCamera.SetStoredAspect(aspect);
}

// Changes the mode alone, with no priority test, claim or camera start. The next arbitration
// applies the end test of the new mode to whatever state its camera is in.
void CPlayerDataManager::SetCameraMode(u32 player, i32 mode) {
  if (SPlayerRecord* r = GetPlayerRecord(player)) r->mode = mode;
}

void CPlayerDataManager::InitCameras(u32 player, const CCharacter* character, f32 aspect, u32 halfTurn,
                                     CStage* stage) {
  SPlayerRecord* r = GetPlayerRecord(player);
  if (!r) return;
  r->followCamera.Init(character, aspect, halfTurn, stage);
  r->lookCamera.Init(character, aspect);
  r->cameraCharacter = character;
  r->pullInDistance = 0.0f;
}

// Ends everything tied to the previous character: yaw and pitch targets, the scripted move, the
// target override and the pull-in distance. With snap set, a new yaw target is taken and the eye
// offset computed at once.
void CPlayerDataManager::AttachCharacter(u32 player, const CCharacter* character, u32 snap) {
  SPlayerRecord* r = GetPlayerRecord(player);
  if (!r) return;
  CGameCamera& f = r->followCamera;
  r->cameraCharacter = character;
  f.SetCharacter(character);
  f.ResetIdle();
  f.SetYawTarget(false, false, false, false);
  f.SetPitchTarget(f.GetPitch(), true);
  EndOverride(*r);
  f.ClearScriptedMove();
  SetTargetOverride(*r, nullptr);
  if (snap) {
    f.SetYawTarget(true, false, true, false);
    f.ComputeEyeOffset();
  }
  r->lastEye = f.eye;
  r->pullInDistance = 0.0f;
  r->lookCamera.SetPlayer(character);
}

// The record and the follow camera's secondary focus must change together, so both are set through
// here.
void CPlayerDataManager::SetTargetOverride(SPlayerRecord& r, const CCharacter* character) {
  r.targetOverride = character;
  if (character)
    r.followCamera.SetSecondaryFocus(character);
  else
    r.followCamera.ClearSecondaryFocus();
}

void CPlayerDataManager::EndOverride(SPlayerRecord& r) {
  if (r.followCamera.IsScriptedMoveActive()) r.followCamera.EndScriptedMove();
  r.overrideCharacter = nullptr;
}

// The order matters: the override character counts just while a scripted move runs, then the
// target override, then the character the camera belongs to. The result may be null.
const CCharacter* CPlayerDataManager::LookFromCharacter(const SPlayerRecord& r) const {
  if (r.followCamera.IsScriptedMoveActive() && r.overrideCharacter) return r.overrideCharacter;
  if (r.targetOverride) return r.targetOverride;
  return r.cameraCharacter;
}

// Differs from LookFromCharacter in entry mode, where the character shown by the script camera
// comes first and so decides which action's camera entry is read.
const CCharacter* CPlayerDataManager::CameraCharacter(const SPlayerRecord& r) const {
  if (r.mode == kCameraModeEntry && r.scriptCharacter) return r.scriptCharacter;
  return LookFromCharacter(r);
}

// ---- Presets ----------------------------------------------------------------

u16 CCharacterCameraSource::GetCameraEntryIndex(const CCharacter& c) const {
  // 65535 stands for no running action; ArbitrateCamera and PostActionCameraEntry test for it
  // before using the table.
  const ActionRecord* current = c.m_action.CurrentAction();
  return current ? current->cameraEntryIndex : 65535;
}

u16 CCharacterCameraSource::GetActionId(const CCharacter& c) const {
  const ActionRecord* current = c.m_action.CurrentAction();
  return current ? current->id : 65535;
}

u16 CCharacterCameraSource::GetRunningAttackClass(const CCharacter& c) const {
  return c.m_execution.runningAttackClass;
}

SCameraMotionRequest ToMotionRequest(const SScriptCameraRequest& q) {
  SCameraMotionRequest m{};
  // The start point is the view the camera hands over: eye, target, then
  // roll, scale, field of view, far and near.
  const SCameraPoint& p = q.start;
  m.exitBlock[0] = p.eye;
  m.exitBlock[1] = p.target;
  m.exitBlock[2] = {p.roll, p.scale, p.fieldOfView, p.farZ};
  m.exitBlock[3] = {p.nearZ, 0.0f, 0.0f, 0.0f};
  // The x of this vector is the blend-out time, so a camera built here begins without a blend-out.
  m.exitBlock[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  m.motion = q.cameraData;
  m.duration = q.duration;
  m.fixedSampleTime = q.fixedSampleTime;
  m.nearZ = q.nearZ;
  m.farZ = q.farZ;
  m.aspect = q.aspect;
  m.character = q.character;
  m.jointSlot = q.optionIndex;
  // The order is the motion camera's switch order, with middleWord placed fifth between the
  // options. Switches 9 to 15 stay zero from the initialiser above.
  const u32 switches[8] = {q.options[0], q.options[1], q.options[2], q.options[3],
                           q.middleWord, q.options[4], q.options[5], q.options[6]};
  for (u32 i = 0; i < 8; ++i) m.switches[i] = switches[i];
  m.ownerWords[0] = static_cast<u32>(q.entryIndex);
  m.ownerWords[1] = q.cameraDataId;
  return m;
}

// Picks seven flag bits out of an entry. Option F is inverted, so an entry with no flags at all
// gives 1 for F and 0 for the other six.
void FillEntryOptions(SScriptCameraRequest* q, u32 f) {
  auto bit = [f](u32 n) { return (f >> n) & 1u; };
  using R = SScriptCameraRequest;
  q->options[R::kOptionA] = bit(28);
  q->options[R::kOptionB] = bit(8);
  q->options[R::kOptionC] = bit(29);
  q->options[R::kOptionD] = bit(10);
  q->options[R::kOptionE] = bit(16);
  q->options[R::kOptionF] = bit(13) ^ 1u;
  q->options[R::kOptionG] = bit(18);
}

// Makes a character fully visible again in one player's view: cancels the fade-out, marks the
// fade-in, sets the fade value to 1 and clears the hidden bit of the model half in use. Characters
// outside the battle or without a model are left alone.
void CPlayerDataManager::ShowInView(const CCharacter& shown, u32 player) {
  if (!(shown.m_stats.flags & kCharaStatsInBattle)) return;
  // The camera holds the characters it shows read-only; their fade is the
  // one thing it sets.
  CCharacter& c = const_cast<CCharacter&>(shown);
  CCharaModelSet* set = c.GetModel();
  if (!set) return;
  // The fade arrays are indexed by view, so a player number of 2 or more uses view 1.
  const u32 view = player < 2 ? player : 1;
  set->fadeAOut[view] = 0;
  set->fadeAIn[view] = 1;
  set->fadeA[view] = 1.0f;
  c.m_execution.fadeRate = kScriptCameraFadeRate;
  set->blocks[set->CurrentHalf()].state &= ~ViewHidden(view);
}

// The first match wins: the held preset 3 for player 0, then attack classes 10 and 11, then
// mounted, then 0. In those classes factors 0.9 and 0.6 differ by 0.3 and give 0, while 0.9 and
// 0.2 differ by 0.7 and give 2.
u32 CPlayerDataManager::SelectLookPreset(u32 player) const {
  const SPlayerRecord* r = GetPlayerRecord(player);
  if (!r || !r->cameraCharacter) return 0;
  if (player == 0 && m_source->IsPresetHeld()) return 3;
  const CCharacter& c = *r->cameraCharacter;
  const u16 attackClass = m_source->GetRunningAttackClass(c);
  if (attackClass == 10 || attackClass == 11) {
    // The near preset while the model set's value pair stays close.
    const CCharaModelSet* set = c.GetModel();
    const f32 difference = set ? set->blendFactors[0] - set->blendFactors[1] : 0.0f;
    return difference < kLookPresetPairSpread ? 0 : 2;
  }
  if (c.m_stateA & kCharaStateAMounted) return 1;
  return 0;
}

// Takes 2 for attack classes 10 and 11 without looking at the model's value pair, and ignores the
// held preset. It is used when the view returns to the follow camera; SelectLookPreset refreshes
// the choice in follow mode.
u32 CPlayerDataManager::SelectLookPresetByCharacter(const CCharacter* character) const {
  if (!character) return 0;
  const u16 attackClass = m_source->GetRunningAttackClass(*character);
  if (attackClass == 10 || attackClass == 11) return 2;
  if (character->m_stateA & kCharaStateAMounted) return 1;
  return 0;
}

// ---- Returning to the follow camera --------------------------------------------

u32 CPlayerDataManager::BlendToFollow(u32 player, const SBlendRequest& request, u32 snap, u32 capture) {
  SPlayerRecord* r = GetPlayerRecord(player);
  if (!r) return 0;
  // The claim keeps the unclaimed test in ArbitrateCamera from calling ReturnToFollow a second
  // time in the same pass.
  r->flags |= SPlayerRecord::kFlagClaimed;
  CGameCamera& f = r->followCamera;
  f.SetPresetIndex(SelectLookPresetByCharacter(r->cameraCharacter));
  EndOverride(*r);
  f.ResetControlState();
  if (snap) {
    f.SetYawTarget(true, false, request.turn != 0, false);
    f.ComputeEyeOffset();
  } else {
    // Must be read before the mode changes at the end, since the old mode names the camera whose
    // view is being left.
    CSceneCamera* active = ModeCamera(*r);
    if (capture && active != &f) {
      SCameraAngles captured;
      f.CaptureFromCamera(&captured, *active);
    }
    f.SetYawTarget(true, false, request.turn != 0, false);
    // With keep at 0 the follow camera starts a blend from the old camera's view over
    // request.time. Otherwise it takes over without one, as it does when it was already the active
    // camera.
    if (request.keep == 0 && active != &f) {
      f.StartShotBlend(active->target, active->eye, active->fieldOfView, active->roll, active->spare, request.time);
      f.ComputeEyeOffset();
    }
  }
  r->mode = kCameraModeFollow;
  return 1;
}

// Common way back from every mode. It blends according to the current entry's flags, then clears
// the entry, chain step and override flag. blendSource is left alone, so a script camera that is
// blending out can go on.
void CPlayerDataManager::ReturnToFollow(u32 player, u32 snap, const CCharacter* override, u32 resetPriority) {
  SPlayerRecord* r = GetPlayerRecord(player);
  if (!r) return;
  // Read before the entry is cleared below. The keep word is 0 when the flag is set or there is no
  // entry, and BlendToFollow then blends from the old view.
  const SCameraRequestEntry* e = r->currentEntry;
  const u32 turn = e ? ((e->Flags() & SCameraRequestEntry::kTurnBack) ? 1u : 0u) : 0u;
  const u32 keep = e ? ((e->Flags() & SCameraRequestEntry::kKeepView) ? 0u : 1u) : 0u;
  switch (r->mode) {
    case kCameraModeLook:
    case kCameraModeFocus:
      BlendToFollow(player, {0, 0, 0.25f}, snap, 1);
      break;
    case kCameraModePath:
    case kCameraModeEntry:
      if (const CCharacter* c = CameraCharacter(*r); c && m_source->GetActionId(*c) == kActionShowAllAfterCamera)
        const_cast<CCharacter*>(c)->m_stateB |= kCharaStateBShowAllOnce;
      BlendToFollow(player, {turn, keep, 0.25f}, snap,
                    e ? ((e->Flags() & SCameraRequestEntry::kNoCapture) ? 0u : 1u) : 1u);
      break;
    case kCameraModeDirect:
      BlendToFollow(player, {turn, keep, e ? e->BlendBackTime() : 0.0f}, snap, 1);
      break;
    default:
      break;
  }
  SetTargetOverride(*r, override);
  r->currentEntry = r->appliedEntry = nullptr;
  r->chainStep = 0;
  r->flags &= ~SPlayerRecord::kFlagOverrideCharacter;
  r->mode = kCameraModeFollow;
  // Callers that pass 0 keep the priority for now. The next arbitration that finds the follow mode
  // unclaimed lowers it to the base.
  if (resetPriority) r->priority = kBasePriority;
}

// ---- Camera entries -------------------------------------------------------------

u32 CPlayerDataManager::StartFallbackOverride(u32 player) {
  // Stands in when a script camera fails to start: a short scripted move of the follow camera,
  // with every value at kKeep except the duration. If no entry is current when it ends,
  // ArbitrateCamera goes back to follow.
  SPlayerRecord* r = GetPlayerRecord(player);
  if (!r) return 0;
  SCameraRequest request{};
  request.flags = 0x804;
  request.unused = SCameraRequestEntry::kNoCameraData;
  for (f32& v : request.values) v = SCameraRequest::kKeep;
  request.values[SCameraRequest::kDuration] = 0.15f;
  request.hold = 0.0f;
  request.blendOut = 0.4f;
  if (!r->followCamera.StartScriptedMove(request)) return 0;
  r->mode = kCameraModeOverride;
  r->flags |= SPlayerRecord::kFlagClaimed;
  return 1;
}

u32 CPlayerDataManager::StartCameraEntryAt(u32 player, const SCameraRequestEntry* entry, const CCharacter* override,
                                           u32 index) {
  // Starts one entry, as a script camera if it names camera data and as a scripted move of the
  // follow camera if not. Returns 0 when refused or when the start fails, which lets
  // StartCameraEntry try the next in a chain.
  SPlayerRecord* r = GetPlayerRecord(player);
  if (!r || !entry) return 0;
  const u32 p = CameraEntryPriority(entry->priorityLevel);
  if (r->priority > p) return 0;
  r->priority = p;
  const bool hasData = entry->CameraDataId() < SCameraRequestEntry::kNoCameraData;
  // Leaves the old mode first, so the new entry begins from a clean follow state. The override
  // becomes the follow camera's target only for a scripted move; a script camera receives it in
  // its request instead.
  ReturnToFollow(player, 0, hasData ? nullptr : override, 1);
  // ReturnToFollow has just reset the priority to the base, so it is raised again.
  r->priority = p;
  if (hasData) {
    EndOverride(*r);
    const orgl::CMotionData* data = m_source->GetCameraData(entry->CameraDataId());
    if (!data) return 0;
    SScriptCameraRequest script;
    script.cameraData = data;
    script.character = override ? override : r->cameraCharacter;
    FillEntryOptions(&script, entry->Flags());
    if (entry->optionIndex != SCameraRequestEntry::kNone) script.optionIndex = static_cast<i32>(entry->optionIndex);
    script.entryIndex = static_cast<i32>(index);
    script.cameraDataId = entry->CameraDataId();
    script.aspect = r->followCamera.GetStoredAspect();
    const SCameraMotionRequest request = ToMotionRequest(script);
    if (!r->scriptCamera.Start(request)) {
      m_cameraFailure = 1;
      // Back to the base, so that a chained entry of any level can still be tried after this
      // failure.
      r->priority = kBasePriority;
      StartFallbackOverride(player);
      return 0;
    }
    r->scriptCharacter = request.character;
    if (override)
      r->flags |= SPlayerRecord::kFlagOverrideCharacter;
    else
      r->flags &= ~SPlayerRecord::kFlagOverrideCharacter;
  } else {
    if (!r->followCamera.StartScriptedMove(entry->request)) return 0;
    r->overrideCharacter = override;
  }
  r->mode = hasData ? kCameraModeEntry : kCameraModeOverride;
  r->flags |= SPlayerRecord::kFlagClaimed;
  // appliedEntry is what ArbitrateCamera compares with the action's entry to avoid restarting it
  // in each pass. It is set after ReturnToFollow, which clears it.
  r->currentEntry = r->appliedEntry = entry;
  // The override character shows in this player's view again.
  if (override) ShowInView(*override, player);
  return 1;
}

u32 CPlayerDataManager::StartCameraEntry(u32 player, u32 index) {
  SPlayerRecord* r = GetPlayerRecord(player);
  if (!r) return 0;
  // Bit 25 tries the next entry first, still under this index.
  u32 at = index;
  if (const SCameraRequestEntry* first = m_table.At(at); first && (first->Flags() & SCameraRequestEntry::kUseNext))
    ++at;
  u32 failed = 0;
  while (const SCameraRequestEntry* entry = m_table.At(at)) {
    if (StartCameraEntryAt(player, entry, nullptr, index)) {
      // Written after the start, because ReturnToFollow zeroes it on the way. If entry 12 fails
      // and chained entry 13 starts, the value is 1.
      r->chainStep = failed;
      return 1;
    }
    // Only a chained entry passes a failure on to the next one. Running off the end of the table
    // also stops the loop, as At then gives null.
    if (!(entry->Flags() & SCameraRequestEntry::kChained) || index == SCameraRequestEntry::kNone) break;
    ++failed;
    ++index;
    ++at;
  }
  r->chainStep = 0;
  return 0;
}

// Holds one entry for the next arbitration; a second post before that replaces the first. Just the
// pointers are kept, so the entry and the character must stay valid until then.
u32 CPlayerDataManager::PostCameraEntry(u32 player, const CCharacter* override, const SCameraRequestEntry* entry) {
  SPlayerRecord* r = GetPlayerRecord(player);
  if (!r) return 0;
  r->postedOverride = override;
  r->postedEntry = entry;
  return 1;
}

void CPlayerDataManager::PostActionCameraEntry(CCharacter& c) {
  // Applies to a single offline player. There, a non-player character in the target range state
  // can put its action's camera entry into player 0's view.
  if (g_BattleGlobals.flags & (eBF_TWO_PLAYERS | eBF_ONLINE)) return;
  if ((c.m_kindFlags & kCharaKindPlayer) || !(c.m_stateB & kCharaStateBTargetRange) ||
      (c.m_stateA & kCharaStateANoActionCue))
    return;
  const u16 index = m_source->GetCameraEntryIndex(c);
  const SCameraRequestEntry* entry = index == 65535 ? nullptr : m_table.At(index);
  if (!entry) return;
  // index is widened by the addition, so the next entry is looked up without wrapping at 16 bits.
  if (entry->Flags() & SCameraRequestEntry::kPostNext) entry = m_table.At(index + 1u);
  if (entry && (entry->Flags() & SCameraRequestEntry::kPostToPlayer)) PostCameraEntry(0, &c, entry);
}

void CPlayerDataManager::ClearSequence(u32 player) {
  if (SPlayerRecord* r = GetPlayerRecord(player)) r->sequenceIndex = r->sequenceCount = 0;
}

void CPlayerDataManager::ClearPostedEntry(u32 player) {
  if (SPlayerRecord* r = GetPlayerRecord(player)) {
    r->postedOverride = nullptr;
    r->postedEntry = nullptr;
  }
}

void CPlayerDataManager::ResetCollision(u32 player) {
  if (SPlayerRecord* r = GetPlayerRecord(player)) r->pullInDistance = 0.0f;
}

// ---- Sequence, path and direct steps ----------------------------------------------

bool CPlayerDataManager::QueueSequenceEntry(u32 player, const SCameraSequenceEntry& entry) {
  // Played entries keep their places until ClearSequence, so the capacity counts them too. Returns
  // false when the list is full.
  SPlayerRecord* r = GetPlayerRecord(player);
  if (!r || r->sequenceCount >= SPlayerRecord::kSequenceCapacity) return false;
  r->sequence[r->sequenceCount++] = entry;
  return true;
}

SCameraPoint CPlayerDataManager::PointFromCamera(const CSceneCamera& c) const {
  SCameraPoint p;
  p.eye = c.eye;
  p.target = c.target;
  p.roll = c.roll;
  p.scale = c.spare;
  p.fieldOfView = c.fieldOfView;
  p.farZ = c.farZ;
  p.nearZ = c.nearZ;
  return p;
}

// Replaces only the fields marked unset; eye and target are the caller's business. Roll, scale and
// field of view count as unset from the marker upwards, the clip distances on an exact match.
void CPlayerDataManager::FillPoint(SCameraPoint* p, const SCameraPoint& from) {
  if (p->roll >= kCameraPointUnset) p->roll = from.roll;
  if (p->scale >= kCameraPointUnset) p->scale = from.scale;
  if (p->fieldOfView >= kCameraPointUnset) p->fieldOfView = from.fieldOfView;
  if (p->farZ == kCameraClipUnset) p->farZ = from.farZ;
  if (p->nearZ == kCameraClipUnset) p->nearZ = from.nearZ;
}

u32 CPlayerDataManager::StartPathCamera(u32 player, const SCameraSequenceEntry& entry, u32 priority) {
  // Builds a shot list from the entry's keyframes and starts the path camera. Unset fields take
  // the follow preset's roll, extra value and field of view, and the follow camera's clip range.
  SPlayerRecord* r = GetPlayerRecord(player);
  if (!r || r->priority > priority) return 0;
  r->priority = priority;
  r->flags |= SPlayerRecord::kFlagClaimed;
  const CGameCamera& f = r->followCamera;
  const SCameraAngles& preset = f.GetPreset(f.GetPresetIndex());
  SCameraPoint defaults;
  defaults.roll = preset.roll;
  defaults.scale = preset.extra;
  defaults.fieldOfView = preset.fieldOfView;
  defaults.farZ = f.farZ;
  defaults.nearZ = f.nearZ;
  // The clamp keeps a bad count from running past the fixed arrays of path keyframes and shots.
  const i32 count = std::clamp(entry.keyframeCount, 0, SCameraPath::kCapacity);
  SCameraShotSequence shots;
  shots.count = count;
  shots.ownerSwitch = entry.pathOption;
  for (i32 i = 0; i < count; ++i) {
    SCameraKeyframe key = entry.path[i];
    // Taken while the old mode still stands, so the path sets off from the view on screen, even
    // when that view is itself a path.
    if (i == 0 && entry.pathFromCurrent) key.from = PointFromCamera(*ModeCamera(*r));
    FillPoint(&key.from, defaults);
    FillPoint(&key.to, defaults);
    auto toShot = [](const SCameraPoint& p) {
      SCameraShotPair::SShot s;
      s.eye = p.eye;
      s.target = p.target;
      s.roll = p.roll;
      s.extra = p.scale;
      s.fieldOfView = p.fieldOfView;
      s.nearZ = p.nearZ;
      s.farZ = p.farZ;
      return s;
    };
    shots.entries[i].from = toShot(key.from);
    shots.entries[i].to = toShot(key.to);
    shots.entries[i].duration = key.duration;
    shots.entries[i].hold = key.word0;
    shots.entries[i].kind = static_cast<i32>(key.kind);
  }
  if (!r->pathCamera.Start(shots)) return 0;
  r->mode = kCameraModePath;
  return 1;
}

u32 CPlayerDataManager::StartDirectCamera(u32 player, const SCameraSequenceEntry& entry, u32 priority) {
  SPlayerRecord* r = GetPlayerRecord(player);
  if (!r || r->priority > priority) return 0;
  r->priority = priority;
  r->flags |= SPlayerRecord::kFlagClaimed;
  SScriptCameraRequest direct = entry.direct;
  direct.aspect = r->followCamera.GetStoredAspect();
  if (entry.fillDirect) {
    // A start view can be filled from the follow or look camera. In path, direct and entry modes
    // the pointer stays null and the request keeps the start it came with.
    const CSceneCamera* from = r->mode == kCameraModeFollow || r->mode == kCameraModeOverride ? &r->followCamera
                               : r->mode == kCameraModeLook || r->mode == kCameraModeFocus
                                   ? static_cast<const CSceneCamera*>(&r->lookCamera)
                                   : nullptr;
    if (from) {
      const SCameraPoint p = PointFromCamera(*from);
      direct.start.eye = p.eye;
      direct.start.target = p.target;
      FillPoint(&direct.start, p);
    }
  }
  const SCameraMotionRequest request = ToMotionRequest(direct);
  if (direct.cameraData && r->scriptCamera.Start(request)) {
    r->scriptCharacter = direct.character;
    r->mode = kCameraModeDirect;
    r->blendSource = nullptr;
    return 1;
  }
  // The priority taken above is given up again, so the short fallback move does not block later
  // requests.
  r->priority = kBasePriority;
  StartFallbackOverride(player);
  return 0;
}

// Starts the next queued step and returns 0 when none is left, which tells ArbitrateCamera to go
// back to the follow camera. The current entry is cleared, so its follow-up or held flag cannot
// act on the new step.
u32 CPlayerDataManager::AdvanceSequence(u32 player) {
  SPlayerRecord* r = GetPlayerRecord(player);
  if (!r || r->sequenceIndex >= r->sequenceCount) return 0;
  r->currentEntry = r->appliedEntry = nullptr;
  r->chainStep = 0;
  const SCameraSequenceEntry& entry = r->sequence[r->sequenceIndex];
  if (entry.defaultReturn) {
    CGameCamera& f = r->followCamera;
    // Taken before the follow camera is turned. The step then glides for half a second from this
    // view to the place where the follow camera will stand, so the return does not jump.
    const SCameraPoint from = PointFromCamera(*ModeCamera(*r));
    f.ResetControlState();
    f.SetYawTarget(true, false, true, false);
    if (r->sequenceHasYaw) f.SetYawTargetRaw(r->sequenceYaw, true);
    f.ComputeEyeOffset();
    SCameraSequenceEntry step;
    step.keyframeCount = 1;
    step.pathFromCurrent = 0;
    step.path[0].from = from;
    step.path[0].to = PointFromCamera(f);
    step.path[0].duration = 0.5f;
    StartPathCamera(player, step, r->sequencePriority);
  } else if (entry.kind == 0) {
    StartPathCamera(player, entry, r->sequencePriority);
  } else {
    StartDirectCamera(player, entry, r->sequencePriority);
  }
  // Moves on even if the step failed to start, so a bad step is skipped and not retried.
  ++r->sequenceIndex;
  return 1;
}

// ---- Looks and focus ---------------------------------------------------------------

u32 CPlayerDataManager::RequestLook(u32 player, const SLookRequest& request, u32 priority) {
  // Records a look for StartLook, which runs later in ArbitrateCamera. Returns 1 when a new look
  // waits, and 0 when it is refused or already running.
  SPlayerRecord* r = GetPlayerRecord(player);
  if (!r) return 0;
  if (request.character && (request.character->m_stateC & kCharaStateCNoColour)) return 0;
  if (r->priority > priority) return 0;
  r->priority = priority;
  r->flags |= SPlayerRecord::kFlagClaimed;
  // Priority and claim were renewed above, so repeating the same request keeps a look alive
  // without restarting it. ArbitrateCamera uses this to hold timed looks.
  if (r->mode == kCameraModeLook && request.SameLook(r->pendingLook)) return 0;
  SLookRequest look = request;
  look.priority = priority;
  // Roll, extra value and field of view come from the view on screen, so a look does not change
  // them. In path mode there is no such camera and the request's own values stay.
  if (const CSceneCamera* active = ActiveExt(*r)) {
    look.values[6] = active->roll;
    look.values[7] = active->spare;
    look.values[8] = active->fieldOfView;
  }
  r->pendingLook = look;
  r->flags |= SPlayerRecord::kFlagLookWaits;
  return 1;
}

namespace {
CLockOnCamera::SShot ShotFrom(const CSceneCamera& c) {
  CLockOnCamera::SShot s;
  s.eye = c.eye;
  s.target = c.target;
  s.roll = c.roll;
  s.extra = c.spare;
  s.fieldOfView = c.fieldOfView;
  s.nearZ = c.nearZ;
  s.farZ = c.farZ;
  return s;
}
// The camera a look starts from: the active one, the follow camera without one.
const CSceneCamera& StartPointCamera(SPlayerRecord& r) {
  const CSceneCamera* active = ActiveExt(r);
  return active ? *active : r.followCamera;
}
// Fixes the meaning of the nine request values: yaw, distance, pitch, three offsets, roll, extra
// value, field of view. A positive distance argument replaces value 1.
SCameraAngles AnglesFrom(const SLookRequest& q, f32 distance) {
  SCameraAngles a{};
  a.yaw = q.values[0];
  a.distance = distance > 0.0f ? distance : q.values[1];
  a.pitch = q.values[2];
  a.offsetX = q.values[3];
  a.offsetY = q.values[4];
  a.offsetZ = q.values[5];
  a.roll = q.values[6];
  a.extra = q.values[7];
  a.fieldOfView = q.values[8];
  return a;
}
}  // namespace

u32 CPlayerDataManager::StartLook(u32 player) {
  SPlayerRecord* r = GetPlayerRecord(player);
  if (!r || r->priority > r->pendingLook.priority) return 0;
  r->priority = r->pendingLook.priority;
  r->lookEndAsked = 0;
  const SLookRequest& q = r->pendingLook;
  // Captured before the override and the mode change, so the look camera starts from the view
  // being left.
  const CLockOnCamera::SShot shot = ShotFrom(StartPointCamera(*r));
  if (q.character) {
    SetTargetOverride(*r, nullptr);
    // Look kinds past the look camera's own modes (hints are kind 12) frame in mode 0.
    const u32 lookMode =
        q.lookKind >= 0 && static_cast<u32>(q.lookKind) < CLockOnCamera::kModeCount ? static_cast<u32>(q.lookKind) : 0u;
    if (q.time > 0.0f)
      r->lookCamera.StartTimed(q.character, AnglesFrom(q, 0.0f), shot, lookMode, q.time, false, -1, false);
    else
      r->lookCamera.Start(q.character, AnglesFrom(q, 0.0f), shot, lookMode, -1, false);
  }
  r->mode = kCameraModeLook;
  return 1;
}

// Like RequestLook, but it starts the look camera at once and always as a timed look. A repeated
// request for the same focus renews the priority and the claim and then returns 0.
u32 CPlayerDataManager::RequestFocus(u32 player, const SLookRequest& request, u32 priority) {
  SPlayerRecord* r = GetPlayerRecord(player);
  if (!r || r->priority > priority) return 0;
  r->priority = priority;
  const CLockOnCamera::SShot shot = ShotFrom(StartPointCamera(*r));
  r->flags |= SPlayerRecord::kFlagClaimed;
  if (r->mode == kCameraModeFocus && request.SameLook(r->pendingLook)) return 0;
  if (!request.character) return 0;
  // Distances outside 100 to 1500, limits included, become 500: 800 is kept, while 100 and 2000
  // both give 500.
  const f32 d = request.distance > 100.0f && request.distance < 1500.0f ? request.distance : 500.0f;
  r->lookCamera.StartTimed(request.character, AnglesFrom(request, d), shot, 0, request.time, false, -1, false);
  r->mode = kCameraModeFocus;
  r->pendingLook = request;
  r->pendingLook.distance = d;
  r->pendingLook.priority = priority;
  return 1;
}

// Releases the look camera's target, then blends back to the follow camera over a quarter of a
// second.
void CPlayerDataManager::EndFocus(u32 player) {
  SPlayerRecord* r = GetPlayerRecord(player);
  if (!r) return;
  r->lookCamera.ReleaseTarget();
  BlendToFollow(player, {0, 0, 0.25f}, 0, 1);
}

// ---- Pad --------------------------------------------------------------------------

void CPlayerDataManager::ApplyPadInput(u32 player, f32 step) {
  SPlayerRecord* r = GetPlayerRecord(player);
  if (!r) return;
  const u32 pressed = m_source->GetCameraButtonsPressed(player);
  switch (r->mode) {
    case kCameraModeFollow:
    case kCameraModeOverride:
      r->followCamera.ApplyStickRotation(player, step);
      // A button press or an entry with kPadRecenter recentres the follow camera; the argument
      // tells the two apart.
      if (pressed != 0 || (r->currentEntry && (r->currentEntry->Flags() & SCameraRequestEntry::kPadRecenter)))
        r->followCamera.StartRecenter(pressed != 0);
      break;
    case kCameraModeLook:
      r->lookCamera.ApplyStick(player, step);
      // Ending the look: the next arbitration leaves it unclaimed.
      if (pressed != 0) r->lookEndAsked = 1;
      break;
    default:
      break;
  }
}

// ---- Collision and ground -----------------------------------------------------------

u32 CPlayerDataManager::ResolveCameraCollision(u32 player, f32 step, S_FLOAT_VECTOR4* out, CStage* context) {
  // Pulls the eye in front of stage geometry and eases it out again once the view is clear.
  // pullInDistance carries the state between calls: 0 means not pulled in, otherwise it is the
  // eye's current distance from the target. Returns 1 only when the eye was pulled in by a hit
  // during this call.
  SPlayerRecord* r = GetPlayerRecord(player);
  if (!r) return 0;
  CSceneCameraExt* camera = ActiveExt(*r);
  if (!camera || camera->m_extension != 0) return 0;
  if (std::fabs(r->lastEye.x) < kEpsilon || std::fabs(r->lastEye.z) < kEpsilon) return 0;
  if (g_BattleGlobals.flags & eBF_FORCE_EVENT) return 0;
  const CCharacter* c = r->cameraCharacter;
  // The ray ends move only after 5 units of eye travel and 25 of character travel, so small jitter
  // does not flip the result between blocked and clear.
  if (Distance3(camera->eye, r->collisionEye) > 5.0f) r->collisionEye = camera->eye;
  if (c && Distance3(c->m_position, r->collisionCharacterPosition) > 25.0f)
    r->collisionCharacterPosition = c->m_position;

  u32 result = 0;
  CGameCamera& f = r->followCamera;
  if (context) {
    S_FLOAT_VECTOR4 hit{}, normal{};
    const bool blocked =
        QueryStageCollision(context, &hit, &normal, r->collisionCharacterPosition, r->collisionEye, 0.0f) != 0;
    const f32 e = Distance3(camera->eye, camera->target);
    if (blocked) {
      f32 d = Distance3(hit, camera->target);
      if (e > d) {
        // A closer hit is followed at once, so the eye does not stay behind the wall; a farther
        // one is eased towards. From a pull-in of 100, a hit at 60 jumps to 60, while one at 300
        // moves out gradually.
        if (r->pullInDistance > 0.0f && d > r->pullInDistance)
          d = DampTowards(r->pullInDistance, d, r->pullInDistance, step, 2.5f, 0.25f, 0.0f);
        PlaceEyeAt(camera, d);
        r->pullInDistance = d;
        f.SetFlags(CGameCamera::kFlagSoftenOnce);
        result = 1;
        const f32 close = Distance3(camera->eye, camera->target);
        // Below 200 units (200 squared is 40000) the near plane drops to 8, so that objects close
        // to the eye are not cut away.
        SetNear(camera, close * close < 40000.0f ? 8.0f : 64.0f);
        if (out) *out = hit;
      }
    } else {
      if (f.GetFlags() & CGameCamera::kFlagHoldAutoFollow) {
        r->pullInDistance = 0.0f;
      } else if (r->pullInDistance > 0.0f) {
        f32 d = e;
        // Within one unit of the full distance the pull-in counts as finished and is cleared;
        // until then the eased distance is stored for the next call.
        if (std::fabs(e - r->pullInDistance) >= 1.0f) {
          d = DampTowards(r->pullInDistance, e, r->pullInDistance, step, 3.2f, 0.25f, 0.0f);
          r->pullInDistance = d;
        } else {
          r->pullInDistance = 0.0f;
        }
        PlaceEyeAt(camera, d);
      }
      SetNear(camera, 64.0f);
    }
    // Target lift while pulled in.
    if (std::fabs(r->pullInDistance) < kEpsilon) {
      r->targetLift = DampTowards(r->targetLift, 0.0f, 0.0f, step, 6.8f, 2.8f, 0.0f);
    } else {
      const f32 distance = f.GetDistance();
      const f32 ratio = distance > kEpsilon ? r->pullInDistance / distance : 1.0f;
      // The gap between the two limits prevents flicker: below 0.27 of the follow distance the
      // lift grows towards 50, from 0.47 it shrinks, and in between it stays as it is. At distance
      // 400, a pull-in of 100 is 0.25 and lifts.
      if (ratio < 0.27f)
        r->targetLift = DampTowards(r->targetLift, 50.0f, r->targetLift, step, 6.8f, 2.8f, 0.0f);
      else if (ratio >= 0.47f)
        r->targetLift = DampTowards(r->targetLift, 0.0f, r->targetLift, step, 6.8f, 2.8f, 0.0f);
    }
    if (r->targetLift > 0.0f) {
      // Moves the target away from the eye on the ground plane by the full lift and up by half of
      // it: a lift of 40 gives 40 ahead and 20 up.
      const f32 dx = camera->target.x - camera->eye.x, dz = camera->target.z - camera->eye.z;
      const f32 h = std::sqrt(dx * dx + dz * dz);
      S_FLOAT_VECTOR4 t = camera->target;
      if (h > kEpsilon) t.x += dx / h * r->targetLift, t.z += dz / h * r->targetLift;
      t.y += 0.5f * r->targetLift;
      camera->SetTarget(t);
    }
  }
  const f32 hx = camera->eye.x - camera->target.x, hz = camera->eye.z - camera->target.z;
  // Without a horizontal distance the view direction has no heading, so the eye is rebuilt from
  // the follow camera's angles. Yaw 0 and pitch 0 put it at the target's z minus the distance.
  if (hx * hx + hz * hz < kEpsilon) {
    // Straight above or below: put the eye back where the follow record says.
    const f32 yaw = f.GetYaw(), pitch = f.GetPitch(), d = f.GetDistance();
    const S_FLOAT_VECTOR4& t = camera->target;
    camera->SetEye({t.x - std::sin(yaw) * std::cos(pitch) * d, t.y + std::sin(pitch) * d,
                    t.z - std::cos(yaw) * std::cos(pitch) * d, t.w});
  }
  return result;
}

void CPlayerDataManager::ClampCameraToGround(u32 player, CStage* context) {
  SPlayerRecord* r = GetPlayerRecord(player);
  if (!r) return;
  CSceneCamera* camera = ModeCamera(*r);
  // Keeps the eye 64 above the ground; without a stage the ground counts as height 0.
  const f32 h = (context ? GetGroundHeight(context, camera->eye) : 0.0f) + 64.0f;
  if (camera->eye.y < h) {
    S_FLOAT_VECTOR4 e = camera->eye;
    e.y = h;
    camera->SetEye(e);
  }
}

// ---- Shake ---------------------------------------------------------------------------

void CPlayerDataManager::StartShake(u32 player, u32 kind, f32 frames, f32 amplitude, const S_FLOAT_VECTOR4* source,
                                    u32 useSecondClock, i32 priority) {
  // A shake of lower priority than the running one is ignored, while an equal one replaces it.
  // With a source, the shake starts only if the active camera's eye is less than 3000 units away.
  SPlayerRecord* r = GetPlayerRecord(player);
  if (!r || priority < r->shakePriority) return;
  // Frames are counted at 60 a second, so 30 frames shake for half a second.
  const f32 d = frames / 60.0f;
  r->shakePriority = priority;
  if (source) {
    if (const CSceneCameraExt* camera = ActiveExt(*r)) {
      const f32 dx = source->x - camera->eye.x, dy = source->y - camera->eye.y, dz = source->z - camera->eye.z;
      if (dx * dx + dy * dy + dz * dz >= 9000000.0f) return;
    }
  }
  r->shakeRemaining = d;
  r->shakeType = kind;
  r->shakeUseSecondClock = useSecondClock;
  r->shakeDuration = d;
  r->shakeAmplitude = amplitude;
  if (kind == kShakeWander) {
    S_FLOAT_VECTOR4 v;
    RandomUnitVector(&v);
    r->shakeVelocity = {v.x * 20.0f, v.y * 20.0f, v.z * 20.0f, v.w * 20.0f};
    r->shakeOffset = {};
    // For this kind the amplitude scales the time left, which also sets the starting ratio in
    // StepShake: 30 frames at 0.5 leave 0.25 of 0.5 seconds, a ratio of 0.5.
    r->shakeRemaining = d * amplitude;
  }
}

void CPlayerDataManager::StopShake(u32 player) {
  SPlayerRecord* r = GetPlayerRecord(player);
  if (!r) return;
  r->shakeType = 0;
  r->shakeUseSecondClock = 0;
  r->shakeRemaining = r->shakeDuration = r->shakeAmplitude = 0.0f;
  r->shakePriority = -1;
}

// Offsets eye or target after the mode's camera has been updated, then counts down the time left.
void CPlayerDataManager::StepShake(u32 player, f32 dt) {
  SPlayerRecord* r = GetPlayerRecord(player);
  if (!r) return;
  // A step of about zero ends the shake as well, so a shake on a stopped clock does not resume
  // when the clock does.
  if (!(r->shakeRemaining > 0.0f) || std::fabs(dt) < kEpsilon) {
    StopShake(player);
    r->shakeRemaining -= dt;
    return;
  }
  if (CSceneCameraExt* camera = ActiveExt(*r)) {
    S_FLOAT_VECTOR4 e = camera->eye, t = camera->target;
    const f32 a = r->shakeAmplitude;
    // One full sine period over the shake, as the quarter-turn shift makes the cosine a sine. It
    // starts at 0 with the whole duration left, is -a at three quarters, 0 at half, a at one
    // quarter and 0 at the end.
    const f32 wave = r->shakeDuration > 0.0f
                         ? FastCos(r->shakeRemaining * kTwoPi / r->shakeDuration - kPi * 0.5f) * a
                         : 0.0f;
    switch (r->shakeType) {
      case kShakeJitterSide: {
        const f32 k = FastCos(RandomAngle()) * a;
        t = {t.x - k * t.z, t.y, t.z + k * t.x, t.w};
        break;
      }
      case kShakeJitterUp: {
        const f32 k = FastCos(RandomAngle()) * a;
        t.y += k;
        t.w += k;
        break;
      }
      case kShakeJitterSphere: {
        // Two random angles give a unit direction, so the target moves by exactly the amplitude
        // each time.
        const f32 p = WrapAngle(RandomAngle()), q = WrapAngle(RandomAngle());
        f32 sp, cp, sq, cq;
        SinCos(p, &sp, &cp);
        SinCos(q, &sq, &cq);
        t = {t.x + a * cq, t.y + a * sq * sp, t.z - a * sq * cp, t.w};
        break;
      }
      case kShakeWaveZoom:
      case kShakeWaveZoom2: {
        // Moves the eye along the line from the target: a positive wave backs it away and a
        // negative one brings it closer.
        const S_FLOAT_VECTOR4 d{e.x - t.x, e.y - t.y, e.z - t.z, e.w - t.w};
        const f32 length = Length3(d);
        if (length > kEpsilon) e = {e.x + d.x / length * wave, e.y + d.y / length * wave, e.z + d.z / length * wave,
                                    e.w + d.w * wave};
        break;
      }
      case kShakeWander: {
        const f32 ratio = r->shakeDuration > 0.0f ? r->shakeRemaining / r->shakeDuration : 0.0f;
        S_FLOAT_VECTOR4& o = r->shakeOffset;
        S_FLOAT_VECTOR4& v = r->shakeVelocity;
        o = {o.x + v.x, o.y + v.y, o.z + v.z, o.w + v.w};
        // Once the summed offset leaves a radius of 35 a new direction is drawn, and flipped if it
        // points against the old one, so the motion turns without reversing.
        if (o.x * o.x + o.y * o.y + o.z * o.z > 1225.0f) {
          const S_FLOAT_VECTOR4 old = v;
          RandomUnitVector(&v);
          if (v.x * old.x + v.y * old.y + v.z * old.z < 0.0f) v = {-v.x, -v.y, -v.z, -v.w};
          v = {v.x * 20.0f, v.y * 20.0f, v.z * 20.0f, v.w * 20.0f};
        }
        // The scaled velocity is stored back, so with a ratio below 1 the slowdown compounds from
        // step to step.
        v = {v.x * ratio, v.y * ratio, v.z * ratio, v.w * ratio};
        t = {t.x + v.x, t.y + v.y, t.z + v.z, t.w + v.w};
        break;
      }
      case kShakeWaveSide: {
        const f32 length = std::sqrt(t.x * t.x + t.y * t.y + t.z * t.z + t.w * t.w);
        if (length > kEpsilon) t = {t.x - wave * t.z / length, t.y, t.z + wave * t.x / length, t.w};
        break;
      }
      case kShakeWaveUp:
        t.y += wave;
        t.w += wave;
        break;
      default:
        break;
    }
    camera->SetEye(e);
    camera->SetTarget(t);
  }
  r->shakeRemaining -= dt;
}

// ---- Frame ----------------------------------------------------------------------------

void CPlayerDataManager::StepFarClip(SPlayerRecord& r, f32 step) {
  // farClipT runs from 0 to 1 by the step, so a transition lasts one unit of step time: from 80000
  // to 100000, 0.25 gives 85000.
  if (r.farClipT < 1.0f) {
    r.farClipT = std::min(1.0f, r.farClipT + step);
    r.farClip = r.farClipFrom + (r.farClipTo - r.farClipFrom) * r.farClipT;
  } else {
    r.farClip = r.farClipTo;
  }
  CSceneCamera* cameras[4] = {&r.followCamera, &r.lookCamera, &r.pathCamera, &r.scriptCamera};
  // All four cameras get the distance, so a change of mode cannot bring back an old one. It also
  // replaces the far value that ApplyScriptBlend has just mixed.
  for (CSceneCamera* c : cameras) c->SetClipRange(c->nearZ, r.farClip);
}

void CPlayerDataManager::ApplyScriptBlend(SPlayerRecord& r) {
  if (!r.blendSource) return;
  if (r.mode != kCameraModeFollow && r.mode != kCameraModeOverride && r.mode != kCameraModeLook &&
      r.mode != kCameraModePath)
    return;
  // Weight 0 shows the script camera and 1 the mode's own camera; 0.25 with eyes at x 100 and 200
  // gives 125. A negative weight means no blend-out is running.
  const f32 w = r.blendSource->GetBlendWeight();
  if (w < 0.0f) return;
  CSceneCamera* own = ModeCamera(r);
  const CSceneCamera& s = *r.blendSource;
  auto mix = [w](const S_FLOAT_VECTOR4& a, const S_FLOAT_VECTOR4& b) {
    return S_FLOAT_VECTOR4{(1.0f - w) * a.x + w * b.x, (1.0f - w) * a.y + w * b.y, (1.0f - w) * a.z + w * b.z, a.w};
  };
  own->SetEye(mix(s.eye, own->eye));
  own->SetTarget(mix(s.target, own->target));
  own->SetUp(mix(s.up, own->up));
  own->SetFieldOfView(s.fieldOfView + (own->fieldOfView - s.fieldOfView) * w);
  own->SetRoll(s.roll + (own->roll - s.roll) * w);
  // Only the follow camera also takes the mixed clip range, extra value and aspect; look and path
  // cameras keep their own.
  if (r.mode == kCameraModeFollow || r.mode == kCameraModeOverride) {
    own->SetClipRange(s.nearZ + (own->nearZ - s.nearZ) * w, s.farZ + (own->farZ - s.farZ) * w);
    own->spare = s.spare + (own->spare - s.spare) * w;
    own->SetAspect(s.aspect + (own->aspect - s.aspect) * w);
  }
}

// Settles the mode in a fixed order: the end test of the present mode, look hints, a waiting look,
// the end of a script blend, the unclaimed fallback, and last the camera entry of a post or of the
// character's action. A step that wants its mode kept sets kFlagClaimed, which is cleared after
// the fallback test.
void CPlayerDataManager::ArbitrateCamera(u32 player) {
  SPlayerRecord* r = GetPlayerRecord(player);
  if (!r) return;
  const CCharacter* cameraCharacter = CameraCharacter(*r);

  // Mode end tests.
  switch (r->mode) {
    case kCameraModeFollow:
      r->followCamera.SetPresetIndex(SelectLookPreset(player));
      break;
    case kCameraModeLook:
      // A timed look is kept while its time runs.
      if (!r->lookEndAsked && (r->lookCamera.GetFlags() & CLockOnCamera::kFlagTimed) &&
          r->lookCamera.GetElapsed() < r->lookCamera.GetDuration())
        RequestLook(player, r->pendingLook, kLookPriority);
      break;
    case kCameraModeFocus:
      if ((r->lookCamera.GetFlags() & CLockOnCamera::kFlagTimed) &&
          r->lookCamera.GetElapsed() < r->lookCamera.GetDuration())
        RequestFocus(player, r->pendingLook, kFocusPriority);
      else
        EndFocus(player);
      break;
    case kCameraModePath: {
      const CShotSequenceCamera& p = r->pathCamera;
      // The max keeps the index at 0 for an empty sequence, where count - 1 would be -1.
      const SCameraShotPair& last = p.GetSequence().entries[std::max(p.GetSequence().count - 1, 0)];
      const bool finished = p.GetIndex() >= p.GetSequence().count - 1 &&
                            p.GetElapsed() > last.duration + last.hold - CShotSequenceCamera::kAdvanceSlack;
      if (!finished) {
        r->flags |= SPlayerRecord::kFlagClaimed;
      } else if (!AdvanceSequence(player)) {
        ReturnToFollow(player, p.GetKeptSwitch(), nullptr, 0);
      }
      break;
    }
    case kCameraModeDirect:
    case kCameraModeEntry: {
      CMotionCamera& s = r->scriptCamera;
      // The blend-out has begun: the follow camera takes over with snap set, and ApplyScriptBlend
      // eases from the script camera, which UpdateCamera goes on stepping as blendSource.
      if (s.GetBlendWeight() >= 0.0f && !s.HasEnded()) {
        r->blendSource = &s;
        r->flags |= SPlayerRecord::kFlagBlendSource;
        ReturnToFollow(player, 1, nullptr, 0);
      } else if (!s.HasEnded()) {
        r->flags |= SPlayerRecord::kFlagClaimed;
      } else if (r->currentEntry && r->currentEntry->followUp != SCameraRequestEntry::kNone) {
        StartCameraEntry(player, r->currentEntry->followUp);
      } else if (r->currentEntry && (r->currentEntry->Flags() & SCameraRequestEntry::kHeldAfterEnd)) {
        // The ended camera keeps its last view until something else replaces it or the entry stops
        // applying.
        r->flags |= SPlayerRecord::kFlagClaimed;
      } else if (!AdvanceSequence(player)) {
        ReturnToFollow(player, 0, nullptr, 0);
      }
      break;
    }
    case kCameraModeOverride:
      if (r->followCamera.IsScriptedMoveActive()) {
        r->flags |= SPlayerRecord::kFlagClaimed;
      } else {
        EndOverride(*r);
        if (r->currentEntry && r->currentEntry->followUp != SCameraRequestEntry::kNone)
          StartCameraEntry(player, r->currentEntry->followUp);
        else
          ReturnToFollow(player, 0, nullptr, 0);
      }
      break;
    default:
      break;
  }

  // Look hints of the character the camera looks from.
  if (r->mode != kCameraModeLook) {
    if (const CCharacter* from = LookFromCharacter(*r)) {
      if (const CCharacter* target = m_source->TakeCameraLookTarget(*const_cast<CCharacter*>(from))) {
        SLookRequest hint;
        hint.character = target;
        hint.option = 1;
        hint.tall = target->m_height > 350.0f ? 1u : 0u;
        hint.lookKind = 12;
        hint.time = 1.5f;
        hint.optionWords[0] = 1;
        hint.optionWords[1] = 0;
        RequestLook(player, hint, kLookPriority);
      }
    }
  }
  if (r->flags & SPlayerRecord::kFlagLookWaits) {
    StartLook(player);
    r->flags &= ~SPlayerRecord::kFlagLookWaits;
  }
  if (r->blendSource && r->scriptCamera.HasEnded()) {
    r->blendSource = nullptr;
    r->flags &= ~SPlayerRecord::kFlagBlendSource;
  }
  // In follow mode nothing claims the view, so this pass drops the priority to the base and lets
  // lower requests in again.
  if (!(r->flags & SPlayerRecord::kFlagClaimed)) ReturnToFollow(player, 0, nullptr, 1);
  r->flags &= ~SPlayerRecord::kFlagClaimed;

  // Camera entries of the camera character's action.
  const SCameraRequestEntry* entry = nullptr;
  const CCharacter* override = nullptr;
  bool posted = false;
  u32 index = SCameraRequestEntry::kNone;
  // A posted entry comes before the action's own entry and is cleared as it is read, so it gets
  // one attempt.
  if (r->postedEntry) {
    entry = r->postedEntry;
    override = r->postedOverride;
    posted = true;
    r->postedEntry = nullptr;
    r->postedOverride = nullptr;
  } else if (cameraCharacter) {
    const u16 i = m_source->GetCameraEntryIndex(*cameraCharacter);
    if (i != 65535) {
      index = i;
      entry = m_table.At(index);
    }
  }
  // While a script camera shows an override character, the camera character's own action must not
  // replace it; only a posted entry may.
  if ((r->flags & SPlayerRecord::kFlagOverrideCharacter) && !posted) return;
  if (entry && !posted && cameraCharacter && !(cameraCharacter->m_stateB & kCharaStateBTargetRange) &&
      !(entry->Flags() & SCameraRequestEntry::kAlwaysApplies))
    entry = nullptr;
  if (entry) {
    const SCameraRequestEntry* compared = entry;
    // With entry 12 failed and 13 playing, the action still names 12. Adding the chain step of 1
    // compares 13 with what is applied, so the chain is not started afresh.
    if (!posted && (entry->Flags() & SCameraRequestEntry::kChained)) compared = m_table.At(index + r->chainStep);
    if (r->appliedEntry == compared && compared &&
        ((compared->Flags() & SCameraRequestEntry::kNoRestart) || compared->CameraDataId() == 0xFFFFFFFFu))
      return;
    if (posted)
      StartCameraEntryAt(player, entry, override, SCameraRequestEntry::kNone);
    else
      StartCameraEntry(player, index);
    return;
  }
  // The action no longer names an entry that applies, so the one still in force is ended, along
  // with a scripted move that has not finished.
  if (r->appliedEntry) {
    u32 snap = 0;
    if (r->mode == kCameraModeOverride && r->followCamera.IsScriptedMoveActive()) EndOverride(*r);
    ReturnToFollow(player, snap, nullptr, 0);
    r->appliedEntry = nullptr;
    r->chainStep = 0;
    r->currentEntry = nullptr;
  }
}

// One step of a player's camera, with the record settled before any camera moves. secondStep goes
// to the script camera as battle time and also drives the follow, look and path cameras, while
// collision easing and the far clip use step.
void CPlayerDataManager::UpdateCamera(u32 player, f32 step, f32 secondStep, CStage* context) {
  SPlayerRecord* r = GetPlayerRecord(player);
  if (!r) return;
  ArbitrateCamera(player);
  // During a blend-out the mode has already changed, so the script camera is stepped here for
  // ApplyScriptBlend to mix from.
  if (r->blendSource && (r->flags & SPlayerRecord::kFlagBlendSource) && !r->scriptCamera.HasEnded())
    r->scriptCamera.Update(step, secondStep);

  switch (r->mode) {
    case kCameraModeFollow:
    case kCameraModeOverride: {
      CGameCamera& f = r->followCamera;
      f.Update(player, secondStep);
      // An entry with this flag skips the ground clamp as well as the collision.
      if (r->currentEntry && (r->currentEntry->Flags() & SCameraRequestEntry::kNoCollision)) break;
      f.ClearFlags(CGameCamera::kFlagNoAutoPitch);
      const f32 distance = f.GetDistance();
      // Uses the pull-in distance from before this call's collision test.
      const f32 ratio = distance > kEpsilon ? r->pullInDistance / distance : 0.0f;
      bool pulled = false;
      if (!(f.GetFlags() & CGameCamera::kFlagSwung) || (f.GetFlags() & CGameCamera::kFlagStickTurned) ||
          r->pullInDistance > 0.0f)
        pulled = ResolveCameraCollision(player, step, nullptr, context) != 0;
      if (pulled && ratio < 0.6666f) {
        f.UpdateIdleOrbit(m_source->GetCameraButtonsHeld(player), step, {0.0f, 0.0f, 1.0f, 0.0f});
        f.SetFlags(CGameCamera::kFlagNoPitch);
        // Strongly pulled in, the pitch eases towards 30 degrees (0.5235988); from 0.43 it eases
        // back to the preset, and in between it is left alone.
        if (ratio < 0.27f) {
          f.SetPitchTarget(DampTowards(f.GetPitch(), 0.5235988f, f.GetPitch(), step, 8.2f, 3.5f, 0.0f), true);
          f.SetFlags(CGameCamera::kFlagNoAutoPitch);
        } else if (ratio >= 0.43f) {
          const f32 presetPitch = f.GetPreset(f.GetPresetIndex()).pitch;
          f.SetPitchTarget(DampTowards(f.GetPitch(), presetPitch, f.GetPitch(), step, 8.2f, 3.5f, 0.0f), true);
        }
      } else {
        f.ClearFlags(CGameCamera::kFlagNoPitch);
        ClampCameraToGround(player, context);
      }
      break;
    }
    case kCameraModeLook:
      r->lookCamera.Update(player, secondStep);
      ResolveCameraCollision(player, step, nullptr, context);
      ClampCameraToGround(player, context);
      break;
    case kCameraModeFocus:
      // Focus, path and script cameras run without collision, so the pull-in is cleared and cannot
      // carry over into the next follow or look view.
      ResetCollision(player);
      r->lookCamera.Update(player, secondStep);
      break;
    case kCameraModePath:
      r->flags &= ~SPlayerRecord::kFlagBlendSource;
      ResetCollision(player);
      r->pathCamera.Update(secondStep);
      break;
    case kCameraModeDirect:
    case kCameraModeEntry:
      // The script camera is stepped in this case, so the flag is dropped to keep the blend step
      // above from moving it as well in later calls.
      r->flags &= ~SPlayerRecord::kFlagBlendSource;
      ResetCollision(player);
      // The character it shows is seen in this player's view.
      if (r->scriptCharacter) ShowInView(*r->scriptCharacter, player);
      if (!r->scriptCamera.HasEnded()) r->scriptCamera.Update(step, secondStep);
      if (r->scriptCamera.GetFlags() & CMotionCamera::kFlagEndWhenObstructed) ClampCameraToGround(player, context);
      break;
    default:
      break;
  }
  ApplyScriptBlend(*r);
  StepShake(player, r->shakeUseSecondClock ? secondStep : step);
  StepFarClip(*r, step);
  // Looked up after arbitration and all offsets, so lastEye holds the eye that is really used,
  // shake included.
  CSceneCamera* active = ModeCamera(*r);
  active->Update(false, false);
  r->lastEye = active->eye;
}
