#pragma once
// The small holders the talk scene keeps beside its cast and window: the
// pending voice line, the set of tagged effects, the stage holder over the
// event stage loader with its two places, and the stage look overrides.
// Main thread only.
#include "engine/core/maths.h"
#include "engine/effect/effect_handle.h"
#include "game/event/scene/event_stage_loader.h"
#include "game/event/scene/talk_tables.h"

// A place record of the person table (28 bytes).
#pragma pack(push, 1)
struct STalkPlaceRecord {
  u16 placeId;
  u16 stageId;
  u16 ambientSound;
  u16 placeVariant;  // 0 or not: the scale modifier's variant
  i16 layoutNumber;  // -1 none
  u16 unread;
  f32 position[3];
  f32 yaw;  // degrees
};
#pragma pack(pop)
static_assert(sizeof(STalkPlaceRecord) == 28);

// The first place record with the id; null when none.
const STalkPlaceRecord* FindPlaceRecord(const CTalkPersonTable& table, u32 place);

// The voice player as the talk uses it.
class ITalkVoicePlayer {
 public:
  virtual bool IsPlaying() = 0;
  virtual void Cancel() = 0;
  // Line `id` on channel 0, then level 1.0 and the quiet flag on the channel.
  virtual void Request(i32 id) = 0;

 protected:
  ~ITalkVoicePlayer() = default;
};

// The game's voice player (g_pVoicePlayer); nothing while there is none.
ITalkVoicePlayer* GetGameTalkVoicePlayer();

// The talk's next voice line. Fast-forward mutes it: no line starts and a
// playing one is cancelled.
class TalkVoiceRequest {
 public:
  static constexpr i32 kNoVoice = -1;

  explicit TalkVoiceRequest(ITalkVoicePlayer* player) : m_player(player) {}

  void Init() { m_voice = kNoVoice, m_pending = 0; }
  // -1 while muted. The caller marks it pending.
  void Set(i32 voice) { m_voice = m_mute ? kNoVoice : voice; }
  void MarkPending() { m_pending = 1; }
  void SetMute(bool mute);
  void Cancel();
  // While pending and not muted: a playing line is cancelled; once the
  // player is quiet the line (if any) is requested and the request is done.
  void Update();
  bool IsBusy() const;
  void Reset() { Init(); }

  i32 GetVoice() const { return m_voice; }
  bool IsPending() const { return m_pending != 0; }
  bool IsMuted() const { return m_mute != 0; }

 private:
  ITalkVoicePlayer* m_player;
  i32 m_voice = kNoVoice;
  u32 m_pending = 0;
  u32 m_mute = 0;
};

// The effect manager as the talk's effect set uses it.
class ITalkEffectPlayer {
 public:
  // Effect record `id`; the invalid handle when it cannot play.
  virtual EffectHandle Play(u32 id) = 0;
  virtual bool IsAlive(EffectHandle h) = 0;
  virtual void Release(EffectHandle h) = 0;
  // Attached to the linked object and posed at `pose` in its frame, its
  // emitters scaled.
  virtual void Place(EffectHandle h, const orgl::S_FLOAT_MATRIX44& pose, f32 scale) = 0;
  virtual void SetupView(f32 step) = 0;
  // The stage's effect file, -1 for none.
  virtual i32 GetStageEffectFile(u32 stage, u32 variant) = 0;
  virtual void QueueBank(u32 file) = 0;
  virtual void LoadQueuedBanks() = 0;
  virtual void ReleaseBanks() = 0;

 protected:
  ~ITalkEffectPlayer() = default;
};

// Up to ten live effects, each with the tag the talk script gave it.
class TalkEffectSet {
 public:
  static constexpr u32 kEntries = 10;
  static constexpr i32 kFree = -1;
  static constexpr u32 kEffectBase = 1366;
  static constexpr u32 kTalkBank = 10131;

  TalkEffectSet() = default;
  virtual ~TalkEffectSet() = default;
  TalkEffectSet(const TalkEffectSet&) = delete;
  TalkEffectSet& operator=(const TalkEffectSet&) = delete;

  // The linked object's frame (identity until set) places the effects.
  void Init(ITalkEffectPlayer* player, const orgl::S_FLOAT_MATRIX44* linkMatrix = nullptr);
  // Effect tag + 1366 in the first entry without a live effect, at
  // `position` in the linked frame; false when all ten live.
  bool Spawn(i32 tag, const orgl::S_FLOAT_VECTOR4& position, f32 scale);
  // Every live effect with the tag released.
  void Stop(i32 tag);
  // Entries whose effect ended lose their tag.
  void Update(f32 step);
  void QueueStageEffects(u32 stage, u32 variant);
  void LoadBanks();
  void ReleaseBanks();

