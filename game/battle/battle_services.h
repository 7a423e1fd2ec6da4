#pragma once
// What the battle world calls outside itself, one entry a call or provider.
// The composition root (app/composition_root.cpp) fills the entries whose
// provider is in the build and empties them at disconnection; a null entry
// means the build has none and the caller uses the stated default. Tests
// fill the entries they need with their own fakes and empty them again.
#include "engine/core/maths.h"
#include "engine/core/memory.h"
#include "platform/types.h"

class CAiCommand;
class CCutscenePlayer;
class CCharacter;
class CProjectile;
class CRosterData;
class CCharaEffectDefinitions;
class IAttachmentModelTable;
class IBattleSetPieceHost;
class IBattleShotServices;
class ICharaSoundOutput;
class ICharacterDataTables;
class IFieldItemHost;
class IModelDescriptorSources;
class IModelLoadQueries;
struct CCharaLookRecord;
struct SBodyShapeTable;
struct COfficer;
struct SHitShapeTable;
struct SWorldViewParams;
struct ShotParam;
namespace orgl {
class CModelData;
class CResource;
struct S_MODEL_MESH;
struct S_TEXTURE_BINDING;
}  // namespace orgl

// The player library (game/battle/player, above this one): the players'
// data, their cameras and the views' shakes and action cues.
class IBattleWorldPlayers {
 public:
  virtual ~IBattleWorldPlayers() = default;
  // The world makes its players' data through these (false: not made).
  [[nodiscard]] virtual bool Create(orgl::IMemoryAllocator* allocator, i32 playerCount, u32 viewCount) = 0;
  virtual void Destroy() = 0;
  // A player's camera takes its new character.
  virtual void AttachCharacter(u32 slot, const CCharacter* character, u32 snap) = 0;
  // The frame's camera step of each player with a view (the world's timer
  // update): `cameraInput` the cameras, `playerViews` the views.
  virtual void UpdateCameras(f32 scaledStep, f32 stepSeconds, bool cameraInput, bool playerViews) = 0;
  virtual void RequestViewShake(u32 player, u32 kind, f32 frames, f32 strength, u32 priority) = 0;
  // The player's camera mode (-1: no player record).
  virtual i32 CameraMode(u32 player) = 0;
  // Player 0's camera takes the character's action cue (it looks the cue
  // record up).
  virtual void PostActionCue(CCharacter* character) = 0;
  // False when the camera cannot be read.
  virtual bool Camera(u32 player, orgl::S_FLOAT_MATRIX44* out) = 0;
};

// One player's pad as the command read takes it: game-button words and
// sticks (about -1..1, y up positive).
struct SCharaPadSample {
  u32 held = 0;
  u32 pressed = 0;
  f32 leftX = 0.0f, leftY = 0.0f;
  f32 rightX = 0.0f, rightY = 0.0f;
};

// The pads and the flow's frame mode.
class IBattleWorldPads {
 public:
  virtual ~IBattleWorldPads() = default;
  // False when the pad cannot be read; nothing is read then.
  virtual bool Read(u32 pad, SCharaPadSample* out) = 0;
  virtual void SetVibration(u32 pad, u32 motor, u32 frames, f32 strength) = 0;
  // The flow's frame mode; 2: 30 frames a second.
  virtual u32 FrameMode() = 0;
};

enum EPostEffectFront : u32 {
  ePEF_START = 0,
  ePEF_RESET = 1,
  ePEF_END = 2,
  ePEF_STOP = 3,
};

// The game resource manager's flag bit a player's landed hit clears.
constexpr u32 kResourceFlagPlayerHit = 1u << 23;

// The AI commands (game/ai, above this library) as the characters read
// them: the characters a command moves and aims at, its officer and person,
// and how far they are.
class IAiCommandTargets {
 public:
  virtual ~IAiCommandTargets() = default;
  // The command's character, its current target's and the character of the
  // second command it links to (null: none).
  virtual CCharacter* Character(const CAiCommand* command) = 0;
  virtual CCharacter* TargetCharacter(const CAiCommand* command) = 0;
  virtual CCharacter* LinkedCharacter(const CAiCommand* command) = 0;
  // The leader character of a force (null: none).
  virtual CCharacter* ForceLeader(u32 force) = 0;
  // The officer record of the command's group and the person record of its
  // unit (null: none).
  virtual const COfficer* Officer(const CAiCommand* command) = 0;
  virtual const void* Person(const CAiCommand* command) = 0;
  // Squared distance from the command's character to its target's (no
  // target: too far for any range).
  virtual f32 TargetDistanceSq(const CAiCommand* command) = 0;
  // The smaller of the command's squared distances to the two player
  // characters, for the sounds' distance cut.
  virtual f32 NearestPlayerDistanceSq(const CAiCommand* command) = 0;
  // The position of the work record's target, which a handed-over command
  // moves toward; false (out untouched) without one.
  virtual bool MoveTarget(const CAiCommand* command, orgl::S_FLOAT_VECTOR4* out) = 0;
};

