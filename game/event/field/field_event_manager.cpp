/*
 * Runs the field's interactions one frame at a time: it finds the person or stage point the player
 * can act on, shows a caption for it and turns a button press into entries for the event queue.
 * Update is the driver, and an open glossary page, a busy HUD page, a conversation, an escort
 * switch or a running queue each end its frame early. When none of them does, the target is
 * cleared, searched for, captioned and confirmed in that order, with m_interaction carrying the
 * result between the steps. The escort methods share m_escortCommand, m_giftTarget and
 * m_savedMoveMode with the queue's partner fields, and are called both from the fade stepping here
 * and from outside Update.
 */
#include "game/event/field/field_event_manager.h"

#include <cassert>
#include <cmath>
#include <cstring>
#include <new>

#include "game/ai/ai_command.h"
#include "game/battle/character.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/troop_table.h"
#include "game/battle/state/troop_record.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/officer_record.h"
#include "game/data/flow_state_ids.h"
#include "game/data/person_data.h"
#include "game/data/progress_data.h"
#include "game/event/field/balloon_set.h"
#include "game/event/field/event_director.h"
#include "game/event/field/field_event_kinds.h"
#include "game/event/field/field_points.h"
#include "game/data/item_data.h"
#include "game/data/roster_data.h"
#include "game/data/world_sites.h"
#include "game/data/world_state.h"
#include "game/ui/draw2d/screen_fade.h"
#include "game/ui/menu/menu_object.h"
#include "game/ui/parts/caption_bar.h"
#include "game/ui/ui_services.h"
#include "game/battle/state/battle_flags.h"

namespace {
// Commands with any of these bits are passed over in both person searches, so neither a player
// unit nor a unit with bit 64 becomes a talk target.
constexpr u64 kPlayerUnitBits = 0x7, kSkippedUnitBit = 64;
constexpr u64 kSkippedTroopFlags = 2 | 4 | 8 | 0x8000 | 0x10000 | 0x20000 | 0x40000;
// Raised by SelectPointTarget for an activity point alone, and dropped again at the start of each
// guide pass, so it has to be earned anew every frame.
constexpr u64 kPointPromptBit = u64{1} << 54;
// Queue head kinds that let a partner change begin: 19 leads to switch step 1, 21 to step 2.
constexpr u32 kSwitchPlaceKind = 19, kSwitchReleaseKind = 21;
// Chara numbers below 70 are a pending café visit; 70 itself is written back to mark the visit as
// handled.
constexpr u32 kNoCafeVisit = 70, kCafePageClosed = 2;
constexpr u32 kConfirmButton = kUiButtonDecide, kButton1 = 0x1, kButton2 = 0x2;

CAiCommand* CommandOf(const CCharacter* c) { return c ? c->m_stats.aiCommand : nullptr; }

// The eight officer directions as facing angles.
orgl::S_FLOAT_VECTOR4 DirectionFacing(u32 direction) {
  constexpr f32 kPi = 3.14159265f;
  // Angle 0 looks along +z because x takes the sine and z the cosine. Direction 0 is pi/2 and
  // gives (1, 0), so +x; direction 2 is pi and gives (0, -1), so -z; direction 6 gives +z.
  constexpr f32 kAngles[8] = {kPi / 2, 3 * kPi / 4, kPi, -3 * kPi / 4, -kPi / 2, -kPi / 4, 0.0f, kPi / 4};
  // The mask keeps the index inside the table: direction 9 reads entry 1.
  const f32 a = kAngles[direction & 7];
  return {std::sin(a), 0.0f, std::cos(a), 0.0f};
}

// Height is ignored. The result stays squared, so compare it with another squared distance or take
// the root before testing it against a range in world units.
f32 GroundDistanceSquared(const orgl::S_FLOAT_VECTOR4& a, const orgl::S_FLOAT_VECTOR4& b) {
  const f32 dx = b.x - a.x, dz = b.z - a.z;
  return dx * dx + dz * dz;
}

// Whether `to` lies within `halfCone` radians of the facing (ground plane).
bool InCone(const orgl::S_FLOAT_VECTOR4& from, const orgl::S_FLOAT_VECTOR4& facing, const orgl::S_FLOAT_VECTOR4& to,
            f32 halfCone) {
  const f32 dx = to.x - from.x, dz = to.z - from.z;
  const f32 d = std::sqrt(dx * dx + dz * dz), f = std::sqrt(facing.x * facing.x + facing.z * facing.z);
  // Standing on the same spot has no direction and counts as inside the cone; a facing without any
  // ground length counts as outside. Both tests also keep the division below from dividing by
  // zero.
  if (d <= 0.0f) return true;
  if (f <= 0.0f) return false;
  f32 c = (dx * facing.x + dz * facing.z) / (d * f);
  // Rounding can push the cosine slightly past 1, where acos yields NaN and the comparison would
  // then fail for someone straight ahead.
  c = c > 1.0f ? 1.0f : (c < -1.0f ? -1.0f : c);
  return std::acos(c) <= halfCone;
}
}  // namespace

// Builds the manager in place in 16-byte aligned heap memory, so it must be given back through
// Destroy and not with delete. Null comes back only when there is no heap or no memory; a failed
// Init still yields a manager.
CFieldEventManager* CFieldEventManager::Create(orgl::IMemoryAllocator* allocator, IFieldWorld& world) {
  orgl::IMemoryAllocator* heap = CMenuObject::HeapOf(allocator);
  if (!heap) return nullptr;
  const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(orgl::kAllocTagGame);
  void* memory = heap->AllocAligned(sizeof(CFieldEventManager), 16, &info);
  if (!memory) return nullptr;
  auto* manager = new (memory) CFieldEventManager(&world);
  // Has to be set before Init, which hands this allocator to the director, the balloons and the
  // queue.
  manager->m_allocator = heap;
  (void)manager->Init(0);  // the flow states go on without the glossary page
  return manager;
}

void CFieldEventManager::Destroy(CFieldEventManager* manager) {
  if (!manager) return;
  manager->Term();
  // Copied out first, because the member may not be read once the destructor has run.
  orgl::IMemoryAllocator* heap = manager->m_allocator;
  manager->~CFieldEventManager();
  heap->Free(manager);
}

CFieldEventManager::CFieldEventManager(IFieldWorld* world) : m_world(world) { assert(world); }

// After Destroy this is the second Term on the same object, so everything Term does must stand
// being repeated.
CFieldEventManager::~CFieldEventManager() { Term(); }

// Only a glossary page that cannot be made counts as failure, and it leaves before the director,
// balloons and queue are set up. A director or balloon set that fails is left null instead, which
// is why the rest of the class tests those pointers before use.
bool CFieldEventManager::Init(u32 mode) {
  m_mode = mode;
  if (g_EventServices.menus) {
    m_glossaryPage = CreateEventGlossaryPage();
    if (!m_glossaryPage) return false;
  }
  m_initialised = true;
  m_director = CEventDirector::Create(m_allocator, *m_world);
  if (m_director && !m_director->Init(m_allocator)) {
    // Destroyed at once, so a non-null m_director is one whose Init succeeded.
    CEventDirector::Destroy(m_director);
    m_director = nullptr;
  }
  m_balloons = CBalloonSet::Make(m_allocator, *m_world);
  if (m_balloons && !m_balloons->Init()) {
    CBalloonSet::Free(m_balloons);
    m_balloons = nullptr;
  }
  (void)m_queue.Init(this, m_allocator);  // a missing box leaves the queue without it
  // The queue only borrows the director, and may be given null here; Term takes the pointer back
  // before the director is destroyed.
  m_queue.SetDirector(m_director);
  ClearInteraction();
  m_holdFrames = 0;
  // Must follow ClearInteraction, which replaces the whole struct and the caption with it.
  m_interaction.caption = GetIdleCaption();
  return true;
}

