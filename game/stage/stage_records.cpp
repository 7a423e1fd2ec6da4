/*
 * Turns raw stage data, from section tables or whole files, into small objects that own copies of
 * their records. A static Load or Create builds each object in memory from the caller's allocator,
 * and its static Destroy releases everything, also when loading stopped halfway. Rivers need an
 * order of calls: Create, Read, LoadTextures, Build, then Update with a time step. Rivers, placed
 * effects and sway objects reach the rest of the game through the callbacks in
 * IStageRecordServices, while the other sets mostly answer lookups by index, stage or position.
 */
#include "game/stage/stage_records.h"

#include <algorithm>
#include <cassert>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/core/byte_order.h"
#include "engine/core/resource.h"
#include "engine/gfx/tex_context.h"
#include "engine/shader/pb_parameters.h"
#include "engine/gfx/texture_set.h"
#include "game/data/game_data_files.h"

namespace {

// Copies the bytes instead of casting the pointer, since a field inside a byte block has no
// guaranteed alignment or float type.
f32 StageRecordF32(const u8* p) {
  f32 v;
  std::memcpy(&v, p, 4);
  return v;
}

orgl::S_FLOAT_VECTOR4 StageRecordVec4(const u8* p) {
  orgl::S_FLOAT_VECTOR4 v;
  std::memcpy(&v, p, 16);
  return v;
}

// Constructs T in allocator memory, so plain delete must not be used on the result: the Destroy
// functions call the destructor by hand and then Free. T's member defaults run here, which lets
// Destroy handle an object whose later set-up failed.
template <typename T>
T* StageRecordNew(orgl::IMemoryAllocator* allocator) {
  void* memory = allocator->Alloc(sizeof(T), &orgl::kAllocInfoGame);
  return memory ? new (memory) T() : nullptr;
}

// `bytes` of section i, from its start; false when the section is shorter.
bool ReadStageSectionPrefix(const CSTBSectionTable& table, u32 i, void* out, u64 bytes) {
  // Asking for nothing succeeds even if section i does not exist, so an empty array needs no
  // section of its own.
  if (bytes == 0) return true;
  if (i >= table.GetCount() || table.GetSectionSize(i) < bytes) return false;
  const STBSectionRange range = table.GetSectionRange(i);
  // A source that delivers fewer bytes than asked for counts as a failure.
  return range.source->ReadAt(static_cast<u8*>(out), range.start, static_cast<u32>(bytes)) == bytes;
}

// An allocated copy of `bytes` of section i (16-byte aligned); null with
// *ok false on a short section or failed allocation, null with *ok true for 0 bytes.
u8* LoadStageSectionArray(const CSTBSectionTable& table, u32 i, u64 bytes, u64 alignment,
                          orgl::IMemoryAllocator* allocator, bool* ok) {
  *ok = true;
  if (bytes == 0) return nullptr;
  *ok = false;
  if (i >= table.GetCount() || table.GetSectionSize(i) < bytes) return nullptr;
  auto* block = static_cast<u8*>(allocator->AllocAligned(bytes, alignment, &orgl::kAllocInfoGame));
  if (!block) return nullptr;
  if (!ReadStageSectionPrefix(table, i, block, bytes)) {
    allocator->Free(block);
    return nullptr;
  }
  *ok = true;
  return block;
}

// Gives null without a device, which callers see as a failed load. The stream is closed whether or
// not a set was made.
orgl::CDX11TexContext* LoadStageTextureSet(orgl::CDX11GraphicsDevice* device, const STBSectionRange& range) {
  if (!device) return nullptr;
  CSTBSectionStream stream(range);
  orgl::CDX11TexContext* set = orgl::LoadTextureSet(device, &stream, 0);
  stream.Close();
  return set;
}

// Clears the caller's pointer as well, so a second call does nothing and a reload can start from
// an empty member.
void ReleaseStageTextureSet(orgl::CDX11TexContext** set) {
  if (*set) orgl::ReleaseResourceRef(*set);
  *set = nullptr;
}

// The default source can be null too, so the result still has to be checked before use.
IGameDataFileSource* StageRecordSource(IGameDataFileSource* source) {
  return source ? source : GetGameDataFileSource();
}

// File `id` whole from the file heap, not inflated; the caller frees it there.
u8* LoadStageRecordFile(IGameDataFileSource* source, u32 id, u32* size) {
  *size = 0;
  if (!source) return nullptr;
  return static_cast<u8*>(source->LoadLinkDataFile(id, nullptr, size, false));
}

}  // namespace

// ---- Light-map parameter ----

SStageLightMapSetup MakeStageLightMapSetup(u32 stage) {
  const orgl::S_FLOAT_VECTOR4 grey{0.5f, 0.5f, 0.5f, 1.0f};
  const orgl::S_FLOAT_VECTOR4 black{0.0f, 0.0f, 0.0f, 1.0f};
  // Stages 70 to 74 get 60000 in both elements of the pair; their neighbours 69 and 75 already get
  // 64000.
  const f32 range = stage >= 70 && stage <= 74 ? 60000.0f : 64000.0f;
  return SStageLightMapSetup{{1, 1}, {grey, black, black, grey}, {grey, black, grey}, black, {range, range}};
}

orgl::CLightMapParameter* SetUpStageLightMap(u32 stage, const IStageRecordServices& services) {
  return services.setUpLightMap ? services.setUpLightMap(MakeStageLightMapSetup(stage)) : nullptr;
}

void ReleaseStageLightMap(orgl::CLightMapParameter** parameter) {
  if (!*parameter) return;
  // The current pointer must be cleared before the reference is given up, as that may be the last
  // one and would leave it dangling. The comparison leaves another parameter alone if that one has
  // become current since.
  if (orgl::CLightMapParameter::PeekCurrent() == *parameter) orgl::CLightMapParameter::SetCurrent(nullptr);
  orgl::ReleaseResourceRef(*parameter);
  *parameter = nullptr;
}

