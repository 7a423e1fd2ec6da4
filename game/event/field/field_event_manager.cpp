#include "game/event/field/field_event_manager.h"

#include <cassert>
#include <cmath>
#include <new>

#include "game/ai/ai_command.h"
#include "game/battle/character.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/officer_record.h"
#include "game/data/progress_data.h"
#include "game/event/field/balloon_set.h"
#include "game/event/field/event_director.h"
#include "game/ui/menu/menu_object.h"
#include "game/ui/parts/caption_bar.h"
#include "game/ui/ui_services.h"

namespace {
constexpr u32 kEscortMoveMode = 4;
constexpr u64 kPlayerUnitBits = 0x7, kSkippedUnitBit = 64;
constexpr u32 kConfirmButton = kUiButtonDecide, kButton2 = 0x2;

CFieldEventManager* s_manager = nullptr;

f32 GroundDistanceSquared(const orgl::S_FLOAT_VECTOR4& a, const orgl::S_FLOAT_VECTOR4& b) {
  const f32 dx = b.x - a.x, dz = b.z - a.z;
  return dx * dx + dz * dz;
}

// Whether `to` lies within `halfCone` radians of the facing (ground plane).
bool InCone(const orgl::S_FLOAT_VECTOR4& from, const orgl::S_FLOAT_VECTOR4& facing, const orgl::S_FLOAT_VECTOR4& to,
            f32 halfCone) {
  const f32 dx = to.x - from.x, dz = to.z - from.z;
  const f32 d = std::sqrt(dx * dx + dz * dz), f = std::sqrt(facing.x * facing.x + facing.z * facing.z);
  if (d <= 0.0f) return true;
  if (f <= 0.0f) return false;
  f32 c = (dx * facing.x + dz * facing.z) / (d * f);
  c = c > 1.0f ? 1.0f : (c < -1.0f ? -1.0f : c);
  return std::acos(c) <= halfCone;
}
}  // namespace

CFieldEventManager* CFieldEventManager::Create(orgl::IMemoryAllocator* allocator, IFieldWorld* world) {
  if (s_manager) return s_manager;
  orgl::IMemoryAllocator* heap = CMenuObject::HeapOf(allocator);
  if (!heap) return nullptr;
  const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(orgl::kAllocTagGame);
  void* memory = heap->AllocAligned(sizeof(CFieldEventManager), 16, &info);
  if (!memory) return nullptr;
  auto* manager = new (memory) CFieldEventManager(world ? world : &GetGameFieldWorld());
  manager->m_allocator = heap;
  s_manager = manager;
  g_pFieldEventManager = manager;
  (void)manager->Init(0);  // the flow states go on without the glossary page
  return manager;
}

void CFieldEventManager::Destroy() {
  CFieldEventManager* manager = s_manager;
  if (!manager) return;
  manager->Term();
  orgl::IMemoryAllocator* heap = manager->m_allocator;
  manager->~CFieldEventManager();
  heap->Free(manager);
  s_manager = nullptr;
  if (g_pFieldEventManager == manager) g_pFieldEventManager = nullptr;
}

CFieldEventManager* CFieldEventManager::Get() { return s_manager; }

CFieldEventManager::CFieldEventManager(IFieldWorld* world) : m_world(world) { assert(world); }

CFieldEventManager::~CFieldEventManager() { Term(); }

bool CFieldEventManager::Init(u32 mode) {
  m_mode = mode;
  if (g_EventServices.createGlossaryPage) {
    m_glossaryPage = CreateEventGlossaryPage();
    if (!m_glossaryPage) return false;
  }
  m_initialised = true;
  if (CEventDirector* director = CEventDirector::Create(m_allocator, m_world)) {
    if (!director->Init(m_allocator)) CEventDirector::Destroy();
  }
  if (CBalloonSet* balloons = CBalloonSet::Create(m_allocator, m_world)) {
    if (!balloons->Init()) CBalloonSet::Destroy();
  }
  (void)m_queue.Init(this, m_allocator);  // a missing box leaves the queue without it
  ClearInteraction();
  m_holdFrames = 0;
  m_interaction.caption = GetIdleCaption();
  return true;
}