// The queue goes first and loses its director pointer before that director is destroyed further
// down. The glossary page is released ahead of the initialised test, so it is freed whether or not
// Init finished.
void CFieldEventManager::Term() {
  m_queue.Term();
  m_queue.SetDirector(nullptr);
  if (m_glossaryPage) m_glossaryPage->Release();
  m_glossaryPage = nullptr;
  // A repeated call ends here, so the director, balloons and effects are torn down once.
  if (!m_initialised) return;
  m_initialised = false;
  // The global slots must be emptied by their owner beforehand, or they would point at destroyed
  // objects.
  assert((!m_director || g_pEventDirector != m_director) && (!m_balloons || g_pBalloonSet != m_balloons) &&
         "the owner takes them out of their slots first");
  CEventDirector::Destroy(m_director);
  m_director = nullptr;
  CBalloonSet::Free(m_balloons);
  m_balloons = nullptr;
  for (EffectHandle& effect : m_guideEffects) {
    if (m_world->IsEffectAlive(effect)) m_world->StopEffect(effect);
    // Resetting the handle keeps a stopped effect from being stopped again by a later pass.
    effect = kInvalidEffectHandle;
  }
  // These point into the command table and are not owned, so they are just forgotten.
  m_playerCommand = m_giftTarget = m_escortCommand = nullptr;
}

CCharacter* CFieldEventManager::GetPlayerCharacter() const {
  return m_playerCommand ? m_playerCommand->character : nullptr;
}

u32 CFieldEventManager::GetIdleCaption() const {
  return g_ProgressData.IsAchievementLockedChapter() ? kLockedIdleCaption : kIdleCaption;
}

void CFieldEventManager::Update(f32 seconds) {
  // Converts seconds to 60 Hz frames: 0.5 s becomes 30. The caption bar, sub dialog and glossary
  // page step in frames, while the director, balloons and queue take seconds.
  const f32 step = seconds * 60.0f;
  if (g_pCaptionBar) g_pCaptionBar->Step(step);
  // A talk that ended without its partner's release.
  if (CCharacter* player = GetPlayerCharacter();
      player && (player->m_talkBits & CCharacter::kTalkTalking) && !player->m_inConversation) {
    player->m_talkPartner = nullptr;
    player->m_talkBits &= ~CCharacter::kTalkTalking;
  }
  // A visible glossary page takes the whole frame, so the director, the queue and the hold
  // countdown stand still behind it.
  if (m_glossaryPage && !m_glossaryPage->IsHidden()) {
    UpdateGlossaryPage(step);
    return;
  }
  // Stepped ahead of the busy-page test below, so a running activity's dialog goes on while a HUD
  // page would stop the rest of the frame.
  if (m_queue.m_activityRunning) m_queue.StepSubDialog(step);
  IEventFieldHud* hud = GetEventFieldHud();
  // A chara chosen on the field menu's café page comes over: the page
  // closes and the chara's change runs before the page is busy again.
  if (const u32 visit = EventCafeVisitChara(); visit < kNoCafeVisit) {
    if (hud) hud->CloseCurrentPage(kCafePageClosed);
    PushEventFlowState(eSTATE_OFFICER_CHARA_CHANGE, visit);
    // Writing the no-visit value back makes the change run once instead of being pushed again next
    // frame.
    SetEventCafeVisitChara(kNoCafeVisit);
  }
  if (hud && hud->IsCurrentPageBusy()) return;
  CEventDirector* director = m_director;
  if (director) director->Update(seconds);
  const bool lastPageInUse = hud && hud->GetLastPageCursor() != 0;
  // The queue's leave entry is the exception: while it is the head, the queue by itself does not
  // hold the player. A last page in use holds him even when the queue is empty.
  if ((m_queue.IsRunning() && m_queue.GetCurrentKind() != CFieldEventQueue::kLeaveKind) || lastPageInUse) {
    // Rewound on every busy frame, so the player stays still a little longer than the queue runs.
    // The countdown below already spends one in the same frame, leaving kHoldFrames - 1 for the
    // frames after the last busy one.
    m_holdFrames = kHoldFrames;
    m_world->ClearPlayerMoveInput();
    m_world->SetInputHold(kHoldFrames);
  }
  // The player stands still through a hold and while a conversation plays.
  if (m_holdFrames >= 1) {
    m_world->ClearPlayerMoveInput();
    --m_holdFrames;
  } else if (CEventDirectorState::IsPlaying()) {
    m_world->ClearPlayerMoveInput();
  }
  // Nothing below may run under that page, neither balloons nor queue nor the search for a target.
  if (lastPageInUse) return;
  // A conversation on screen takes the frame: only its glossary terms.
  if (director && (director->GetTalkState() == 1 || director->m_talkBox.textState <= 2)) {
    // A speaker term is valid from 0 up to but not including kNoTerm; anything else means the
    // speaker has no glossary entry.
    const bool terms = director->GetTermCount() > 0, speaker = director->GetSpeakerTerm() >= 0 &&
                                                             director->GetSpeakerTerm() < kNoTerm;
    const u32 pressed = EventPressedButtons(0);
    if (!m_glossaryPage || (!terms && !speaker)) return;
    // Button 2 opens the terms of the line and wins when both are pressed. If the line has no
    // terms, button 1 can still open the speaker's entry.
    if ((pressed & kButton2) && terms)
      OpenGlossaryForLine(*director);
    else if ((pressed & kButton1) && speaker)
      OpenGlossaryForSpeaker(*director);
    return;
  }
  if (m_balloons) m_balloons->Update(seconds);
  // The change waits until its own entry reaches the head of the queue. Clearing m_partnerChange
  // here starts the fade once, and m_escortSwitchStep carries the work from then on.
  if (m_queue.m_partnerChange) {
    const u32 head = m_queue.GetCurrentKind();
    if (head == kSwitchReleaseKind || head == kSwitchPlaceKind) {
      g_ScreenFade.FadeOut(kSwitchFade);
      m_escortSwitchStep = head == kSwitchReleaseKind ? 2 : 1;
      m_queue.m_partnerChange = 0;
    }
  }
  // The queue is not updated while the switch runs, so the entry at its head waits until the fade
  // is over and the step is back at 0.
  if (m_escortSwitchStep == 1 || m_escortSwitchStep == 2) {
    StepEscortSwitch();
    return;
  }
  m_queue.Update(seconds);
  // A running queue blocks the search, so no new target can be picked or confirmed until its
  // entries are done.
  if (m_queue.IsRunning()) {
    if (hud) hud->SetLastPageFlag(0);
    return;
  }
  // An activity's dimmed sound comes back once its fades are over.
  if (const u32 fade = g_ScreenFade.GetState(); (fade < 1 || fade > 3) && m_world->SoundDuckWord())
    m_world->SetSoundDuckWord(0);
  // The order matters. FindPlayerCommands supplies the player the searches measure from, the guide
  // pass may choose a point, and SearchNearby then overrides it in mode 0 if a person is in reach.
  // Caption and confirmation must see that final choice.
  ClearInteraction();
  FindPlayerCommands();
  UpdateGuideEffects();
  SearchNearby(seconds);
  UpdateCaption();
  ConfirmInteraction();
}

void CFieldEventManager::Draw2D() {
  m_queue.Draw();
  if (CEventDirector* director = m_director) director->Draw(7);
  if (m_balloons) m_balloons->Draw(4);
  if (m_glossaryPage && !m_glossaryPage->IsHidden()) m_glossaryPage->Draw(8);
  // Drawn in mode 0 alone, matching UpdateCaption, which opens and closes the bar only in that
  // mode.
  if (g_BattleGlobals.gameMode == 0 && g_pCaptionBar) g_pCaptionBar->Render(7);
}

// The director moves its camera only during a conversation, but the blend is advanced on each
// call, so it keeps running in time beneath one.
void CFieldEventManager::UpdateDirectorCamera(f32 seconds) {
  if (CEventDirector* director = m_director; director && CEventDirectorState::IsPlaying())
    director->UpdateCamera(seconds);
  m_cameraBlend.Update(seconds);
}