// The command's and its group's records as the characters read and write
// them.
class IAiCommandRecords {
 public:
  virtual ~IAiCommandRecords() = default;
  // Flag bits 0-2: the player (side) the command belongs to.
  virtual u32 PlayerBits(const CAiCommand* command) = 0;
  // The command's flag word and its group record's.
  virtual u64 Flags(const CAiCommand* command) = 0;
  virtual u64 TroopFlags(const CAiCommand* command) = 0;
  // The command's index in the command table (999: none); a hit record
  // names its attacker's command by it.
  virtual u16 Index(const CAiCommand* command) = 0;
  // The command's option byte; bits 2-5 mark its hits.
  virtual u8 OptionByte(const CAiCommand* command) = 0;
  // The command's AI state id for the game mode (0xFFFFFFFF: none).
  virtual u32 StateId(const CAiCommand* command) = 0;
  // The smaller of the command's two priorities, which decides between
  // neighbours of equal weight in the separation.
  virtual f32 SeparationPriority(const CAiCommand* command) = 0;
  // The maximum-level byte of the command's unit record: how far the
  // attack level rises in battle (no unit record: 0).
  virtual u32 LevelLimit(const CAiCommand* command) = 0;
  // The kind of the command's group record (none: 0; 3 keeps the character
  // shown through events).
  virtual u32 TroopKind(const CAiCommand* command) = 0;
  // Whether the command's unit fights better at night.
  virtual bool NightUnit(const CAiCommand* command) = 0;
  // The highest value of the command's combo ability slots (kind 12).
  virtual u32 ComboAbility(const CAiCommand* command) = 0;
  // The signed voice-pitch byte of the command's unit record, in hundredths
  // of an octave (no unit record: 0).
  virtual i32 VoicePitch(const CAiCommand* command) = 0;
  // The flag word of the unit record of the command's group (none: 0x200,
  // the flag that keeps the plain look bone).
  virtual u32 GroupUnitFlags(const CAiCommand* command) = 0;
  virtual void SetSyncValue(CAiCommand* command, u16 value) = 0;
  // Starts the command over (its route, target and work record) for a
  // character that came back or changed its action tables.
  virtual void Reset(CAiCommand* command) = 0;
  // The command turns on `attacker`'s force for `seconds`.
  virtual void FollowAttacker(CAiCommand* command, const CAiCommand* attacker, f32 seconds) = 0;
  // A group leader's hit is marked on its officer record: the troop-hurt
  // bit, or with `playable` the playable leader's bit of a player or
  // playable officer.
  virtual void MarkLeaderHit(CAiCommand* command, bool playable) = 0;
};

// A loaded model of the game resource manager's model cache: its part
// models (null entries: no model for that part) and its named joints (the
// skeleton joint in the low 16 bits of each word).
struct SCharaModelEntry {
  orgl::CModelData* const* parts = nullptr;
  u32 partCount = 0;
  const u32* namedJoints = nullptr;
  u32 namedJointCount = 0;
};

// The loaded resources a character's models are built from: the game
// resource manager's model, model-texture, part-model, part-texture and
// rig-set caches. Every answer is null (false) for an entry not loaded.
class ICharaModelResources {
 public:
  virtual ~ICharaModelResources() = default;
  [[nodiscard]] virtual bool GetModelEntry(u32 modelId, SCharaModelEntry* out) = 0;
  // The texture sets are what the part models take as their second data.
  virtual orgl::CResource* GetModelTextures(u32 textureId) = 0;
  virtual orgl::CModelData* GetPartModel(u32 id) = 0;
  virtual orgl::CResource* GetPartTextures(u32 id) = 0;
  // The rig parameters of rig set n.
  virtual orgl::CResource* GetRigSet(u32 n) = 0;
};

