#pragma once
// The battle's parameter files (archive ids 9468-9485): read whole once at
// start, converted in place (frames to seconds, degrees to radians, second
// table ids moved past 5000) and looked up by id for the whole run. Every
// file is checked against its size before it is converted or read: a file
// whose records do not fit is refused and stays unloaded.
#include <cstddef>
#include <span>
#include <type_traits>

#include "engine/core/memory.h"
#include "game/battle/character_hits.h"
#include "platform/types.h"

struct S_UNIT_REQUEST;

constexpr u16 kBattleNoId = 65535;
// Shot and timeline ids from here on address the second table.
constexpr u32 kSecondShotTableBase = 5000;

// One shot kind (208 bytes). Times are seconds and angles radians after load.
struct ShotParam {
  static constexpr size_t kSize = 208;

  // Launch flags C (bits 0-31) and flags D (bits 32-63) as one word.
  bool Has(u32 bit) const { return bit < 32 ? ((flagsC >> bit) & 1u) != 0 : bit < 64 && ((flagsD >> (bit - 32)) & 1u) != 0; }
  u16 StatusValue() const { return ownerLifeGain; }
  u16 ReactionType() const { return reactionType; }
  u64 Flags() const { return u64{flagsC} | (u64{flagsD} << 32); }
  void SetFlags(u64 flags) {
    flagsC = static_cast<u32>(flags);
    flagsD = static_cast<u32>(flags >> 32);
  }
  // Presentation flags A and B as one word (the hit window's header).
  u64 WindowFlags() const { return u64{flagsA} | (u64{flagsB} << 32); }

  u32 flagsA = 0;  // presentation flags, read by the projectile's set-up
  u32 flagsB = 0;
  u16 ownerLifeGain = 0;  // +8: percent of the owner's maximum life (flags C bit 24); the hit value; the status parameter
  u16 reactionType = 0;   // +10: of its hits (10, 11 reaction hits; 3, 11 carry elements)
  u8 reserved12[4] = {};
  f32 activeFrom = 0;   // +16, seconds; also the start of the stage-hit window
  f32 activeUntil = 0;  // +20
  f32 timeC = 0;        // +24; -1 for none (999 frames or more in the file)
  u8 reserved28[40] = {};
  f32 timeD = 0;  // +68
  u8 reserved72[4] = {};
  f32 timeE = 0;  // +76
  u8 reserved80[4] = {};
  f32 timeF = 0;  // +84
  u8 reserved88[4] = {};
  f32 timeG = 0;   // +92
  u32 flagsC = 0;  // launch flags
  u32 flagsD = 0;  // bit 0: no hit window
  u16 startPositionMode = 0;  // 0: the launch position is the start position; also the volume shape (0 sphere, else capsule)
  u8 reserved106[2] = {};
  f32 volumeRadius = 0;  // +108, the projectile's first volume radius
  f32 volumeLength = 0;  // +112
  f32 radiusGrowth = 0;  // +116, per 1/60 s
  f32 lengthGrowth = 0;  // +120
  f32 yaw = 0;    // +124, radians after load
  f32 pitch = 0;  // +128
  f32 roll = 0;   // +132
  f32 offsetForward = 0;
  f32 offsetUp = 0;
  f32 offsetSide = 0;
  f32 speed = 0;  // +148
  f32 forwardAcceleration = 0;  // +152
  f32 gravity = 0;  // +156
  f32 lateralAcceleration = 0;  // +160
  f32 lifetime = 0;             // +164
  u16 followUpShotId = 65535;   // +168, 65535 none
  u16 volleyCount = 1;          // +170
  u16 spreadPattern = 0;        // +172, 0-4
  u8 reserved174[2] = {};
  f32 spread = 0;               // +176; an angle for patterns 1-3, a distance otherwise
  u16 effectId = 65535;         // +180
  u16 flightSound = 65535;      // +182, bank in the high byte; 65535 none
  u16 volumeShapeId = 0;        // +184
  u16 projectileKind = 65535;   // +186, the prop-model row 0-5; 6 and above plain
  u8 reserved188[2] = {};
  u16 attackTag = 65535;        // +190, 65535 none
  u16 ownerHoldFrames = 65535;  // +192, the owner's hold (guard restore) time; 65535 none
  u16 statusKind = 65535;       // +194, 1-57; 65535 none
  u8 reserved196[8] = {};
  u32 shotId = 0;  // +204, written at load
};
static_assert(sizeof(ShotParam) == ShotParam::kSize && offsetof(ShotParam, timeC) == 24 &&
              offsetof(ShotParam, ownerLifeGain) == 8 && offsetof(ShotParam, reactionType) == 10 &&
              offsetof(ShotParam, timeD) == 68 && offsetof(ShotParam, flagsC) == 96 &&
              offsetof(ShotParam, volumeRadius) == 108 && offsetof(ShotParam, yaw) == 124 &&
              offsetof(ShotParam, lifetime) == 164 && offsetof(ShotParam, spread) == 176 &&
              offsetof(ShotParam, attackTag) == 190 && offsetof(ShotParam, statusKind) == 194 &&
              offsetof(ShotParam, shotId) == 204);