// Picks one source for the scene view: a playing conversation first, then an active camera blend,
// then the queue's camera while mini game 2 uses it. With none of them the view is left as it is.
void CFieldEventManager::SyncDirectorView() {
  if (CEventDirector* director = m_director; director && CEventDirectorState::IsPlaying()) {
    director->SyncSceneView();
    return;
  }
  if (m_cameraBlend.IsActive())
    m_world->SyncSceneView(m_cameraBlend.GetCamera());
  else if (m_queue.m_cameraInUse && m_queue.m_activeMiniGame == 2)
    m_world->SyncSceneView(m_queue.m_camera);
}

void CFieldEventManager::ClearInteraction() {
  // A locked activity point survives the clearing. HandleActivityPoint needs the same site and
  // position again once the queue has run, to push the closing entry.
  if (m_pointLock && m_interaction.kind == 1) return;
  m_interaction = FieldInteraction{};
  m_pointLock = 0;
}

// Looks both commands up afresh, so no pointer to a command that has gone out of use is carried
// into the search. The first player unit in the table wins. The escort is recognised by its move
// mode alone, which is why the escort methods must set and restore that mode for m_escortCommand
// to stay correct.
void CFieldEventManager::FindPlayerCommands() {
  m_playerCommand = nullptr;
  m_escortCommand = nullptr;
  if (g_pAiCommandTable) {
    for (CAiCommand& c : g_pAiCommandTable->commands) {
      if (!c.inUse || !c.character) continue;
      if (c.flags & (eACF_PLAYER1 | eACF_PLAYER2)) {
        if (!m_playerCommand) m_playerCommand = &c;
      } else if (!m_escortCommand) {
        if (const COfficer* officer = c.GetOfficer(); officer && officer->moveMode == kEscortMoveMode)
          m_escortCommand = &c;
      }
      if (m_playerCommand && m_escortCommand) break;
    }
  }
  // Fills an empty caption only, so a locked activity point keeps its own.
  if (m_playerCommand && m_interaction.caption == kNoCaption) m_interaction.caption = GetIdleCaption();
}

// Mode 3 goes to SearchField unless battle text is busy, mode 0 is searched here, and in other
// modes nobody is looked for.
void CFieldEventManager::SearchNearby(f32 seconds) {
  const u32 mode = g_BattleGlobals.gameMode;
  if (mode == 3) {
    if (!(m_world->BattleTextFlags() & kBattleTextBusy)) SearchField(seconds);
    return;
  }
  if (mode != 0 || !m_playerCommand || !g_pAiCommandTable) return;
  CCharacter* player = m_playerCommand->character;
  if (!player) return;
  const orgl::S_FLOAT_VECTOR4 at = m_playerCommand->GetPosition(), facing = m_playerCommand->GetFacing();
  const f32 talkDistance = m_world->FieldParam(0);
  // The parameter is the full opening in degrees, while InCone wants half of it in radians: 90
  // would allow 45 degrees to either side.
  const f32 halfCone = m_world->FieldParam(1) * kDegrees * 0.5f;
  const f32 priorityDistance = m_world->FieldParam(17);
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
    // Called ahead of the range and facing tests, because people out of reach still need their
    // balloon released and their cooldown counted down.
    StepPersonBalloon(c.character, talkFlags, talk.balloonMessage, d, seconds);
    if (priority) continue;  // balloons only after a person who talks by himself
    // Neither facing nor role is tested for someone who talks by himself. The first such person in
    // the table is kept, since the line above skips the selection for those after him.
    if ((talkFlags & kOfficerExtraTalksBySelf) && d <= priorityDistance) {
      best = &c;
      bestDistance = 0.0f;
      priority = true;
      continue;
    }
    // Role 0 is not offered as a talk target. The range test uses the real distance; the
    // comparison for the nearest person below uses squared ones on both sides.
    if (talk.role == 0 || d > talkDistance || !InCone(at, facing, there, halfCone)) continue;
    // A person held in posture 38 talks only when facing the player.
    if (c.character->Posture() == kFacingPosture && !(officer && officer->moveMode == kEscortMoveMode) &&
        !InCone(there, c.GetFacing(), at, halfCone))
      continue;
    if (!best || d2 < bestDistance) {
      best = &c;
      bestDistance = d2;
    }
  }
  if (!best) return;
  // Forced, so a person in reach replaces a point the guide pass has already selected, whatever
  // their distances.
  SelectCharacterTarget(best, 1);
  // Zero is as near as a target can be, so an unforced selection can no longer displace him.
  if (priority) m_interaction.distance = 0.0f;
}

void CFieldEventManager::SelectCharacterTarget(CAiCommand* command, u32 force) {
  CCharacter* player = GetPlayerCharacter();
  if (!command || !player) return;
  const f32 d2 = GroundDistanceSquared(m_playerCommand->GetPosition(), command->GetPosition());
  // A negative stored distance means there is no target yet. Without force an equally near or
  // nearer one stays: with 4 stored (2 units away), a candidate at 9 (3 units) is turned down.
  if (!force && m_interaction.distance >= 0.0f && m_interaction.distance <= d2) return;
  m_interaction.kind = 0;
  m_interaction.person = command;
  m_interaction.distance = d2;
  const SFieldPersonTalk talk = GetEventPersonTalk(command->GetOfficer());
  // Set for a role 7 person who accepts gifts. The flag chooses the caption here and also opens
  // the gift button in HandleTalk, so the two agree.
  m_interaction.giftFlag = 0;
  if (talk.role == 7 && talk.personIndex >= 0)
    m_interaction.giftFlag = EventPersonAcceptsGifts(talk.personIndex) ? 1 : 0;
  m_interaction.caption = m_interaction.giftFlag ? kGiftCaption : kTalkCaption;
}

void CFieldEventManager::UpdateCaption() {
  if (g_BattleGlobals.gameMode != 0 || !g_pCaptionBar) return;
  CCaptionBar& bar = *g_pCaptionBar;
  if (m_interaction.caption != kNoCaption) {
    // Leaves a bar that already shows the message alone, so it is not opened anew each frame. One
    // that is closing is opened again even with the same message.
    if (bar.messageId == m_interaction.caption && !bar.IsHidden() && bar.state != CMenuObject::kClosing) return;
    bar.SetMessage(m_interaction.caption);
    bar.Open();
  } else if (!bar.IsHidden()) {
    bar.Close();
  }
}

// A handler returns true when it has used the press. The balloons and the caption then give way to
// what was queued; after false the target stays and is judged again next frame.
void CFieldEventManager::ConfirmInteraction() {
  if (m_interaction.distance < 0.0f) return;
  bool took = false;
  switch (m_interaction.kind) {
    case 0: took = HandleTalk(); break;
    case 1: took = HandleActivityPoint(); break;
    case 2: took = HandleHarvestPoint(); break;
    case 3: took = HandleTalkPoint(); break;
    case 5: took = HandlePlacePoint(); break;
    case 7: took = HandleExitPoint(); break;
    default: return;  // kinds 4 and 6 have no handler
  }
  if (!took) return;
  if (m_balloons) m_balloons->CloseAll();
  if (g_pCaptionBar) g_pCaptionBar->Close();
  ClearInteraction();
}

// Entry for a person target: the player's command first, the person second. Point targets go
// through PointEntry instead, which carries a site and a position.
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
  // All bits set stands for "no record"; PushGreeting tests for that value before it looks up the
  // person group.
  return index < 0 ? 0xFFFFFFFFu : static_cast<u32>(index);
}

// The talk box must be closed or in state 4, no pickup may be in reach and the last HUD page must
// be unused. While this is false HandleTalk starts no conversation, not even on the confirm
// button.
bool CFieldEventManager::IsBoxIdle() const {
  const CEventDirector* director = m_director;
  if (director && director->m_talkBox.textState != CNoticeLayout::kClosed && director->m_talkBox.textState != 4)
    return false;
  if (UiBattleFlagWord() & eBF_PICKUP_IN_REACH) return false;
  IEventFieldHud* hud = GetEventFieldHud();
  return !(hud && hud->GetLastPageCursor() != 0);
}