// A colour ramp: up to two textures a custom character's texture set takes
// into its ramp slots.
struct SColourRamp {
  u32 textureCount = 0;
  orgl::S_TEXTURE_BINDING* textures[2] = {};
};
// The store of colour ramps: by a custom record's ramp bytes 66 and 70, or
// by family 0 or 1; null when it holds none.
class IColourRampStore {
 public:
  virtual ~IColourRampStore() = default;
  [[nodiscard]] virtual const SColourRamp* FindRamp(u8 byte66, u8 byte70, const CCharaLookRecord& record) = 0;
  [[nodiscard]] virtual const SColourRamp* FindFamilyRamp(u32 family) = 0;
};

// The custom characters' texture compositor: up to 16 custom records hold
// four composed layers each (0 body, 1 face, 2 and 3 parts), drawn from a
// main texture set, two base sets and overlays.
class IAppearanceCompositor {
 public:
  virtual ~IAppearanceCompositor() = default;
  [[nodiscard]] virtual bool Holds(const CCharaLookRecord& record) = 0;
  // Takes a slot for the record (a held record counts once more).
  virtual void Prepare(const CCharaLookRecord& record) = 0;
  // Hands layer 0-3 over: composed at once inside a frame of its own (none
  // can be begun: nothing is composed), or queued for the frame loop.
  virtual void Compose(const CCharaLookRecord& record, u32 layer, bool now, orgl::CResource* main,
                       orgl::CResource* const (&bases)[2], orgl::CResource* const* overlays, u32 overlayCount) = 0;
  // The composed texture set of layer 0-3; null when the record holds none.
  virtual orgl::CResource* GetComposedTexture(const CCharaLookRecord& record, u32 layer) = 0;
  virtual void Remove(const CCharaLookRecord& record) = 0;
};

struct CharaEffectInputs;

constexpr u32 kEventHideHud = 1u << 0;
constexpr u32 kEventHideWindow = 1u << 1;
constexpr u32 kEventHideCamera = 1u << 2;

// A custom character's parts and colours as its equipment and the scene's
// shaders give them.
class ICustomAppearance {
 public:
  virtual ~ICustomAppearance() = default;
  // Resolves a working copy of a custom character's record in place: the
  // parts its equipped parts put in place or exclude.
  virtual void ResolveParts(CCharaLookRecord* workingCopy) = 0;
  // The colour row a custom character's mesh takes: false when its shader
  // carries no colour controller; else the three colours of the record's
  // skin row (skin shaders) or grey row.
  virtual bool ColourRow(const orgl::S_MODEL_MESH& mesh, const CCharaLookRecord& record, f32 colours[3][4]) = 0;
};

// The pooled bone sets custom characters' body shapes are built in.
class IBodyShapePool {
 public:
  virtual ~IBodyShapePool() = default;
  // The body shape built from the record (null when the pool has none
  // left), and its return.
  virtual SBodyShapeTable* Take(const CCharaLookRecord& record) = 0;
  virtual void Return(SBodyShapeTable* shape) = 0;
};

// The game resource manager's flag word: a player's landed hit clears
// kResourceFlagPlayerHit; the attachments read bit 17, which hides new
// attachments, and bits 8-9, which keep them updating while the body is
// hidden.
class IResourceFlagWord {
 public:
  virtual ~IResourceFlagWord() = default;
  virtual void Set(u32 bits, bool on) = 0;
  [[nodiscard]] virtual u32 Word() = 0;
};

// What holds the players' pads and hides the field's characters, as the
// battle world's frame reads it every frame: the field event manager, the
// field menu, the story sequence, the HUD's timer panels, the events and
// the battle rules' player-resource switch.
class IBattleWorldHolds {
 public:
  virtual ~IBattleWorldHolds() = default;
  // The HUD's event state, a field event window and the battle camera's
  // hold (kEventHide* bits).
  virtual u32 EventHideConditions() = 0;
  // The officer leading the local player's force (null: none).
  virtual const COfficer* LocalForceLeader() = 0;
  // The battle rules' player-resource test the frame context copies.
  virtual bool PlayerResourceSetFlagged() = 0;
  // The field event manager's active entry and its open window.
  virtual bool FieldEventActiveEntry() = 0;
  virtual bool FieldEventWindowOpen() = 0;
  virtual bool FieldMenuShowing() = 0;
  // The story sequence's flag word.
  virtual u64 StorySequenceFlags() = 0;
  // One of the HUD's two timer panels (0, 1) is idle, that is in a state
  // other than 5 or 6; the battle timer runs only while neither is.
  virtual bool HudPanelIdle(u32 panel) = 0;
};

