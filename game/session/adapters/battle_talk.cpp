/*
 * Connects the in-battle talk to the rest of the game and manages the life of the talk object held
 * in the battle main object. One static services object carries out the talk's requests; it looks
 * up the HUD, caption bar, voice player and event systems through globals at each call, so a
 * request whose target does not exist is skipped or gets a fixed answer. The talk camera is the
 * only state it keeps itself. The talk must be created before the update and draw functions have
 * any effect, and these find it through g_pBattleMain, while creation and destruction work on the
 * battle they are given.
 */
#include "game/session/adapters/battle_talk.h"

#include <cassert>

#include "game/session/adapters/battle_views.h"
#include "game/session/shell_data.h"
#include "engine/core/memory.h"
#include "engine/core/not_built.h"
#include "game/audio/sound_system.h"
#include "game/audio/voice_player.h"
#include "game/battle/player/game_camera.h"
#include "game/battle/player/player_data.h"
#include "game/battle/rules/battle_event_system.h"
#include "game/battle/rules/battle_message.h"
#include "game/battle/rules/scenario_event_system.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/force_record.h"
#include "game/data/game_data_table.h"
#include "game/data/names.h"
#include "game/hud/battle_hud.h"
#include "game/hud/notice_layout.h"
#include "game/render/battle_talk.h"
#include "game/ui/parts/caption_bar.h"

namespace adapters {
namespace {

constexpr u32 kTalkTag = 45;
constexpr u32 kCoolDownSettingWord = 87;
constexpr u32 kTalkWindowTimerKind = 1;  // the battle messages' talk windows
// In radians: 40 x pi / 180 = 0.6981317.
constexpr f32 kTalkFieldOfView = 0.6981317f;  // 40 degrees
// The notice layout's speed word: 2 reveals fast.
constexpr u32 kFastIndicator = 2;

// Looked up anew for each request, so no pointer is kept past the life of the HUD. Null without a
// HUD or when the HUD has no notice layout, so callers must test it.
CNoticeLayout* Window() {
  CBattleHud* hud = GetBattleHud();
  return hud ? hud->noticeLayout : nullptr;
}

// The battle event system comes first; the scenario one is asked only when there is no battle
// system. Null when neither exists.
CBattleMessageManager* Messages() {
  IEventSystem* s = GetBattleEventSystem();
  if (!s) s = GetScenarioEventSystem();
  return s ? s->GetMessageManager() : nullptr;
}

// Writes both outputs in either case. Without a camera the eye is the origin and the target lies
// one unit along +z, so the pair still gives a usable view direction instead of two equal points.
void CameraOf(const CSceneCamera* camera, orgl::S_FLOAT_VECTOR4* eye, orgl::S_FLOAT_VECTOR4* target) {
  if (!camera) {
    *eye = {0.0f, 0.0f, 0.0f, 1.0f};
    *target = {0.0f, 0.0f, 1.0f, 1.0f};
    return;
  }
  *eye = camera->eye;
  *target = camera->target;
}

class CTalkServices final : public ITalkServices {
 public:
  // ---- the HUD's notice window
  bool HasWindow() override { return Window() != nullptr; }
  u32 GetWindowState() override {
    const CNoticeLayout* w = Window();
    return w ? w->textState : CNoticeLayout::kClosed;
  }
  // The last two values arrive unsigned but are signed text offsets: 0xFFFFFFFC becomes -4.
  void PlaceWindow(f32 fadeSeconds, i32 x, i32 y, i32 width, i32 height, u32 valueA, u32 valueB) override {
    CNoticeLayout* w = Window();
    if (!w) return;
    w->fadeDuration = fadeSeconds;
    w->SetRect(x, y, width, height);
    w->SetTextOffset(static_cast<i32>(valueA), static_cast<i32>(valueB));
  }
  void SetWindowText(const char* text, const char* name, i32 person, i32 value) override {
    if (CNoticeLayout* w = Window()) w->SetText(text, name, 1, person, static_cast<u32>(value), "", "", 0);
  }
  // The talk flag is the layout's typewriter: the lines reveal.
  void SetWindowTalkFlag() override {
    if (CNoticeLayout* w = Window()) w->typewriter = 1;
  }
  void OpenWindow() override {
    if (CNoticeLayout* w = Window()) w->Open();
  }
  void CloseWindow() override {
    if (CNoticeLayout* w = Window()) w->Close();
  }
  void ClearWindowTexts() override {
    if (CNoticeLayout* w = Window()) w->ClearTexts();
  }
  // The talk is over: the typewriter and the speed go back to the layout's
  // other users' defaults.
  void FinishWindowTalk() override {
    if (CNoticeLayout* w = Window()) {
      w->typewriter = 0;
      w->indicatorMode = 0;
    }
  }
  void StepWindow(f32 revealStep) override {
    if (CNoticeLayout* w = Window()) w->StepBox(revealStep);
  }
  bool IsRevealing() override {
    const CNoticeLayout* w = Window();
    return w && w->IsRevealing();
  }
  void ResetReveal() override {
    if (CNoticeLayout* w = Window()) w->ResetReveal();
  }
  void SetWindowSpeed(u32 speed) override {
    // Any speed but 2 is stored as 0, so 1 and 3 both give the normal reveal.
    if (CNoticeLayout* w = Window()) w->indicatorMode = speed == kFastIndicator ? kFastIndicator : 0;
  }
  bool IsWindowOpen() override {
    const CNoticeLayout* w = Window();
    return w && w->IsBoxVisible();
  }
  void DrawWindow(u32 layer) override {
    if (CNoticeLayout* w = Window()) w->Render(layer);
  }