// ---- Stage info tables ----

CStageInfoTables* CStageInfoTables::Load(orgl::IMemoryAllocator* allocator, IGameDataFileSource* source) {
  source = StageRecordSource(source);
  if (!source) return nullptr;
  u32 size = 0;
  auto* block = static_cast<u8*>(source->LoadLinkDataFile(kStageInfoTablesFileId, allocator, &size, false));
  if (!block) return nullptr;
  auto* tables = StageRecordNew<CStageInfoTables>(allocator);
  if (!tables) {
    // No object owns the block yet, so it has to be freed here.
    allocator->Free(block);
    return nullptr;
  }
  // From here the object owns the block. The entries of m_tables only point into it and end with
  // it.
  tables->m_allocator = allocator;
  tables->m_block = block;
  tables->m_size = size;
  auto word = [&](u32 k, u32* out) {
    if (4u * k + 4 > size) return false;
    *out = orgl::LoadLe32(block + 4 * k);
    return true;
  };
  // Words 1 to 9 at the start of the file are table offsets; word 0 is not read. Table k ends
  // where table k + 1 starts, and table 9 ends with the file. With word 1 = 40 and word 2 = 200,
  // table 1 is the 160 bytes from offset 40. A bad offset skips the tables it bounds, which stay
  // null with size 0, and the loop goes on with the others.
  for (u32 k = 1; k <= 9; ++k) {
    u32 start = 0, end = size;
    if (!word(k, &start) || (k < 9 && !word(k + 1, &end))) continue;
    if (start > end || end > size) continue;
    tables->m_tables[k] = Table{block + start, end - start};
  }
  return tables;
}

void CStageInfoTables::Destroy(CStageInfoTables* tables) {
  if (!tables) return;
  orgl::IMemoryAllocator* allocator = tables->m_allocator;
  allocator->Free(tables->m_block);
  tables->~CStageInfoTables();
  allocator->Free(tables);
}

u32 CStageInfoTables::GetCount(u32 k) const {
  // The division drops an incomplete last entry: 40 bytes in table 1 count as 2 entries. Tables
  // without a fixed stride here answer 0, whatever their size.
  switch (k) {
    case 1: case 2: case 3: case 9: return m_tables[k].size / 16;
    case 4: return m_tables[k].size / 4;
    case 8: return m_tables[k].size / 8;
    default: return 0;
  }
}

// Word `word` of table 5 holds the offset, counted from the table's own start, of an array with
// one record per stage. With offset 400, stride 152 and stage 2 the record starts at 400 + 304 =
// 704, and the table must have at least 856 bytes. The sums are 64-bit so that a large offset or
// stage cannot wrap past the checks.
const u8* CStageInfoTables::Table5Record(u32 word, u32 stride, u32 stage) const {
  const Table& t = m_tables[5];
  if (u64{word} * 4 + 4 > t.size) return nullptr;
  const u64 at = u64{orgl::LoadLe32(t.data + 4 * word)} + u64{stride} * stage;
  if (at + stride > t.size) return nullptr;
  return t.data + at;
}

CStageInfoTables::Table CStageInfoTables::GetTable5Block(u32 word) const {
  const Table& t = m_tables[5];
  if (word == 0 || u64{word} * 4 + 4 > t.size) return {};
  const u32 start = orgl::LoadLe32(t.data + 4 * word);
  // A block starts past its own word (0, an unset word, is none).
  if (start < 4 * (word + 1) || start >= t.size) return {};
  // The offset table runs up to the first block the words point at.
  u32 end = t.size;
  // The offsets need not ascend, so the end is the smallest one above start. If words 1 to 3 hold
  // 16, 40 and 28, the block of word 1 runs from 16 to 28 and has 12 bytes. Words equal to start
  // are passed over, so two words may name the same block without making it empty.
  for (u32 k = 1; u64{k} * 4 + 4 <= t.size && u64{k} * 4 < start; ++k) {
    const u32 other = orgl::LoadLe32(t.data + 4 * k);
    if (other > start && other < end) end = other;
  }
  return {t.data + start, end - start};
}

bool CStageInfoTables::GetStageTimelines(u32 stage, i8 out[6]) const {
  const u8* record = Table5Record(11, 8, stage);
  if (!record) return false;
  // Byte 0 of the 8-byte record is skipped, and so is byte 7. The signed cast turns 0xFF into -1,
  // the value for no timeline.
  for (u32 i = 0; i < 6; ++i) out[i] = static_cast<i8>(record[1 + i]);
  return true;
}

bool LoadStageByteValue(u32 fileId, u32 stage, u32* out, IGameDataFileSource* source) {
  source = StageRecordSource(source);
  u32 size = 0;
  u8* block = LoadStageRecordFile(source, fileId, &size);
  // A null source also ends here, because LoadStageRecordFile then returns null; below this line
  // source can be used.
  if (!block) return false;
  // The values follow 16 leading bytes, so stage 5 reads byte 21 and needs a file of at least 22
  // bytes. The 64-bit sum keeps a huge stage from wrapping to a small index.
  const bool ok = u64{16} + stage < size;
  if (ok) *out = block[16 + stage];
  // The file was loaded without an allocator and lives in the source's file heap, so it goes back
  // there on both outcomes.
  source->GetFileHeap()->Free(block);
  return ok;
}

// ---- Rivers ----

CStageRiverSet* CStageRiverSet::Create(orgl::IMemoryAllocator* allocator, orgl::CDX11GraphicsDevice* device,
                                       orgl::IMemoryAllocator* workAllocator) {
  auto* set = StageRecordNew<CStageRiverSet>(allocator);
  if (!set) return nullptr;
  set->m_allocator = allocator;
  set->m_workAllocator = workAllocator;
  set->m_device = device;
  return set;
}