// Reports false and queues nothing when either command is missing or the target has no officer.
bool CFieldEventManager::PushTalkEntry(CAiCommand* leader, CAiCommand* target) {
  if (!leader || !target || !target->GetOfficer()) return false;
  field_kinds::PushEscortLeave(m_queue, leader, target);
  return true;
}

// Someone who talks by himself needs no button and comes first. Otherwise confirm starts a talk,
// and the gift button counts only when confirm is not pressed. The talk is chosen in a fixed
// order: offer, special talk, pair talk, proxy greeting, role business, plain greeting.
bool CFieldEventManager::HandleTalk() {
  CAiCommand* person = m_interaction.person;
  COfficer* officer = person ? person->GetOfficer() : nullptr;
  if (!officer) return false;
  const SFieldPersonTalk talk = GetEventPersonTalk(officer);
  const CEventDirector* director = m_director;
  // Without a director there is nothing to blend, so it counts as idle.
  const bool blendIdle = !director || director->GetBlendState() == CEventDirector::kIdle;
  const bool boxIdle = IsBoxIdle();
  const u32 listener = PlayerPersonIndex();
  const u32 partner = ClampCharacterIndex(officer->person);
  if (boxIdle && blendIdle && (officer->extraBits & kOfficerExtraTalksBySelf)) {
    m_talkPartnerChara = partner;
    FieldEventEntry e = Entry(1);
    e.args[0] = talk.secondMessage;
    e.args[1] = 1;
    e.args[2] = listener;
    e.args[3] = 1;
    Push(e);
    // Clearing the flag is what ends it: otherwise he would start again on each frame the player
    // stands near him.
    officer->extraBits = (officer->extraBits & ~kOfficerExtraTalksBySelf) | kOfficerExtraTalked;
    return true;
  }
  const u32 pressed = EventPressedButtons(0);
  if (!(pressed & kConfirmButton)) {
    if (!((pressed & kButton2) && m_interaction.giftFlag)) return false;
    // Tested before the gift entry is queued, so the player gets a message instead of a gift page
    // with nothing on it.
    if (!HasGiftableItem()) {
      PushMessage(kNoItemMessage);
      return true;
    }
    FieldEventEntry e = Entry(9);
    Push(e);
    // Kept beyond this interaction, which is cleared once the handler returns true.
    m_giftTarget = person;
    return true;
  }
  // Returning false here keeps the target and its caption, so a later press can still start the
  // talk.
  if (!boxIdle || !blendIdle) return false;
  m_talkPartnerChara = partner;
  bool special = false;
  // Offer indices above kLastOffer mean the person has none.
  if (talk.offerIndex <= kLastOffer) {
    HandleOffer(talk, *officer, listener);
  } else if (officer->extraBits & kOfficerExtraSpecialTalk) {
    HandleSpecial(talk, *officer, listener);
    special = true;
  } else if (officer->extraBits & kOfficerExtraPairTalk) {
    HandlePair(talk, *officer, listener);
  } else if ((officer->extraBits & kOfficerExtraProxy) && officer->moveMode != kEscortMoveMode) {
    FieldEventEntry e = Entry(0);
    e.args[0] = RandomGreeting(talk, *officer);
    e.args[1] = listener;
    Push(e);
  } else if ((talk.role >= 1 && talk.role <= 5) || (talk.role >= 8 && talk.role <= 18)) {
    // Roles 0, 6 and 7 fall through to the plain greeting.
    HandleRole(talk, listener);
  } else {
    PushGreeting(talk, *officer, listener);
  }
  // Runs after the branch above, so the extra entry follows the greeting in the queue. A special
  // talk suppresses it.
  if (!special && talk.role == 7 && !(talk.personIndex >= 0 && EventPersonAcceptsGifts(talk.personIndex))) {
    FieldEventEntry e = Entry(17);
    e.args[0] = static_cast<u32>(talk.personIndex);
    Push(e);
  }
  return true;
}

void CFieldEventManager::PushGreeting(const SFieldPersonTalk& talk, COfficer& officer, u32 listener) {
  if (talk.greeting != SFieldPersonTalk::kNoMessage) {
    FieldEventEntry e = Entry(1);
    e.args[0] = talk.greeting;
    e.args[1] = 1;
    e.args[2] = listener;
    e.args[3] = 1;
    Push(e);
    // The player's person group has talked to him.
    const u32 listenerGroup = listener == 0xFFFFFFFFu ? kNoPersonGroup : GetVariantClassOfRecord(listener);
    // One bit per person group, counted up from the base bit: group 2 sets base + 2. The 64-bit
    // one is needed because extraBits is a 64-bit word. The listener must have a record and a
    // group below kNoPersonGroup.
    if (listenerGroup < kNoPersonGroup) officer.extraBits |= u64{1} << (kOfficerExtraGroupTalkedBit + listenerGroup);
  }
  // Set even when there is no greeting to show, so the person counts as talked to either way.
  officer.extraBits |= kOfficerExtraTalked;
}

// Mode 1 hands the offer's item over. Mode 0 follows the progress state: 1 presents the offer, 2
// shows the closing message. Other combinations queue nothing, though HandleTalk still treats the
// press as used. Entries are pushed in the order the player should meet them.
void CFieldEventManager::HandleOffer(const SFieldPersonTalk& talk, COfficer& officer, u32 listener) {
  IEventOffers* offers = g_EventServices.offers;
  if (!offers) {
    PushGreeting(talk, officer, listener);  // no offer table in the build: the person only greets
    return;
  }
  const u32 o = talk.offerIndex;
  SFieldOffer offer;
  if (!offers->OfferRecord(o, &offer)) return;  // an offer the table does not hold
  auto message = [&](u32 word) {
    const u32 m = offer.messages[word];
    // Message words from this value up mean there is no line, so callers may name any slot without
    // testing it first.
    if (m >= kFirstNoOfferMessage) return;
    FieldEventEntry e = Entry(3);
    e.args[0] = m;
    e.args[1] = listener;
    Push(e);
  };
  auto push = [&](u32 kind, u32 a0, u32 a1) {
    FieldEventEntry e = Entry(kind);
    e.args[0] = a0;
    e.args[1] = a1;
    Push(e);
  };
  const u32 progress = offers->OfferProgress(o);
  // The progress word packs the state in its low byte and the flags in the next: 0x0201 is state 1
  // with flags 2.
  const u32 state = progress & 0xFF, flags = (progress >> 8) & 0xFF;
  if (talk.offerMode == 1) {
    message(SFieldOffer::kGive);
    // The message and the item entry go together; an offer without an item skips both and goes
    // straight to the kind 5 entry.
    if (offer.item < SFieldOffer::kNoItem) {
      message(SFieldOffer::kGiveMessage);
      push(4, offer.item, offer.count);
    }
    push(5, o, 4);
  } else if (talk.offerMode == 0 && state == 1) {
    // The revisit flag picks the wording only; what is queued after it does not depend on it.
    message((flags & kOfferProgressRevisit) ? SFieldOffer::kRevisit : SFieldOffer::kFirst);
    if (offer.flags & SFieldOffer::kFlagSecondOffer) {
      message(SFieldOffer::kNext);
      push(5, o, 2);
    } else {
      push(6, o, 0);
    }
  } else if (talk.offerMode == 0 && state == 2) {
    message(SFieldOffer::kDone);
    if (offer.flags & SFieldOffer::kFlagPlaceTalk) {
      FieldEventEntry e = Entry(22);
      for (u32 i = 0; i < 4; ++i) e.position[i] = m_interaction.target[i];
      Push(e);
    }
    officer.extraBits |= kOfficerExtraTalked;
  }
}

