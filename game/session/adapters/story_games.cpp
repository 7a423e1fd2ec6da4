#include "game/session/adapters/story_games.h"
#include "game/session/adapters/battle.h"

#include "game/session/adapters/battle_views.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/core/maths.h"
#include "game/battle/battle_services.h"
#include "game/battle/character.h"
#include "game/battle/player/player_data.h"
#include "game/battle/projectile.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/unit_manager.h"
#include "game/data/item_data.h"
#include "game/effect/effect_manager.h"
#include "game/event/field/field_event_manager.h"
#include "game/hud/battle_hud.h"
#include "game/minigame/barrage_game.h"
#include "game/minigame/fishing_game.h"
#include "game/minigame/shell_game.h"
#include "game/render/action_camera.h"
#include "game/render/battle_view.h"
#include "game/render/scene_camera.h"
#include "game/session/shell_data.h"
#include "game/ui/draw2d/sprite_group.h"
#include "game/ui/menu/menu_object.h"
#include "game/ui/parts/caption_bar.h"
#include "game/ui/ui_services.h"

namespace adapters {
namespace {

SMiniGameVec3 Vec3(const orgl::S_FLOAT_VECTOR4& v) { return {v.x, v.y, v.z}; }

// Bit 56 of the battle flag word: the barrage game runs.
constexpr u64 kBarrageBattleBit = u64{1} << 56;

// The story games' effects by a small handle: slot + 1 in the low byte, the
// slot's generation above, so a handle of a slot used again reads dead.
class CStoryEffects {
 public:
  static constexpr u32 kSlots = 32;

  CStoryEffects() {
    for (EffectHandle& h : m_handles) h = kInvalidEffectHandle;
  }

  // A world effect at `at`; with `screen`, a screen-space one of layer 3.
  u32 Play(i32 record, SMiniGameVec3 at, bool screen = false) {
    CEffectManager* m = CEffectManager::Get();
    if (!m || record < 0) return 0;
    for (u32 i = 0; i < kSlots; ++i) {
      if (IsEffectAlive(m, m_handles[i])) continue;
      EffectHandle h = kInvalidEffectHandle;
      if (screen) {
        if (PlayEffectLayer3(m, &h, record).index == kInvalidEffectHandle.index) return 0;
      } else {
        if (PlayEffect(m, &h, record).index == kInvalidEffectHandle.index) return 0;
        SetEffectPosition(m, h, at.x, at.y, at.z);
      }
      m_handles[i] = h;
      m_generation[i] = (m_generation[i] + 1) & 0xFFFFFFu;
      return (m_generation[i] << 8) | (i + 1);
    }
    return 0;
  }
  bool Alive(u32 handle) const {
    CEffectManager* m = CEffectManager::Get();
    const EffectHandle* h = Find(handle);
    return m && h && IsEffectAlive(m, *h) != 0;
  }
  void Stop(u32 handle) {
    CEffectManager* m = CEffectManager::Get();
    if (const EffectHandle* h = Find(handle); m && h && IsEffectAlive(m, *h)) (void)NotifyEffectEmitters(m, *h);
  }
  void Place(u32 handle, f32 x, f32 y, f32 depth, f32 scale) {
    CEffectManager* m = CEffectManager::Get();
    if (const EffectHandle* h = Find(handle); m && h && IsEffectAlive(m, *h)) {
      SetEffectScreenPosition(m, *h, x, y, depth);
      ScaleEffectEmitters(m, *h, scale);
    }
  }
  void SetEmission(u32 handle, f32 value) {
    CEffectManager* m = CEffectManager::Get();
    if (const EffectHandle* h = Find(handle); m && h && IsEffectAlive(m, *h)) SetEffectParam(m, *h, 0, value);
  }