void CStageRiverSet::Destroy(CStageRiverSet* set) {
  if (!set) return;
  orgl::IMemoryAllocator* a = set->m_allocator;
  // River objects go first, since they were handed pointers to the points and the texture set
  // released below. Entries can be null after a skipped river or a failed Build, and deleting null
  // does nothing.
  if (set->m_rivers) {
    for (u32 i = 0; i < set->m_builtRivers; ++i) delete set->m_rivers[i];
  }
  ReleaseStageTextureSet(&set->m_textureSet);
  for (void* p : {static_cast<void*>(set->m_recordsA), static_cast<void*>(set->m_records),
                  static_cast<void*>(set->m_pointWords), static_cast<void*>(set->m_rivers),
                  static_cast<void*>(set->m_points), static_cast<void*>(set->m_firstPoint),
                  static_cast<void*>(set->m_riverPoints), static_cast<void*>(set->m_levels)}) {
    if (p) a->Free(p);
  }
  set->~CStageRiverSet();
  a->Free(set);
}

bool CStageRiverSet::Read(const STBSectionRange& range) {
  assert(!m_records && !m_pointWords && "a river set reads once");
  // The table is only needed during this call and comes from the work allocator; the arrays are
  // copied with m_allocator and outlive it.
  CSTBSectionTable* table = CSTBSectionTable::Create(range, m_workAllocator);
  if (!table) return false;
  bool ok = true;
  if (table->GetCount() != 0 && ReadStageSectionPrefix(*table, 0, m_header, sizeof m_header)) {
    bool a = false, b = false, c = false;
    // A header of 2, 3 and 40 asks for 96 bytes of A records, 768 bytes of river records and 160
    // bytes of point words, which is 10 points. The three loads run before the results are looked
    // at; whatever was allocated stays in the members for Destroy.
    m_recordsA = LoadStageSectionArray(*table, 1, u64{m_header[0]} * kRecordASize, 16, m_allocator, &a);
    m_records = LoadStageSectionArray(*table, 2, u64{m_header[1]} * kRecordSize, 16, m_allocator, &b);
    m_pointWords =
        reinterpret_cast<u32*>(LoadStageSectionArray(*table, 3, u64{m_header[2]} * 4, 4, m_allocator, &c));
    ok = a && b && c;
  } else if (table->GetCount() != 0) {
    ok = false;  // a header cut short
  }
  // With zero counts, a Build after a failed read finds no rivers and does not touch arrays that
  // may be incomplete.
  if (!ok) std::memset(m_header, 0, sizeof m_header);
  CSTBSectionTable::Destroy(table);
  return ok;
}

bool CStageRiverSet::LoadTextures(const STBSectionRange& range) {
  // The old set goes first, so after a failed load the rivers have no texture set.
  ReleaseStageTextureSet(&m_textureSet);
  m_textureSet = LoadStageTextureSet(m_device, range);
  return m_textureSet != nullptr;
}

// Places each river's points in the world, creates the river object over them and sets its
// starting level. LoadTextures has to come before this, because the current texture set is passed
// to each river as it is created.
bool CStageRiverSet::Build(const IStageRecordServices& services) {
  assert(!m_rivers && "a river set is built once");
  const u32 riverCount = m_records ? m_header[1] : 0;
  // The header counts 32-bit words, four to a point.
  m_pointCount = m_pointWords ? m_header[2] / 4 : 0;
  // A stage without rivers or points is a success; m_builtRivers stays 0 and the accessors answer
  // as for no river.
  if (riverCount == 0 || m_pointCount == 0) return true;
  m_points = static_cast<orgl::S_FLOAT_VECTOR4*>(
      m_allocator->AllocAligned(u64{m_pointCount} * 16, 16, &orgl::kAllocInfoGame));
  // Zeroed memory makes a river that the loop skips or never reaches read as having no points and
  // no object.
  m_firstPoint = static_cast<u32*>(m_allocator->AllocZeroed(u64{riverCount} * 4, &orgl::kAllocInfoGame));
  m_riverPoints = static_cast<u32*>(m_allocator->AllocZeroed(u64{riverCount} * 4, &orgl::kAllocInfoGame));
  m_rivers = static_cast<IStageRiver**>(m_allocator->AllocZeroed(u64{riverCount} * 8, &orgl::kAllocInfoGame));
  if (!m_points || !m_firstPoint || !m_riverPoints || !m_rivers) return false;
  // Set only once the four arrays exist, because the accessors index them below this count. It
  // must also come before the loop, so that Destroy finds the rivers already made when a later one
  // fails.
  m_builtRivers = riverCount;

  u32 next = 0;
  for (u32 i = 0; i < riverCount; ++i) {
    const u8* record = m_records + u64{i} * kRecordSize;
    // The record's last word is its count of point words: 40 means 10 points. Rivers take their
    // points from the shared array one after another, in record order.
    const u32 n = orgl::LoadLe32(record + 252) / 4;
    m_firstPoint[i] = next;
    // next never exceeds m_pointCount, so the subtraction cannot wrap. A skipped river does not
    // move next, and the following river starts at the same point.
    if (n > m_pointCount - next) continue;  // more points than the file holds: no river
    const orgl::S_FLOAT_VECTOR4 position = StageRecordVec4(record);
    const orgl::S_FLOAT_QUATERNION rotation = StageRecordVec4(record + 16);
    for (u32 p = 0; p < n; ++p) {
      orgl::S_FLOAT_VECTOR4 local;
      std::memcpy(&local, m_pointWords + 4 * u64{next + p}, 16);
      orgl::S_FLOAT_VECTOR4 world;
      // Points are stored relative to the river: they are rotated about its origin first and then
      // moved to its position. The other order would swing the position around as well.
      QuatRotateVector(&world, &rotation, &local);
      world.x += position.x;
      world.y += position.y;
      world.z += position.z;
      std::memcpy(&world.w, m_pointWords + 4 * u64{next + p} + 3, 4);  // kept as it is
      m_points[next + p] = world;
    }
    // Recorded before the object is made, so GetRiverPoints works even without a createRiver
    // service.
    m_riverPoints[i] = n;
    if (services.createRiver) {
      m_rivers[i] = services.createRiver(
          SStageRiverCreate{record, m_points + next, n, m_textureSet, m_allocator, m_workAllocator, m_device});
      // The rivers made so far stay in the set until Destroy.
      if (!m_rivers[i]) return false;
    }
    next += n;
  }

  // Needs no zeroing, as the loop below writes each entry in full.
  m_levels = static_cast<SStageRiverLevel*>(m_allocator->Alloc(u64{riverCount} * 16, &orgl::kAllocInfoGame));
  if (!m_levels) return true;  // rivers without levels
  for (u32 i = 0; i < riverCount; ++i) {
    // The starting level comes from offset 116 of the record; a river without an object gets 0.
    // The rate starts at 0, so nothing moves until SetTargetLevel. The base value is not changed
    // after this and keeps the original level.
    const f32 level = m_rivers[i] ? StageRecordF32(m_records + u64{i} * kRecordSize + 116) : 0.0f;
    m_levels[i] = SStageRiverLevel{level, level, level, 0.0f};
  }
  return true;
}

