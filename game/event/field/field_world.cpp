/*
 * Answers the field events' questions about the running battle and carries out their requests by
 * reaching through the battle's globals: world, main battle object, player data, stage objects and
 * sound. Where a global can be absent, the method tests it first and answers null, zero, false or
 * -1, or does nothing. The object keeps only a text buffer of its own, so an answer holds for the
 * moment it is asked. Field points reach the stage as markers: bound by id and kind, switched by
 * id, then listed or searched by position. One shared instance serves all callers.
 */
#include "game/event/field/field_world.h"

#include <cmath>

#include "game/ai/ai_command.h"
#include "game/battle/character.h"
#include "game/battle/player/player_data.h"
#include "game/battle/rules/battle_text.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/officer_record.h"
#include "game/battle/state/troop_record.h"
#include "game/data/campaign_services.h"
#include "game/data/person_data.h"
#include "game/render/battle_view.h"
#include "game/stage/area_map.h"
#include "game/stage/stage_effects.h"
#include "game/stage/stage_ground.h"
#include "game/stage/stage_object_searches.h"
#include "game/stage/stage.h"
#include "game/audio/bgm_player.h"
#include "game/audio/se_manager.h"
#include "game/audio/sound_system.h"
#include "game/battle/unit_manager.h"

namespace {

// The live battle: the world's player characters, player 0's camera, the
// main battle object's stage and views, the officers behind the AI
// commands, the area map of game mode 3. The stage parts of kind 13, the
// conversation tables and the player record's obstruction distance
// are not kept by the battle objects yet: those answer "none".
class CGameFieldWorld final : public IFieldWorld {
 public:
  CCharacter* FirstPlayerCharacter() override {
    return g_pBattleWorld ? g_pBattleWorld->m_playerCharacters[0] : nullptr;
  }
  // On false neither output is written.
  bool GameCameraView(orgl::S_FLOAT_VECTOR4* eye, orgl::S_FLOAT_VECTOR4* target) override {
    const CSceneCamera* camera = g_pPlayerDataManager ? g_pPlayerDataManager->GetCameraParams(0) : nullptr;
    if (!camera) return false;
    *eye = camera->eye;
    *target = camera->target;
    return true;
  }
  f32 CameraObstructionDistance() override { return 0.0f; }
  bool HasStage() override { return g_pBattleMain && g_pBattleMain->m_stage; }
  // The segment's end is passed before its start. The hit point and normal are required outputs
  // that are thrown away.
  bool SegmentHitsStage(const orgl::S_FLOAT_VECTOR4& from, const orgl::S_FLOAT_VECTOR4& to) override {
    if (!HasStage()) return false;
    orgl::S_FLOAT_VECTOR4 hit{}, normal{};
    return QueryStageCollision(g_pBattleMain->m_stage, &hit, &normal, to, from, 0.0f) != 0;
  }
  // A count and not a mask: with just the second slot filled the answer is 1, the same as with
  // just the first.
  u32 ActivePlayerSlots() override {
    if (!g_pBattleWorld) return 0;
    return (g_pBattleWorld->m_playerCharacters[0] ? 1u : 0u) + (g_pBattleWorld->m_playerCharacters[1] ? 1u : 0u);
  }
  void SyncSceneView(const CSceneCamera& camera) override {
    if (g_pBattleMain && g_pBattleMain->m_views[0]) g_pBattleMain->m_views[0]->SyncCameras(camera);
  }
  COfficer* OfficerOf(const CCharacter* character) override {
    const CAiCommand* command = character ? character->m_stats.aiCommand : nullptr;
    return command ? command->GetOfficer() : nullptr;
  }
  // Goes through the officer's first troop and that troop's first command, so going from a
  // character to its officer and back may lead to a different character.
  CCharacter* CharacterOf(const COfficer* officer) override {
    const CTroop* troop = officer ? officer->firstTroop : nullptr;
    return troop && troop->firstCommand ? troop->firstCommand->character : nullptr;
  }
  void ClearTroopEventBit(COfficer* officer) override {
    if (officer && officer->firstTroop) officer->firstTroop->flags &= ~eTF_EVENT_35;
  }
  f32 FieldParam(u32 n) override { return static_cast<f32>(g_CharaParamTable.GetFieldWord(n)); }
  // Field points bind the stage's markers: the point's kind goes in as the
  // marker's second id, the talk distance as its trigger radius.
  bool BindStagePart(u32 id, u32 kind, f32 x, f32 z, f32) override {
    // The limit is tested before the cast to u16, which would cut a point's default index
    // 0xFFFFFFFF to 0xFFFF.
    if (!g_pStageObjectSet || id >= kStageNoMarker) return false;
    return BindNearestMarker(g_pStageObjectSet, static_cast<u16>(id), static_cast<u16>(kind), x, z, FieldParam(0)) !=
           nullptr;
  }
  void SetStagePartState(u32 id, u32 state) override {
    // The same id limit as in BindStagePart, so an id that can't be bound can't be switched
    // either.
    if (g_pStageObjectSet && id < kStageNoMarker) (void)SetMarkerState(g_pStageObjectSet, static_cast<u16>(id), state);
  }
  // Returns how many entries were written, at most the capacity; further markers are dropped
  // without notice.
  u32 BoundStageParts(BoundPart* out, u32 capacity) override {
    const CStageObjectSet* set = g_pStageObjectSet;
    if (!set) return 0;
    u32 n = 0;
    for (const u16* i = set->ListBegin(0); i != set->ListEnd(0) && n < capacity; ++i) {
      const CStageMarker* m = AsStageMarker(set->GetObject(*i));
      orgl::S_FLOAT_VECTOR4 at{};
      if (!m || !m->GetMarkerPosition(&at)) continue;  // unbound or hidden
      out[n++] = {m->m_markerId, m->m_markerPoint, m->m_radius};
    }
    return n;
  }
  // The output is written only when a part lies within the limit.
  bool NearestStagePartForward(const orgl::S_FLOAT_VECTOR4& at, f32 limit, orgl::S_FLOAT_VECTOR4* forward) override {
    const CStageMarker* m = g_pStageObjectSet ? FindNearestStagePart(g_pStageObjectSet, at, limit, nullptr) : nullptr;
    if (!m) return false;
    *forward = m->m_facing;
    return true;
  }
  f32 TerrainHeight(f32 x, f32 z) override {
    const CStage* stage = g_pBattleMain ? g_pBattleMain->m_stage : nullptr;
    return stage ? stage->GetTerrainHeight(x, z) : 0.0f;
  }
  // The place's own part: the nearest marker bound to a kind-8 point.
  void SetPlaceStagePartMarks(const orgl::S_FLOAT_VECTOR4& near, bool on) override {
    const CStageObjectSet* set = g_pStageObjectSet;
    if (!set) return;
    // The search has no distance limit: the nearest matching marker is taken however far away it
    // is. At equal distance the first one found stays.
    CStageMarker* best = nullptr;
    f32 bestDistance = 0.0f;
    for (const u16* i = set->ListBegin(0); i != set->ListEnd(0); ++i) {
      CStageMarker* m = AsStageMarker(set->GetObject(*i));
      if (!m || m->m_heightClass != kPlaceMarkerKind) continue;
      const f32 d = m->DistanceXZ(near.x, near.z);
      if (!best || d < bestDistance) best = m, bestDistance = d;
    }
    if (!best) return;
    // The four mark bits are switched together and the other bits of the word are kept.
    if (on)
      best->m_flagWord |= kPlaceMarkBits;
    else
      best->m_flagWord &= ~kPlaceMarkBits;
  }
  EffectHandle PlayGuideEffect(const orgl::S_FLOAT_VECTOR4& at) override {
    IStageEffects* effects = GetStageEffects();
    if (!effects) return kInvalidEffectHandle;
    const EffectHandle handle = effects->PlayEffect(kGuideEffect);
    // Without a stage these defaults stand: the effect is upright at the height the caller gave.
    // With one, the ground query replaces both the height and the normal.
    orgl::S_FLOAT_VECTOR4 normal{0.0f, 1.0f, 0.0f, 0.0f};
    orgl::S_FLOAT_VECTOR4 ground = at;
    const CStage* stage = g_pBattleMain ? g_pBattleMain->m_stage : nullptr;
    if (stage) ground.y = GetGroundHeight(stage, at, 0.0f, &normal, 1);
    orgl::S_FLOAT_MATRIX44 m;
    GuideEffectTransform(&m, ground, normal);
    // The effect is started first because the transform is set through its handle.
    effects->SetEffectTransform(handle, m);
    return handle;
  }
  bool IsEffectAlive(EffectHandle handle) override {
    IStageEffects* effects = GetStageEffects();
    return effects && effects->IsEffectAlive(handle);
  }
  void StopEffect(EffectHandle handle) override {
    if (IStageEffects* effects = GetStageEffects()) effects->NotifyEffectEmitters(handle);
  }
  bool ConvertAreaMapToWorld(f32 x, f32 z, f32* outX, f32* outZ) override {
    // The leading :: picks the free function; without it the method would call itself without end.
    return ::ConvertAreaMapToWorld(x, z, outX, outZ) >= 0;
  }
  i32 FindVoice(u32 person, u32 voiceNumber) override {
    IBattleEvents* events = g_CampaignServices.battleEvents;
    // The -1 set here and the one returned on failure both mean no voice, and PlayVoice ignores
    // negative numbers, so the result can be passed on unchecked.
    i32 voice = -1;
    if (!events || !events->RunPersonKindEventEntry(kVoiceTable, voiceNumber, person, &voice)) return -1;
    return voice;
  }
  void PlayVoice(i32 voice, const CCharacter*) override {
    if (IVoicePlayer* player = g_CampaignServices.voicePlayer; player && voice >= 0) {
      // The running voice is cancelled before the new one starts. A negative voice returns before
      // this and leaves the running one alone.
      player->Cancel();
      player->PlayVoice(static_cast<u32>(voice), 1, 1.0f, 0.0f, 0.0f);
      player->SetQuiet();
    }
  }
  void PlaySe(u32 id) override { ::PlaySe(id, 1.0f); }
  bool Project(const orgl::S_FLOAT_VECTOR4& point, f32* x, f32* y, f32* depth) override {
    const CSceneCamera* camera = g_pPlayerDataManager ? g_pPlayerDataManager->GetCameraParams(0) : nullptr;
    if (!camera) return false;
    orgl::S_FLOAT_VECTOR4 clip;
    Vec4Transform(&clip, &camera->viewProjection, &point);
    // Points at or behind the camera's plane have no place on the screen. Written as a negation,
    // the test also turns away a w that is not a number. The outputs are ratios and not pixels:
    // clip (2, -1, 3, 4) gives 0.5, -0.25 and a depth of 0.75.
    if (!(clip.w > 0.0f)) return false;
    *x = clip.x / clip.w;
    *y = clip.y / clip.w;
    *depth = clip.z / clip.w;
    return true;
  }
  bool IsSplitView() override { return g_pBattleMain && g_pBattleMain->m_views[1]; }
  // The text lives in this object's one buffer, so the next call overwrites it; a caller that
  // keeps it must copy it.
  const char* BattleText(i32 m) override {
    return FetchBalloonBattleText(g_pBattleTextManager, m, m_battleText, sizeof m_battleText);
  }
  // No battle text object with a flag word is built (app/README.md).
  u32 BattleTextFlags() override { return 0; }
  const char* ConversationText(const CCharacter*, u32, u32*) override { return nullptr; }
  void ClearPlayerMoveInput() override {
    if (g_pBattleWorld && g_pBattleWorld->m_unitManager) g_pBattleWorld->m_unitManager->ClearPlayerMoveInput();
  }
  void SetInputHold(u32 frames) override {
    // Replaces the hold and doesn't add to it, so 0 ends one and a smaller number shortens it.
    if (g_pBattleWorld) g_pBattleWorld->m_inputLock = frames;
  }
  void ResetPlayerCamera() override {
    SPlayerRecord* record = g_pPlayerDataManager ? g_pPlayerDataManager->GetPlayerRecord(0) : nullptr;
    if (!record) return;
    // The yaw target is set before the eye offset is computed, so that the offset can follow the
    // new target.
    record->followCamera.SetYawTarget(true, false, true, false);
    record->followCamera.ComputeEyeOffset();
  }
  i32 PlayingMusic() override { return g_pBgmPlayer ? g_pBgmPlayer->GetPlayingTrack() : -1; }
  void PlayMusic(u32 track, u32 variant) override {
    if (g_pBgmPlayer) PlayBgm(track, variant, false);
  }
  bool SetMusicVariant(u32 variant) override { return g_pBgmPlayer && g_pBgmPlayer->SetVariant(variant); }
  u32 SoundDuckWord() override { return g_pSeManager ? g_pSeManager->GetDuckWord() : 0; }
  void SetSoundDuckWord(u32 value) override {
    if (g_pSeManager) g_pSeManager->SetDuckWord(value);
  }