static_assert(std::is_trivially_copyable_v<ShotParam> && std::is_standard_layout_v<ShotParam>);

struct ShotTimelineSlot {
  u16 boneId;      // launch bone
  u16 appendedId;  // slot 0: the timeline appended to this one; 65535 after load
  f32 start;       // seconds of motion time
  f32 interval;    // seconds; -1: every later shot of the slot is due at once
  u16 maxShots;
  u16 shotId;  // 65535: empty
};
static_assert(sizeof(ShotTimelineSlot) == 16);

// The timed shots of an action: three groups of five slots, then 16 bytes
// the launch code does not read.
struct ShotTimeline {
  static constexpr u32 kSlots = 15;
  ShotTimelineSlot slots[kSlots];
  u8 reserved[16];
};
static_assert(sizeof(ShotTimeline) == 256);

// Action parameter record (file 9474, 96 bytes). Angles at 8, 12, 16, 32,
// 40, 44, 48 and 64 are radians after load (65534 or more: no value);
// times at 72, 76 and 80 are seconds.
// The player data reads the file as its camera-request table
// (`SCameraRequestEntry`).
struct ActionParamRecord {
  static constexpr u32 kSize = 96;
  u8 bytes[kSize];
  f32 GetF32(u32 offset) const;
};

// Effect offset record (file 9483, 64 bytes), read by the effect component.
struct EffectOffsetRecord {
  u16 effectId;  // 65535 none
  u16 reserved2;
  f32 param4;
  f32 translation[3];  // +8
  f32 rotation[3];     // +20, radians after load
  f32 scale[3];        // +32
  f32 params[3];       // +44
  u8 reserved56[4];
  u8 hasTransform;  // +60: 1 unless scale 1, rotation 0 and translation 0
  u8 paramsSet;     // +61: 1 when +44, +48, +52 and +4 are all 0 or more
  u8 reserved62[2];
};
static_assert(sizeof(EffectOffsetRecord) == 64 && offsetof(EffectOffsetRecord, hasTransform) == 60);

// Model entry (file 9475, 32 bytes).
struct ModelEntry {
  static constexpr u32 kVariants = 5;
  static constexpr u8 kFlagDisabled = 0x1;
  i16 entryId;
  u8 reserved2[14];
  u8 flags;  // +16
  u8 reserved17[3];
  i16 models[kVariants];  // +20; a negative variant 0 makes the entry unusable
  u8 reserved30[2];
};
static_assert(sizeof(ModelEntry) == 32 && offsetof(ModelEntry, models) == 20);

// Model-set parameters (file 9485, 112 bytes).
struct ModelSetParams {
  // flags: every rule that reads the word uses these names.
  static constexpr u32 kFlagSupportRig = 1u << 3;  // the model has its own support-joint rig
  static constexpr u32 kFlagLargeModel = 1u << 8;
  // Talks; the pose is layered, the own rig applies in every game mode and
  // action, and the model scales by its id's height.
  static constexpr u32 kFlagVoiceDisplay = 1u << 10;  // a played voice may switch the model's display mode
  static constexpr u32 kFlagTalks = 1u << 11;
  static constexpr u32 kFlagColourVariant = 1u << 12;
  static constexpr u32 kFlagKind9 = 1u << 13;     // in game mode 3 a spawn of kind 0 takes kind flag 9
  static constexpr u32 kFlagSlowGaits = 1u << 14;  // the stick gaits of motion modes 30, 32 and 34 run slower
  static constexpr u32 kFlagTallBody = 1u << 15;  // the height ratio is to body class 4, not 2
  u8 category;  // the model category of a character of this model id
  u8 reserved1[31];
  u32 flags;  // +32
  u8 reserved36[76];
};
static_assert(sizeof(ModelSetParams) == 112);