f32 CStageRiverSet::GetBaseLevel(u32 i) const { return m_levels && i < m_builtRivers ? m_levels[i].base : 0.0f; }

const orgl::S_FLOAT_VECTOR4* CStageRiverSet::GetRiverPoints(u32 i, u32* count) const {
  *count = i < m_builtRivers ? m_riverPoints[i] : 0;
  return *count ? m_points + m_firstPoint[i] : nullptr;
}

// Only stores the goal; Update does the moving. The rate is in level units per unit of step and is
// expected as a positive amount for both directions.
void CStageRiverSet::SetTargetLevel(u32 i, f32 target, f32 rate) {
  if (!m_levels || i >= m_builtRivers) return;
  m_levels[i].target = target;
  m_levels[i].rate = rate;
}

void CStageRiverSet::SetLevelNow(u32 i, f32 level) {
  if (!m_levels || i >= m_builtRivers) return;
  // With current equal to target, Update has nothing left to move, so the old rate can stay.
  m_levels[i].current = m_levels[i].target = level;
  if (m_rivers[i]) m_rivers[i]->SetLevel(level);
}

void CStageRiverSet::Update(f32 step) {
  for (u32 i = 0; m_levels && i < m_builtRivers; ++i) {
    SStageRiverLevel& l = m_levels[i];
    // Written as a negated comparison so that a NaN difference is skipped too.
    if (!(std::fabs(l.target - l.current) > orgl::kMathsEpsilon)) continue;
    const f32 move = step * l.rate;
    // Moves towards the target from either side and stops exactly on it. From 10 to 12 with rate 4
    // and step 0.25, each call moves by 1: 11, then 12.
    l.current = l.current < l.target ? std::min(l.current + move, l.target) : std::max(l.current - move, l.target);
    if (m_rivers[i]) m_rivers[i]->SetLevel(l.current);
  }
  // A separate loop, so the objects are updated after the level changes and also when the level
  // array could not be allocated.
  for (u32 i = 0; i < m_builtRivers; ++i) {
    if (m_rivers[i]) m_rivers[i]->Update(step);
  }
}

// ---- Volume grid ----

CStageVolumeGrid* CStageVolumeGrid::Load(const CSTBSectionTable& section4, u32 width, u32 height,
                                         orgl::IMemoryAllocator* allocator, orgl::IMemoryAllocator* workAllocator,
                                         orgl::CDX11GraphicsDevice* device) {
  // Section 0 is a table with the header and the volume records, section 1 a table with up to
  // three texture sets.
  if (section4.GetCount() != 2) return nullptr;
  CSTBSectionTable data;
  section4.OpenSubTable(0, &data);
  u32 header[2];
  if (!ReadStageSectionPrefix(data, 0, header, sizeof header)) return nullptr;
  auto* grid = StageRecordNew<CStageVolumeGrid>(allocator);
  if (!grid) return nullptr;
  grid->m_allocator = allocator;
  grid->m_workAllocator = workAllocator;
  grid->m_textureFlag = header[1];
  bool ok = false;
  grid->m_records = LoadStageSectionArray(data, 1, u64{header[0]} * kRecordSize, 16, allocator, &ok);
  // A null array with ok true means zero records, so the count stays 0.
  if (ok) grid->m_count = grid->m_records ? header[0] : 0;
  // The flag is tested as a signed number: 0 and values with the top bit set, such as 0xFFFFFFFF,
  // load no textures.
  if (ok && static_cast<i32>(header[1]) > 0 && device) {
    CSTBSectionTable textures;
    section4.OpenSubTable(1, &textures);
    for (u32 i = 0; i < 3 && ok; ++i) {
      // A texture section may be absent and leaves its entry null, but one that is present and
      // does not load makes the whole grid fail.
      if (!textures.HasSection(i)) continue;
      grid->m_textureSets[i] = LoadStageTextureSet(device, textures.GetSectionRange(i));
      ok = grid->m_textureSets[i] != nullptr;
    }
  }
  // The index is built from m_records and m_count, so it has to come last. Destroy copes with any
  // part still being null.
  if (!ok || !grid->BuildIndex(width, height)) {
    Destroy(grid);
    return nullptr;
  }
  return grid;
}