// Queues the greeting, the kind 51 entry and the second message in that order. A missing line is
// skipped, while the kind 51 entry is pushed regardless.
void CFieldEventManager::HandleSpecial(const SFieldPersonTalk& talk, COfficer& officer, u32 listener) {
  auto line = [&](u32 message) {
    if (message == SFieldPersonTalk::kNoMessage) return;
    FieldEventEntry e = Entry(1);
    e.args[0] = message;
    e.args[1] = 1;
    e.args[2] = listener;
    e.args[3] = 1;
    Push(e);
  };
  line(talk.greeting);
  FieldEventEntry e = Entry(51);
  e.args[0] = talk.specialWord;
  Push(e);
  line(talk.secondMessage);
  // Dropping the special flag makes this a one-time talk; the next press takes one of the later
  // branches in HandleTalk.
  officer.extraBits = (officer.extraBits | kOfficerExtraTalked) & ~kOfficerExtraSpecialTalk;
}

// Unlike HandleSpecial it changes none of the officer's bits, so nothing here keeps the same pair
// talk from being chosen again.
void CFieldEventManager::HandlePair(const SFieldPersonTalk& talk, COfficer&, u32 listener) {
  if (talk.greeting != SFieldPersonTalk::kNoMessage) {
    FieldEventEntry e = Entry(1);
    e.args[0] = talk.greeting;
    e.args[1] = 1;
    e.args[2] = listener;
    e.args[3] = 1;
    Push(e);
  }
  FieldEventEntry e = Entry(8);
  e.args[0] = talk.secondMessage;
  e.args[1] = 1;
  Push(e);
}

u32 CFieldEventManager::RandomGreeting(const SFieldPersonTalk& talk, const COfficer& officer) const {
  const S_PERSON_INDEX_RECORD* record =
      talk.personIndex >= 0 ? g_PersonIndexTable.GetRecord(static_cast<u32>(talk.personIndex)) : nullptr;
  const COfficer* playerOfficer = m_playerCommand ? m_playerCommand->GetOfficer() : nullptr;
  // Without a player officer his rank is 0; no unsigned rank lies below that, so the pair at 17 is
  // used. Equal ranks use it too.
  const u8 rank = RankByte(officer.person), playerRank = playerOfficer ? RankByte(playerOfficer->person) : 0;
  // Words 19-20 toward a higher rank, else 17-18; the generator picks one.
  const u32 first = rank < playerRank ? 19 : 17;
  // No record, no pair to pick from: the shared stream stays where it is.
  if (!record) return SFieldPersonTalk::kNoMessage;
  const u32 pick = (StepSharedRandom() >> 16) & 1;
  u16 word = 0;
  // The record is read as 16-bit words. With rank 2 against a player's 5, first is 19; a pick of 1
  // gives word 20, at byte offset 40. Copying the bytes avoids a misaligned or wrongly typed read.
  std::memcpy(&word, reinterpret_cast<const u8*>(record) + 2 * (first + pick), sizeof word);
  return word;
}

u8 CFieldEventManager::RankByte(u32 person) {
  const S_PERSON_RECORD* record = g_PersonTable.GetRecord(person);
  // A person without a record gets 0, the lowest rank there is.
  return record ? reinterpret_cast<const u8*>(record)[kRankByte] : 0;
}

// Queues up to three entries: the greeting, the role's own page or service, and the farewell. Each
// message is left out when its value is at or above kFirstNoMessage.
void CFieldEventManager::HandleRole(const SFieldPersonTalk& talk, u32 listener) {
  const u32 role = talk.role;
  auto push = [&](u32 kind, u32 a0, u32 a1) {
    FieldEventEntry e = Entry(kind);
    e.args[0] = a0;
    e.args[1] = a1;
    Push(e);
  };
  // Roles 1 to 4 and 9 open only when there is business for them. Without it the refusal line is
  // all the player gets, with no greeting or farewell.
  const bool checked = role <= 4 || role == 9;
  if (checked && !EventRoleHasBusiness(role)) {
    if (talk.refusal < kFirstNoMessage) push(0, talk.refusal, listener);
    return;
  }
  u32 message = talk.greeting;
  if (role == 5) {
    // The first collection milestone reached (10, 25, 50, 75, 100 per cent).
    const i32 milestone = EventCollectionMilestone();
    // The index is added to both base values: milestone 2 shows kMilestoneMessage + 2 and unlocks
    // kMilestoneAchievement + 2. Outside 0 to 4 the normal greeting stays. A locked chapter still
    // shows the message but unlocks nothing.
    if (milestone >= 0 && milestone < 5) {
      message = kMilestoneMessage + static_cast<u32>(milestone);
      if (!g_ProgressData.IsAchievementLockedChapter())
        UnlockEventAchievement(kMilestoneAchievement + static_cast<u32>(milestone));
    }
  }
  if (message < kFirstNoMessage) push(0, message, listener);
  switch (role) {
    case 1: push(36, 0, listener); break;
    // Several roles share one entry kind, so the role number travels as the first argument to tell
    // them apart.
    case 2: case 12: case 13: case 14: case 15: case 16: case 17: case 18: push(35, role, listener); break;
    case 3: case 10: case 11: push(37, role, listener); break;
    case 4: push(38, 0, listener); break;
    case 5: push(39, 0, listener); break;
    case 8: push(40, 0, listener); break;
    case 9: push(34, 0, listener); break;
    default: break;
  }
  if (talk.farewell < kFirstNoMessage) push(0, talk.farewell, listener);
}

// Turns the queue's partner into the escort: remembers his move mode, makes him target the player
// and moves him ahead. If a command or the partner's officer is missing nobody changes, but the
// mode still ends at 2.
void CFieldEventManager::StartEscort() {
  CCharacter* partner = m_queue.m_partner;
  CCharacter* player = m_playerCommand ? m_playerCommand->character : nullptr;
  CAiCommand* playerCommand = CommandOf(player);
  CAiCommand* partnerCommand = CommandOf(partner);
  COfficer* partnerOfficer = partnerCommand ? partnerCommand->GetOfficer() : nullptr;
  if (playerCommand && partnerCommand && partnerOfficer) {
    m_playerCommand = playerCommand;
    // PlaceEscortAhead moves whoever m_giftTarget names, so this has to be set before that call.
    m_giftTarget = partnerCommand;
    partnerOfficer->extraBits &= ~kOfficerExtraPartnerHeld;
    // Must be read before the escort mode overwrites it, as EndEscort puts this value back.
    m_savedMoveMode = partnerOfficer->moveMode;
    SetOfficerMoveMode(partnerOfficer, kEscortMoveMode);
    if (COfficer* playerOfficer = playerCommand->GetOfficer()) {
      playerOfficer->extraBits |= kOfficerExtraFollowsPlayer;
      SetOfficerTarget(partnerOfficer, playerOfficer, true);
    }
    SetEventSequenceParameter(ClampCharacterIndex(partnerOfficer->person));
    m_escortCommand = partnerCommand;
    PlaceEscortAhead();
  }
  // With 2, RebindEscortAfterChange does nothing more, so the same partner is not bound twice.
  m_queue.m_partnerMode = 2;
}

// Mode 0 starts an escort and mode 1 ends one. Both paths leave the mode at 2, so a second call
// has no effect.
void CFieldEventManager::RebindEscortAfterChange() {
  if (m_queue.m_partnerMode == 0) {
    StartEscort();
  } else if (m_queue.m_partnerMode == 1) {
    SwitchEscort();
  }
}

// Makes the queue's partner the current escort and ends that escort at once, which sends the
// partner home. No new escort is started here.
void CFieldEventManager::SwitchEscort() {
  CCharacter* player = m_playerCommand ? m_playerCommand->character : nullptr;
  CAiCommand* playerCommand = CommandOf(player);
  CAiCommand* partnerCommand = CommandOf(m_queue.m_partner);
  if (playerCommand && partnerCommand) {
    m_escortCommand = partnerCommand;
    m_playerCommand = playerCommand;
    EndEscort();
  }
  m_queue.m_partnerMode = 2;
}