// The record by which the game resource manager loads a character model.
struct ModelDescriptor {
  enum : u8 { eSOURCE_MODEL_ID, eSOURCE_MODEL_INFO, eSOURCE_MODEL_INFO_RECORD, eSOURCE_CUSTOM, eSOURCE_SPECIAL };
  u64 request = 0;
  u16 modelId = 0;
  u16 motionSet = 0;
  i16 variant = 0;
  u8 bodyClass = 0;  // 0-11; 2 for a custom character
  u8 sourceKind = 0;
  u8 group = 0;
  u8 colour = 0;
  u8 customIndex = 0;
  u8 tableIndex = 0;
  u8 ready = 0;
  u8 filled = 0;
  u16 playerSlot = 0;
  u8 personFlag = 0;
  const void* record = nullptr;  // custom record or model-info entry
};

// What the descriptors ask the game resource manager.
class IModelLoadQueries {
 public:
  virtual ~IModelLoadQueries() = default;
  virtual bool IsModelLoaded(u32 modelId, u32 variant) = 0;
  virtual bool AreModelPartsLoaded(u32 group, u32 modelId, u32 colour, u32 customIndex) = 0;
  // Starts or checks the load of a custom character: its record, or without
  // one the built-in record `number`; true when ready.
  virtual bool RequestCharacter(const void* record, u32 number) = 0;
  // Queues a load command of the resource loader for a parked character's
  // models (`words` as the loader reads them); false, nothing queued, while
  // the loader is busy with a command or there is none.
  virtual bool RequestModelLoad(u32 /*commandKind*/, const i64* /*words*/, u32 /*count*/) = 0;
  // Queues a release command of the resource loader for a released
  // character's models, behind what is queued; dropped without a loader.
  virtual void QueueModelRelease(u32 /*commandKind*/, const i64* /*words*/, u32 /*count*/) = 0;
  // Whether the resource loader still holds a load or release command of a
  // unit of creation kind 0 (16, 17: first word 0, second the model id or
  // third the type), or of a model-info unit's models (14, 15: group, model
  // id, colour and custom index), words as the character pushes them.
  virtual bool IsUnitLoadQueued(i64 /*modelId*/, i64 /*type*/) = 0;
  virtual bool AreUnitModelsQueued(i64 /*group*/, i64 /*modelId*/, i64 /*colour*/, i64 /*customIndex*/) = 0;
};

struct AttachmentEntry;

class CBattleParamTables {
 public:
  enum EFile : u32 {
    eCOMMON,           // 9468
    eMODEL_SETS,       // 9485
    ePROJECTILE_JOBS,  // 9469
    eSHOTS,            // 9470
    eSHOTS_2,          // 9472
    eTIMELINES,        // 9471
    eTIMELINES_2,      // 9473
    eACTION_PARAMS,    // 9474
    eMODEL_ENTRIES,    // 9475
    eATTACHMENTS,      // 9476
    eEFFECT_OFFSETS,   // 9483
    eSPAWNS,           // 9477
    eRESOURCE_TABLE_B, // 9479
    eCONSTANTS,        // 9480
    eSOUNDS,           // 9481
    eRESOURCE_TABLE_A, // 9478
    eSPARE,            // released with the others, never loaded here
    eFILE_COUNT
  };
  static constexpr u32 kHeaderSize = 16;
  static constexpr u32 kMaxCollectedEntries = 8;

  // Archive file id of a slot, in load order (0 for the spare slot).
  static u32 GetFileId(EFile file);

  // Files load into the file allocator, else the file heap, else (both
  // null) the file source's own heap.
  u32 Init(orgl::IMemoryAllocator* fileAllocator, orgl::IMemoryAllocator* fileHeap);
  // Loads and converts every file in order; false at the first that is
  // missing or malformed (that one stays unloaded, the earlier ones loaded).
  // Loaded files are released first, so nothing is converted twice.
  [[nodiscard]] bool Load();
  void Release();
  ~CBattleParamTables() { Release(); }