void CStageVolumeGrid::Destroy(CStageVolumeGrid* grid) {
  if (!grid) return;
  orgl::IMemoryAllocator* a = grid->m_allocator;
  for (auto*& set : grid->m_textureSets) ReleaseStageTextureSet(&set);
  if (grid->m_records) a->Free(grid->m_records);
  if (grid->m_cellIndex) a->Free(grid->m_cellIndex);
  if (grid->m_cellStarts) a->Free(grid->m_cellStarts);
  grid->~CStageVolumeGrid();
  a->Free(grid);
}

namespace {

// [first, last) cells of the interval [lo, hi] of world units, within [0, limit).
bool StageVolumeCellSpan(f32 lo, f32 hi, u32 limit, u32* first, u32* last) {
  if (!std::isfinite(lo) || !std::isfinite(hi)) return false;
  // Rounding outwards takes in cells that are only partly covered: from -200 to 1200 gives -1 and
  // 3, clamped to cells 0, 1 and 2. Clamping comes before the conversion because a negative or
  // oversized double has no defined unsigned value.
  const f64 a = std::floor(f64{lo} / CStageVolumeGrid::kCellSize);
  const f64 b = std::ceil(f64{hi} / CStageVolumeGrid::kCellSize);
  *first = static_cast<u32>(std::clamp(a, 0.0, static_cast<f64>(limit)));
  *last = static_cast<u32>(std::clamp(b, 0.0, static_cast<f64>(limit)));
  // An interval wholly outside the map clamps to the same value at both ends and is reported as
  // empty.
  return *first < *last;
}

}  // namespace

// Builds a compact list of volumes per cell in two passes: count the entries of each cell, turn
// the counts into start offsets, then write the volume numbers. The entries of cell c lie from
// m_cellStarts[c] up to m_cellStarts[c + 1].
bool CStageVolumeGrid::BuildIndex(u32 width, u32 height) {
  // Rows are padded to a power of two so that a cell number is (z << shift) + x. A width of 100
  // gives shift 7 and 128 cells per row; with height 50 that makes 6400 cells.
  u32 shift = 0;
  while ((u64{1} << shift) < width) ++shift;
  const u64 cells = u64{height} << shift;
  if (cells >= 0x10000000u) return false;
  m_rowShift = static_cast<u8>(shift);
  m_cellCount = static_cast<u32>(cells);
  // The extra entry holds the end of the last cell. The counting below relies on zeroed memory.
  m_cellStarts = static_cast<u32*>(m_allocator->AllocAlignedZeroed((cells + 1) * 4, 8, &orgl::kAllocInfoGame));
  if (!m_cellStarts) return false;

  // Cell ranges with x1 and z1 excluded.
  struct Rect {
    u32 x0, x1, z0, z1;
  };
  // Finds the cells under a rotated box from its centre, rotation and half extents at offsets 0,
  // 16 and 32. Adding the absolute x and z parts of the three scaled axes gives the box's reach in
  // the world. Half extents of 100 in x and 300 in z, turned 90 degrees about y, reach 300 in x
  // and 100 in z. Height is ignored. False means that the box covers no cell or has a bad number.
  auto rectOf = [&](u32 v, Rect* r) {
    const u8* rec = m_records + u64{v} * kRecordSize;
    const orgl::S_FLOAT_VECTOR4 c = StageRecordVec4(rec);
    const orgl::S_FLOAT_QUATERNION q = StageRecordVec4(rec + 16);
    const orgl::S_FLOAT_VECTOR4 h = StageRecordVec4(rec + 32);
    orgl::S_FLOAT_MATRIX44 m;
    QuatToMatrix(&m, &q);
    const f32 hx[3] = {h.x, h.y, h.z};
    f32 ex = 0.0f, ez = 0.0f;
    for (u32 i = 0; i < 3; ++i) {
      ex += std::fabs(m.m[i][0] * hx[i]);
      ez += std::fabs(m.m[i][2] * hx[i]);
    }
    return StageVolumeCellSpan(c.x - ex, c.x + ex, width, &r->x0, &r->x1) &&
           StageVolumeCellSpan(c.z - ez, c.z + ez, height, &r->z0, &r->z1);
  };

  u64 total = 0;
  for (u32 v = 0; v < m_count; ++v) {
    Rect r;
    if (!rectOf(v, &r)) continue;
    for (u32 z = r.z0; z < r.z1; ++z) {
      // Counts go one entry too far on purpose, so that the running sum below turns them directly
      // into start offsets.
      for (u32 x = r.x0; x < r.x1; ++x) ++m_cellStarts[((z << shift) + x) + 1];
    }
    total += u64{r.x1 - r.x0} * (r.z1 - r.z0);
  }
  // Success without an index: m_cellIndex stays null, and lookups report no volumes.
  if (total == 0) return true;
  if (total > 0x7FFFFFFFu) return false;
  m_cellIndex = static_cast<u16*>(m_allocator->AllocAligned(total * 2, 2, &orgl::kAllocInfoGame));
  if (!m_cellIndex) return false;
  // For three cells with 2, 0 and 1 volumes the array goes from 0, 2, 0, 1 to 0, 2, 2, 3.
  for (u32 c = 0; c < m_cellCount; ++c) m_cellStarts[c + 1] += m_cellStarts[c];
  // Fill: each cell's start advances past what it received; then every
  // start sits where the next cell begins, so shifting by one rewinds them.
  for (u32 v = 0; v < m_count; ++v) {
    Rect r;
    // This pass must accept the same volumes and rectangles as the counting pass, or entries would
    // run into the next cell. Going through v in ascending order is what keeps each cell's list in
    // volume order.
    if (!rectOf(v, &r)) continue;
    for (u32 z = r.z0; z < r.z1; ++z) {
      for (u32 x = r.x0; x < r.x1; ++x) m_cellIndex[m_cellStarts[(z << shift) + x]++] = static_cast<u16>(v);
    }
  }
  // Runs from the top down so that each value is read before it is overwritten. In the example
  // above the filled array is 2, 2, 3, 3 and returns to 0, 2, 2, 3; the last entry needs no
  // change.
  for (u32 c = m_cellCount; c-- > 1;) m_cellStarts[c] = m_cellStarts[c - 1];
  m_cellStarts[0] = 0;
  return true;
}

