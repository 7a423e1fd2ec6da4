#pragma once
// CFieldEventManager: what the player can interact with while walking a
// stage (flow states 17 and 46). Each frame it finds the person near the
// player (the nearest in the view cone, or one who talks by himself), shows
// the prompt in the caption bar and on confirm runs the interaction, which
// pushes field events onto its queue. It owns the event director and the
// balloon set while it lives. Its owner (the battle session) makes and frees
// it and puts it, its director and its balloons in g_pFieldEventManager,
// g_pEventDirector and g_pBalloonSet. Seconds. Main thread only.
#include "game/event/event_director_state.h"
#include "game/event/event_services.h"
#include "game/event/field/camera_blend.h"
#include "game/event/field/field_event_queue.h"
#include "game/event/field/field_world.h"

class CCharacter;
class CAiCommand;
class CBalloonSet;
class CEventDirector;
struct COfficer;

struct FieldInteraction {
  static constexpr u32 kNone = 9;
  u32 kind = kNone;
  u32 caption = 303;
  f32 distance = -1.0f;  // squared; < 0 none
  i32 site = 0;
  CAiCommand* person = nullptr;  // kind 0
  f32 target[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // point kinds: the stage position
  u32 giftFlag = 0;
};

class CFieldEventManager final : public CFieldEventManagerState {
 public:
  static constexpr u32 kNoCaption = 303;
  static constexpr u32 kIdleCaption = 123, kLockedIdleCaption = 299;
  static constexpr u32 kTalkCaption = 124, kGiftCaption = 125;
  static constexpr i32 kHoldFrames = 10;
  static constexpr f32 kDegrees = 0.017453292f;

  // A new manager (tag 45) over the world, Init-ed with mode 0; null when
  // the allocation fails.
  [[nodiscard]] static CFieldEventManager* Create(orgl::IMemoryAllocator* allocator, IFieldWorld& world);
  // Term, destructor, free; nothing for null.
  static void Destroy(CFieldEventManager* manager);

  explicit CFieldEventManager(IFieldWorld* world);
  ~CFieldEventManager() override;

  // The glossary page (when the build has one), the director (handed to the
  // queue), the balloons and the queue; false without the glossary page the
  // build makes.
  [[nodiscard]] bool Init(u32 mode);
  void Term();
  void Update(f32 seconds);
  void Draw2D();
  void UpdateDirectorCamera(f32 seconds);
  // The view follows the director's camera while a conversation plays,
  // else the camera blend's while it has the view, else mini-game 2's while
  // that game drives it.
  void SyncDirectorView();
  // The camera kinds 47 and 48 move; stepped with the director's camera.
  CBattleCameraBlend& GetCameraBlend() { return m_cameraBlend; }
  void OnResume() {}
  // The director while the manager is initialised; null when it could not be made.
  CEventDirector* Director() const { return m_director; }
  // The balloons while the manager is initialised; null when they could not be made.
  CBalloonSet* Balloons() const { return m_balloons; }