 private:
  const EffectHandle* Find(u32 handle) const {
    const u32 slot = (handle & 0xFFu) - 1;
    if (handle == 0 || slot >= kSlots || m_generation[slot] != handle >> 8) return nullptr;
    return &m_handles[slot];
  }
  EffectHandle m_handles[kSlots];
  u32 m_generation[kSlots] = {};
};

CStoryEffects g_StoryEffects;

// The local player's action camera in the running battle.
CActionCamera* LocalActionCamera() {
  const u32 slot = adapters::LocalPlayerIndex();
  return g_pBattleMain ? g_pBattleMain->m_actionCameras[slot] : nullptr;
}

bool FireStoryShot(CCharacter* character, u32 shot) {
  IBattleWorldTables* tables = g_BattleWorldServices.tables;
  if (!character || shot > 1 || !tables) return false;
  const ShotParam* record = tables->Shot(kBarrageShotIds[shot]);
  if (!record) return false;
  const orgl::S_FLOAT_MATRIX44* frame =
      character->GetModel() ? character->GetBoneMatrix(static_cast<u32>(std::max<i16>(character->m_weaponBone, 0)))
                            : nullptr;
  orgl::S_FLOAT_MATRIX44 standIn = orgl::kIdentityMatrix;
  if (!frame) {
    // No skeleton: the shot leaves from the body.
    standIn.m[3][0] = character->m_position.x;
    standIn.m[3][1] = character->m_position.y;
    standIn.m[3][2] = character->m_position.z;
    frame = &standIn;
  }
  CProjectile* p = SpawnAimedProjectiles(character, record, frame, 1, -1.0f, 0);
  if (!p) return false;
  p->SetOwner(character);
  p->InheritOwnerValues();
  p->shot = record;
  return true;
}

const SUiSpriteRecord* StorySprite(u32 sheet, u32 n) {
  for (CUiResourceGroup& group : g_UiResourceGroups)
    if (group.HasSheet(sheet)) return group.GetSprite(sheet, n);
  return nullptr;
}

bool ProjectForPlayer0(SMiniGameVec3 point, f32 out[3]) {
  const CSceneCamera* camera = g_pPlayerDataManager ? g_pPlayerDataManager->GetCameraParams(0) : nullptr;
  if (!camera) return false;
  const orgl::S_FLOAT_VECTOR4 p{point.x, point.y, point.z, 1.0f};
  orgl::S_FLOAT_VECTOR4 clip;
  Vec4Transform(&clip, &camera->viewProjection, &p);
  if (!(clip.w > 0.0f)) return false;
  out[0] = clip.x / clip.w;
  out[1] = clip.y / clip.w;
  out[2] = clip.z / clip.w;
  return true;
}

// ---- the field world's roles of the story games ------------------------------------

class CStoryCharacters final : public IMiniGameCharacters {
 public:
  SMiniGameVec3 CharacterPosition(const CCharacter* c) override { return c ? Vec3(c->m_position) : SMiniGameVec3{}; }
  // The line leaves from the body's centre.
  SMiniGameVec3 CharacterSecondPosition(const CCharacter* c) override {
    return c ? Vec3(c->m_bodyCentre) : SMiniGameVec3{};
  }
  SMiniGameVec3 CharacterForward(const CCharacter* c) override {
    return c ? Vec3(c->m_facing) : SMiniGameVec3{0.0f, 0.0f, 1.0f};
  }
  SMiniGameVec3 CharacterHeadPoint(const CCharacter* c) override {
    if (!c) return SMiniGameVec3{};
    SMiniGameVec3 p = Vec3(c->m_position);
    p.y += c->m_height * c->m_scale + 5.0f;
    return p;
  }
  void RequestAction(CCharacter* c, i32 action) override {
    if (c && action >= 0 && action <= 0xFFFF) c->RequestMotion(static_cast<u16>(action));
  }
  // A speed that is not a finite pace of 0 or more is taken as 1.0.
  void SetMotionSpeed(CCharacter* c, f32 speed) override {
    if (c) c->m_motionSpeed = std::isfinite(speed) && speed >= 0.0f ? speed : 1.0f;
  }
  f32 MotionTime(const CCharacter* c) override { return c ? c->m_motionTime : 0.0f; }
  f32 MotionLength(const CCharacter* c) override { return c ? c->m_motionLength : 0.0f; }
  i32 PlayingMotion(const CCharacter* c) override {
    return c && c->m_action.CurrentAction() ? static_cast<i32>(c->GetCurrentActionId()) : -1;
  }
  bool FireShot(CCharacter* c, u32 shot) override { return FireStoryShot(c, shot); }
  CCharacter* FirstIdleCharacter() override {
    CBattleWorld* world = g_pBattleWorld;
    for (CCharacter* c = world && world->m_unitManager ? world->m_unitManager->GetActiveHead() : nullptr; c;
         c = c->m_poolNext)
      if (c->m_kindFlags == 0) return c;
    return nullptr;
  }
};

class CStoryEffectRole final : public IMiniGameEffects {
 public:
  u32 PlayEffect(i32 record, SMiniGameVec3 at) override { return g_StoryEffects.Play(record, at); }
  bool IsEffectAlive(u32 handle) override { return g_StoryEffects.Alive(handle); }
  void StopEffect(u32 handle) override { g_StoryEffects.Stop(handle); }
  void SetupEffectViews(f32 dt) override {
    if (CEffectManager* effects = CEffectManager::Get()) effects->SetupEffectView(dt, dt / 60.0f, FirstBattleView());
  }
  u32 PlayScreenEffect(i32 record) override { return g_StoryEffects.Play(record, {}, true); }
  void PlaceScreenEffect(u32 handle, f32 x, f32 y, f32 depth, f32 scale) override {
    g_StoryEffects.Place(handle, x, y, depth, scale);
  }
  void SetEffectEmission(u32 handle, f32 value) override { g_StoryEffects.SetEmission(handle, value); }
  void QueueScreenEffectsDraw(u32 layer) override { QueueEffectPassPrim(layer); }
};

class CStoryCameras final : public IMiniGameCameras {
 public:
  // The player data's shakes count frames.
  void StartCameraShake(u32 player, u32 kind, f32 seconds, f32 strength, const void* source, u32 flags,
                        u32 priority) override {
    if (g_pPlayerDataManager)
      g_pPlayerDataManager->StartShake(player, kind, seconds * 60.0f, strength,
                                       static_cast<const orgl::S_FLOAT_VECTOR4*>(source), flags,
                                       static_cast<i32>(priority));
  }
  bool ProjectForPlayer0(SMiniGameVec3 point, f32 out[3]) override { return adapters::ProjectForPlayer0(point, out); }
  void StartActionCamera(CCharacter* c) override {
    const u32 slot = adapters::LocalPlayerIndex();
    if (CActionCamera* camera = LocalActionCamera(); camera && c) camera->Start(c, slot, slot, 0, 0);
  }
  void InitFieldCamera(CGameCamera* camera, const CCharacter* character, f32 fieldOfView) override {
    if (!camera || !character) return;
    const f32 aspect = static_cast<f32>(UiResolutionWidth()) / static_cast<f32>(std::max<u32>(UiRenderHeight(), 1));
    camera->Init(character, aspect, 0, g_pBattleMain ? g_pBattleMain->m_stage : nullptr);
    camera->SetFieldOfView(fieldOfView);
    camera->SetYawTarget(true, false, false, false);
  }
};

class CStoryHud final : public IMiniGameHud {
 public:
  const SUiSpriteRecord* StorySprite(u32 sheet, u32 n) override { return adapters::StorySprite(sheet, n); }
  void ShowAnnouncement(const char* text, const f32 rect[4]) override {
    if (CBattleHud* hud = GetBattleHud()) {
      for (u32 i = 0; i < 4; ++i) hud->rect[i] = rect[i];
      hud->ShowMessage(text, CHudAnnouncePanel::kCategoryCentred, -1);
    }
  }
  void CloseAnnouncement() override {
    if (CBattleHud* hud = GetBattleHud()) hud->Close();
  }
  CMenuObject* AnnouncementPanel() override { return GetBattleHud(); }
};

// The mini-games read the decide button as the HUD does.
class CMiniGameInput final : public IMiniGameInput {
 public:
  u32 DecideButtonMask() override { return ::DecideButtonMask; }
};

CMiniGameInput g_miniGameInput;
CStoryCharacters g_storyCharacters;
CStoryEffectRole g_storyEffectRole;
CStoryCameras g_storyCameras;
CStoryHud g_storyHud;

CCharacter* FieldPlayerCharacter() {
  return g_pFieldEventManager ? g_pFieldEventManager->GetPlayerCharacter() : nullptr;
}

// ---- the event subsystem's story games --------------------------------------------

// What the three story games share: the holder on its heap, the words, and
// drawing only while a run is under way.
template <typename Holder>
class CStoryGameBase : public IEventStoryMiniGame {
 public:
  CStoryGameBase(orgl::IMemoryAllocator* heap, Holder* holder) : m_heap(heap), m_holder(holder) {}
  void Draw(u32) override {
    if (!m_running) return;
    m_holder->Draw2D();
    m_holder->Draw();
  }
  SStoryMiniGameWords& Words() override { return m_words; }