void CFieldEventManager::Term() {
  m_queue.Term();
  if (m_glossaryPage) m_glossaryPage->Release();
  m_glossaryPage = nullptr;
  if (!m_initialised) return;
  m_initialised = false;
  CEventDirector::Destroy();
  CBalloonSet::Destroy();
  m_playerCommand = m_giftTarget = m_escortCommand = nullptr;
}

CCharacter* CFieldEventManager::GetPlayerCharacter() const {
  return m_playerCommand ? m_playerCommand->character : nullptr;
}

u32 CFieldEventManager::GetIdleCaption() const {
  return g_ProgressData.IsAchievementLockedChapter() ? kLockedIdleCaption : kIdleCaption;
}

void CFieldEventManager::Update(f32 seconds) {
  const f32 step = seconds * 60.0f;
  if (g_pCaptionBar) g_pCaptionBar->Step(step);
  // A talk that ended without its partner's release.
  if (CCharacter* player = GetPlayerCharacter();
      player && (player->m_talkBits & CCharacter::kTalkTalking) && !player->m_inConversation) {
    player->m_talkPartner = nullptr;
    player->m_talkBits &= ~CCharacter::kTalkTalking;
  }
  if (m_glossaryPage && !m_glossaryPage->IsHidden()) {
    (void)m_glossaryPage->Step(step);
    return;
  }
  if (m_queue.m_activityRunning) m_queue.StepSubDialog(step);
  IEventFieldHud* hud = GetEventFieldHud();
  if (hud && hud->IsCurrentPageBusy()) return;
  CEventDirector* director = CEventDirector::Get();
  if (director) director->Update(seconds);
  const bool lastPageInUse = hud && hud->GetLastPageCursor() != 0;
  if ((m_queue.IsRunning() && m_queue.GetCurrentKind() != CFieldEventQueue::kLeaveKind) || lastPageInUse)
    m_holdFrames = kHoldFrames;
  if (m_holdFrames >= 1) --m_holdFrames;
  if (lastPageInUse) return;
  // A conversation on screen takes the frame.
  if (director && (director->GetTalkState() == 1 || director->m_talkBox.textState <= 2)) return;
  if (CBalloonSet* balloons = g_pBalloonSet) balloons->Update(seconds);
  m_queue.Update(seconds);
  if (m_queue.IsRunning()) {
    if (hud) hud->SetLastPageFlag(0);
    return;
  }
  ClearInteraction();
  FindPlayerCommands();
  SearchNearby(seconds);
  UpdateCaption();
  ConfirmInteraction();
}

void CFieldEventManager::Draw2D() {
  m_queue.Draw();
  if (CEventDirector* director = CEventDirector::Get()) director->Draw(7);
  if (CBalloonSet* balloons = g_pBalloonSet) balloons->Draw(4);
  if (m_glossaryPage && !m_glossaryPage->IsHidden()) m_glossaryPage->Draw(8);
  if (g_BattleGlobals.gameMode == 0 && g_pCaptionBar) g_pCaptionBar->Render(7);
}

void CFieldEventManager::UpdateDirectorCamera(f32 seconds) {
  if (CEventDirector* director = CEventDirector::Get(); director && CEventDirectorState::IsPlaying())
    director->UpdateCamera(seconds);
}

void CFieldEventManager::SyncDirectorView() {
  if (CEventDirector* director = CEventDirector::Get(); director && CEventDirectorState::IsPlaying())
    director->SyncSceneView();
}

void CFieldEventManager::ClearInteraction() {
  if (m_pointLock && m_interaction.kind == 1) return;
  m_interaction = FieldInteraction{};
  m_pointLock = 0;
}