  // ---- the interaction pipeline
  void ClearInteraction();
  void FindPlayerCommands();
  void SearchNearby(f32 seconds);
  // Game mode 3: the person near the player (the last one who talks by
  // himself within the priority distance, else the nearest within twice
  // the talk distance); a person nearer than the point target withdraws
  // the point prompt (battle flag bit 54).
  void SearchField(f32 seconds);
  static constexpr u32 kBattleTextBusy = 16;  // mode 3 searches only while it is clear
  static constexpr u16 kFacingPosture = 38;
  static constexpr u32 kNoPersonGroup = 6;
  static constexpr u32 kBalloonReleased = 2;
  CAiCommand* GetFieldPerson() const { return m_fieldPerson; }
  void SelectCharacterTarget(CAiCommand* command, u32 force);
  // ---- field-point targets: the stage parts bound to the field points
  // The guide effects of point kinds 1 and 2 over the nearest complete
  // site within kGuideRange, and the part under the player as the target.
  void UpdateGuideEffects();
  void SelectPointTarget(const IFieldWorld::BoundPart& part, u32 force);
  // The interaction kind of a part bound to field point `boundId`: 9 none
  // (no list, no such point, site outside 0-71 or not enabled).
  static u32 GetFieldPointActionKind(u32 boundId);
  static constexpr u32 kGuideEffectCount = 2;
  static constexpr f32 kGuideRange = 4000.0f;
  static constexpr u32 kMaxBoundParts = 256;
  EffectHandle GetGuideEffect(u32 n) const { return m_guideEffects[n < kGuideEffectCount ? n : 0]; }
  // Guide effect n stopped (it comes back while its site stays complete).
  void StopGuideEffect(u32 n);
  // Point handlers (kinds 1, 2, 3, 5, 7); true when they took the input.
  [[nodiscard]] bool HandleActivityPoint();
  [[nodiscard]] bool HandleHarvestPoint();
  [[nodiscard]] bool HandleTalkPoint();
  [[nodiscard]] bool HandlePlacePoint();
  [[nodiscard]] bool HandleExitPoint();
  static constexpr u32 kNoItemMessage = 101, kPendingHarvestMessage = 93, kPendingPlaceMessage = 96;
  static constexpr u32 kPointSe = 55;
  static constexpr u16 kPlaceBusyMotion = 1671;
  // The player owns an item (0-285) that a site of the kind accepts.
  static bool HasPlaceItem(u32 pointKind);
  // The player owns an item the gift page lists (category 2 or below); a
  // gift asked for without one gets message kNoItemMessage.
  static bool HasGiftableItem();
  u32 GetPointLock() const { return m_pointLock; }
  void UpdateCaption();
  void ConfirmInteraction();
  [[nodiscard]] bool HandleTalk();
  static constexpr u32 kLastOffer = 127;
  static constexpr u32 kFirstNoOfferMessage = 479;  // offer messages at or above it are not pushed
  static constexpr u32 kFirstNoMessage = 857;  // role messages at or above it are not pushed
  static constexpr u32 kMilestoneMessage = 12, kMilestoneAchievement = 28;
  static constexpr u32 kRankByte = 24;  // of the 44-byte person record

  // ---- the escort: a person who follows the player (move mode 4)
  static constexpr u32 kEscortMoveMode = 4;
  static constexpr u32 kNoEscortChara = 70;
  static constexpr f32 kEscortAhead = 100.0f, kSwitchFade = 0.25f;
  static constexpr u16 kEscortArrivalMotion = 900;
  // A talk with the command `target` is pending for `leader`: the proxy
  // officer comes through flow state 20, anyone else through a kind-21
  // entry. False (nothing asked) for a target that is no officer's.
  [[nodiscard]] bool PushTalkEntry(CAiCommand* leader, CAiCommand* target);
  // The character of the officer the player talks to, kNoEscortChara until
  // a talk begins.
  u32 GetTalkPartnerChara() const { return m_talkPartnerChara; }
  // Flow state 20's return: the queue's partner character follows.
  void StartEscort();
  void SwitchEscort();
  // The character flow state 20 prepared, which its return binds.
  void SetEscortCharacter(CCharacter* character) { m_queue.m_partner = character; }
  // Flow state 20's return by the queue's partner mode: 0 the prepared
  // character becomes the escort, 1 the escort it replaced leaves.
  void RebindEscortAfterChange();
  void StartEscortWith(CAiCommand* command);
  void EndEscort();
  void PlaceEscortAhead();
  void StepEscortSwitch();
  // 0 none, 1 bring the partner in ahead, 2 release the escort.
  u32 GetEscortSwitchStep() const { return m_escortSwitchStep; }

  // ---- the glossary page opened from a conversation
  static constexpr i32 kNoTerm = 500;  // speaker terms at or above it are none
  static constexpr u32 kGlossaryLayer = 8;
  void OpenGlossaryForSpeaker(CEventDirector& director);
  void OpenGlossaryForLine(CEventDirector& director);
  void UpdateGlossaryPage(f32 step);
  u32 GetGlossaryCaption() const { return m_glossaryCaption; }

