#pragma once
// What the talk scene keeps beside its cast: the view of its person, motion
// pool and layout tables with the height and placement queries, the layout
// files of a place whose records register the place's persons and spawn its
// props, the person-id lists, one cycle of the model-update system and the
// packed block layouts' tail accessor.
//
// Every table and layout file is outside bytes: a u32 record count, 12 bytes
// not read, then the records from byte 16. A count whose records do not fit
// the bytes refuses the table (or fails the load); queries past a table's
// records find nothing. Main thread only.
#include "engine/core/maths.h"
#include "platform/types.h"

namespace orgl {
class IMemoryAllocator;
}
struct CCharaLookRecord;

#pragma pack(push, 1)

// The person table's record (52 bytes).
struct STalkPersonRecord {
  static constexpr u16 kNoVariant = 65535;
  u16 person;
  u16 stances[4];  // motion-pool entry of each person state 0-3
  u8 reserved10[4];
  u16 propVariant;  // visual variant of the person's props; kNoVariant none
  f32 heights[3];   // height offset: ordinary, state 2, state 3
  u8 reserved28[24];
};
static_assert(sizeof(STalkPersonRecord) == 52);

// A motion pool entry (10 bytes): values 2-4 are the idle motion and two alternates.
struct STalkMotionEntry {
  u16 values[5];
};
static_assert(sizeof(STalkMotionEntry) == 10);

// A layout entry of the person table (8 bytes); yaw in degrees.
struct STalkLayoutEntry {
  i16 yaw, x, y, z;
};
static_assert(sizeof(STalkLayoutEntry) == 8);

// A layout file's record (48 bytes); yaw in degrees.
struct STalkLayoutRecord {
  static constexpr u32 kKindProp = 0;
  u32 kind;  // 0 prop; other kinds are skipped
  u32 person;
  i32 x, y, z;
  i32 yaw;
  u8 reserved24[24];
};
static_assert(sizeof(STalkLayoutRecord) == 48);

#pragma pack(pop)

constexpr u32 kTalkTableHeaderSize = 16;

// The state a person is in (the talk motion sets' variant, 0-3).
class ITalkPersonStates {
 public:
  virtual u32 GetPersonState(u32 person) = 0;

 protected:
  ~ITalkPersonStates() = default;
};

class CTalkPersonTable {
 public:
  enum ETable : u32 {
    ePERSONS,            // 52-byte person records
    eCHARACTER_EXTRAS,   // 18 bytes
    eMOTION_POOL,        // 10 bytes
    eLAYOUT_ENTRIES,     // 8 bytes
    eUNREAD,             // not read here: only its header is checked
    ePLACES,             // 28 bytes
    eTALKS,              // 24 bytes
    eCAMERA_ANGLES,      // 16 bytes
    eTABLE_COUNT
  };
  static constexpr u32 kRecordSizes[eTABLE_COUNT] = {52, 18, 10, 8, 0, 28, 24, 16};
  // The archive file of each table, in the order Load reads them.
  static constexpr u32 kFileIds[eTABLE_COUNT] = {14972, 14971, 14973, 14975, 14974, 14969, 14970, 14976};

  CTalkPersonTable() = default;
  ~CTalkPersonTable() { ReleaseTables(); }
  CTalkPersonTable(const CTalkPersonTable&) = delete;
  CTalkPersonTable& operator=(const CTalkPersonTable&) = delete;

  // Releases the tables held, then loads the eight files into `allocator`
  // (null: the main heap) and binds them in slot order. False at the first
  // that is missing or whose records do not fit it: the tables after it
  // stay unloaded.
  [[nodiscard]] bool Load(orgl::IMemoryAllocator* allocator = nullptr);
  // Frees the loaded tables, last slot first, and unbinds every table.
  void ReleaseTables();
  // ReleaseTables, and the allocator forgotten.
  void Unload();

  // Table `table`'s bytes, kept (not copied) until unbound: false, with the
  // table empty, when the header or the records it counts do not fit `size`.
  [[nodiscard]] bool BindTable(u32 table, const u8* data, u64 size);
  void UnbindTables();
  // Null: every person counts as in its ordinary state.
  void SetPersonStates(ITalkPersonStates* states) { m_states = states; }
  // While set (the start, and a run without a place) every height offset is 0.
  void SetNoPlace(bool on) { m_noPlace = on ? 1 : 0; }
  bool IsNoPlace() const { return m_noPlace != 0; }

  u32 GetRecordCount(u32 table) const { return table < eTABLE_COUNT ? m_tables[table].count : 0; }
  // Record `index` of the table; null past its records (or for the unread table).
  const u8* GetRecord(u32 table, u32 index) const;