 private:
  static constexpr u32 kVoiceTable = 3;
  static constexpr u32 kGuideEffect = 709;
  static constexpr u16 kPlaceMarkerKind = 8;
  static constexpr u32 kPlaceMarkBits = 0xF0;
  char m_battleText[512] = {};
};

}  // namespace

// Turns the effect so that its up axis follows the ground's normal: a tilt away from upright, then
// the compass direction of the slope.
void GuideEffectTransform(orgl::S_FLOAT_MATRIX44* out, const orgl::S_FLOAT_VECTOR4& at,
                          const orgl::S_FLOAT_VECTOR4& normal) {
  constexpr f32 kUpright = 1.19e-5f, kHalfPi = 1.5707964f;
  f32 angles[3] = {0.0f, 0.0f, 0.0f};
  // For a vertical normal x and z are close to zero and give no usable direction, so the angles
  // stay zero. A normal pointing straight down is treated the same way and gives an upright
  // effect.
  if (std::fabs(normal.y - 1.0f) > kUpright && std::fabs(normal.y + 1.0f) > kUpright) {
    // The tilt is 90 degrees less the normal's elevation. A normal of (0, 0.7071, 0.7071) rises 45
    // degrees, so the tilt is 0.7854 and the direction atan2(0, 0.7071) = 0.
    angles[0] = kHalfPi - std::atan2(normal.y, std::sqrt(normal.x * normal.x + normal.z * normal.z));
    angles[1] = std::atan2(normal.x, normal.z);
  }
  // The fourth component is set to 1 and not copied, so the caller's w has no effect.
  const orgl::S_FLOAT_VECTOR4 translation{at.x, at.y, at.z, 1.0f};
  MatrixFromEulerTranslation(out, angles, &translation);
}

const char* FetchBalloonBattleText(const CBattleTextManager* manager, i32 message, char* buffer, u32 size) {
  // Ids come from officer records: the bank's section is asked, nothing read past it.
  if (!manager || message < 0 || manager->GetBankCount() == 0 || size == 0) return nullptr;
  SBattleTextMessage request;
  request.entry = static_cast<u32>(message);
  request.main = {buffer, size};
  // Only the main text is wanted; the other two parts go into small buffers that are dropped on
  // return.
  char second[8], third[8];
  request.second = {second, sizeof second};
  request.third = {third, sizeof third};
  // If the fetch succeeds without writing, the caller gets an empty text and not the previous
  // message. The size test above makes sure there is room for this byte.
  buffer[0] = 0;
  return manager->FetchMessage(request, 0) != 0 ? buffer : nullptr;
}

IFieldWorld& GetGameFieldWorld() {
  // Built on the first call and kept until the program ends, so callers may hold the reference;
  // they also share its text buffer.
  static CGameFieldWorld world;
  return world;
}
