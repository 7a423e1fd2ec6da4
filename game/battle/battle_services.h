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
struct ShotParam;
namespace orgl {
class CModelData;
class CResource;
struct S_MODEL_MESH;
struct S_TEXTURE_BINDING;
}  // namespace orgl

// The player library (game/battle/player) sits above this one: the world
// makes its players' data through these. Unset: the world makes none.
struct SWorldPlayerDataHooks {
  bool (*create)(orgl::IMemoryAllocator* allocator, i32 playerCount, u32 viewCount) = nullptr;
  void (*destroy)() = nullptr;
  // A player's camera takes its new character (null: the cameras stay).
  void (*attachCharacter)(u32 slot, const CCharacter* character, u32 snap) = nullptr;
  // The frame's camera step of each player with a view (the world's timer
  // update): `cameraInput` the cameras, `playerViews` the views.
  void (*updateCameras)(f32 scaledStep, f32 stepSeconds, bool cameraInput, bool playerViews) = nullptr;
};

// One player's pad as the command read takes it: game-button words and
// sticks (about -1..1, y up positive).
struct SCharaPadSample {
  u32 held = 0;
  u32 pressed = 0;
  f32 leftX = 0.0f, leftY = 0.0f;
  f32 rightX = 0.0f, rightY = 0.0f;
};

// What the behaviour frame asks of the parts above the battle library (the
// player data, the pads); unset members are skipped.
struct SCharaFrameHooks {
  void (*requestViewShake)(u32 player, u32 kind, f32 frames, f32 strength, u32 priority) = nullptr;
  i32 (*playerCameraMode)(u32 player) = nullptr;
  // Player 0's camera takes the character's action cue (it looks the cue record up).
  void (*postActionCue)(CCharacter* character) = nullptr;
  void (*setPadVibration)(u32 pad, u32 motor, u32 frames, f32 strength) = nullptr;
  u32 (*frameMode)() = nullptr;  // the flow's frame mode; 2: 30 frames a second; unset: 60
  // False when the pad or the camera cannot be read; nothing is read then.
  bool (*readPad)(u32 pad, SCharaPadSample* out) = nullptr;
  bool (*getPlayerCamera)(u32 player, orgl::S_FLOAT_MATRIX44* out) = nullptr;
  // The battle rules' hooks (game/battle/rules, above this library): a
  // side's kill tally, a player's force relocated to its character, the local
  // player's action for the online partner, a unit restored by a player.
  void (*addSideKillCount)(u32 side, u32 n) = nullptr;
  void (*relocatePlayerForce)(CCharacter* character) = nullptr;
  void (*notifyPlayerAction)(CCharacter* character) = nullptr;
  void (*onPlayerUnitRestored)(CCharacter* restorer, CCharacter* unit) = nullptr;
  // A session notice to the online partner (unset: none is sent).
  void (*sendSessionNotice)(u32 kind, u32 value) = nullptr;
  // The character post effect of a view (EPostEffectFront; `variant` for
  // the start only) (unset: none).
  void (*postEffectFront)(u32 op, u32 view, bool variant) = nullptr;
};
enum EPostEffectFront : u32 {
  ePEF_START = 0,
  ePEF_RESET = 1,
  ePEF_END = 2,
  ePEF_STOP = 3,
};

// Roster statistics of a player's mount: the rider's mount slot byte and the
// roster, when the mount's AI command takes roster statistics (the commands
// are game/ai's, above this library). Null or false: nothing changes.
using MountRosterFn = bool (*)(const CCharacter& mount, const CCharacter& rider, u32* slot,
                               const CRosterData** roster);

// The AI commands (game/ai, above this library) as the character reads and
// writes them; unset members read as no character, no player bits and
// store nothing.
// The game resource manager's flag bit a player's landed hit clears.
constexpr u32 kResourceFlagPlayerHit = 1u << 23;