 protected:
  ~CStoryGameBase() = default;
  orgl::IMemoryAllocator* m_heap;
  Holder* m_holder;
  SStoryMiniGameWords m_words;
  bool m_running = false;
};

// Fishing: the queue hands the fish in the words; the first step casts, the
// game runs until finished and its result goes back in the words.
class CFishingStoryGame final : public CStoryGameBase<FishingGameHolder> {
 public:
  using CStoryGameBase::CStoryGameBase;

  void Step(f32 step) override {
    if (m_words.done) return;
    if (!m_running) {
      // The fish's rarity (0 past the ranked fish) sets both ranks.
      const u32 item = m_words.prizeItem < 0 ? 0xFFFFFFFFu : static_cast<u32>(m_words.prizeItem);
      const S_ITEM_RECORD* record = item <= kLastRankedFish ? g_ItemTable.GetItem(item) : nullptr;
      CCharacter* actor = m_words.actor ? m_words.actor : FieldPlayerCharacter();
      StartFishingCast(m_holder, actor, m_words.prizeItem, m_words.prizeCount, record ? record->grade : 0);
      // The cast's splash far out along the facing.
      if (actor && g_MiniGameServices.effects) {
        const orgl::S_FLOAT_VECTOR4& p = actor->m_position;
        const orgl::S_FLOAT_VECTOR4& f = actor->m_facing;
        (void)g_MiniGameServices.effects->PlayEffect(
            kFishingCastSplashEffect,
            {p.x + kFishingCastReach * f.x, p.y + kFishingCastReach * f.y, p.z + kFishingCastReach * f.z});
      }
      m_running = true;
    }
    UpdateFishingGame(m_holder, step);
    if (m_holder->finished) {
      m_words.result = m_holder->result;
      m_words.done = 1;
      ClearFishingResult(m_holder);
      m_running = false;
    }
  }
  void Release() override {
    DestroyMiniGameHolder(m_heap, m_holder);
    delete this;
  }

