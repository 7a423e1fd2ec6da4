/*
 * Loads numbered motions from one archive file and keeps them parsed for the scene. Register fills
 * the catalogue, Open reads the table and sorts the motions into phases, SetPhase moves to another
 * phase, and GetMotion hands out a motion, loading it on demand. Bytes pass from ReadMotion's raw
 * slot to ParseMotion's resident slot of the same index. A background job may fill these slots
 * too, so GetMotion flushes it before parsing or reading, and Close cancels it before freeing.
 */
#include "game/event/scene/scene_motion_bank.h"

#include <cassert>
#include <cstring>
#include <new>

#include "engine/core/back_read.h"
#include "engine/core/link_data.h"
#include "engine/core/resource.h"
#include "engine/core/stream.h"
#include "engine/scene/motion_data.h"

namespace {

constexpr u32 kMagicA2g = 0x4732415F;  // "_A2G"
constexpr u32 kMagicA1g = 0x4731415F;  // "_A1G"
constexpr u32 kNoMotionFile = 35;
constexpr u32 kMaxWork = 8192;
constexpr u32 kJobPriority = 32;

u32 ReadU32(const u8* p) {
  u32 v;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace

bool CSceneMotionBank::ReadArchivePart(u32 fileId, void* buffer, u64 offset, u64 size) {
  return orgl::LoadLinkDataFilePart(fileId, buffer, offset, size, false) != nullptr;
}

u64 CSceneMotionBank::ArchiveFileSize(u32 fileId) { return orgl::GetLinkDataStoredSize(fileId); }

// Forgets the slots without freeing their blocks, so a bank that holds motions has to go through
// Close first.
void CSceneMotionBank::Reset() {
  for (SEntry& e : m_catalogue) e = SEntry{};
  for (SRawSlot& s : m_raw) s = SRawSlot{};
  for (SResident& r : m_resident) r.Clear();
}

u32 CSceneMotionBank::GetFileId() const {
  // With source 0 the set number picks the file: set 4 reads file 39.
  if (m_source == 0) return m_set + kNoMotionFile;
  return m_source == 1 ? kCutsceneFile : 0;
}

u32 CSceneMotionBank::EntryWord(u32 i, u32 at) const {
  assert(m_table && i < m_count);
  // Entries of 16 bytes follow a 16-byte head: word 8 of entry 2 lies at 16 + 32 + 8 = 56. Word 0
  // is the offset in sectors, word 8 the size in bytes.
  return ReadU32(m_table + 16 + i * 16 + at);
}

bool CSceneMotionBank::IsResident(u16 n) const {
  for (const SResident& r : m_resident) {
    if (r.number.load(std::memory_order_acquire) == n && r.holder.load(std::memory_order_acquire)) return true;
  }
  return false;
}

void CSceneMotionBank::FlushBackReads() {
  if (g_pBackReadMgr) g_pBackReadMgr->Flush();
}

void CSceneMotionBank::FreeRaw(SRawSlot& slot) {
  if (slot.buffer) m_allocator->Free(slot.buffer);
  slot.buffer = nullptr;
  slot.size = 0;
}

void CSceneMotionBank::DropHolder(SResident& record) {
  SMotionHolder* h = record.holder.load(std::memory_order_relaxed);
  // The record is emptied before the holder is destroyed, so a later scan cannot pick up the dying
  // holder. The holder was built by placement new, hence the explicit destructor call and the
  // separate Free.
  record.Clear();
  if (h) {
    if (h->motion) orgl::ReleaseResourceRef(h->motion);
    if (h->camera) orgl::ReleaseResourceRef(h->camera);
    h->~SMotionHolder();
    m_allocator->Free(h);
  }
}

bool CSceneMotionBank::ReadMotion(u16 n) {
  if (!m_table || n >= m_count || !m_allocator) return false;
  // Raw slots are used in a ring. The cursor moves on only after a successful read; a failed one
  // leaves the slot free and the next read tries it again.
  u32 k = m_nextRaw;
  if (k >= kEntries) k = 0;
  SRawSlot& slot = m_raw[k];
  FreeRaw(slot);
  slot.number = n;
  // Widened before multiplying, so a product beyond 32 bits is kept whole.
  const u64 offset = u64{EntryWord(n, 0)} * kSectorSize;
  const u32 size = EntryWord(n, 8);
  // An entry reaching past its file is refused before its block is taken:
  // a table word can ask for a gigabyte, and a scene asks again each frame.
  if (m_sizeOf) {
    const u64 fileSize = m_sizeOf(GetFileId());
    // The offset is tested first, so the subtraction cannot wrap: with a file of 100 bytes and
    // offset 90, a size of 20 exceeds the 10 left and is refused.
    if (offset > fileSize || size > fileSize - offset) {
      slot.number = kFree;
      return false;
    }
  }
  u8* buffer = size ? static_cast<u8*>(m_allocator->AllocAligned(size, 16, &orgl::kAllocInfoGame)) : nullptr;
  if (!buffer || !m_reader(GetFileId(), buffer, offset, size)) {
    if (buffer) m_allocator->Free(buffer);
    slot.number = kFree;
    return false;
  }
  slot.buffer = buffer;
  slot.size = size;
  m_nextRaw = k + 1 >= kEntries ? 0 : k + 1;
  return true;
}

bool CSceneMotionBank::ParseMotion(u16 n) {
  u32 k = 0;
  while (k < kEntries && m_raw[k].number != n) ++k;
  if (k == kEntries || !m_raw[k].buffer) return false;
  SRawSlot& raw = m_raw[k];
  SResident& record = m_resident[k];
  // Whatever motion the resident slot held before is destroyed here, and pointers to its holder
  // end with it.
  DropHolder(record);
  void* memory = m_allocator->AllocAligned(sizeof(SMotionHolder), alignof(SMotionHolder), &orgl::kAllocInfoGame);
  if (!memory) return false;
  SMotionHolder* holder = new (memory) SMotionHolder();
  // The declared size must lie within what was read; otherwise no motion.
  const u32 magic = raw.size >= 12 ? ReadU32(raw.buffer) : 0;
  const u64 declared = raw.size >= 12 ? ReadU32(raw.buffer + 8) : 0;
  // The loaders hand each motion over with one reference: the holder's.
  orgl::CByteArrayInputStream stream;
  if (magic == kMagicA2g && declared <= raw.size && stream.Open(raw.buffer, 0, declared)) {
    if (orgl::CMotionData2* m = orgl::CMotionData2::LoadFromStream(&stream, m_allocator, declared)) {
      holder->motion = m;
      const f32 rate = m->GetKeyRate();
      // Frame count over key rate: 90 frames at rate 30 give 3. A zero rate gives length 0 instead
      // of a division by zero.
      holder->length = rate != 0.0f ? static_cast<f32>(m->GetFrameCount()) / rate : 0.0f;
      const u64 d1 = m->GetFirstSectionSpan(), d2 = m->GetDataSpan() - d1;
      // Adds 72 and rounds up to 16: spans of 100 and 200 give 387, cut to 384. Above 8192 only
      // the first span is counted and the motion takes two blocks: 1000 and 9000 give a work size
      // of 1072.
      const u64 work = (d1 + 87 + d2) & ~u64{15};
      if (work > kMaxWork) {
        holder->workSize = static_cast<u16>((d1 + 87) & ~u64{15});
        holder->blocks = 2;
      } else {
        holder->workSize = static_cast<u16>(work);
        holder->blocks = 1;
      }
    }
  } else if (magic == kMagicA1g && declared * 16 <= raw.size && stream.Open(raw.buffer, 0, declared * 16)) {
    // This format declares its size in units of 16 bytes: a declared 8 means 128. The 64-bit
    // product cannot wrap.
    if (orgl::CMotionData* m = orgl::CMotionData::LoadFromStream(&stream, m_allocator)) {
      holder->camera = m;
      holder->length = m->GetDuration();
    }
  }
  stream.Close();
  // The holder is stored before the number, both with release, so a reader that sees the number
  // through its acquire load also sees the holder. This happens even when no loader produced a
  // motion, so the number counts as resident and is not read again.
  record.holder.store(holder, std::memory_order_release);
  record.number.store(n, std::memory_order_release);
  FreeRaw(raw);
  raw.number = kFree;
  return true;
}

// The bank keeps ownership of the holder returned: FreeUsed, FreeAll or a reuse of its slot
// destroys it.
const SMotionHolder* CSceneMotionBank::GetMotion(u16 n) {
  // A motion of the phase being loaded is not looked at before the job ends.
  if (m_jobQueued && n < kEntries && m_catalogue[n].phase == m_loadingPhase) FlushBackReads();
  auto scan = [this, n]() -> const SMotionHolder* {
    for (SResident& r : m_resident) {
      if (r.number.load(std::memory_order_acquire) != n) continue;
      SMotionHolder* holder = r.holder.load(std::memory_order_acquire);
      if (!holder) continue;
      // Marks the motion for FreeUsed once the requested phase has reached its group.
      if (n < kEntries && m_requestedPhase >= m_catalogue[n].group) r.usedUp.store(1, std::memory_order_relaxed);
      return holder;
    }
    return nullptr;
  };
  if (const SMotionHolder* h = scan()) return h;
  FlushBackReads();
  // Bytes already waiting in a raw slot are parsed first; the archive is read only when there are
  // none.
  if (ParseMotion(n)) return scan();
  if (!ReadMotion(n) || !ParseMotion(n)) return nullptr;
  return scan();
}

void CSceneMotionBank::Register(u16 n, u32 stamp, u32 cut) {
  // Motion numbers are catalogue indices; the callers keep them in range.
  assert(n < kEntries);
  ++m_registrations;
  if (n >= kEntries) return;
  // A cut of 0 is stored as 1, and the size already in the catalogue survives. AssignPhases reads
  // the catalogue during Open, so registrations have to come before it.
  m_catalogue[n] = SEntry{n, cut ? cut : 1, stamp, 0, m_catalogue[n].size};
}

bool CSceneMotionBank::Open(u32 set, bool loadAll) {
  // Slots and table pointer are overwritten without being freed, so a previous opening must be
  // closed first.
  for (SRawSlot& s : m_raw) s = SRawSlot{};
  for (SResident& r : m_resident) r.Clear();
  m_nextRaw = 0;
  m_set = set;
  if (!m_allocator) return false;
  u8* table = static_cast<u8*>(m_allocator->AllocAligned(kTableHeadSize, 16, &orgl::kAllocInfoGame));
  if (!table) return false;
  if (!m_reader(GetFileId(), table, 0, kTableHeadSize)) {
    m_allocator->Free(table);
    return false;
  }
  const u16 count = static_cast<u16>(ReadU32(table + 4));
  // A count past the table's 768 entries would read beyond the head.
  if (count > kEntries) {
    m_allocator->Free(table);
    return false;
  }
  m_table = table;
  m_count = count;
  if (loadAll) {
    bool ok = true;
    // The read goes on after a failure, since &= does not short-circuit. A false result leaves the
    // table and the blocks read so far in place until Close.
    for (u16 i = 0; i < m_count; ++i) ok &= ReadMotion(i);
    if (!ok) return false;
    for (u16 i = 0; i < m_count; ++i) (void)ParseMotion(i);
    return true;
  }
  // AssignPhases sums these sizes, so they are filled in first.
  for (u16 i = 0; i < m_count; ++i) m_catalogue[i].size = EntryWord(i, 8);
  AssignPhases();
  bool ok = true;
  for (u16 i = 0; i < m_count; ++i) {
    if (m_catalogue[i].phase == 0) ok &= ReadMotion(i);
  }
  if (!ok) return false;
  for (u16 i = 0; i < m_count; ++i) {
    if (m_catalogue[i].phase == 0) (void)ParseMotion(i);
  }
  return true;
}

void CSceneMotionBank::AssignPhases() {
  u64 sums[kGroups + 1] = {};
  u32 counts[kGroups + 1] = {};
  for (const SEntry& e : m_catalogue) {
    if (e.group >= 1 && e.group <= kGroups) sums[e.group] += e.size, ++counts[e.group];
  }
  u32 groups = 0;
  u64 total = 0;
  for (u32 g = 1; g <= kGroups; ++g) {
    // The groups in use end before the first one whose sizes add up to 0.
    if (sums[g] == 0) {
      groups = g - 1;
      break;
    }
  }
  for (u32 g = 1; g <= groups; ++g) total += sums[g];
  if (m_registrations < kEntries && total <= kPhasedBytes) return;
  m_phased = 1;
  u64 running = 0;
  u32 count = 0, label = 1;
  for (u32 g = 1; g <= groups; ++g) {
    running += sums[g];
    count += counts[g];
    // A group that would overflow the chunk starts a new phase named after itself. Later groups
    // take the same label until another cut overwrites it: cuts at groups 3 and 5 give groups 3-4
    // phase 3 and groups from 5 phase 5, while 1 and 2 keep theirs.
    if (running > kChunkBytes || count > kChunkCount) {
      for (SEntry& e : m_catalogue) {
        if (e.group >= g && e.group <= kGroups) e.phase = label;
      }
      running = sums[g];
      count = counts[g];
      label = g;
    }
  }
}

bool CSceneMotionBank::SetPhase(u32 phase) {
  m_requestedPhase = phase;
  if (phase == m_currentPhase) return true;
  bool any = false;
  for (u16 i = 0; i < m_count && !any; ++i) any = m_catalogue[i].phase == phase;
  if (!any) {
    m_currentPhase = phase;
    return true;
  }
  if (g_pBackReadMgr && m_jobQueued) {
    const u32 state = g_pBackReadMgr->GetJobState(LoadPhaseJob);
    // An earlier job is still under way. The current phase is left unchanged, so the same call can
    // be repeated until it succeeds.
    if (state != 0 && state != eBACK_READ_DONE) return false;
    if (state == eBACK_READ_DONE) g_pBackReadMgr->CancelJob(LoadPhaseJob);
    m_jobQueued = false;
  }
  m_currentPhase = phase;
  FreeUsed();
  // Set before the job is queued, because LoadPhaseJob reads the phase from the bank; its argument
  // carries only the bank's address.
  m_loadingPhase = phase;
  if (g_pBackReadMgr && g_pBackReadMgr->AddJob(LoadPhaseJob, nullptr, kJobPriority, reinterpret_cast<u64>(this))) {
    m_jobQueued = true;
  } else {
    // Without the background reader the phase loads here.
    LoadPhase(phase);
  }
  return true;
}

void CSceneMotionBank::LoadPhaseJob(u64 bank) {
  CSceneMotionBank* self = reinterpret_cast<CSceneMotionBank*>(bank);
  self->LoadPhase(self->m_loadingPhase);
}

void CSceneMotionBank::LoadPhase(u32 phase) {
  for (u16 i = 0; i < m_count; ++i) {
    if (m_catalogue[i].phase == phase && ReadMotion(i)) (void)ParseMotion(i);
  }
}

void CSceneMotionBank::FreeUsed() {
  if (!m_phased) return;
  for (u32 k = 0; k < kEntries; ++k) {
    SResident& r = m_resident[k];
    if (!r.usedUp.load(std::memory_order_relaxed)) continue;
    // The raw slot loses its number before the flush, and its block is freed only after it.
    m_raw[k].number = kFree;
    FlushBackReads();
    FreeRaw(m_raw[k]);
    DropHolder(r);
  }
}

void CSceneMotionBank::FreeAll() {
  for (u32 k = 0; k < kEntries; ++k) {
    FreeRaw(m_raw[k]);
    m_raw[k].number = kFree;
    DropHolder(m_resident[k]);
  }
}

void CSceneMotionBank::CancelPhaseJob() {
  // The job holds this bank's address, so it is flushed and cancelled before the slots it writes
  // to are freed.
  FlushBackReads();
  if (g_pBackReadMgr && m_jobQueued) g_pBackReadMgr->CancelJob(LoadPhaseJob);
  m_jobQueued = false;
}

void CSceneMotionBank::Close() {
  CancelPhaseJob();
  if (m_allocator) {
    FreeAll();
    if (m_table) m_allocator->Free(m_table);
  }
  m_table = nullptr;
  m_count = 0;
}