void CFieldEventManager::StartEscortWith(CAiCommand* command) {
  // There is room for one escort and one saved move mode, so the old one is ended first. This
  // happens even if the new command is then turned down.
  EndEscort();
  COfficer* officer = command ? command->GetOfficer() : nullptr;
  if (!officer || officer->person >= 69) return;
  m_savedMoveMode = officer->moveMode;
  SetOfficerMoveMode(officer, kEscortMoveMode);
  COfficer* leader = m_playerCommand ? m_playerCommand->GetOfficer() : nullptr;
  if (leader) {
    leader->extraBits |= kOfficerExtraFollowsPlayer;
    SetOfficerTarget(officer, leader, true);
  }
  SetEventSequenceParameter(ClampCharacterIndex(officer->person));
  // The person stays where he stands; only StartEscort also calls PlaceEscortAhead.
  m_escortCommand = command;
}

// Restores what starting the escort changed: move mode, target and the player's follow bit, and
// puts both the officer and his character back at the home position. With no escort it only clears
// the pointer and the sequence parameter, so it may be called at any time.
void CFieldEventManager::EndEscort() {
  COfficer* officer = m_escortCommand ? m_escortCommand->GetOfficer() : nullptr;
  if (officer) {
    SetOfficerMoveMode(officer, m_savedMoveMode);
    ClearOfficerTarget(officer);
    SetOfficerPosition(officer, officer->homeX, officer->homeZ);
    if (COfficer* playerOfficer = m_playerCommand ? m_playerCommand->GetOfficer() : nullptr)
      playerOfficer->extraBits &= ~kOfficerExtraFollowsPlayer;
    if (CCharacter* c = m_escortCommand->character) {
      // The current, ground and previous positions change together, so none of them still holds
      // the old place. The height is left alone.
      c->m_position.x = c->m_groundPosition.x = c->m_previousPosition.x = officer->homeX;
      c->m_position.z = c->m_groundPosition.z = c->m_previousPosition.z = officer->homeZ;
      // Directions from 8 up mean no set facing and keep the present one; DirectionFacing would
      // otherwise fold them into 0 to 7.
      if (officer->direction < 8) c->m_facing = DirectionFacing(officer->direction);
    }
  }
  m_escortCommand = nullptr;
  SetEventSequenceParameter(kNoEscortChara);
}

void CFieldEventManager::PlaceEscortAhead() {
  CCharacter* c = m_giftTarget ? m_giftTarget->character : nullptr;
  if (!c) return;
  // Done before the facing test, so the arrival motion plays even when the facing gives no
  // direction to move in.
  c->RequestMotion(kEscortArrivalMotion);
  c->m_fieldBits &= ~CCharacter::kFieldStandBy;
  const orgl::S_FLOAT_VECTOR4 f = c->m_facing;
  const f32 length = std::sqrt(f.x * f.x + f.z * f.z);
  if (length <= 0.0f) return;
  // Scaled to kEscortAhead along the character's own facing. A facing of (3, 4) has length 5, so
  // the step is 0.6 and 0.8 of that distance.
  const f32 dx = f.x / length * kEscortAhead, dz = f.z / length * kEscortAhead;
  c->m_position.x += dx;
  c->m_position.z += dz;
  // The same offset goes to both positions, which keeps any difference between them.
  c->m_groundPosition.x += dx;
  c->m_groundPosition.z += dz;
}

// Waits for fade state 3, does the work for the step and starts the fade in. State 0 then ends the
// switch, and Update goes on to the queue again. Other states just wait.
void CFieldEventManager::StepEscortSwitch() {
  const u32 fade = g_ScreenFade.GetState();
  if (fade == 3) {
    if (m_escortSwitchStep == 2) {
      EndEscort();
    } else if (m_escortSwitchStep == 1) {
      PlaceEscortAhead();
    }
    g_ScreenFade.FadeIn(kSwitchFade);  // fading in now: the work is done once
  } else if (fade == 0) {
    m_escortSwitchStep = 0;
  }
}

// Copies nine values, so the caller's array must hold that many. The commands, place and position
// of the entry keep their defaults.
void PushRulesFieldEvent(CFieldEventManager* manager, u32 kind, const u32 values[9]) {
  if (!manager || !values) return;
  FieldEventEntry e;
  e.kind = kind;
  for (u32 i = 0; i < 9; ++i) e.args[i] = values[i];
  (void)manager->GetQueue().PushEntry(e);
}

void CFieldEventManager::OpenGlossaryForSpeaker(CEventDirector& director) {
  if (!m_glossaryPage) return;
  // The second argument is 1 when the line also has terms the player can switch to, else 3; the
  // line view passes 2 or 3 in the same way. Setup comes before the terms are added, and the page
  // is opened last.
  m_glossaryPage->Setup(0, director.GetTermCount() > 0 ? 1 : 3);
  // The cast relies on the callers, which open this view only with a speaker term from 0 to below
  // kNoTerm.
  m_glossaryPage->AddTerm(static_cast<u32>(director.GetSpeakerTerm()));
  m_glossaryPage->Open(0);
  director.SetGlossarySource(CEventDirector::kGlossarySpeakerTerm);
  director.m_talkBox.ResetReveal();
}

void CFieldEventManager::OpenGlossaryForLine(CEventDirector& director) {
  if (!m_glossaryPage) return;
  const i32 speaker = director.GetSpeakerTerm();
  const i32 first = director.FindFirstUnreadTerm();
  // Starts at the first unread term. A negative result means there is none, and the page starts at
  // the top.
  m_glossaryPage->Setup(static_cast<u32>(first < 0 ? 0 : first), speaker >= 0 && speaker < kNoTerm ? 2 : 3);
  const i32* terms = director.GetTerms();
  for (i32 i = 0; i < director.GetTermCount(); ++i) m_glossaryPage->AddTerm(static_cast<u32>(terms[i]));
  m_glossaryPage->Open(0);
  director.SetGlossarySource(CEventDirector::kGlossaryLineTerms);
  director.m_talkBox.ResetReveal();
}

void CFieldEventManager::UpdateGlossaryPage(f32 step) {
  CEventDirector* director = m_director;
  if (!m_glossaryPage) return;
  const u32 result = m_glossaryPage->Step(step);
  if (!director) return;
  // Result 2 ends the handling for this page: the highlight in the line is removed, and neither
  // buttons nor caption are looked at.
  if (result == 2) {
    director->SetHighlightedTerm(-1);
    return;
  }
  const i32 count = director->GetTermCount();
  const i32 speaker = director->GetSpeakerTerm();
  const bool hasSpeaker = speaker >= 0 && speaker < kNoTerm;
  const u32 pressed = EventPressedButtons(0);
  const i32 cursor = static_cast<i32>(m_glossaryPage->GetSelectedIndex());
  u32 caption;
  if (director->GetGlossarySource() == CEventDirector::kGlossaryLineTerms) {
    // Each base is the caption for the last term; one more is used while further terms follow.
    // With a speaker and three terms, cursor 0 gives 138 and cursor 2 gives 137. A single term has
    // no follow-up and stays at 139 or 143.
    caption = hasSpeaker ? (count >= 2 ? 137 : 139) : (count >= 2 ? 141 : 143);
    if (count > 1 && cursor != count - 1) ++caption;
    director->SetHighlightedTerm(cursor);
    if ((pressed & kButton1) && hasSpeaker) OpenGlossaryForSpeaker(*director);
  } else {
    caption = count > 0 ? 145 : 147;
    if (count > 1 && cursor != count - 1) ++caption;
    director->SetHighlightedTerm(-1);
    if ((pressed & kButton2) && count > 0) OpenGlossaryForLine(*director);
  }
  // The last caption is remembered so the page is told only about changes.
  if (caption != m_glossaryCaption) {
    m_glossaryCaption = caption;
    m_glossaryPage->SetCaption(caption);
  }
}