 private:
  ~CFishingStoryGame() = default;
};

// The barrage game: set up on its first step (motion 1660, caption 198, the
// context), driven until finished; the rank goes back in the words.
class CBarrageStoryGame final : public CStoryGameBase<BarrageGameHolder> {
 public:
  using CStoryGameBase::CStoryGameBase;

  void Step(f32 step) override {
    if (m_words.done) return;
    BarrageContext& c = m_holder->context;
    if (!m_running) {
      CCharacter* character = m_words.actor ? m_words.actor : FieldPlayerCharacter();
      if (character) character->RequestMotion(static_cast<u16>(kBarrageMotionReady));
      if (g_pCaptionBar) g_pCaptionBar->SetMessage(kBarrageStartCaption);
      c.character = character;
      c.hudX = kStoryGameHudX;
      c.hudY = kStoryGameHudY;
      // The selected item's rarity takes time off every rank limit.
      const S_ITEM_RECORD* record =
          m_words.prizeItem >= 0 ? g_ItemTable.GetItem(static_cast<u32>(m_words.prizeItem)) : nullptr;
      c.bonusLevel = record ? record->grade : 0;
      c.gateValue = kBarrageGate;
      m_running = true;
    }
    m_holder->Update(step);
    if (m_holder->finished) {
      // The actor walks on at its own pace.
      if (c.character) c.character->m_motionSpeed = 1.0f;
      m_holder->finished = c.finished = 0;
      m_words.result = static_cast<u32>(c.rank);
      m_words.done = 1;
      c.rank = 0;
      m_running = false;
    }
  }
  // A game ended before its result was dismissed leaves the battle HUD's
  // bit behind; it goes with the game.
  void Release() override {
    if (m_running) g_BattleGlobals.flags &= ~kBarrageBattleBit;
    DestroyFivePhaseHolder(m_heap, m_holder);
    delete this;
  }

 private:
  ~CBarrageStoryGame() = default;
};

// The shell game: set up on its first step from what the field's run put
// in the words (spot, focus, the three prizes, the swapped cover, level), or
// without that run from stand-ins; driven until finished; the chosen cover
// goes back in the words' choice, the prize cover in their state and whether
// they match in their result. Its camera is offered while it drives the view.
class CShellStoryGame final : public CStoryGameBase<ShellGameHolder> {
 public:
  using CStoryGameBase::CStoryGameBase;