  bool IsLoaded(EFile file) const { return m_files[file].data != nullptr; }
  // The archive id of the file the last Load stopped at; 0 when it loaded them all.
  u32 GetFailedFileId() const { return m_failedFileId; }
  // The header's record count; checked against the size only for the files
  // whose record size is known here.
  u32 GetRecordCount(EFile file) const { return m_files[file].count; }
  // The file's bytes whole (for the tables other subsystems read); null when
  // not loaded.
  const u8* GetFileData(EFile file, u32* size) const;

  // Null for an id past its table (or 65535).
  const ShotParam* GetShotParam(u32 shotId) const;
  // The hit timing of a shot record of the tables (its head, decoded once
  // at load); null for a record the tables do not hold.
  const AttackData* GetShotHitTiming(const ShotParam* shot) const;
  // The yaw of a record, which every live projectile of it turns by;
  // nothing for an id past its table.
  void SetShotYaw(u32 shotId, f32 yaw);
  // Ids past the second table give its last record; null past the first
  // table or when the table is empty.
  ShotTimeline* GetShotTimeline(u32 id);
  const ShotTimeline* GetShotTimeline(u32 id) const;
  // Appends the slots of timeline `extra` to the empty tail of `id`, once.
  void AppendShotTimeline(u32 id, u32 extra);
  // The common record (file 9468, after its header); null when the file has
  // no bytes past the header.
  const u8* GetCommonRecord(u32* size = nullptr) const;
  const ModelSetParams* GetModelSetParams(u32 n) const;
  const ActionParamRecord* GetActionParams(u32 n) const;
  const EffectOffsetRecord* GetEffectOffset(u32 n) const;
  // Every effect offset record (file 9483), in file order.
  std::span<const EffectOffsetRecord> GetEffectOffsets() const;

  // Up to 8 usable model entries of `entryId`, in file order.
  u32 CollectModelEntries(u32 entryId, const ModelEntry* out[kMaxCollectedEntries]) const;
  // The same entries read as attachment entries (decoded once at load, so the
  // pointers live as long as the tables); entry i matches model entry i.
  u32 CollectAttachmentEntries(u32 entryId, const AttachmentEntry* out[kMaxCollectedEntries]) const;

 private:
  struct SFile {
    u8* data = nullptr;
    u32 size = 0;
    u32 count = 0;
  };
  template <typename T>
  T* Record(EFile file, u32 index) const {
    const SFile& f = m_files[file];
    return index < f.count ? reinterpret_cast<T*>(f.data + kHeaderSize + u64{index} * sizeof(T)) : nullptr;
  }
  [[nodiscard]] bool LoadFile(EFile file);
  [[nodiscard]] bool DecodeAttachmentEntries(orgl::IMemoryAllocator* heap);
  [[nodiscard]] bool DecodeShotHitTimings(orgl::IMemoryAllocator* heap);
  // Whether model entry i takes part in a collection of `entryId`.
  bool IsCollected(u32 i, u32 entryId) const;

  orgl::IMemoryAllocator* m_fileAllocator = nullptr;
  orgl::IMemoryAllocator* m_fileHeap = nullptr;
  orgl::IMemoryAllocator* m_loadedInto = nullptr;
  SFile m_files[eFILE_COUNT];
  AttachmentEntry* m_attachmentEntries = nullptr;  // one per model entry, from the files' heap
  AttackData* m_shotHitTimings[2] = {};  // one per shot record of each table, from the files' heap
  u32 m_failedFileId = 0;
};

// The tables of the run: the game resource manager's world sub-manager
// makes them at its start-up, puts them here and takes them out at its end.
extern CBattleParamTables* g_pBattleParamTables;
// Tables made from `allocator` and loaded; null (nothing left made) when
// memory runs out or a file is missing or malformed.
[[nodiscard]] CBattleParamTables* MakeBattleParamTables(orgl::IMemoryAllocator* allocator,
                                                        orgl::IMemoryAllocator* fileAllocator,
                                                        orgl::IMemoryAllocator* fileHeap);