const u16* CStageVolumeGrid::GetCellVolumes(u32 cell, u32* count) const {
  *count = 0;
  // A valid cell without volumes gives a count of 0 and possibly a non-null pointer, so callers
  // should go by the count.
  if (!m_cellIndex || cell >= m_cellCount) return nullptr;
  *count = m_cellStarts[cell + 1] - m_cellStarts[cell];
  return m_cellIndex + m_cellStarts[cell];
}

const u16* CStageVolumeGrid::GetVolumesAt(f32 x, f32 z, u32* count) const {
  *count = 0;
  const f32 cx = x / kCellSize, cz = z / kCellSize;
  // Keeps the values within the range of i32 before the casts below; the negated form also refuses
  // NaN.
  if (!(std::fabs(cx) < 2.0e9f) || !(std::fabs(cz) < 2.0e9f)) return nullptr;
  // With a row shift of 7, x = 1200 and z = 700 fall in column 2 of row 1, which is cell 130.
  const u32 cell = (u32{static_cast<u16>(static_cast<i32>(cz))} << m_rowShift) + static_cast<u16>(static_cast<i32>(cx));
  return GetCellVolumes(cell, count);
}

// ---- Light lists ----

CStageLightLists* CStageLightLists::Load(const CSTBSectionTable& section5, orgl::IMemoryAllocator* allocator,
                                         bool* failed) {
  *failed = false;
  auto* lists = StageRecordNew<CStageLightLists>(allocator);
  if (!lists) {
    *failed = true;
    return nullptr;
  }
  lists->m_allocator = allocator;
  // Any other layout gives a valid object with two empty lists and leaves *failed false.
  if (section5.GetCount() != 2) return lists;
  for (u32 i = 0; i < 2; ++i) {
    // There is no stored count; the section size decides. 200 bytes hold 2 records of 96, and the
    // remaining 8 bytes are ignored.
    const u32 count = section5.GetSectionSize(i) / kRecordSize;
    bool ok = false;
    lists->m_list[i] = LoadStageSectionArray(section5, i, u64{count} * kRecordSize, 16, allocator, &ok);
    if (!ok) {
      *failed = true;
      // Also frees the first list when the second one fails.
      Destroy(lists);
      return nullptr;
    }
    lists->m_count[i] = lists->m_list[i] ? count : 0;
  }
  return lists;
}

void CStageLightLists::Destroy(CStageLightLists* lists) {
  if (!lists) return;
  orgl::IMemoryAllocator* a = lists->m_allocator;
  for (u8* list : lists->m_list) {
    if (list) a->Free(list);
  }
  lists->~CStageLightLists();
  a->Free(lists);
}

// ---- Resource list ----

CStageResourceList* CStageResourceList::Create(orgl::IMemoryAllocator* allocator, u32 slotCount) {
  auto* list = StageRecordNew<CStageResourceList>(allocator);
  if (!list) return nullptr;
  list->m_allocator = allocator;
  if (slotCount != 0) {
    list->m_slots = static_cast<orgl::CResource**>(
        allocator->AllocAlignedZeroed(u64{slotCount} * sizeof(orgl::CResource*), 8, &orgl::kAllocInfoGame));
    if (!list->m_slots) {
      // m_count is still 0 here, so Destroy does not walk the missing array.
      Destroy(list);
      return nullptr;
    }
  }
  list->m_count = slotCount;
  return list;
}

void CStageResourceList::Destroy(CStageResourceList* list) {
  if (!list) return;
  orgl::IMemoryAllocator* a = list->m_allocator;
  for (u32 i = 0; i < list->m_count; ++i) {
    // The list holds one reference for each filled slot; empty slots are null.
    if (list->m_slots[i]) orgl::ReleaseResourceRef(list->m_slots[i]);
  }
  if (list->m_slots) a->Free(list->m_slots);
  list->~CStageResourceList();
  a->Free(list);
}

bool CStageResourceList::CheckResourceList(const u8* block, u32 size) const {
  if (!block || size < 4) return false;
  const u32 n = orgl::LoadLe32(block);
  // This check comes before the 32-bit product below, which therefore cannot wrap.
  if (n != m_count || u64{n} * 4 + 4 > size) return false;
  const u32 first = 4 + 4 * n;
  for (u32 i = 0; i < n; ++i) {
    const u32 start = orgl::LoadLe32(block + 4 + 4 * i);
    // Offsets count from the start of the block, and an entry ends where the next begins. With 3
    // entries the data starts at 16; offsets 16, 48, 48 and a size of 80 give 32 bytes, an empty
    // entry and 32 bytes.
    const u32 end = i + 1 < n ? orgl::LoadLe32(block + 8 + 4 * i) : size;
    if (start < first || start > end || end > size) return false;
    if (end != start && m_slots[i]) return false;
  }
  return true;
}

bool CStageResourceList::CheckSection(const CSTBSectionTable& table, u32 section,
                                      orgl::IMemoryAllocator* workAllocator) const {
  u32 size = 0;
  auto* block = static_cast<u8*>(table.LoadSection(section, workAllocator, &size));
  // A section that did not load arrives as null and fails the check.
  const bool ok = CheckResourceList(block, size);
  if (block) workAllocator->Free(block);
  return ok;
}

// ---- Stage effect placements ----

u32 GetStageEffectPlacementFileId(u32 stage) {
  if (stage < 60) return 7331 + stage;
  if (stage < 70) return 7324 + stage;
  if (stage < 75) return 7319 + stage;
  return 0;
}

