#pragma once
// Fakes of the world's roles, and tables a test hands the world's loaded
// tables for its own lifetime.
#include <limits>
#include <vector>

#include "game/battle/attack_volume.h"
#include "game/battle/battle_services.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/chara_effect.h"

namespace test {

// A custom appearance as a test sets it: a null entry keeps the record's
// own parts and the data's colours.
struct CustomAppearanceFake final : ICustomAppearance {
  void (*resolveParts)(CCharaLookRecord* workingCopy) = nullptr;
  bool (*colourRow)(const orgl::S_MODEL_MESH& mesh, const CCharaLookRecord& record, f32 colours[3][4]) = nullptr;

  void ResolveParts(CCharaLookRecord* workingCopy) override {
    if (resolveParts) resolveParts(workingCopy);
  }
  bool ColourRow(const orgl::S_MODEL_MESH& mesh, const CCharaLookRecord& record, f32 colours[3][4]) override {
    return colourRow && colourRow(mesh, record, colours);
  }
};

// The flag word as a test sets it, with the bits cleared through it.
struct ResourceFlagWordFake final : IResourceFlagWord {
  u32 word = 0;
  u32 cleared = 0;

  void Set(u32 bits, bool on) override {
    word = on ? word | bits : word & ~bits;
    if (!on) cleared |= bits;
  }
  u32 Word() override { return word; }
};

// The holds as a test sets them: fields it writes, read on every call.
struct BattleWorldHoldsFake final : IBattleWorldHolds {
  u32 hide = 0;
  const COfficer* leader = nullptr;
  bool flagged = false;
  bool entry = false, window = false, menu = false;
  u64 sequence = 0;
  bool idle[2] = {};

  u32 EventHideConditions() override { return hide; }
  const COfficer* LocalForceLeader() override { return leader; }
  bool PlayerResourceSetFlagged() override { return flagged; }
  bool FieldEventActiveEntry() override { return entry; }
  bool FieldEventWindowOpen() override { return window; }
  bool FieldMenuShowing() override { return menu; }
  u64 StorySequenceFlags() override { return sequence; }
  bool HudPanelIdle(u32 panel) override { return panel < 2 && idle[panel]; }
};

// The stage as a test sets it: a null entry finds no ground, links every
// pair of cells and sweeps nothing.
struct BattleWorldStageFake final : IBattleWorldStage {
  bool (*ground)(const orgl::S_FLOAT_VECTOR4& point, f32* height, orgl::S_FLOAT_VECTOR4* normal) = nullptr;
  bool (*cellsLinked)(i32 ax, i32 az, i32 bx, i32 bz) = nullptr;
  void (*sweep)(CProjectile* volume, bool active) = nullptr;

  bool Ground(const orgl::S_FLOAT_VECTOR4& point, f32* height, orgl::S_FLOAT_VECTOR4* normal) override {
    return ground && ground(point, height, normal);
  }
  bool CellsLinked(i32 ax, i32 az, i32 bx, i32 bz) override { return !cellsLinked || cellsLinked(ax, az, bx, bz); }
  void SweepAttackVolume(CProjectile* volume, bool active) override {
    if (sweep) sweep(volume, active);
  }
};

// The loaded tables as a test sets them: a null entry holds none, part
// colours white and every item model there.
struct BattleWorldTablesFake final : IBattleWorldTables {
  const ShotParam* (*shot)(u16 id) = nullptr;
  const SHitShapeTable* hitShapes = nullptr;
  const CCharaEffectDefinitions* effectDefinitions = nullptr;
  bool (*partColour)(u32 index, orgl::S_FLOAT_VECTOR4* out) = nullptr;
  bool (*itemModelAvailable)(i32 modelId) = nullptr;

  const ShotParam* Shot(u16 id) override { return shot ? shot(id) : nullptr; }
  const SHitShapeTable* HitShapes() override { return hitShapes; }
  const CCharaEffectDefinitions* EffectDefinitions() override { return effectDefinitions; }
  bool PartColour(u32 index, orgl::S_FLOAT_VECTOR4* out) override { return partColour && partColour(index, out); }
  bool ItemModelAvailable(i32 modelId) override { return !itemModelAvailable || itemModelAvailable(modelId); }
};

// The graphics side as a test sets it: every view, the camera near, no
// extra resource, nothing waited on.
struct BattleWorldGraphicsFake final : IBattleWorldGraphics {
  u32 viewMask = ~0u;
  f32 cameraDistance = 0.0f;
  orgl::CResource* extraResource = nullptr;
  void (*waitForFence)(u64 fence) = nullptr;
  void (*postEffectFront)(u32 op, u32 view, bool variant) = nullptr;