  // ---- the caption bar
  bool IsCaptionHidden() override { return !g_pCaptionBar || g_pCaptionBar->IsHidden(); }
  void StepCaption(f32 step) override {
    if (g_pCaptionBar) (void)g_pCaptionBar->Step(step);
  }
  u32 GetCaptionMessage() override { return g_pCaptionBar ? g_pCaptionBar->messageId : CCaptionBar::kNoMessage; }
  void SetCaptionMessage(u32 id) override {
    if (g_pCaptionBar) g_pCaptionBar->SetMessage(id);
  }
  void DrawCaption(u32 layer) override {
    if (g_pCaptionBar) g_pCaptionBar->Render(layer);
  }

  // ---- pad 0, sounds and voices
  bool ConfirmPressed() override { return (g_PadInput[0].pressed & DecideButtonMask) != 0; }
  bool CancelPressed() override { return (g_PadInput[0].pressed & CancelButtonMask()) != 0; }
  // The leading :: selects the global function; a plain PlaySe would find this one-argument member
  // and not compile. PlayVoice below needs it for the same reason.
  void PlaySe(u32 id) override { ::PlaySe(id, 1.0f); }
  void CancelVoice() override {
    if (g_pVoicePlayer) g_pVoicePlayer->Cancel();
  }
  void PlayVoice(u32 id, f32 level) override { ::PlayVoice(static_cast<i32>(id), false, level, 0.0f, 0); }

  // ---- the speakers' window timers, names and the battle's words
  void ExpireIdleWindowTimers() override {
    if (CBattleMessageManager* m = Messages()) m->ExpireIdleWindowTimers();
  }
  void StartWindowTimer(i32 slot) override {
    if (CBattleMessageManager* m = Messages()) (void)m->StartWindowTimer(slot, kTalkWindowTimerKind);
  }
  // The HUD state object and its talk word are not part of this program.
  void ClearHudTalkWord() override { NotBuilt(EStandIn::kClearHudTalkWord); }
  // Character models carry no expression id to override.
  void SetExpression(i32, i32) override { NotBuilt(EStandIn::kSetExpression); }
  void GetPersonName(i32 person, char* out, u32 outSize) override {
    if (!out || outSize == 0) return;
    // Emptied first, so a negative person yields an empty name and not the buffer's old content.
    out[0] = '\0';
    if (person >= 0) GetPersonDisplayName(static_cast<u32>(person), out, outSize, true, 0);
  }
  u64 GetBattleFlags() override { return g_BattleGlobals.flags; }
  // Replaces the whole 64-bit word; to change one flag, a caller has to read the word first and
  // keep the other bits.
  void SetBattleFlags(u64 flags) override { g_BattleGlobals.flags = flags; }
  f32 GetCoolDownSeconds() override {
    // Converted by value: a word of 3 becomes 3.0 seconds.
    return static_cast<f32>(g_BattleParamTable.GetWord(kCoolDownSettingWord));
  }