  // The person's height offset by its state; 0 without a record or while no place is set.
  f32 GetHeightOffset(u32 person) const;
  // Layout entry k raised by the person's height offset, and its facing
  // (sin yaw, 0, cos yaw, 0); false, nothing written, without the person's
  // record or the entry.
  bool GetPlacement(u32 person, u32 k, orgl::S_FLOAT_VECTOR4* position, orgl::S_FLOAT_VECTOR4* direction) const;

 private:
  struct STable {
    const u8* data = nullptr;
    u32 count = 0;
  };
  STable m_tables[eTABLE_COUNT];
  u8* m_loaded[eTABLE_COUNT] = {};  // the blocks Load owns
  orgl::IMemoryAllocator* m_allocator = nullptr;
  ITalkPersonStates* m_states = nullptr;
  u32 m_noPlace = 1;
};

// The first record of the remapped person (the id itself when it has no
// remap); null when none.
const STalkPersonRecord* FindPersonRecord(const CTalkPersonTable& table, u32 person);
// The motion pool entry of the person's stance for state k (0-3); null
// without the record, for another k or a stance past the pool.
const STalkMotionEntry* FindPersonMotion(const CTalkPersonTable& table, u32 person, u32 k);

// Talk person ids 3464-3534 and 3540-3610 to person indices; -1 for others.
i32 RemapPersonId(u32 id);
bool IsSpecialPersonId(u32 id);
// Actors and props of these persons are made by model id with the model
// option flag.
bool UsesModelOption(u32 id);
// For a special id: *slot = the static model record id - 6000 (null past the
// table) and true; otherwise false, *slot untouched.
bool LoadSpecialModelData(const CCharaLookRecord** slot, u32 id);
// Values 0-14 through the group table; 7 from 15 on.
i32 MapPersonGroup(u32 value);

// What the talk scene does with a layout file's records.
class ITalkCast {
 public:
  // Registers a person of the place with the talk scene.
  virtual void AddCharacter(u32 person) = 0;
  virtual void AddProp(u32 person, u32 variant, const orgl::S_FLOAT_VECTOR4& position,
                       const orgl::S_FLOAT_VECTOR4& facing, const CTalkPersonTable* persons) = 0;
  virtual void RemoveAllProps() = 0;

 protected:
  ~ITalkCast() = default;
};

// Up to two layout files of a place (file 15656 + id).
class CTalkLayoutFiles {
 public:
  static constexpr u32 kFileBase = 15656;
  static constexpr u32 kNoLayout = 65535;  // ids from here on load nothing
  static constexpr u32 kMaxPersons = 10;

  CTalkLayoutFiles() = default;
  ~CTalkLayoutFiles() { Release(); }
  CTalkLayoutFiles(const CTalkLayoutFiles&) = delete;
  CTalkLayoutFiles& operator=(const CTalkLayoutFiles&) = delete;

  // Releases the files held, loads a file for each id below 65535 into
  // `allocator`, then registers the persons of the prop records (each once,
  // at most ten). False at the first file that is missing or whose count of
  // records does not fit it (the earlier file stays until Release).
  [[nodiscard]] bool Load(orgl::IMemoryAllocator* allocator, ITalkCast* cast, const CTalkPersonTable* persons,
                          const u32 ids[2]);
  // Every prop record of the file loaded for `layout`.
  void SpawnAll(u32 layout);
  // A person without a record spawns with variant 0.
  void SpawnProp(const STalkLayoutRecord& record);
  void Release();
  void RemoveProps();

  i32 GetId(u32 slot) const { return slot < 2 ? m_files[slot].id : -1; }
  u32 GetRecordCount(u32 slot) const { return slot < 2 ? m_files[slot].count : 0; }

 private:
  struct SFile {
    i32 id = -1;
    u8* data = nullptr;
    const STalkLayoutRecord* first = nullptr;
    u32 count = 0;
  };

  orgl::IMemoryAllocator* m_allocator = nullptr;
  ITalkCast* m_cast = nullptr;
  const CTalkPersonTable* m_persons = nullptr;
  SFile m_files[2];
};

// One cycle of the model-update system (the talk scene warms its models up
// with it): the current buffer emptied, the models queued, the worker run,
// the buffers flipped, the worker run again; then the render system's
// shader time steps. Nothing without an initialised system.
void StepModelUpdateCycle(f32 step);
// Its two halves, for a frame that runs its stage between them (the event
// scene): the models queued and run and the buffers flipped; then the
// worker run again (after a second flip with `flipAgain`) and the shader
// time.
void BeginModelUpdateCycle(f32 step);
void EndModelUpdateCycle(f32 step, bool flipAgain);

// A packed block layout: counts A (bits 0-3), B (4-7), C (8-11) and D
// (12-14) and a presence bit 15, over groups of A blocks of 32 bytes, B of
// 64, C of 48 and D of 96 from `blocks`.
struct SPackedBlockLayout {
  u32 word;
  const u8* blocks;
};
// The block after the four groups; null without the presence bit.
const u8* GetLayoutTailBlock(const SPackedBlockLayout& layout);