  u32 CurrentViewMask() override { return viewMask; }
  f32 ViewCameraDistance(const orgl::S_FLOAT_VECTOR4&) override { return cameraDistance; }
  void PostEffectFront(u32 op, u32 view, bool variant) override {
    if (postEffectFront) postEffectFront(op, view, variant);
  }
  orgl::CResource* StageExtraResource() override { return extraResource; }
  void WaitForFence(u64 fence) override {
    if (waitForFence) waitForFence(fence);
  }
  // Each export's view index, written into its entry's word 0.
  std::vector<u32> exported;
  void ExportViewParams(SWorldViewParams* entries, u32 index) override {
    exported.push_back(index);
    entries[index].words[0] = static_cast<f32>(index + 1);
  }
};

// The session's libraries as a test sets them: status word 0, no notices,
// no mount rosters, no rules' hooks, the effect inputs kept, no event scene
// player.
struct BattleWorldSessionFake final : IBattleWorldSession {
  u32 onlineOptions = 0;
  void (*sendSessionNotice)(u32 kind, u32 value) = nullptr;
  void (*relocatePlayerForce)(CCharacter* character) = nullptr;
  void (*onPlayerUnitRestored)(CCharacter* restorer, CCharacter* unit) = nullptr;
  bool (*mountRoster)(const CCharacter& mount, const CCharacter& rider, u32* slot, const CRosterData** roster) = nullptr;
  void (*fillEffectInputs)(const CCharacter& character, CharaEffectInputs* out) = nullptr;
  CCutscenePlayer* (*createPlayer)() = nullptr;
  void (*destroyPlayer)(CCutscenePlayer* player) = nullptr;

  u32 OnlineOptions() override { return onlineOptions; }
  void SendSessionNotice(u32 kind, u32 value) override {
    if (sendSessionNotice) sendSessionNotice(kind, value);
  }
  void RelocatePlayerForce(CCharacter* character) override {
    if (relocatePlayerForce) relocatePlayerForce(character);
  }
  void OnPlayerUnitRestored(CCharacter* restorer, CCharacter* unit) override {
    if (onPlayerUnitRestored) onPlayerUnitRestored(restorer, unit);
  }
  bool MountRoster(const CCharacter& mount, const CCharacter& rider, u32* slot, const CRosterData** roster) override {
    return mountRoster && mountRoster(mount, rider, slot, roster);
  }
  void FillEffectInputs(const CCharacter& character, CharaEffectInputs* out) override {
    if (fillEffectInputs) fillEffectInputs(character, out);
  }
  CCutscenePlayer* CreateEventScenePlayer() override { return createPlayer ? createPlayer() : nullptr; }
  void DestroyEventScenePlayer(CCutscenePlayer* player) override {
    if (destroyPlayer) destroyPlayer(player);
  }
};

// The player library as a test sets it: the players' data made (and
// nothing in it), no cameras, shakes or cues, no player record (-1).
struct BattleWorldPlayersFake final : IBattleWorldPlayers {
  bool (*create)(orgl::IMemoryAllocator* allocator, i32 playerCount, u32 viewCount) = nullptr;
  void (*destroy)() = nullptr;
  void (*attachCharacter)(u32 slot, const CCharacter* character, u32 snap) = nullptr;
  void (*updateCameras)(f32 scaledStep, f32 stepSeconds, bool cameraInput, bool playerViews) = nullptr;
  void (*requestViewShake)(u32 player, u32 kind, f32 frames, f32 strength, u32 priority) = nullptr;
  i32 (*cameraMode)(u32 player) = nullptr;
  void (*postActionCue)(CCharacter* character) = nullptr;
  bool (*camera)(u32 player, orgl::S_FLOAT_MATRIX44* out) = nullptr;