  // ---- cameras
  // Behind the leading character of player 0's force, 40 degrees wide, the
  // yaw target from the view's own yaw, rebuilt at once.
  void SetUpTalkCamera() override {
    const CForce* force = g_pForceTable ? g_pForceTable->playerForces[0] : nullptr;
    // The stored aspect of player 0's camera, or 16:9 when there is no camera or its aspect is not
    // positive.
    const f32 aspect = PlayerCameraAspect(0);
    CBattleMain* main = g_pBattleMain;
    m_camera.Init(force ? force->character : nullptr, aspect, 0, main ? main->m_stage : nullptr);
    m_camera.SetFieldOfView(kTalkFieldOfView);
    m_camera.SetYawTarget(false, false, false, false);
    // The qualified name runs the base camera's update even if CGameCamera has its own.
    m_camera.CSceneCamera::Update(true, true);
  }
  void SetTalkCamera(const orgl::S_FLOAT_VECTOR4& eye, const orgl::S_FLOAT_VECTOR4& target) override {
    m_camera.SetEye(eye);
    m_camera.SetTarget(target);
    // Comes after both setters, so the rebuilt view never mixes a new eye with an old target.
    m_camera.CSceneCamera::Update(true, true);
  }
  void GetTalkCamera(orgl::S_FLOAT_VECTOR4* eye, orgl::S_FLOAT_VECTOR4* target) override {
    CameraOf(&m_camera, eye, target);
  }
  // The camera in use of the current player (player 0) or of slot 0.
  void GetPlayerCamera(bool, orgl::S_FLOAT_VECTOR4* eye, orgl::S_FLOAT_VECTOR4* target) override {
    CameraOf(g_pPlayerDataManager ? g_pPlayerDataManager->GetCameraParams(0) : nullptr, eye, target);
  }

  // Lives as long as the static services object, so it keeps its last view between talks and the
  // reference from TalkCamera() stays valid across battles.
  CGameCamera m_camera;
};

CTalkServices& Services() {
  // Constructed on the first call and kept until the program exits, so it outlives each talk that
  // holds a pointer to it.
  static CTalkServices services;
  return services;
}

}  // namespace

ITalkServices* TalkServices() { return &Services(); }

const CGameCamera& TalkCamera() { return Services().m_camera; }

bool CreateBattleTalk(CBattleMain* main) {
  if (!main) return false;
  // A repeated call keeps the existing talk and reports success.
  if (main->m_talk) return true;
  main->m_talk = orgl::NewObject<CBattleTalk>(&g_MainHeap, kTalkTag, TalkServices());
  if (!main->m_talk) return false;
  if (!main->m_talk->Init()) {
    // m_talk is already set here, so the normal teardown finds the object, frees it and clears the
    // pointer; a later call can then try again.
    DestroyBattleTalk(main);
    return false;
  }
  return true;
}

void DestroyBattleTalk(CBattleMain* main) {
  if (!main || !main->m_talk) return;
  // A talk cut off by the battle's end leaves no talk flag, caption or voice behind.
  if (main->m_talk->IsActive()) main->m_talk->End();
  // Must be the heap that CreateBattleTalk allocated from.
  orgl::DeleteObject(&g_MainHeap, main->m_talk);
  // Makes a second destroy do nothing and lets GetBattleTalk report that there is no talk.
  main->m_talk = nullptr;
}

CBattleTalk* GetBattleTalk() { return g_pBattleMain ? g_pBattleMain->m_talk : nullptr; }

void UpdateBattleTalk(f32 factor) {
  if (CBattleTalk* talk = GetBattleTalk()) talk->Update(factor);
}

void UpdateBattleTalkCamera(f32 scaledStep) {
  CBattleTalk* talk = GetBattleTalk();
  // While the camera is off it is not stepped and stays as last set.
  if (talk && talk->GetCameraState() != CBattleTalk::kCameraOff) talk->UpdateCamera(scaledStep);
}

void DrawBattleTalk() {
  // Called for an idle talk too; there is no activity test here.
  if (CBattleTalk* talk = GetBattleTalk()) talk->Draw();
}

}  // namespace adapters
