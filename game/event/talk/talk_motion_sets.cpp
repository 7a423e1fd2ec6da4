/*
 * Loads the talk's motion packs, face data and lip packages from the game's data files and hands
 * them out by person. Requests are copied in first, then loaded through the person records; later
 * lookups scan the entries for the person, and the pose state kept there picks the pack that
 * answers. The face part keeps its lip files in memory, rewrites a package's key bytes in place
 * for the wanted face and builds a sequence from them for the cast. Motions, faces and sequences
 * are counted references, so a slot's old one is released before a new one takes its place.
 */
#include "game/event/talk/talk_motion_sets.h"

#include <cassert>
#include <cstring>

#include "engine/core/memory.h"
#include "engine/core/resource.h"
#include "engine/core/stream.h"
#include "engine/scene/face_data.h"
#include "engine/scene/motion_data.h"
#include "game/data/game_data_files.h"
#include "game/event/talk/talk_message_table.h"

namespace {

// Copies the bytes because offsets in a file need not be aligned. There is no bounds check, so
// callers test the size first.
u16 PackU16(const u8* p) {
  u16 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
u32 PackU32(const u8* p) {
  u32 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Takes the slot by reference and clears it, so releasing the same slot twice drops one reference
// only.
void ReleaseMotion(orgl::CMotionData2*& motion) {
  if (motion) orgl::ReleaseResourceRef(motion);
  motion = nullptr;
}

// The A2G entry at `offset`: its length word (at + 8) must fit the file.
// False for a bad offset or length; *motion null when the bytes do not
// read as a motion.
bool ReadEntry(const u8* data, u64 size, u64 offset, orgl::IMemoryAllocator* heap, orgl::CMotionData2** motion) {
  *motion = nullptr;
  // The offset is compared first so that the subtraction cannot wrap. Twelve bytes cover the entry
  // up to the end of its length word.
  if (offset > size || size - offset < 12) return false;
  const u64 length = PackU32(data + offset + 8);
  // The length counts from the entry's start, header included. In a 100-byte file, an entry at 40
  // may be at most 60 long.
  if (length < 12 || length > size - offset) return false;
  orgl::CByteArrayInputStream stream;
  if (!stream.Open(data + offset, 0, length)) return false;
  *motion = orgl::CMotionData2::LoadFromStream(&stream, heap, length);
  stream.Close();
  return true;
}

template <size_t N>
void ReleaseAll(std::span<orgl::CMotionData2*, N> motions) {
  for (orgl::CMotionData2*& m : motions) ReleaseMotion(m);
}

// A loaded file with the heap it goes back to.
struct SLoadedFile {
  // Stays null when there is no file source or the load fails; callers test it before parsing.
  u8* data = nullptr;
  u32 size = 0;
  orgl::IMemoryAllocator* heap = nullptr;
  SLoadedFile(u32 id, orgl::IMemoryAllocator* fileHeap) {
    IGameDataFileSource* source = GetGameDataFileSource();
    if (!source) return;
    // Remembers the heap the bytes come from. With none given, the source uses its own, which is
    // asked for here so the destructor can free to it.
    heap = fileHeap ? fileHeap : source->GetFileHeap();
    data = static_cast<u8*>(source->LoadLinkDataFile(id, fileHeap, &size, false));
  }
  // Frees the file on every way out of the caller, including the early failure returns.
  ~SLoadedFile() {
    if (data && heap) heap->Free(data);
  }
  // A copy would free the same bytes a second time.
  SLoadedFile(const SLoadedFile&) = delete;
  SLoadedFile& operator=(const SLoadedFile&) = delete;
};

// Indexed by motion number; the value is the slot in the pack. Number 14 gives slot 4, number 5
// gives no motion.
constexpr i32 kRemap[25] = {0, 6, 7, 1, 2, -1, 8, 9, 10, 11, -1, -1, -1, -1, 4, -1, -1, 3, -1, 5, -1, -1, 12, 13, 14};

}  // namespace

i32 TalkMotionRemap(i32 n) {
  if (n < 0 || n >= static_cast<i32>(std::size(kRemap))) return -1;
  return kRemap[n];
}

// ---- CTalkMotionSets

void CTalkMotionSets::Init(orgl::IMemoryAllocator* motionHeap, orgl::IMemoryAllocator* fileHeap) {
  // Has to come first, since the entries and requests are about to be reset.
  Release();
  m_motionHeap = motionHeap;
  m_fileHeap = fileHeap;
  for (STalkMotionRequest& r : m_requests) r = STalkMotionRequest{};
}

orgl::IMemoryAllocator* CTalkMotionSets::MotionHeap() const {
  // Looked up on each call, so the main heap is needed only when something is loaded.
  return m_motionHeap ? m_motionHeap : GetGameDataMainHeap();
}

void CTalkMotionSets::CopyRequests(std::span<const STalkMotionRequest, kEntries> requests) {
  // A negative person leaves the earlier request in its place, so successive copies merge. The
  // stop value is not negative and is copied like an id.
  for (u32 i = 0; i < kEntries; ++i)
    if (requests[i].person >= 0) m_requests[i] = requests[i];
}

bool CTalkMotionSets::ParsePack(const u8* data, u64 size, orgl::IMemoryAllocator* heap,
                                std::span<orgl::CMotionData2*, kPackMotions> out) {
  // Clears without releasing, so the caller must have dropped any motions held in these slots.
  for (orgl::CMotionData2*& m : out) m = nullptr;
  if (!data || size < 4) return false;
  const u32 count = std::min<u32>(PackU16(data), kPackMotions);
  // The offset list starts at byte 4: a full pack of 48 needs at least 196 bytes. The sum is done
  // in 64 bits.
  if (4 + 4 * u64{count} > size) return false;
  for (u32 i = 0; i < count; ++i) {
    const u32 offset = PackU32(data + 4 + 4 * i);
    // A zero offset marks an empty slot, which is not an error.
    if (offset == 0) continue;
    if (!ReadEntry(data, size, offset, heap, &out[i])) {
      // Slots not reached yet are null, so this drops exactly the motions read so far.
      ReleaseAll(out);
      return false;
    }
  }
  return true;
}

bool CTalkMotionSets::ParseShared(const u8* data, u64 size, orgl::IMemoryAllocator* heap,
                                  std::span<orgl::CMotionData2*, kSharedMotions> out) {
  for (orgl::CMotionData2*& m : out) m = nullptr;
  if (!data || size < 4) return false;
  // A longer list keeps its first 128 motions.
  const u32 count = std::min<u32>(PackU32(data), kSharedMotions);
  if (4 + 4 * u64{count} > size) return false;
  // Unlike a pack, this list has no empty marker: every offset is read as an entry.
  for (u32 i = 0; i < count; ++i) {
    if (!ReadEntry(data, size, PackU32(data + 4 + 4 * i), heap, &out[i])) {
      ReleaseAll(out);
      return false;
    }
  }
  return true;
}

bool CTalkMotionSets::Load(const CTalkPersonTable& persons) {
  for (u32 i = 0; i < kEntries; ++i) {
    const STalkMotionRequest& request = m_requests[i];
    if (request.person < 0) continue;
    // Requests before this one stay loaded; those after it are not looked at.
    if (request.person == STalkMotionRequest::kStop) return false;
    const STalkPersonRecord* record = FindPersonRecord(persons, static_cast<u32>(request.person));
    SEntry& entry = m_entries[i];
    // ParsePack overwrites the slots without releasing them, so they must be emptied beforehand.
    ReleaseEntry(entry);
    if (record) {
      for (u32 k = 0; k < kStates; ++k) {
        const u16 pack = record->stances[k];
        // State 0 ignores its flag; states 1 to 3 need theirs set. Pack number 999 means the
        // person has no pack for that state.
        if (pack == kNoFile || (k > 0 && request.loadFlags[k] == 0)) continue;
        // Pack 3 is file 15525. The bytes are freed at the end of each pass, once the motions have
        // been built.
        SLoadedFile file(kPackFileBase + pack, m_fileHeap);
        if (!file.data || !ParsePack(file.data, file.size, MotionHeap(), entry.motions[k])) return false;
      }
      u16 faceNumber;
      // The face number is held in a reserved byte field of the record, so it is copied out rather
      // than read through a cast.
      std::memcpy(&faceNumber, record->reserved10, sizeof faceNumber);
      if (faceNumber != kNoFile) {
        SLoadedFile file(kFaceFileBase + faceNumber, m_fileHeap);
        if (!file.data) return false;
        orgl::CByteArrayInputStream stream;
        if (!stream.Open(file.data, 0, file.size)) return false;
        orgl::CFaceData* face = orgl::CFaceData::LoadFromStream(&stream, MotionHeap());
        stream.Close();
        if (!face) return false;
        // The old face goes only after the new one has been read, so a bad file leaves it in
        // place.
        if (m_faces[i]) orgl::ReleaseResourceRef(m_faces[i]);
        m_faces[i] = face;
      }
    }
    // Set last: an entry whose load fails is not listed under the new person. A person without a
    // record still gets an entry, with no motions.
    entry.person = request.person;
  }
  return true;
}

bool CTalkMotionSets::LoadShared(u32 n) {
  SLoadedFile file(kSharedFileBase + n, m_fileHeap);
  if (!file.data) return false;
  // A missing file returned above and keeps the old list; a malformed one leaves the list empty.
  ReleaseAll(std::span<orgl::CMotionData2*, kSharedMotions>(m_shared));
  return ParseShared(file.data, file.size, MotionHeap(), m_shared);
}

// Drops motions only. The person, state and face are left to the caller, because Load reuses the
// entry.
void CTalkMotionSets::ReleaseEntry(SEntry& entry) {
  for (auto& state : entry.motions) ReleaseAll(std::span<orgl::CMotionData2*, kPackMotions>(state));
  for (orgl::CMotionData2*& m : entry.extras) ReleaseMotion(m);
}

void CTalkMotionSets::Release() {
  ReleaseAll(std::span<orgl::CMotionData2*, kSharedMotions>(m_shared));
  for (u32 i = 0; i < kEntries; ++i) {
    ReleaseEntry(m_entries[i]);
    m_entries[i].person = -1;
    m_entries[i].state = 0;
    if (m_faces[i]) orgl::ReleaseResourceRef(m_faces[i]);
    m_faces[i] = nullptr;
  }
}

// Free entries hold -1 and are skipped before the cast; otherwise a person id of 0xFFFFFFFF would
// match them.
i32 CTalkMotionSets::FindEntry(u32 person) const {
  for (u32 i = 0; i < kEntries; ++i)
    if (m_entries[i].person >= 0 && static_cast<u32>(m_entries[i].person) == person) return static_cast<i32>(i);
  return -1;
}

orgl::CMotionData2* CTalkMotionSets::GetMotion(u32 entry, i32 n) const {
  if (entry >= kEntries) return nullptr;
  const SEntry& e = m_entries[entry];
  const u32 state = e.state < kStates ? e.state : 0;
  // In state 2, motion 14 reads slot 4; in state 0 it reads slot 14. An unlisted number becomes -1
  // and is rejected by the next check.
  if (state >= 2) n = TalkMotionRemap(n);
  if (n < 0 || n >= static_cast<i32>(kPackMotions)) return nullptr;
  return e.motions[state][n];
}

i32 CTalkMotionSets::GetVariant(u32 person) const {
  const i32 i = FindEntry(person);
  return i < 0 ? -1 : static_cast<i32>(m_entries[i].state);
}

// An unknown person or a state of 4 or more is ignored, so the stored state can index the packs.
void CTalkMotionSets::SetVariant(u32 person, u32 state) {
  const i32 i = FindEntry(person);
  if (i >= 0 && state < kStates) m_entries[i].state = state;
}

// Returns the person's face data without adding a reference; it lasts until the entry's face is
// replaced or released.
orgl::CFaceData* CTalkMotionSets::GetDefaultMotion(u32 person) const {
  const i32 i = FindEntry(person);
  return i < 0 ? nullptr : m_faces[i];
}

u32 CTalkMotionSets::GetPersonState(u32 person) {
  const i32 state = GetVariant(person);
  return state < 0 ? 0 : static_cast<u32>(state);
}

// ---- lip packages

bool BuildTalkLipPackage(u8* package, u64 length, i32 face, i32 alternate) {
  constexpr u64 kHeader = orgl::CFaceSequenceData::kHeaderSize;
  if (!package || length < kHeader) return false;
  const u32 g1 = PackU16(package + 16), g2 = PackU16(package + 18);
  // Each key takes three bytes: groups of 2 and 1 keys need 9 bytes after the header. Checked
  // before the first write, so a refused package is unchanged.
  if (kHeader + 3 * (u64{g1} + g2) > length) return false;
  std::memcpy(package, "PAC02_00", 8);
  u8* key = package + kHeader;
  for (u32 i = 0; i < g1; ++i, key += 3) {
    const i32 f = i == 0 && alternate != -1 && g1 >= 2 ? alternate : face;
    // Faces are 11 keys apart. Key 14 for face 3 becomes 3 + 33 = 36; the remainder drops the old
    // face, so 36 for face 0 gives 3 again.
    key[0] = static_cast<u8>(key[0] % 11 + 11 * f);
  }
  // The second group has three sets: faces 1 and 2 have their own, and every other face uses set
  // 0.
  const i32 m = face == 1 ? 1 : face == 2 ? 2 : 0;
  for (u32 i = 0; i < g2; ++i, key += 3) {
    const i32 r = (static_cast<i32>(key[0]) - 55) % 16;  // towards zero
    // Sets are 16 keys apart from 55. Key 75 has remainder 4, so set 2 gives 55 + 4 + 32 = 91.
    key[0] = static_cast<u8>(55 + r + 16 * m);
  }
  return true;
}

void CTalkFacePart::Init(orgl::IMemoryAllocator* heap) {
  Unload();
  m_heap = heap;
  for (u32 i = 0; i < kActors; ++i) m_actors[i] = -1, m_remaining[i] = 0.0f;
}

bool CTalkFacePart::LoadFile(u32 id, SFile* file) {
  // Must precede the heap lookup below, because the old bytes are freed through m_fileHeap.
  FreeFile(file);
  IGameDataFileSource* source = GetGameDataFileSource();
  if (!source) return false;
  m_fileHeap = source->GetFileHeap();
  u32 size = 0;
  file->data = static_cast<u8*>(source->LoadLinkDataFile(id, nullptr, &size, false));
  if (!file->data) return false;
  file->size = size;
  // The table of {offset, length} pairs must lie in the file.
  const u32 count = size >= 4 ? PackU32(file->data) : 0;
  // Three pairs need 28 bytes. If the table does not fit, the count is 0 and no package can be
  // picked, but the bytes stay held until FreeFile.
  file->count = 4 + 8 * u64{count} <= size ? count : 0;
  return true;
}

void CTalkFacePart::FreeFile(SFile* file) {
  if (file->data && m_fileHeap) m_fileHeap->Free(file->data);
  *file = SFile{};
}

// For kind 0 the number is added to a base, so talk 12 is file 15350; for other kinds it is the
// file id itself.
bool CTalkFacePart::Load(u32 talkNumber, u32 talkKind) {
  m_talkNumber = talkNumber;
  m_talkKind = talkKind;
  ReleaseSequences();
  (void)LoadFile(talkKind == 0 ? kTalkFileBase + talkNumber : talkNumber, &m_talk);
  (void)LoadFile(kSharedFile, &m_shared);
  return true;
}

void CTalkFacePart::ReleaseSequences() {
  if (m_current) orgl::ReleaseResourceRef(m_current);
  if (m_sharedSequence) orgl::ReleaseResourceRef(m_sharedSequence);
  m_current = m_sharedSequence = nullptr;
}

void CTalkFacePart::Unload() {
  ReleaseSequences();
  FreeFile(&m_talk);
  FreeFile(&m_shared);
}

const u8* CTalkFacePart::GetTalkPackage(u32 i, u32* length) const {
  if (i >= m_talk.count) return nullptr;
  // Pair i has its offset at 4 + 8i and its length at 8 + 8i; for package 2 these are bytes 20 and
  // 24.
  if (length) *length = PackU32(m_talk.data + 8 + 8 * u64{i});
  return m_talk.data + PackU32(m_talk.data + 4 + 8 * u64{i});
}

orgl::CFaceSequenceData* CTalkFacePart::Build(SFile& file, u32 i, i32 face, i32 alternate) {
  if (i >= file.count) return nullptr;
  const u64 offset = PackU32(file.data + 4 + 8 * u64{i});
  const u64 length = PackU32(file.data + 8 + 8 * u64{i});
  // Testing the offset first keeps the subtraction from wrapping.
  if (offset > file.size || length > file.size - offset) return nullptr;
  // Points into the loaded file, so the rewrite changes the stored bytes and the next build of
  // this package starts from them.
  u8* package = file.data + offset;
  if (!BuildTalkLipPackage(package, length, face, alternate)) return nullptr;
  orgl::CByteArrayInputStream stream;
  if (!stream.Open(package, 0, length)) return nullptr;
  orgl::CFaceSequenceData* sequence = orgl::CFaceSequenceData::LoadFromStream(&stream, m_heap);
  stream.Close();
  return sequence;
}

// Uses m_cast directly, so callers check the cast and the actor first.
i32 CTalkFacePart::CurrentFace(u32 actor) const {
  const i32 face = MapExpression(m_cast->GetActorExpression(actor), STalkExpression{-1, -1}).face;
  return face;
}

void CTalkFacePart::ApplySlot(u32 actor, u32 slot, i32 face, bool voiced) {
  // Takes the first free entry; when all ten are taken, entry 0 is reused.
  u32 e = 0;
  for (u32 i = 0; i < kActors; ++i)
    if (m_actors[i] == -1) {
      e = i;
      break;
    }
  m_actors[e] = static_cast<i32>(actor);
  if (!m_cast || !m_cast->HasActor(actor) || slot >= m_talk.count) return;
  const i32 c = CurrentFace(actor);
  // A face passed in wins, then the face of the current expression, then 0.
  const i32 f = face != -1 ? face : (c != -1 ? c : 0);
  if (m_current) orgl::ReleaseResourceRef(m_current);
  // Passing the current face as the alternate makes the first key start from the face the actor
  // has now, while the rest use the chosen one.
  m_current = Build(m_talk, slot, f, c);
  if (!m_current) return;
  // Update counts this down, and while it is above zero ApplyDefault leaves the actor alone.
  m_remaining[e] = m_current->GetLength();
  m_cast->SetFaceSequence(actor, m_current, voiced);
}

void CTalkFacePart::ApplyShared(u32 actor) {
  const i32 c = CurrentFace(actor);
  if (m_sharedSequence) orgl::ReleaseResourceRef(m_sharedSequence);
  // The idle sequence is package 0 of the shared file, with one face for the whole first group
  // since the alternate is -1.
  m_sharedSequence = Build(m_shared, 0, c != -1 ? c : 0, -1);
  if (m_sharedSequence) m_cast->SetFaceSequence(actor, m_sharedSequence, false);
}

void CTalkFacePart::ApplyDefault(u32 actor) {
  for (u32 i = 0; i < kActors; ++i)
    if (m_actors[i] == static_cast<i32>(actor) && m_remaining[i] > 0.0f) return;
  // Reached when no entry of the actor has time left; an entry that has run out does not block the
  // idle face.
  if (!m_cast || !m_cast->HasActor(actor)) return;
  ApplyShared(actor);
}

void CTalkFacePart::ResetActor(u32 actor) {
  for (u32 i = 0; i < kActors; ++i) {
    if (m_actors[i] != static_cast<i32>(actor)) continue;
    // The idle face is applied only if the shared file is loaded; the entry is freed either way.
    if (m_cast && m_cast->HasActor(actor) && m_shared.data) ApplyShared(actor);
    m_actors[i] = -1;
    m_remaining[i] = 0.0f;
  }
}

void CTalkFacePart::ResetAll() {
  // ResetActor frees every entry of that actor, so an actor held twice is not reset again later in
  // the loop.
  for (u32 i = 0; i < kActors; ++i)
    if (m_actors[i] != -1) ResetActor(static_cast<u32>(m_actors[i]));
}

// The time may end slightly below zero, which counts as finished. The entry stays assigned to its
// actor until it is reset or reused.
void CTalkFacePart::Update(f32 step) {
  for (u32 i = 0; i < kActors; ++i)
    if (m_actors[i] != -1 && m_remaining[i] > 0.0f) m_remaining[i] -= step;
}