void CFieldEventManager::FindPlayerCommands() {
  m_playerCommand = nullptr;
  m_escortCommand = nullptr;
  if (g_pAiCommandTable) {
    for (CAiCommand& c : g_pAiCommandTable->commands) {
      if (!c.inUse || !c.character) continue;
      if (c.flags & 0x3) {
        if (!m_playerCommand) m_playerCommand = &c;
      } else if (!m_escortCommand) {
        if (const COfficer* officer = c.GetOfficer(); officer && officer->moveMode == kEscortMoveMode)
          m_escortCommand = &c;
      }
      if (m_playerCommand && m_escortCommand) break;
    }
  }
  if (m_playerCommand && m_interaction.caption == kNoCaption) m_interaction.caption = GetIdleCaption();
}

void CFieldEventManager::SearchNearby(f32 seconds) {
  (void)seconds;
  const u32 mode = g_BattleGlobals.gameMode;
  if (mode != 0 || !m_playerCommand || !g_pAiCommandTable) return;
  CCharacter* player = m_playerCommand->character;
  if (!player) return;
  const orgl::S_FLOAT_VECTOR4 at = m_playerCommand->GetPosition(), facing = m_playerCommand->GetFacing();
  const f32 talkDistance = m_world->FieldParam(0);
  const f32 halfCone = m_world->FieldParam(1) * kDegrees * 0.5f;
  const f32 balloonDistance = m_world->FieldParam(2);
  const f32 priorityDistance = m_world->FieldParam(17);
  CBalloonSet* balloons = g_pBalloonSet;
  CAiCommand* best = nullptr;
  f32 bestDistance = 0.0f;
  bool priority = false;
  for (CAiCommand& c : g_pAiCommandTable->commands) {
    if (!c.inUse || (c.flags & (kPlayerUnitBits | kSkippedUnitBit)) || !c.character || c.character == player) continue;
    const COfficer* officer = c.GetOfficer();
    const SFieldPersonTalk talk = GetEventPersonTalk(officer);
    const u64 talkFlags = officer ? officer->extraBits : 0;
    const orgl::S_FLOAT_VECTOR4 there = c.GetPosition();
    const f32 d2 = GroundDistanceSquared(at, there), d = std::sqrt(d2);
    if (balloons) {
      if (d <= balloonDistance && !(talkFlags & kNoBalloon) && talk.balloonMessage != SFieldPersonTalk::kNoMessage)
        (void)balloons->Open(static_cast<i32>(talk.balloonMessage), c.character);
      else if (d > balloonDistance)
        balloons->CloseFor(c.character);
    }
    if (priority) continue;  // balloons only after a person who talks by himself
    if ((talkFlags & kTalksBySelf) && d <= priorityDistance) {
      best = &c;
      bestDistance = 0.0f;
      priority = true;
      continue;
    }
    if (talk.role == 0 || d > talkDistance || !InCone(at, facing, there, halfCone)) continue;
    if (!best || d2 < bestDistance) {
      best = &c;
      bestDistance = d2;
    }
  }
  if (!best) return;
  SelectCharacterTarget(best, 1);
  if (priority) m_interaction.distance = 0.0f;
}

void CFieldEventManager::SelectCharacterTarget(CAiCommand* command, u32 force) {
  CCharacter* player = GetPlayerCharacter();
  if (!command || !player) return;
  const f32 d2 = GroundDistanceSquared(m_playerCommand->GetPosition(), command->GetPosition());
  if (!force && m_interaction.distance >= 0.0f && m_interaction.distance <= d2) return;
  m_interaction.kind = 0;
  m_interaction.person = command;
  m_interaction.distance = d2;
  const SFieldPersonTalk talk = GetEventPersonTalk(command->GetOfficer());
  m_interaction.giftFlag = 0;
  if (talk.role == 7 && talk.personIndex >= 0 && g_EventServices.personAcceptsGifts)
    m_interaction.giftFlag = g_EventServices.personAcceptsGifts(talk.personIndex) ? 1 : 0;
  m_interaction.caption = m_interaction.giftFlag ? kGiftCaption : kTalkCaption;
}