// The running battle's stage as the characters, field objects and attack
// volumes meet it.
class IBattleWorldStage {
 public:
  virtual ~IBattleWorldStage() = default;
  // The ground under a point (terrain, or an object top above it) and its
  // normal; false: none there.
  virtual bool Ground(const orgl::S_FLOAT_VECTOR4& point, f32* height, orgl::S_FLOAT_VECTOR4* normal) = 0;
  // Whether the ground-grid cells (5000-unit cells) of two points are linked.
  virtual bool CellsLinked(i32 ax, i32 az, i32 bx, i32 bz) = 0;
  // The stage sweep of an attack volume; an active one (its hit window
  // holds this frame) also hits the stage object part it meets.
  virtual void SweepAttackVolume(CProjectile* volume, bool active) = 0;
};

// The tables the game loads, as the world reads them: shot records by id
// for follow-up shots, the attack volumes' hit shape table, the effect
// definitions (file 9484), the game colour table and the model table's
// item models. A null table is none.
class IBattleWorldTables {
 public:
  virtual ~IBattleWorldTables() = default;
  [[nodiscard]] virtual const ShotParam* Shot(u16 id) = 0;
  [[nodiscard]] virtual const SHitShapeTable* HitShapes() = 0;
  [[nodiscard]] virtual const CCharaEffectDefinitions* EffectDefinitions() = 0;
  // Entry n of the game colour table the part colour fades run between
  // (entry 0 the neutral start); false: white.
  virtual bool PartColour(u32 index, orgl::S_FLOAT_VECTOR4* out) = 0;
  // Whether the model table holds an item's model.
  [[nodiscard]] virtual bool ItemModelAvailable(i32 modelId) = 0;
};

// The graphics side: the scene root's current view, the effect manager's
// view camera, the views' character post effect, the stage environment's
// extra resource and the graphics context's fences.
class IBattleWorldGraphics {
 public:
  virtual ~IBattleWorldGraphics() = default;
  // The current view's mask, met by the model sets that show in it.
  virtual u32 CurrentViewMask() = 0;
  // The distance from a point to the nearest view camera.
  virtual f32 ViewCameraDistance(const orgl::S_FLOAT_VECTOR4& point) = 0;
  // The character post effect of a view (EPostEffectFront; `variant` for
  // the start only).
  virtual void PostEffectFront(u32 op, u32 view, bool variant) = 0;
  // The resource every part of an attachment of model 319 draws with (null:
  // none).
  virtual orgl::CResource* StageExtraResource() = 0;
  // Returns once the GPU has passed a fence the world recorded.
  virtual void WaitForFence(u64 fence) = 0;
  // The player view `index`'s battle view writes its entry of `entries`.
  virtual void ExportViewParams(SWorldViewParams* entries, u32 index) = 0;
};

// What the session's other libraries answer the world: the online layer's
// status word and session notices, the AI's mount rosters, the battle
// rules' hooks, the effect conditions' outside inputs and the world's event
// scene player (game/event/cutscene, above this library).
class IBattleWorldSession {
 public:
  virtual ~IBattleWorldSession() = default;
  // A session notice to the online partner.
  virtual void SendSessionNotice(u32 kind, u32 value) = 0;
  // The battle rules (game/battle/rules, above this library): a player's
  // force relocated to its character, a unit restored by a player.
  virtual void RelocatePlayerForce(CCharacter* character) = 0;
  virtual void OnPlayerUnitRestored(CCharacter* restorer, CCharacter* unit) = 0;
  // Bit 8, the host's: the player slot of that value takes its hits from
  // the other member's reports, and only the other side's commands take
  // sync values.
  virtual u32 OnlineOptions() = 0;
  // Roster statistics of a player's mount: the rider's mount slot byte and
  // the roster, when the mount's AI command takes roster statistics; false:
  // nothing changes.
  virtual bool MountRoster(const CCharacter& mount, const CCharacter& rider, u32* slot,
                           const CRosterData** roster) = 0;
  // The effect conditions' inputs that only the outside knows (the unit
  // record, the loader's flags, the options); the character's own are
  // already in `out`.
  virtual void FillEffectInputs(const CCharacter& character, CharaEffectInputs* out) = 0;
  // Made with the world (null: none), destroyed with it.
  virtual CCutscenePlayer* CreateEventScenePlayer() = 0;
  virtual void DestroyEventScenePlayer(CCutscenePlayer* player) = 0;
};