struct SAiCommandAccess {
  CCharacter* (*character)(const CAiCommand* command) = nullptr;
  // The character of the command's current target (unset or none: null).
  CCharacter* (*targetCharacter)(const CAiCommand* command) = nullptr;
  // Flag bits 0-2: the player (side) the command belongs to.
  u32 (*playerBits)(const CAiCommand* command) = nullptr;
  void (*setSyncValue)(CAiCommand* command, u16 value) = nullptr;
  // The person record of the command's unit (null: none).
  const void* (*person)(const CAiCommand* command) = nullptr;
  // The smaller of the command's two priorities, which decides between
  // neighbours of equal weight in the separation (unset: all equal).
  f32 (*separationPriority)(const CAiCommand* command) = nullptr;
  // The character of the second command the command links to (unset: none).
  CCharacter* (*linkedCharacter)(const CAiCommand* command) = nullptr;
  // The officer record of the command's group (unset or null: none).
  const COfficer* (*officer)(const CAiCommand* command) = nullptr;
  // Starts the command over (its route, target and work record) for a
  // character that came back or changed its action tables (unset: kept).
  void (*reset)(CAiCommand* command) = nullptr;
  // The command's flag word and its group record's (unset: 0).
  u64 (*flags)(const CAiCommand* command) = nullptr;
  u64 (*troopFlags)(const CAiCommand* command) = nullptr;
  // Squared distance from the command's character to its target's (unset
  // or no target: too far for any range).
  f32 (*targetDistanceSq)(const CAiCommand* command) = nullptr;
  // The command turns on `attacker`'s force for `seconds` (unset: kept).
  void (*followAttacker)(CAiCommand* command, const CAiCommand* attacker, f32 seconds) = nullptr;
  // A group leader's hit is marked on its officer record: the troop-hurt
  // bit, or with `playable` the playable leader's bit of a player or
  // playable officer (unset: nothing).
  void (*markLeaderHit)(CAiCommand* command, bool playable) = nullptr;
  // The maximum-level byte of the command's unit record: how far the
  // attack level rises in battle (unset or no unit record: 0).
  u32 (*levelLimit)(const CAiCommand* command) = nullptr;
  // The position of the work record's target, which a handed-over command
  // moves toward; false (out untouched) without one or when unset.
  bool (*moveTarget)(const CAiCommand* command, orgl::S_FLOAT_VECTOR4* out) = nullptr;
  // The kind of the command's group record (unset or none: 0; 3 keeps the
  // character shown through events).
  u32 (*troopKind)(const CAiCommand* command) = nullptr;
  // The command's index in the command table (unset: 999, none); a hit
  // record names its attacker's command by it.
  u16 (*index)(const CAiCommand* command) = nullptr;
  // The command's option byte; bits 2-5 mark its hits (unset: 0).
  u8 (*optionByte)(const CAiCommand* command) = nullptr;
  // Whether the command's unit fights better at night (unset: none does).
  bool (*nightUnit)(const CAiCommand* command) = nullptr;
  // The highest value of the command's combo ability slots (kind 12)
  // (unset: 0).
  u32 (*comboAbility)(const CAiCommand* command) = nullptr;
  // The leader character of a force (unset or none: null).
  CCharacter* (*forceLeader)(u32 force) = nullptr;
  // The smaller of the command's squared distances to the two player
  // characters, for the sounds' distance cut (unset: near, nothing is cut).
  f32 (*nearestPlayerDistanceSq)(const CAiCommand* command) = nullptr;
  // The signed voice-pitch byte of the command's unit record, in hundredths
  // of an octave (unset or no unit record: 0).
  i32 (*voicePitch)(const CAiCommand* command) = nullptr;
  // The command's AI state id for the game mode (unset: none, 0xFFFFFFFF).
  u32 (*stateId)(const CAiCommand* command) = nullptr;
  // The flag word of the unit record of the command's group (unset: 0x200,
  // the flag that keeps the plain look bone).
  u32 (*groupUnitFlags)(const CAiCommand* command) = nullptr;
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

// The effect conditions' inputs that only the outside knows (the unit
// record, the loader's flags, the options); the character's own are
// already in `out`.
struct CharaEffectInputs;
using CharaEffectInputsFn = void (*)(const CCharacter& character, CharaEffectInputs* out);

// Shot records by id for follow-up shots.
using ShotLookupFn = const ShotParam* (*)(u16 id);
// The stage sweep of an attack volume; an active one (its hit window holds
// this frame) also hits the stage object part it meets.
using AttackVolumeStageSweepFn = void (*)(CProjectile* volume, bool active);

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

struct SBattleWorldServices {
  // ---- the player library: players' data, cameras and pads
  SWorldPlayerDataHooks playerData;
  SCharaFrameHooks frame;
  // Player cameras, action cameras, AI command flags, HUD sprites of the set
  // pieces; SetPieceHost() asserts it is there.
  IBattleSetPieceHost* setPieces = nullptr;