void CFieldEventManager::UpdateCaption() {
  if (g_BattleGlobals.gameMode != 0 || !g_pCaptionBar) return;
  CCaptionBar& bar = *g_pCaptionBar;
  if (m_interaction.caption != kNoCaption) {
    if (bar.messageId == m_interaction.caption && !bar.IsHidden() && bar.state != CMenuObject::kClosing) return;
    bar.SetMessage(m_interaction.caption);
    bar.Open();
  } else if (!bar.IsHidden()) {
    bar.Close();
  }
}

void CFieldEventManager::ConfirmInteraction() {
  if (m_interaction.distance < 0.0f || m_interaction.kind != 0) return;
  if (!HandleTalk()) return;
  if (CBalloonSet* balloons = g_pBalloonSet) balloons->CloseAll();
  if (g_pCaptionBar) g_pCaptionBar->Close();
  ClearInteraction();
}

FieldEventEntry CFieldEventManager::Entry(u32 kind) const {
  FieldEventEntry e;
  e.kind = kind;
  e.first = m_playerCommand;
  e.second = m_interaction.person;
  return e;
}

u32 CFieldEventManager::PlayerPersonIndex() const {
  const COfficer* officer = m_playerCommand ? m_playerCommand->GetOfficer() : nullptr;
  const i32 index = officer ? officer->personIndexRecord : -1;
  return index < 0 ? 0xFFFFFFFFu : static_cast<u32>(index);
}

bool CFieldEventManager::IsBoxIdle() const {
  const CEventDirector* director = CEventDirector::Get();
  if (director && director->m_talkBox.textState != CNoticeLayout::kClosed && director->m_talkBox.textState != 4)
    return false;
  if (UiBattleFlagWord() & (u64{1} << 51)) return false;
  IEventFieldHud* hud = GetEventFieldHud();
  return !(hud && hud->GetLastPageCursor() != 0);
}

bool CFieldEventManager::HandleTalk() {
  CAiCommand* person = m_interaction.person;
  COfficer* officer = person ? person->GetOfficer() : nullptr;
  if (!officer) return false;
  const SFieldPersonTalk talk = GetEventPersonTalk(officer);
  const CEventDirector* director = CEventDirector::Get();
  const bool blendIdle = !director || director->GetBlendState() == CEventDirector::kIdle;
  const bool boxIdle = IsBoxIdle();
  const u32 listener = PlayerPersonIndex();
  if (boxIdle && blendIdle && (officer->extraBits & kTalksBySelf)) {
    FieldEventEntry e = Entry(1);
    e.args[0] = talk.secondMessage;
    e.args[1] = 1;
    e.args[2] = listener;
    e.args[3] = 1;
    Push(e);
    officer->extraBits = (officer->extraBits & ~kTalksBySelf) | kTalked;
    return true;
  }
  const u32 pressed = EventPressedButtons(0);
  if (!(pressed & kConfirmButton)) {
    if (!((pressed & kButton2) && m_interaction.giftFlag)) return false;
    FieldEventEntry e = Entry(9);
    Push(e);
    m_giftTarget = person;
    return true;
  }
  if (!boxIdle || !blendIdle) return false;
  if (talk.greeting != SFieldPersonTalk::kNoMessage) {
    FieldEventEntry e = Entry(1);
    e.args[0] = talk.greeting;
    e.args[1] = 1;
    e.args[2] = listener;
    e.args[3] = 1;
    Push(e);
  }
  officer->extraBits |= kTalked;
  return true;
}

void PushRulesFieldEvent(u32 kind, const u32 values[9]) {
  CFieldEventManager* manager = CFieldEventManager::Get();
  if (!manager || !values) return;
  FieldEventEntry e;
  e.kind = kind;
  for (u32 i = 0; i < 9; ++i) e.args[i] = values[i];
  (void)manager->GetQueue().PushEntry(e);
}