struct SBattleWorldServices {
  // ---- the player library. Null: the world makes no players' data, no
  // camera is read or stepped, no shakes or cues, no camera mode.
  IBattleWorldPlayers* players = nullptr;
  // ---- the pads. Null: nothing is read or shaken, 60 frames a second.
  IBattleWorldPads* pads = nullptr;
  // Player cameras, action cameras, AI command flags, HUD sprites of the set
  // pieces; SetPieceHost() asserts it is there.
  IBattleSetPieceHost* setPieces = nullptr;

  // ---- game sound and the effect manager; null plays nothing
  ICharaSoundOutput* sound = nullptr;

  // ---- shots: lookups and launches (null launches nothing)
  IBattleShotServices* shots = nullptr;

  // ---- the field: the forces, HUD, pad and stage the item rules consult
  // (null: the world makes no item field)
  IFieldItemHost* fieldItems = nullptr;

  // ---- the game resource manager: whether a descriptor's models are
  // loaded (null: every model is ready, so no spawn is parked) and the
  // world sub-manager's model table the attachment lists read (null: no
  // attachments)
  IModelLoadQueries* modelQueries = nullptr;
  IAttachmentModelTable* attachmentModels = nullptr;
  // The loaded models, textures and rig sets the visuals are built from;
  // null: nothing is loaded, so no visual can be built.
  ICharaModelResources* modelResources = nullptr;
  // Null: the record's own parts are built and keep the colours their data
  // has.
  ICustomAppearance* customAppearance = nullptr;
  // Null: no pool, so custom characters keep the model's proportions.
  IBodyShapePool* bodyShapes = nullptr;
  // The custom characters' compositor; null: none, so custom characters
  // wear their parts' own texture sets.
  IAppearanceCompositor* appearanceCompositor = nullptr;
  // The loaded data sets (action records, transitions, id lists, action
  // effect tables) and motion packs the characters run on; null: no
  // character has actions or motions.
  ICharacterDataTables* characterTables = nullptr;
  // The game data's person and chara tables the model descriptors of
  // spawns are built from (BuildModelDescriptor); null: no descriptor.
  IModelDescriptorSources* modelDescriptors = nullptr;

  // ---- the AI commands. Null: no characters, officers or persons, every
  // target too far and every player near, nothing moves toward a target;
  // no player bits, flags, option byte, level limit, troop kind, night
  // units, combo ability or voice pitch, index 999, no state
  // (0xFFFFFFFF), all priorities equal, group unit flags 0x200, and
  // nothing is written.
  IAiCommandTargets* aiTargets = nullptr;
  IAiCommandRecords* aiRecords = nullptr;

  // ---- the stage. Null: the ground is the point's own height, straight
  // up; every pair of cells is linked for hits and none for target claims
  // in a battle; volumes are not swept against the stage.
  IBattleWorldStage* stage = nullptr;
  // ---- the loaded tables. Null: no follow-up shots, no hit shapes, no
  // effect definitions, part colours white, every item model there.
  IBattleWorldTables* tables = nullptr;
  // ---- the graphics side. Null: every view, the camera near, no post
  // effect, no extra resource, nothing to wait on.
  IBattleWorldGraphics* graphics = nullptr;
  // ---- the session's libraries. Null: status word 0 and no notices,
  // mounts keep their statistics, no rules' hooks, the effect inputs keep
  // their defaults (no unit record, nothing loading), no event scene player.
  IBattleWorldSession* session = nullptr;

  // The game resource manager's flag word. Null: nothing is set and the
  // word reads 0.
  IResourceFlagWord* resourceFlags = nullptr;
  // The colour ramps a custom character's ramp slots take; null: none.
  IColourRampStore* colourRamps = nullptr;

  // ---- what holds the pads and hides the characters. Null: nothing hides
  // or holds (sequence flags 0), no local force leader, not flagged, and no
  // HUD, so both timer panels are busy.
  IBattleWorldHolds* holds = nullptr;
};
extern SBattleWorldServices g_BattleWorldServices;