// Takes the real distance, not the squared one. Within FieldParam(2) it tries to open the person's
// balloon, unless he patrols; beyond it, it releases a balloon he still holds and counts the
// cooldown.
void CFieldEventManager::StepPersonBalloon(CCharacter* c, u64 talkFlags, u32 message, f32 d, f32 seconds) {
  CBalloonSet* balloons = m_balloons;
  if (d <= m_world->FieldParam(2)) {
    if (talkFlags & kOfficerExtraPatrols) return;
    if (balloons && message != SFieldPersonTalk::kNoMessage && balloons->Open(static_cast<i32>(message), c))
      c->m_speech.state = 0;
    c->m_speech.speaking = 0;  // the balloon is no longer wanted
    return;
  }
  // Only a person a field balloon holds (its talk lock) is released: the
  // battle HUD's speech shares the timer and state and is left running.
  if (c->m_inConversation) {
    // The pause before the next balloon is set only when the speech was still running as the
    // player walked off.
    if (c->m_speech.timer > 0.0f) {
      if (balloons) balloons->CloseFor(c);
      c->m_speech.cooldown = m_world->FieldParam(5);
    }
    c->m_speech.state = kBalloonReleased;
    c->m_inConversation = 0;
    // A character with a fixed facing keeps its look target; for others it is dropped, so they
    // stop watching the player.
    if (!(c->m_talkBits & CCharacter::kTalkFixedFacing)) c->m_lookTarget = nullptr;
    c->m_speech.timer = 0.0f;
    c->m_speech.speaking = 1;
  }
  // Counted in seconds, and only while the player is beyond balloon range, since the near branch
  // returns earlier.
  if (c->m_speech.cooldown > 0.0f) c->m_speech.cooldown -= seconds;
}

// Looks at the first command of each troop, so a troop offers one person at most. Facing plays no
// part here, and the reach is twice the normal talk distance.
void CFieldEventManager::SearchField(f32 seconds) {
  CCharacter* player = m_playerCommand ? m_playerCommand->character : nullptr;
  if (!player || !g_pTroopTable) return;
  const orgl::S_FLOAT_VECTOR4 at = m_playerCommand->GetPosition();
  const f32 reach = m_world->FieldParam(0) * 2.0f, priorityDistance = m_world->FieldParam(17);
  CAiCommand* found = nullptr;
  f32 foundDistance = 0.0f;
  bool priority = false;
  for (u32 i = 0; i < kTroopCount; ++i) {
    const CTroop* t = g_pTroopTable->Get(i);
    if (!t->IsInUse() || (t->flags & kSkippedTroopFlags)) continue;
    if (t->officer && (t->officer->moreState & kOfficerMoreNoTroops)) continue;
    CAiCommand* c = t->firstCommand;
    if (!c || !c->inUse || (c->flags & (kPlayerUnitBits | kSkippedUnitBit)) || !c->character ||
        c->character == player)
      continue;
    const COfficer* officer = c->GetOfficer();
    const u64 talkFlags = officer ? officer->extraBits : 0;
    const f32 d = std::sqrt(GroundDistanceSquared(at, c->GetPosition()));
    StepPersonBalloon(c->character, talkFlags, GetEventPersonTalk(officer).balloonMessage, d, seconds);
    // The last person who talks by himself within reach wins, else the nearest.
    if ((talkFlags & kOfficerExtraTalksBySelf) && d <= priorityDistance) {
      found = c;
      foundDistance = d;
      priority = true;
    } else if (!priority && d <= reach && (!found || d < foundDistance)) {
      found = c;
      foundDistance = d;
    }
  }
  // A nearer person withdraws the point prompt; the point stays the target.
  if (found && m_interaction.distance > foundDistance) UiSetBattleFlagBits(kPointPromptBit, false);
  // Kept apart from m_interaction, so a person found here does not replace a point target. It
  // becomes null when nobody is in reach.
  m_fieldPerson = found;
}

// ---- field-point targets

u32 CFieldEventManager::GetFieldPointActionKind(u32 boundId) {
  CFieldPointList* list = g_pFieldPointList;
  const FieldPoint* point = list ? list->GetPoint(boundId) : nullptr;
  // 9 means there is nothing to do at this point. An unknown point, a site outside the table, a
  // site whose lowest bit is clear and a point kind not listed below all end there.
  if (!point || point->site < 0 || point->site >= static_cast<i32>(CFieldPointList::kSiteCount)) return 9;
  const S_WORLD_SITE* site = g_WorldStateData.GetSite(static_cast<u32>(point->site));
  if (!site || !(site->byte0 & 1)) return 9;
  // The results are the interaction kinds that ConfirmInteraction switches on, and they also index
  // the captions in SelectPointTarget.
  switch (point->kind) {
    case CFieldPointList::kActivity: return 1;
    case CFieldPointList::kHarvest: return 2;
    case CFieldPointList::kPlacement: return 5;
    case CFieldPointList::kTalk: return 3;
    case CFieldPointList::kExit: return 7;
    default: return 9;
  }
}

void CFieldEventManager::SelectPointTarget(const IFieldWorld::BoundPart& part, u32 force) {
  // Indexed by action kind: a harvest point is kind 2 and shows 195. Eight entries are enough,
  // because 9 is turned away before the lookup and 7 is the highest other kind.
  static constexpr u32 kCaptions[8] = {124, 199, 195, 204, 124, 195, 124, 195};
  const u32 kind = GetFieldPointActionKind(part.id);
  if (kind == 9 || !m_playerCommand) {
    UiSetBattleFlagBits(kPointPromptBit, false);
    return;
  }
  const orgl::S_FLOAT_VECTOR4 at = m_playerCommand->GetPosition(), facing = m_playerCommand->GetFacing();
  const f32 halfCone = m_world->FieldParam(1) * kDegrees * 0.5f;
  if (!InCone(at, facing, part.position, halfCone)) {
    UiSetBattleFlagBits(kPointPromptBit, false);
    return;
  }
  const f32 d2 = GroundDistanceSquared(at, part.position);
  if (!force && m_interaction.distance >= 0.0f && m_interaction.distance <= d2) return;
  m_interaction.kind = kind;
  m_interaction.person = nullptr;
  m_interaction.target[0] = part.position.x;
  m_interaction.target[1] = part.position.y;
  m_interaction.target[2] = part.position.z;
  m_interaction.target[3] = part.position.w;
  // The point is not tested again: a kind other than 9 has already shown that the list and the
  // point exist.
  m_interaction.site = g_pFieldPointList->GetPoint(part.id)->site;
  m_interaction.distance = d2;
  m_interaction.giftFlag = 0;
  m_interaction.caption = kCaptions[kind];
  UiSetBattleFlagBits(kPointPromptBit, kind == 1);
}

void CFieldEventManager::UpdateGuideEffects() {
  // A locked activity point must not be replaced by another one, so the whole pass is skipped
  // while the lock is set.
  if (!m_world->HasStage() || m_pointLock) return;
  UiSetBattleFlagBits(kPointPromptBit, false);
  CCharacter* player = GetPlayerCharacter();
  if (!player) return;
  IFieldWorld::BoundPart parts[kMaxBoundParts];
  const u32 count = m_world->BoundStageParts(parts, kMaxBoundParts);
  const orgl::S_FLOAT_VECTOR4 at = m_playerCommand->GetPosition();
  for (u32 i = 0; i < count; ++i) {
    // The first part whose radius holds the player decides. The loop stops there even if
    // SelectPointTarget then refuses it for facing, so overlapping parts further on are not tried.
    if (std::sqrt(GroundDistanceSquared(at, parts[i].position)) <= parts[i].radius) {
      SelectPointTarget(parts[i], 1);
      break;
    }
  }
  // Guide effect n over the first complete site of point kind n + 1.
  for (u32 n = 0; n < kGuideEffectCount; ++n) {
    const u32 pointKind = n + 1;
    const IFieldWorld::BoundPart* guide = nullptr;
    for (u32 i = 0; i < count && !guide; ++i) {
      const FieldPoint* point = g_pFieldPointList ? g_pFieldPointList->GetPoint(parts[i].id) : nullptr;
      if (!point || point->kind != pointKind || GetFieldPointActionKind(parts[i].id) == 9) continue;
      // Checked after the action kind, which has made sure that the point's site number lies
      // inside the table.
      if (!IsWorldSiteComplete(static_cast<u32>(point->site))) continue;
      if (std::sqrt(GroundDistanceSquared(at, parts[i].position)) > kGuideRange) continue;
      guide = &parts[i];
    }
    EffectHandle& effect = m_guideEffects[n];
    const bool alive = m_world->IsEffectAlive(effect);
    // An effect is started once and then left running. It is stopped when no site qualifies any
    // more, and started again if it has died while one still does.
    if (!alive && guide) {
      effect = m_world->PlayGuideEffect(guide->position);
    } else if (alive && !guide) {
      m_world->StopEffect(effect);
      effect = kInvalidEffectHandle;
    }
  }
}