  // ---- queries
  bool HasActiveEntry() const override { return m_queue.GetCurrentKind() != FieldEventEntry::kNone; }
  bool IsWindowOpen() const override { return m_queue.IsBoxOpen() || m_queue.IsPageOpen(); }
  bool HoldsEvent() const override { return m_queue.IsRunning(); }
  CCharacter* GetPlayerCharacter() const override;

  CFieldEventQueue& GetQueue() { return m_queue; }
  void PlayFieldSe(u32 id) { m_world->PlaySe(id); }
  void SetFieldDuckWord(u32 value) { m_world->SetSoundDuckWord(value); }
  IFieldWorld& GetWorld() const { return *m_world; }
  // A copy of the camera mini-game 2 drives the view with.
  CSceneCamera GetQueueCamera() const { return m_queue.m_camera; }
  const FieldInteraction& GetInteraction() const { return m_interaction; }
  CAiCommand* GetPlayerCommand() const { return m_playerCommand; }
  CAiCommand* GetEscortCommand() const { return m_escortCommand; }
  i32 GetHoldFrames() const { return m_holdFrames; }
  u32 GetIdleCaption() const;

 private:
  // A push of the handlers: full queues lose the entry.
  void Push(const FieldEventEntry& e) { (void)m_queue.PushEntry(e); }
  FieldEventEntry Entry(u32 kind) const;
  u32 PlayerPersonIndex() const;
  void PushGreeting(const SFieldPersonTalk& talk, COfficer& officer, u32 listener);
  void HandleSpecial(const SFieldPersonTalk& talk, COfficer& officer, u32 listener);
  void HandlePair(const SFieldPersonTalk& talk, COfficer& officer, u32 listener);
  void HandleRole(const SFieldPersonTalk& talk, u32 listener);
  // The offer of the person's offer index by its mode and progress state.
  void HandleOffer(const SFieldPersonTalk& talk, COfficer& officer, u32 listener);
  // Words 17-20 of the person's index record by rank and the generator.
  u32 RandomGreeting(const SFieldPersonTalk& talk, const COfficer& officer) const;
  static u8 RankByte(u32 person);
  bool IsBoxIdle() const;
  void PushMessage(u32 message);
  FieldEventEntry PointEntry(u32 kind) const;
  // The point's entry, then the screen fades out for the switch (the
  // caption closed, the pending word handed to the fade).
  void PushFadingPoint(u32 kind);
  void StepPersonBalloon(CCharacter* c, u64 talkFlags, u32 message, f32 d, f32 seconds);

  u32 m_mode = 0;
  orgl::IMemoryAllocator* m_allocator = nullptr;
  IFieldWorld* m_world;
  CFieldEventQueue m_queue;
  CEventDirector* m_director = nullptr;
  CBalloonSet* m_balloons = nullptr;
  IEventGlossaryPage* m_glossaryPage = nullptr;
  CAiCommand* m_playerCommand = nullptr;
  CAiCommand* m_giftTarget = nullptr;
  CAiCommand* m_escortCommand = nullptr;
  u32 m_talkPartnerChara = kNoEscortChara;
  FieldInteraction m_interaction;
  i32 m_holdFrames = 0;
  u32 m_savedMoveMode = 0;
  u32 m_escortSwitchStep = 0;
  u32 m_pointLock = 0;
  u32 m_glossaryCaption = kNoCaption;
  CAiCommand* m_fieldPerson = nullptr;
  EffectHandle m_guideEffects[kGuideEffectCount] = {kInvalidEffectHandle, kInvalidEffectHandle};
  CBattleCameraBlend m_cameraBlend;
  bool m_initialised = false;
};

// A field event from the battle rules: the kind with words 0-8, no actors,
// place -1; dropped without a manager or when the queue is full.
void PushRulesFieldEvent(CFieldEventManager* manager, u32 kind, const u32 values[9]);