  void Step(f32 step) override {
    if (m_words.done) return;
    ShellGameContext& c = m_holder->context;
    if (!m_running) {
      CCharacter* character = m_words.actor ? m_words.actor : FieldPlayerCharacter();
      c.character = character;
      c.difficulty = 1;
      if (m_words.started)
        SetUpFieldRun(c);
      else
        SetUpStandIn(c, character);
      m_running = true;
    }
    m_holder->Update(step);
    if (m_holder->finished) {
      m_words.choice = c.chosenCover;
      m_words.state = c.prizeCover;
      m_words.result = c.chosenCover == c.prizeCover ? 1 : 0;
      m_words.done = 1;
      m_holder->finished = c.finished = 0;
      c.chosenCover = c.prizeCover = 0;
      c.cameraInUse = 0;
      m_running = false;
    }
  }
  // The field's run: its spot is the event camera's position, its focus
  // the anchor, its prizes (already swapped) the items, the swapped one the
  // prize cover.
  void SetUpFieldRun(ShellGameContext& c) {
    std::copy(m_words.spot, m_words.spot + 4, c.eventCameraPosition);
    std::copy(m_words.focus, m_words.focus + 4, c.anchor);
    i32 ids[kShellCoverCount];
    for (u32 i = 0; i < kShellCoverCount; ++i) ids[i] = ShellItemId(m_words.prizes[i]);
    SetShellGameItems(m_holder, kShellCoverCount, ids);
    c.prizeCover = m_words.swapIndex < kShellCoverCount ? m_words.swapIndex : 0;
    c.level = m_words.level;
  }
  // Without the field's set-up: the event camera 300 units ahead, the body
  // centre as anchor, the words' item as the best of three.
  void SetUpStandIn(ShellGameContext& c, const CCharacter* character) {
    if (character) {
      const orgl::S_FLOAT_VECTOR4& p = character->m_position;
      const orgl::S_FLOAT_VECTOR4& f = character->m_facing;
      const f32 eye[4] = {p.x + kShellEventCameraReach * f.x, p.y, p.z + kShellEventCameraReach * f.z, 1.0f};
      const f32 anchor[4] = {character->m_bodyCentre.x, character->m_bodyCentre.y, character->m_bodyCentre.z, 1.0f};
      std::copy(eye, eye + 4, c.eventCameraPosition);
      std::copy(anchor, anchor + 4, c.anchor);
    }
    i32 ids[kShellCoverCount] = {-1, -1, ShellItemId(m_words.prizeItem)};
    const u32 r = RandomBelow(kShellCoverCount);
    std::swap(ids[2], ids[r]);
    SetShellGameItems(m_holder, kShellCoverCount, ids);
    c.prizeCover = r;
    c.level = 0;
  }
  // The game's camera while it drives the view.
  const CSceneCamera* Camera() const override {
    return m_holder->context.cameraInUse ? &m_holder->context.camera : nullptr;
  }
  // A game ended during the pick leaves the overlay bit behind; it goes
  // with the game.
  void Release() override {
    if (m_running) g_BattleGlobals.flags &= ~eBF_MINI_GAME_OVERLAY;
    DestroyShellGame(m_heap, m_holder);
    delete this;
  }

 private:
  ~CShellStoryGame() = default;
};

// The holders come from the main heap the mini-game launchers use.
IEventStoryMiniGame* CreateStoryGame(u32 game) {
  orgl::IMemoryAllocator* heap = g_UiServices.mainHeap;
  if (game == 1) {
    FishingGameHolder* holder = CreateFishingGame(heap);
    if (!holder) return nullptr;
    auto* g = new (std::nothrow) CFishingStoryGame(heap, holder);
    if (!g) DestroyMiniGameHolder(heap, holder);
    return g;
  }
  if (game == 2) {
    ShellGameHolder* holder = CreateShellGame(heap);
    if (!holder) return nullptr;
    auto* g = new (std::nothrow) CShellStoryGame(heap, holder);
    if (!g) DestroyShellGame(heap, holder);
    return g;
  }
  if (game == 3) {
    BarrageGameHolder* holder = CreateBarrageGame(heap);
    if (!holder) return nullptr;
    auto* g = new (std::nothrow) CBarrageStoryGame(heap, holder);
    if (!g) DestroyFivePhaseHolder(heap, holder);
    return g;
  }
  return nullptr;
}

class CStoryMiniGames final : public IEventStoryMiniGames {
 public:
  IEventStoryMiniGame* Create(u32 game) override { return CreateStoryGame(game); }
};

CStoryMiniGames g_storyMiniGames;

}  // namespace

void FillStoryWorldServices(SMiniGameServices* services) {
  services->characters = StoryWorldCharacters();
  services->effects = StoryWorldEffects();
  services->cameras = StoryWorldCameras();
  services->hud = StoryWorldHud();
}

IMiniGameInput* MiniGameInput() { return &g_miniGameInput; }
IMiniGameCharacters* StoryWorldCharacters() { return &g_storyCharacters; }
IMiniGameEffects* StoryWorldEffects() { return &g_storyEffectRole; }
IMiniGameCameras* StoryWorldCameras() { return &g_storyCameras; }
IMiniGameHud* StoryWorldHud() { return &g_storyHud; }

IEventStoryMiniGames* StoryMiniGames() { return &g_storyMiniGames; }

}  // namespace adapters