  // ---- game sound and the effect manager; null plays nothing
  ICharaSoundOutput* sound = nullptr;

  // ---- shots: lookups and launches (null launches nothing) and the
  // follow-up lookup (null: no follow-up)
  IBattleShotServices* shots = nullptr;
  ShotLookupFn shotLookup = nullptr;

  // ---- the field: the forces, HUD, pad and stage the item rules consult
  // (null: the world makes no item field), the nearest view camera (null:
  // near), the stage's ground (null: the point's own height, straight up),
  // whether the model table holds an item's model (null: every model)
  IFieldItemHost* fieldItems = nullptr;
  f32 (*fieldCameraDistance)(const orgl::S_FLOAT_VECTOR4& point) = nullptr;
  bool (*fieldGround)(const orgl::S_FLOAT_VECTOR4& point, f32* height, orgl::S_FLOAT_VECTOR4* normal) = nullptr;
  bool (*fieldItemModelAvailable)(i32 modelId) = nullptr;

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
  // The current view's mask, met by the model sets that show in it; null:
  // every view (the scene root's current battle view is not built).
  u32 (*currentViewMask)() = nullptr;

  // ---- the AI commands, the online session and the stage
  SAiCommandAccess aiCommands;
  MountRosterFn mountRoster = nullptr;
  // The online layer's status word (bit 8, the host's: the player slot of
  // that value takes its hits from the other member's reports, and only the
  // other side's commands take sync values); null: 0.
  u32 (*onlineOptions)() = nullptr;
  // Whether the ground-grid cells (5000-unit cells) of two points are
  // linked; null: every pair is.
  bool (*cellsLinked)(i32 ax, i32 az, i32 bx, i32 bz) = nullptr;
  // Null: volumes are not swept against the stage.
  AttackVolumeStageSweepFn stageSweep = nullptr;

  // ---- tables the game loads: the hit shape table of the attack volumes
  // and the effect definitions (file 9484); null or an empty answer: none
  const SHitShapeTable* (*hitShapes)() = nullptr;
  // The game resource manager's flag word. Null: nothing is set and the
  // word reads 0.
  IResourceFlagWord* resourceFlags = nullptr;
  // The stage environment's extra resource, which every part of an
  // attachment of model 319 draws with; null (or a null answer): none.
  orgl::CResource* (*stageExtraResource)() = nullptr;
  // The colour ramps a custom character's ramp slots take; null: none.
  IColourRampStore* colourRamps = nullptr;
  const CCharaEffectDefinitions* (*effectDefinitions)() = nullptr;
  // Null: those inputs keep their defaults (no unit record, nothing loading).
  CharaEffectInputsFn effectInputs = nullptr;
  // Entry n of the game colour table the part colour fades run between
  // (entry 0 the neutral start); false or null: white.
  bool (*partColour)(u32 index, orgl::S_FLOAT_VECTOR4* out) = nullptr;

  // ---- what holds the pads and hides the characters. Null: nothing hides
  // or holds (sequence flags 0), no local force leader, not flagged, and no
  // HUD, so both timer panels are busy.
  IBattleWorldHolds* holds = nullptr;

  // ---- the graphics context: returns once the GPU has passed a fence the
  // world recorded (null: nothing to wait on)
  void (*waitForFence)(u64 fence) = nullptr;

  // ---- the world's event scene player (game/event/cutscene, above this
  // library): made with the world, destroyed with it (unset: none)
  CCutscenePlayer* (*createEventScenePlayer)() = nullptr;
  void (*destroyEventScenePlayer)(CCutscenePlayer* player) = nullptr;
};
extern SBattleWorldServices g_BattleWorldServices;