// Frees tables made from `allocator`; null does nothing.
void FreeBattleParamTables(orgl::IMemoryAllocator* allocator, CBattleParamTables* tables);
// The archive id of the file the last failed make stopped at; 0 when the
// last make loaded every file (or ran out of memory first).
u32 GetBattleParamTablesFailure();

// The model of a collected entry for a variant: variant 5 and 65533-65535
// take variant 0; models 1437 and 1438 trade places.
i32 GetModelEntryModelId(u32 slot, u32 variant, const ModelEntry* const entries[CBattleParamTables::kMaxCollectedEntries]);
// Every model entry of the descriptor's motion set loaded for its variant
// (true when it has none).
bool AreModelEntriesLoaded(const CBattleParamTables& tables, const ModelDescriptor& descriptor,
                           IModelLoadQueries& queries);
// By source kind; false for a kind without a load test.
bool IsModelDescriptorLoaded(const ModelDescriptor& descriptor, IModelLoadQueries& queries);

// A chara's model record (28 bytes): its kind, then up to 13 model ids.
struct SModelCharaRecord {
  enum : i16 { eKIND_MODEL, eKIND_NONE, eKIND_MODEL_INFO, eKIND_SPECIAL, eKIND_FIXED };
  static constexpr u32 kModels = 13;
  i16 kind;
  u16 models[kModels];
};
static_assert(sizeof(SModelCharaRecord) == 28);

// What a person record says about its model.
struct SPersonModelFacts {
  u16 charaId = 0;
  u8 bodyClass = 0;    // byte 39 of its entry
  bool personFlag = false;  // bit 2 of its first byte
  u8 modelChoice = 0;  // byte 35
  i32 personIndex = -1;
  u16 motionSet = 0;   // its folded kind
  u16 weaponClass = 0;
};

// The game data and the resource manager's tables the descriptors are built
// from; the game resource manager's side answers them.
class IModelDescriptorSources {
 public:
  virtual ~IModelDescriptorSources() = default;
  // False when the record is not a person of the person table.
  virtual bool GetPersonFacts(const void* personRecord, SPersonModelFacts* out) = 0;
  virtual bool GetPersonFactsById(u32 personId, SPersonModelFacts* out) = 0;
  // Null for a chara without a model record.
  virtual const SModelCharaRecord* GetCharaRecord(u32 charaId) = 0;
  virtual u16 GetCharaModelId(u32 chara) = 0;
  virtual u8 GetTableColour(u32 tableIndex) = 0;
  virtual u32 GetModelSetFlags(u32 modelId) = 0;
  virtual bool ModelInfoHasFlags(u32 modelId, u32 flags) = 0;
  virtual const void* GetPersonModelInfo(const void* personRecord) = 0;
  // The chara table's fixed models: 0 for chara 59, 1 for chara 398.
  virtual u16 GetFixedModelId(u32 which) = 0;
  // In game mode 0 with battle flag bit 46: the equipped item's weapon
  // class, and the bit cleared; false otherwise.
  virtual bool TakeEquippedWeaponClass(u16* out) = 0;
  // The weapon kind of a unit's custom record (custom) or of the built-in one.
  virtual u16 GetCustomWeaponKind(u32 unit, bool custom) = 0;
  virtual const void* GetUnitCustomRecord(u32 unit) = 0;
  // The alternative-model mode: playable charas show their own models.
  virtual bool IsAltModelMode() = 0;
};

// Fills the descriptor for a person record; false for a chara kind without
// a model (and for an unknown person or chara).
[[nodiscard]] bool BuildModelDescriptor(ModelDescriptor* descriptor, const void* personRecord, u32 tableIndex,
                                        u32 playerSlot, IModelDescriptorSources& sources);
// The unit request of a unit (person) record, as the game resource manager
// requests it: the model descriptor of descriptor table 1934 in the unit
// request's layout (descriptor source kinds are the request kinds). False,
// `out` untouched, for an unknown person or chara and for a chara kind that
// gives no model.
[[nodiscard]] bool BuildUnitRequest(S_UNIT_REQUEST* out, const void* unitRecord, IModelDescriptorSources& sources);
// Fills the descriptor for person `personId` of unit `unit` (69: the custom
// character); returns 1.
u32 BuildPersonModelDescriptor(ModelDescriptor* descriptor, u32 unit, u32 personId, i16 variant, bool custom,
                               IModelDescriptorSources& sources);