  EffectHandle GetHandle(u32 entry) const { return entry < kEntries ? m_entries[entry].handle : kInvalidEffectHandle; }
  i32 GetTag(u32 entry) const { return entry < kEntries ? m_entries[entry].tag : kFree; }

 private:
  struct SEntry {
    EffectHandle handle = kInvalidEffectHandle;
    i32 tag = kFree;
  };
  bool IsLive(const SEntry& e) const;

  ITalkEffectPlayer* m_player = nullptr;
  SEntry m_entries[kEntries];
  orgl::S_FLOAT_MATRIX44 m_link = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
};

// The talk's stage: up to two places, each a stage of the event stage loader.
class CTalkStage {
 public:
  static constexpr i32 kNoPlace = -1;

  explicit CTalkStage(IEventStageBuilder* builder = nullptr) : m_loader(builder) {}
  virtual ~CTalkStage() = default;
  CTalkStage(const CTalkStage&) = delete;
  CTalkStage& operator=(const CTalkStage&) = delete;

  void Init(const CTalkPersonTable* table);
  // Into the first free slot unless held; its record's stage goes to the loader.
  void AddPlace(i32 place, u16 variant);
  // The loader's stages made; 0 on failure (the loader's result).
  [[nodiscard]] i32 Load(void* sceneView);
  // Switches the loader to the place's stage; a place without a record
  // leaves the stage as it was.
  void SwitchPlace(i32 place);
  void Unload();
  void Update(f32 step, const CSceneView& view, const EventStageViewWords& words, i32 viewEnabled);
  // The view's camera to the current place's stage view.
  void SubmitView(const CSceneView& view);

  i32 GetPlace(u32 slot) const { return slot < 2 ? m_places[slot] : kNoPlace; }
  i32 GetCurrentPlace() const { return m_current; }
  CEventStageLoader& GetLoader() { return m_loader; }

 private:
  CEventStageLoader m_loader;
  const CTalkPersonTable* m_table = nullptr;
  i32 m_places[2] = {kNoPlace, kNoPlace};
  i32 m_current = kNoPlace;
};

// Both stage look overrides of the stage subsystem set to (a, b, c), or cleared.
void SetStageOverrides(u32 a, u32 b, u32 c);
void ClearStageOverrides();

class IEventActorVisuals;
class CSceneCharaVisual;

// The single posed model under the talk cast's place object: a visual made
// by model id, placed at a position with a facing and posed each frame.
class CTalkPlaceModel {
 public:
  static constexpr i32 kNoModel = -1;

  explicit CTalkPlaceModel(IEventActorVisuals* visuals = nullptr) : m_visuals(visuals) {}
  virtual ~CTalkPlaceModel() { Release(); }
  CTalkPlaceModel(const CTalkPlaceModel&) = delete;
  CTalkPlaceModel& operator=(const CTalkPlaceModel&) = delete;

  void SetVisuals(IEventActorVisuals* visuals) { m_visuals = visuals; }
  // False when a model is held or the visual cannot be made.
  [[nodiscard]] bool Create(i32 modelId, u32 partMask);
  // Create, then placed: world = look-at of the facing from the position.
  [[nodiscard]] bool Setup(i32 id, i32 modelId, const orgl::S_FLOAT_VECTOR4& position,
                           const orgl::S_FLOAT_VECTOR4& facing, u32 partMask);
  // The world matrix from position + look offset facing the facing + offset, then Pose.
  void Update(f32 step);
  // The bind pose at the world matrix, when a model is held.
  void Pose(f32 step);
  void Release();
  // Back to the constructed values (the model released).
  void Reset();

  bool IsLoaded() const { return m_loaded != 0; }
  i32 GetId() const { return m_id; }
  const orgl::S_FLOAT_MATRIX44& GetWorld() const { return m_world; }
  CSceneCharaVisual* GetVisual() const { return m_visual; }

  orgl::S_FLOAT_VECTOR4 position{0.0f, 0.0f, 0.0f, 1.0f};
  orgl::S_FLOAT_VECTOR4 lookOffset{0.0f, 150.0f, 0.0f, 1.0f};
  orgl::S_FLOAT_VECTOR4 facing{0.0f, 0.0f, 1.0f, 0.0f};

 private:
  IEventActorVisuals* m_visuals;
  orgl::S_FLOAT_MATRIX44 m_world = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  i32 m_id = kNoModel;
  CSceneCharaVisual* m_visual = nullptr;
  u32 m_partMask = 0xFFFFFFFF;
  u32 m_loaded = 0;
};