void ApplyStageEffectRules(u32 stage, u32 variant, i32* number, u32* condition) {
  // The value 19 is day, night and not in a field event. Variant 2 swaps the effect for 207,
  // variant 3 disables it, and other variants keep the number they came with.
  auto rule186 = [&] {
    if (variant == 2) *number = 207;
    if (variant == 3) *number = -1;
    *condition = 19;
  };
  // The number is tested once, so a replacement is not sent through the rules again. Effects
  // without a rule keep the caller's number and condition.
  switch (*number) {
    case 96:
      // Condition 2 is night only. Outside stages 70 to 74 effect 96 keeps the condition it came
      // with.
      if (stage >= 70 && stage <= 74) *condition = 2;
      break;
    case 97: case 98: case 99: case 196: case 197:
      *condition = 2;
      break;
    case 100:
      if (variant == 1 || variant == 2) {
        *condition = 2;
      } else {
        *number = -1;
      }
      break;
    // The value 11 is day, night and half distance, so these effects are seen from twice as far.
    case 121: case 178: case 179: case 180: case 181: case 182: case 204: case 212:
      *condition = 11;
      break;
    case 186:
      rule186();
      break;
    case 191:
      if (variant == 1) {
        *number = 186;
        *condition = 19;
      } else {
        // For variants other than 1, 2 and 3 the number stays 191 and only the condition changes.
        rule186();
      }
      break;
    case 194: case 198:
      *condition = 1;
      break;
    default:
      break;
  }
}

CStageEffectPlacements* CStageEffectPlacements::Load(u32 stage, u32 variant, orgl::IMemoryAllocator* allocator,
                                                     IGameDataFileSource* source) {
  const u32 id = GetStageEffectPlacementFileId(stage);
  source = StageRecordSource(source);
  if (id == 0 || !source) return nullptr;
  u32 size = 0;
  u8* file = LoadStageRecordFile(source, id, &size);
  if (!file) return nullptr;
  CStageEffectPlacements* placements = Create(file, size, stage, variant, allocator);
  // Create has copied what it needs, so the file can go at once, also when Create failed.
  source->GetFileHeap()->Free(file);
  return placements;
}

CStageEffectPlacements* CStageEffectPlacements::Create(const u8* file, u32 size, u32 stage, u32 variant,
                                                       orgl::IMemoryAllocator* allocator) {
  if (!file || size < 17) return nullptr;
  auto* placements = StageRecordNew<CStageEffectPlacements>(allocator);
  if (!placements) return nullptr;
  placements->m_allocator = allocator;
  const u32 count = size / kRecordSize;
  placements->m_entries = static_cast<SStageEffectEntry*>(
      allocator->AllocAlignedZeroed(u64{count} * sizeof(SStageEffectEntry), 16, &orgl::kAllocInfoGame));
  // A null array is only an error if there are records to hold. Since 17 bytes are enough to get
  // here, a file can hold less than one 48-byte record and gives an object with no entries.
  if (!placements->m_entries && count != 0) {
    Destroy(placements);
    return nullptr;
  }
  placements->m_count = count;
  for (u32 i = 0; i < count; ++i) {
    const u8* rec = file + u64{i} * kRecordSize;
    SStageEffectEntry& e = placements->m_entries[i];
    const orgl::S_FLOAT_VECTOR4 position = StageRecordVec4(rec);
    const orgl::S_FLOAT_QUATERNION rotation = StageRecordVec4(rec + 16);
    const f32 scale[3] = {StageRecordF32(rec + 32), StageRecordF32(rec + 36), StageRecordF32(rec + 40)};
    MatrixFromScaleRotTrans(&e.world, scale, &rotation, &position);
    e.handle = SStageEffectHandle{};
    e.effect = static_cast<i16>(orgl::LoadLe16(rec + 44));
    // Day and night is the starting condition, which the rules may replace.
    e.condition = 3;
    ApplyStageEffectRules(stage, variant, &e.effect, &e.condition);
    const u16 override = orgl::LoadLe16(rec + 46);
    // A non-zero override replaces only the day, night and rivers-low bits and keeps the higher
    // flags from the rules: condition 19 with override 4 becomes 16 + 4 = 20. It has to follow the
    // rules, which overwrite the whole condition. An override with its low three bits clear, such
    // as 8, leaves an effect that never plays.
    if (override != 0) e.condition = (e.condition & ~7u) | (override & 7u);
  }
  return placements;
}

void CStageEffectPlacements::Destroy(CStageEffectPlacements* placements) {
  if (!placements) return;
  orgl::IMemoryAllocator* a = placements->m_allocator;
  if (placements->m_entries) a->Free(placements->m_entries);
  placements->~CStageEffectPlacements();
  a->Free(placements);
}