// Stops the effect for now only: the next guide pass starts it again if a matching site is still
// in range.
void CFieldEventManager::StopGuideEffect(u32 n) {
  if (n >= kGuideEffectCount) return;
  EffectHandle& effect = m_guideEffects[n];
  if (m_world->IsEffectAlive(effect)) m_world->StopEffect(effect);
  effect = kInvalidEffectHandle;
}

bool CFieldEventManager::HasPlaceItem(u32 pointKind) { return HasStockForSiteKind(pointKind); }

// An owned item of category 2 or below with a value: the gift page lists
// only items that sell for something, so one that sells for 0 is no gift.
bool CFieldEventManager::HasGiftableItem() {
  for (u32 item = 0; item <= field_kinds::kLastItem; ++item) {
    const S_ITEM_RECORD* record = g_ItemTable.GetItem(item);
    if (record && record->category <= 2 && record->sellPrice > 0 && g_RosterData.GetItemCount(item) > 0) return true;
  }
  return false;
}

// The entry names neither the player nor a person, so it can be used for person and point targets
// alike.
void CFieldEventManager::PushMessage(u32 message) {
  FieldEventEntry e;
  e.kind = 7;
  e.args[0] = message;
  e.args[2] = 0;
  Push(e);
}

FieldEventEntry CFieldEventManager::PointEntry(u32 kind) const {
  FieldEventEntry e;
  e.kind = kind;
  e.first = m_playerCommand;
  e.place = m_interaction.site;
  for (u32 i = 0; i < 4; ++i) e.position[i] = m_interaction.target[i];
  return e;
}

// Queues the entry and starts the fade at the same moment. The sound is dimmed here and comes back
// in Update, once the queue is empty and the fade is over. Clearing m_pendingWord keeps an
// activity from being closed twice.
void CFieldEventManager::PushFadingPoint(u32 kind) {
  Push(PointEntry(kind));
  m_queue.m_pendingWord = 0;
  m_queue.m_fadeWord = 1;
  g_ScreenFade.FadeOut(kSwitchFade);
  m_world->SetSoundDuckWord(1);
  if (g_pCaptionBar) g_pCaptionBar->Close();
}

namespace {
u32 PointKindOfSite(i32 site) {
  const FieldPoint* point = g_pFieldPointList ? g_pFieldPointList->Find(site) : nullptr;
  // A site without a point gives a kind no real point has, and the stock test is left to judge it.
  return point ? point->kind : 0xFFFFFFFFu;
}
bool Confirmed() { return (EventPressedButtons(0) & kConfirmButton) != 0; }
}  // namespace

// Works in two passes. The confirm press queues the activity and locks the point; when the queue
// is done and m_pendingWord is still set, the next call queues entry 24 with a fade and releases
// the lock.
bool CFieldEventManager::HandleActivityPoint() {
  CCharacter* player = GetPlayerCharacter();
  if (m_queue.m_pendingWord) {
    PushFadingPoint(24);
    m_pointLock = 0;
    if (player) player->m_fieldBits &= ~CCharacter::kFieldActivity;
  }
  // In mode 3 a talk in progress blocks the activity, even with the button pressed.
  if (g_BattleGlobals.gameMode == 3 && (UiBattleFlagWord() & eBF_TALKING)) return false;
  if (!Confirmed()) return false;
  if (CEventDirectorState::IsPlaying() || g_ScreenFade.GetState() != 0) return false;
  // Riding, holding someone, busy or in a special action: no activity.
  if (player && (player->GetLinkedUnit() || (player->m_fieldBits & CCharacter::kFieldBusy) ||
                 player->IsSpecialActionActive()))
    return false;
  if (!HasPlaceItem(PointKindOfSite(m_interaction.site))) {
    PushMessage(kNoItemMessage);
    return true;
  }
  FieldEventEntry e = PointEntry(2);
  e.second = m_giftTarget;
  e.place = -1;
  // The position travels as raw float bits in integer arguments, so it must be read back the same
  // way: 1.0f arrives as 0x3F800000. Converting the values would lose their fractions.
  for (u32 i = 0; i < 4; ++i) std::memcpy(&e.args[i], &m_interaction.target[i], sizeof(u32));
  e.args[4] = 0;
  e.args[5] = PlayerPersonIndex();
  // Outside the story mode the player's record is found by the chara.
  if (g_BattleGlobals.gameMode != 0) {
    const COfficer* officer = m_playerCommand ? m_playerCommand->GetOfficer() : nullptr;
    const i32 index = officer ? g_PersonIndexTable.FindByChara(officer->person) : -1;
    e.args[5] = index < 0 ? 0xFFFFFFFFu : static_cast<u32>(index);
  }
  Push(e);
  if (g_BattleGlobals.gameMode == 3 && player) player->ClearStatusEffects();
  // Set before returning true, because ConfirmInteraction then calls ClearInteraction, which keeps
  // this point only while the lock is on.
  m_pointLock = 1;
  m_queue.m_pendingWord = 1;
  m_world->PlaySe(kPointSe);
  // Stays on for the length of the activity; the second pass through this method removes it.
  if (player) player->m_fieldBits |= CCharacter::kFieldActivity;
  return true;
}

bool CFieldEventManager::HandleHarvestPoint() {
  if (!Confirmed()) return false;
  const u32 site = static_cast<u32>(m_interaction.site);
  // A complete site is tested first, then a pending one. The player's stock matters only when the
  // site is neither, and then the entry goes out with a fade. Every confirmed press is used, if
  // only for a message.
  if (IsWorldSiteComplete(site)) {
    Push(PointEntry(29));
  } else if (IsWorldSitePending(site)) {
    PushMessage(kPendingHarvestMessage);
  } else if (HasPlaceItem(PointKindOfSite(m_interaction.site))) {
    PushFadingPoint(27);
  } else {
    PushMessage(kNoItemMessage);
  }
  return true;
}

bool CFieldEventManager::HandleTalkPoint() {
  if (!Confirmed()) return false;
  FieldEventEntry e = PointEntry(22);
  // The site number is removed and the entry carries the position alone.
  e.place = -1;
  Push(e);
  return true;
}

bool CFieldEventManager::HandlePlacePoint() {
  CCharacter* player = GetPlayerCharacter();
  // While this motion plays the press is ignored and the stand-by bit is left untouched.
  if (player && player->m_actionState == kPlaceBusyMotion) return false;
  if (!Confirmed()) {
    // Cleared on each frame without a press, so the character does not stay in stand-by at the
    // point.
    if (player) player->m_fieldBits &= ~CCharacter::kFieldStandBy;
    return false;
  }
  const u32 site = static_cast<u32>(m_interaction.site);
  if (IsWorldSiteComplete(site)) {
    Push(PointEntry(33));
  } else if (IsWorldSitePending(site)) {
    PushMessage(kPendingPlaceMessage);
  } else if (HasPlaceItem(PointKindOfSite(m_interaction.site))) {
    // Queued without the fade that HandleHarvestPoint uses for a site that is neither complete nor
    // pending.
    Push(PointEntry(31));
  } else {
    PushMessage(kNoItemMessage);
  }
  return true;
}

bool CFieldEventManager::HandleExitPoint() {
  if (!Confirmed()) return false;
  FieldEventEntry e = PointEntry(41);
  // As with a talk point, the entry gives the position but no site.
  e.place = -1;
  Push(e);
  m_world->PlaySe(kPointSe);
  return true;
}