  bool Create(orgl::IMemoryAllocator* allocator, i32 playerCount, u32 viewCount) override {
    return !create || create(allocator, playerCount, viewCount);
  }
  void Destroy() override {
    if (destroy) destroy();
  }
  void AttachCharacter(u32 slot, const CCharacter* character, u32 snap) override {
    if (attachCharacter) attachCharacter(slot, character, snap);
  }
  void UpdateCameras(f32 scaledStep, f32 stepSeconds, bool cameraInput, bool playerViews) override {
    if (updateCameras) updateCameras(scaledStep, stepSeconds, cameraInput, playerViews);
  }
  void RequestViewShake(u32 player, u32 kind, f32 frames, f32 strength, u32 priority) override {
    if (requestViewShake) requestViewShake(player, kind, frames, strength, priority);
  }
  i32 CameraMode(u32 player) override { return cameraMode ? cameraMode(player) : -1; }
  void PostActionCue(CCharacter* character) override {
    if (postActionCue) postActionCue(character);
  }
  bool Camera(u32 player, orgl::S_FLOAT_MATRIX44* out) override { return camera && camera(player, out); }
};

// The pads as a test sets them: none read or shaken, 60 frames a second.
struct BattleWorldPadsFake final : IBattleWorldPads {
  bool (*read)(u32 pad, SCharaPadSample* out) = nullptr;
  void (*setVibration)(u32 pad, u32 motor, u32 frames, f32 strength) = nullptr;
  u32 (*frameMode)() = nullptr;

  bool Read(u32 pad, SCharaPadSample* out) override { return read && read(pad, out); }
  void SetVibration(u32 pad, u32 motor, u32 frames, f32 strength) override {
    if (setVibration) setVibration(pad, motor, frames, strength);
  }
  u32 FrameMode() override { return frameMode ? frameMode() : 0; }
};

// The AI commands as a test sets them: a null entry answers as no AI does
// (no characters or records, every target too far, every player near,
// index 999, no state, group unit flags 0x200) and writes nothing. Install
// puts it in both roles (or one), Remove takes both out.
struct AiCommandFake final : IAiCommandTargets, IAiCommandRecords {
  CCharacter* (*character)(const CAiCommand* command) = nullptr;
  CCharacter* (*targetCharacter)(const CAiCommand* command) = nullptr;
  CCharacter* (*linkedCharacter)(const CAiCommand* command) = nullptr;
  CCharacter* (*forceLeader)(u32 force) = nullptr;
  const COfficer* (*officer)(const CAiCommand* command) = nullptr;
  const void* (*person)(const CAiCommand* command) = nullptr;
  f32 (*targetDistanceSq)(const CAiCommand* command) = nullptr;
  f32 (*nearestPlayerDistanceSq)(const CAiCommand* command) = nullptr;
  bool (*moveTarget)(const CAiCommand* command, orgl::S_FLOAT_VECTOR4* out) = nullptr;
  u32 (*playerBits)(const CAiCommand* command) = nullptr;
  u64 (*flags)(const CAiCommand* command) = nullptr;
  u64 (*troopFlags)(const CAiCommand* command) = nullptr;
  u16 (*index)(const CAiCommand* command) = nullptr;
  u8 (*optionByte)(const CAiCommand* command) = nullptr;
  u32 (*stateId)(const CAiCommand* command) = nullptr;
  f32 (*separationPriority)(const CAiCommand* command) = nullptr;
  u32 (*levelLimit)(const CAiCommand* command) = nullptr;
  u32 (*troopKind)(const CAiCommand* command) = nullptr;
  bool (*nightUnit)(const CAiCommand* command) = nullptr;
  u32 (*comboAbility)(const CAiCommand* command) = nullptr;
  i32 (*voicePitch)(const CAiCommand* command) = nullptr;
  u32 (*groupUnitFlags)(const CAiCommand* command) = nullptr;
  void (*setSyncValue)(CAiCommand* command, u16 value) = nullptr;
  void (*reset)(CAiCommand* command) = nullptr;
  void (*followAttacker)(CAiCommand* command, const CAiCommand* attacker, f32 seconds) = nullptr;
  void (*markLeaderHit)(CAiCommand* command, bool playable) = nullptr;

  void Install() {
    InstallTargets();
    InstallRecords();
  }
  void InstallTargets() { g_BattleWorldServices.aiTargets = this; }
  void InstallRecords() { g_BattleWorldServices.aiRecords = this; }
  static void Remove() {
    g_BattleWorldServices.aiTargets = nullptr;
    g_BattleWorldServices.aiRecords = nullptr;
  }