void CStageEffectPlacements::Control(const SStageEffectView& view, const IStageRecordServices& services) {
  // The mask describes the present situation; an effect is allowed when it shares at least one bit
  // with it.
  u32 mask = view.night ? eSTAGE_EFFECT_NIGHT : eSTAGE_EFFECT_DAY;
  if (!view.riversRaised || view.overrideActive) mask |= eSTAGE_EFFECT_RIVERS_LOW;
  const bool suppressed = services.fieldEventSuppressed && services.fieldEventSuppressed();
  for (u32 i = 0; i < m_count; ++i) {
    SStageEffectEntry& e = m_entries[i];
    if (e.effect < 0) continue;
    // With an override active the distance stays at its maximum, so playing effects stop and no
    // new ones start.
    f32 distance = FLT_MAX;
    if (!view.overrideActive) {
      // Row 3 of the world matrix holds the position.
      const f32 dx = view.position.x - e.world.m[3][0];
      const f32 dy = view.position.y - e.world.m[3][1];
      const f32 dz = view.position.z - e.world.m[3][2];
      distance = std::sqrt(dx * dx + dy * dy + dz * dz);
      // Halving the distance doubles the reach: such effects start below 15000 and stop beyond
      // 16000.
      if (e.condition & eSTAGE_EFFECT_HALF_DISTANCE) distance *= 0.5f;
    }
    const bool passes =
        (e.condition & mask) != 0 && !(suppressed && (e.condition & eSTAGE_EFFECT_NOT_IN_FIELD_EVENT) != 0);
    // The stop distance of 8000 lies beyond the start distance of 7500, so a view moving around
    // the border does not switch the effect on and off. At 7700 a playing effect goes on and a
    // stopped one stays silent.
    if (!e.handle.IsNone() && (distance > kStopDistance || !passes)) {
      if (services.notifyEffectEmitters) services.notifyEffectEmitters(e.handle);
      e.handle = SStageEffectHandle{};
    }
    if (e.handle.IsNone() && distance < kStartDistance && passes && services.playEffect) {
      // Effect numbers are offset by 500 in the effect records, so number 186 plays record 686. If
      // no handle comes back, the entry stays stopped and the next call tries again.
      e.handle = services.playEffect(static_cast<u32>(e.effect) + 500, 0, 1);
      if (!e.handle.IsNone() && services.setEffectTransform) services.setEffectTransform(e.handle, e.world);
    }
  }
}

// ---- Sway set ----

CStageSwaySet* CStageSwaySet::Load(u32 stage, orgl::IMemoryAllocator* allocator, const IStageRecordServices& services,
                                   IGameDataFileSource* source) {
  const u32 id = GetFileId(stage);
  source = StageRecordSource(source);
  if (id == 0 || !source) return nullptr;
  u32 size = 0;
  u8* file = LoadStageRecordFile(source, id, &size);
  if (!file) return nullptr;
  CStageSwaySet* set = Create(file, size, allocator, services);
  source->GetFileHeap()->Free(file);
  return set;
}

CStageSwaySet* CStageSwaySet::Create(const u8* file, u32 size, orgl::IMemoryAllocator* allocator,
                                     const IStageRecordServices& services) {
  // More than 16 bytes ensures that the header words at 4, 8 and 12 can be read.
  if (!file || size <= 16) return nullptr;
  auto* set = StageRecordNew<CStageSwaySet>(allocator);
  if (!set) return nullptr;
  set->m_allocator = allocator;
  set->m_block = static_cast<u8*>(allocator->AllocAligned(size, 16, &orgl::kAllocInfoGame));
  if (!set->m_block) {
    Destroy(set);
    return nullptr;
  }
  // A copy of the whole file is kept because m_values points into it.
  std::memcpy(set->m_block, file, size);
  set->m_size = size;
  const u8* b = set->m_block;
  const u32 countAt = orgl::LoadLe32(b + 4), valuesAt = orgl::LoadLe32(b + 8), recordsAt = orgl::LoadLe32(b + 12);
  // The record count is the 16-bit number 2 bytes after countAt. An offset outside the block gives
  // no records.
  u32 count = u64{countAt} + 4 <= size ? orgl::LoadLe16(b + countAt + 2) : 0;
  if (u64{recordsAt} + u64{count} * kRecordSize > size) count = 0;  // records outside the block: none
  // The values have no count of their own and are taken to run to the end of the block.
  if (valuesAt <= size) {
    set->m_values = b + valuesAt;
    set->m_valueCount = (size - valuesAt) / 4;
  }
  if (count != 0) {
    set->m_objects = static_cast<IStageSwayObject**>(
        allocator->AllocZeroed(u64{count} * sizeof(IStageSwayObject*), &orgl::kAllocInfoGame));
    if (!set->m_objects) {
      Destroy(set);
      return nullptr;
    }
    set->m_count = count;
    for (u32 i = 0; i < count && services.createSwayObject; ++i) {
      // Copied to an aligned local array of 11 floats that is valid only during the call, so the
      // service must take what it wants to keep. An object it does not make stays null.
      f32 record[kRecordSize / 4];
      std::memcpy(record, b + recordsAt + u64{i} * kRecordSize, kRecordSize);
      set->m_objects[i] = services.createSwayObject(record);
    }
  }
  return set;
}

void CStageSwaySet::Destroy(CStageSwaySet* set) {
  if (!set) return;
  orgl::IMemoryAllocator* a = set->m_allocator;
  if (set->m_objects) {
    for (u32 i = 0; i < set->m_count; ++i) delete set->m_objects[i];
    a->Free(set->m_objects);
  }
  if (set->m_block) a->Free(set->m_block);
  set->~CStageSwaySet();
  a->Free(set);
}

void CStageSwaySet::AssignSwayIndices(u8* indices, u32 objectCount) const {
  // Without a values table the count is 0, so the null m_values is not read.
  const u32 n = std::min(objectCount, m_valueCount);
  for (u32 i = 0; i < n; ++i) indices[i] = static_cast<u8>(std::min<u32>(orgl::LoadLe32(m_values + 4 * i), 255));
}

IStageSwayObject* CStageSwaySet::GetSwayObject(u32 i, bool overrideActive) const {
  // Sway is switched off for callers during an override. A valid index can still give null when no
  // object was made for the record.
  if (overrideActive || i >= m_count) return nullptr;
  return m_objects[i];
}

void CStageSwaySet::Update(f32 time, f32 strength, const orgl::S_FLOAT_VECTOR4& direction) {
  const f32 delta = time - m_lastTime;
  // Stored before the test, so a clock that jumps back costs one call and does not stall the
  // motion. Times 10, 4 and 4.5 give steps of 10, none and 0.5; the first step is measured from 0.
  m_lastTime = time;
  if (!(delta > 0.0f)) return;
  for (u32 i = 0; i < m_count; ++i) {
    if (m_objects[i]) m_objects[i]->Advance(strength, direction, delta);
  }
}