  CCharacter* Character(const CAiCommand* c) override { return character ? character(c) : nullptr; }
  CCharacter* TargetCharacter(const CAiCommand* c) override { return targetCharacter ? targetCharacter(c) : nullptr; }
  CCharacter* LinkedCharacter(const CAiCommand* c) override { return linkedCharacter ? linkedCharacter(c) : nullptr; }
  CCharacter* ForceLeader(u32 force) override { return forceLeader ? forceLeader(force) : nullptr; }
  const COfficer* Officer(const CAiCommand* c) override { return officer ? officer(c) : nullptr; }
  const void* Person(const CAiCommand* c) override { return person ? person(c) : nullptr; }
  f32 TargetDistanceSq(const CAiCommand* c) override {
    return targetDistanceSq ? targetDistanceSq(c) : std::numeric_limits<f32>::max();
  }
  f32 NearestPlayerDistanceSq(const CAiCommand* c) override {
    return nearestPlayerDistanceSq ? nearestPlayerDistanceSq(c) : 0.0f;
  }
  bool MoveTarget(const CAiCommand* c, orgl::S_FLOAT_VECTOR4* out) override { return moveTarget && moveTarget(c, out); }
  u32 PlayerBits(const CAiCommand* c) override { return playerBits ? playerBits(c) : 0; }
  u64 Flags(const CAiCommand* c) override { return flags ? flags(c) : 0; }
  u64 TroopFlags(const CAiCommand* c) override { return troopFlags ? troopFlags(c) : 0; }
  u16 Index(const CAiCommand* c) override { return index ? index(c) : u16{999}; }
  u8 OptionByte(const CAiCommand* c) override { return optionByte ? optionByte(c) : u8{0}; }
  u32 StateId(const CAiCommand* c) override { return stateId ? stateId(c) : 0xFFFFFFFFu; }
  f32 SeparationPriority(const CAiCommand* c) override { return separationPriority ? separationPriority(c) : 0.0f; }
  u32 LevelLimit(const CAiCommand* c) override { return levelLimit ? levelLimit(c) : 0; }
  u32 TroopKind(const CAiCommand* c) override { return troopKind ? troopKind(c) : 0; }
  bool NightUnit(const CAiCommand* c) override { return nightUnit && nightUnit(c); }
  u32 ComboAbility(const CAiCommand* c) override { return comboAbility ? comboAbility(c) : 0; }
  i32 VoicePitch(const CAiCommand* c) override { return voicePitch ? voicePitch(c) : 0; }
  u32 GroupUnitFlags(const CAiCommand* c) override { return groupUnitFlags ? groupUnitFlags(c) : 0x200u; }
  void SetSyncValue(CAiCommand* c, u16 value) override {
    if (setSyncValue) setSyncValue(c, value);
  }
  void Reset(CAiCommand* c) override {
    if (reset) reset(c);
  }
  void FollowAttacker(CAiCommand* c, const CAiCommand* attacker, f32 seconds) override {
    if (followAttacker) followAttacker(c, attacker, seconds);
  }
  void MarkLeaderHit(CAiCommand* c, bool playable) override {
    if (markLeaderHit) markLeaderHit(c, playable);
  }
};

// A table a test hands the world's loaded tables for its own lifetime; the
// tables are emptied again at the end.
template <class T, const T* BattleWorldTablesFake::*kEntry>
class TServedTable {
 public:
  explicit TServedTable(const T* table = nullptr) { Serve(table); }
  ~TServedTable() { g_BattleWorldServices.tables = nullptr; }
  TServedTable(const TServedTable&) = delete;
  TServedTable& operator=(const TServedTable&) = delete;
  void Serve(const T* table) {
    m_tables.*kEntry = table;
    g_BattleWorldServices.tables = &m_tables;
  }

 private:
  BattleWorldTablesFake m_tables;
};

using CServedHitShapes = TServedTable<SHitShapeTable, &BattleWorldTablesFake::hitShapes>;
using CServedEffectDefinitions = TServedTable<CCharaEffectDefinitions, &BattleWorldTablesFake::effectDefinitions>;

}  // namespace test
