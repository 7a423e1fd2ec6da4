/*
 * Builds one battle's layout: Load reads the officer, troop, link and action files, copies their
 * records into zeroed tables and joins them with pointers and indices. CLayoutAssembly owns what
 * has been opened or allocated so far, so a failed step can simply return 0. The order matters:
 * officers get their ids first, troops are then emitted per officer, and TroopPass reads formation
 * frames before ConvertOfficerRecord turns them into seconds. On success the blocks pass to the
 * cache entry, and Unload releases them.
 */
#include "game/data/resources/battle_layout.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <vector>

#include "engine/core/byte_order.h"
#include "game/data/campaign_services.h"
#include "game/data/resources/resource_lookups.h"
#include "game/data/resources/resource_services.h"

// First sound id of each action group; FillActions adds the record's target, so group 1 with
// target 4 gives 108.
const u16 kLayoutSoundBase[kSoundGroupCount] = {83, 104, 137, 172, 179, 197, 244, 363, 393, 56, 73};

namespace {

constexpr f32 kFramesPerSecond = 60.0f;
constexpr f32 kDegreesToRadians = 0.017453292f;
constexpr f32 kDefaultActionDuration = 16.65f;
constexpr f32 kOfficerNoneFrames = 999.0f;
constexpr u32 kExtraTroopFileBase = 10047;
constexpr u32 kExtraTroopFiles = 4;
constexpr u32 kTroopNumbersPerFile = 1000;
constexpr u32 kFirstLayoutWithoutLinks = 113;
constexpr u32 kPersonRowSize = 256, kSecondPersonTable = 5000, kPersonsPerLayout = 20;
constexpr u32 kBattleRowFlags = 16, kBattleRowExtraTroops = 104;
constexpr u32 kTroopFileB = 10090, kTroopFileA = 10093;

u16 RowWord(const u8* row, u32 at) { return orgl::LoadLe16(row + at); }

// A layout file: {u32 count, 12 bytes}, then `count` records.
struct SLayoutFile {
  S_RESOURCE_FILE file;
  u32 count = 0;
  const u8* Records() const { return file.data + kLayoutFileHeaderSize; }
};

// False (nothing held) when the file is missing or its records pass its end.
bool ReadLayoutFile(u32 fileId, u32 recordSize, SLayoutFile* out) {
  if (fileId == kNoFileId || !LoadResourceFile(kNoExtraContent, -1, fileId, nullptr, &out->file)) return false;
  if (out->file.size >= kLayoutFileHeaderSize) {
    out->count = orgl::LoadLe32(out->file.data);
    // The size test above keeps the subtraction from wrapping, and the 64-bit product keeps a huge
    // count from passing. Two officer records need 544 bytes after the header, so a file of at
    // least 560.
    if (u64{out->count} * recordSize <= out->file.size - kLayoutFileHeaderSize) return true;
  }
  FreeResourceFile(&out->file);
  return false;
}

// Copies the record out, so the file data needs no alignment. There is no range check here: i must
// be below the count that ReadLayoutFile accepted for this same record size.
template <class T>
T ReadRecord(const SLayoutFile& f, u32 i) {
  T record;
  std::memcpy(&record, f.Records() + u64{i} * sizeof(T), sizeof(T));
  return record;
}

// One troop file's part of the troop table.
struct STroopSource {
  SLayoutFile file;
  u32 firstNumber = 0;
  u16 source = 0;
  bool substitute = false;
};

// Everything one Load holds; the destructor frees the files, and what was
// built unless Release() handed it to the header.
class CLayoutAssembly {
 public:
  explicit CLayoutAssembly(orgl::IMemoryAllocator* allocator) : m_allocator(allocator) {}
  // Runs on every return from Load. Files that Load has already released come through here again,
  // so FreeResourceFile must accept a released S_RESOURCE_FILE.
  ~CLayoutAssembly() {
    FreeResourceFile(&officerFile.file);
    FreeResourceFile(&linkFile.file);
    FreeResourceFile(&actionFile.file);
    for (STroopSource& s : troopFiles) FreeResourceFile(&s.file.file);
    if (m_kept) return;
    for (void* block : {static_cast<void*>(officers), static_cast<void*>(troops), static_cast<void*>(links),
                        static_cast<void*>(actions)})
      if (block) m_allocator->Free(block);
    // effectParams is only set when battleWorld exists, so the service needs no test of its own
    // here.
    if (effectParams) g_ResourceServices.battleWorld->DestroyEffectParamTable(effectParams, m_allocator);
  }
  CLayoutAssembly(const CLayoutAssembly&) = delete;
  CLayoutAssembly& operator=(const CLayoutAssembly&) = delete;

  template <class T>
  T* Allocate(u64 size) {
    // Later steps rely on the zeroing: Emit counts up from a troop count of 0, and an officer
    // without a matching troop keeps a null firstTroop.
    return static_cast<T*>(m_allocator->AllocAlignedZeroed(size ? size : 1, 16, &orgl::kAllocInfoGame));
  }
  void Keep() { m_kept = true; }

  SLayoutFile officerFile, linkFile, actionFile;
  std::vector<STroopSource> troopFiles;
  S_OFFICER_TABLE* officers = nullptr;
  S_TROOP_TABLE* troops = nullptr;
  S_LINK_TABLE* links = nullptr;
  S_ACTION_SLOT* actions = nullptr;
  void* effectParams = nullptr;

 private:
  orgl::IMemoryAllocator* m_allocator;
  bool m_kept = false;
};

// Battle n's substitution triples; none without the battle world.
class CSubstitution {
 public:
  explicit CSubstitution(u32 n) {
    if (g_ResourceServices.battleWorld) m_words = g_ResourceServices.battleWorld->GetSubstitutionBlock(n, &m_count);
    if (!m_words) m_count = 0;
  }
  // Word `which` (1: for +0, 2: for +2 and +38) of the first triple from `value`.
  u16 Replace(u16 value, u32 which) const {
    // The second condition stops before a triple that the block holds only in part: with 8 words,
    // just triples 0 and 1 are read. A first word of kLayoutNone ends the list, so kLayoutNone
    // itself is never replaced.
    for (u32 t = 0; t < kSubstitutionTriples && 3 * t + 2 < m_count; ++t) {
      const u16* triple = m_words + 3 * t;
      if (triple[0] == kLayoutNone) break;
      if (triple[0] == value) return triple[which];
    }
    return value;
  }

 private:
  const u16* m_words = nullptr;
  u32 m_count = 0;
};

// In the file, a follower's officerLink holds a linkId shared by officers, not an officer id;
// EmitSource turns it into an id.
bool IsFollower(const S_TROOP_RECORD& r) { return (r.flags & kTroopFollowsOfficer) != 0 && r.officerLink != kLayoutNone; }

u32 CountLinkMatches(const S_OFFICER_TABLE& officers, u16 linkId) {
  u32 matches = 0;
  for (u32 i = 0; i < officers.count; ++i) matches += officers.Records()[i].record.linkId == linkId;
  return matches;
}

// Troop records one source emits (a follower once per matching officer).
u64 CountEmitted(const S_OFFICER_TABLE& officers, const SLayoutFile& f) {
  u64 total = 0;
  for (u32 i = 0; i < f.count; ++i) {
    const S_TROOP_RECORD r = ReadRecord<S_TROOP_RECORD>(f, i);
    const u32 matches = IsFollower(r) ? CountLinkMatches(officers, r.officerLink) : 0;
    total += matches ? matches : 1;
  }
  return total;
}

// Has no bounds check; the capacity comes from the CountEmitted totals that Load adds up
// beforehand.
S_TROOP_RECORD* Emit(S_TROOP_TABLE* table, const S_TROOP_RECORD& r) {
  S_LAYOUT_TROOP& out = table->Records()[table->count++];
  out = {};
  out.record = r;
  return &out.record;
}

// Appends one source's records; numbers them when `numbered`.
void EmitSource(const S_OFFICER_TABLE& officers, const STroopSource& s, const CSubstitution& subst,
                S_TROOP_TABLE* table, bool numbered) {
  const u32 first = table->count;
  for (u32 i = 0; i < s.file.count; ++i) {
    S_TROOP_RECORD r = ReadRecord<S_TROOP_RECORD>(s.file, i);
    const u32 matches = IsFollower(r) ? CountLinkMatches(officers, r.officerLink) : 0;
    if (matches == 0) {
      // A follower whose link matches no officer becomes an ordinary troop without an officer, so
      // the unmatched linkId is not later taken for an officer id.
      if (r.flags & kTroopFollowsOfficer) {
        r.flags &= ~kTroopFollowsOfficer;
        r.officerLink = kLayoutNone;
      }
      if (s.substitute) {
        r.id = subst.Replace(r.id, 1);
        r.officerLink = subst.Replace(r.officerLink, 2);
        r.secondaryId = subst.Replace(r.secondaryId, 2);
      }
      (void)Emit(table, r);
      continue;
    }
    if (s.substitute) r.id = subst.Replace(r.id, 1);
    // Saved because the loop overwrites r.officerLink with each officer's id while it still
    // compares against the original link.
    const u16 link = r.officerLink;
    // Runs from the last officer down, so if officers 2 and 5 match, the copy for 5 comes first in
    // the table. The officer ids must already be set.
    for (u32 o = officers.count; o-- > 0;) {
      const S_OFFICER_RECORD& officer = officers.Records()[o].record;
      if (officer.linkId != link) continue;
      r.officerLink = officer.officerId;
      (void)Emit(table, r);
    }
  }
  if (!numbered) return;
  for (u32 i = first; i < table->count; ++i) {
    S_TROOP_RECORD& r = table->Records()[i].record;
    // Numbers count emitted troops, not file records: with firstNumber 1000, the third troop
    // emitted from this source gets 1002, even if it is a follower's copy.
    r.number = static_cast<u16>(s.firstNumber + (i - first));
    r.source = s.source;
  }
}

// The troop files of layout n, in the order of the troop table; false when
// one is missing or bad.
bool ReadTroopFiles(u32 n, u32 argumentA, CLayoutAssembly* a, bool* withExtras) {
  std::vector<u32> ids;
  *withExtras = false;
  IBattleLayoutWorld* world = g_ResourceServices.battleWorld;
  // The row stays null without a battle world or from layout 113 on, so extra files never combine
  // with the special file pairs chosen further down.
  const u8* row = world && n < kFirstLayoutWithoutLinks ? world->GetBattleRow(n) : nullptr;
  if (row && (row[kBattleRowFlags] & 1) && GetGameMode() != 0) {
    for (u32 k = 0; k < kExtraTroopFiles; ++k) {
      // Each word names a file relative to 10047, so 5 means file 10052; kLayoutNone marks an
      // empty place.
      const u16 named = RowWord(row, kBattleRowExtraTroops + 2 * k);
      if (named != kLayoutNone) ids.push_back(named + kExtraTroopFileBase);
    }
    *withExtras = !ids.empty();
  }
  if (n >= 115 && n <= 126) {
    ids.push_back(argumentA == 1 ? kTroopFileA : kTroopFileB);
    ids.push_back(GetBattleTroopFileId(n + 5));
  } else if (n == 127 || n == 128) {
    ids.push_back(kTroopFileB);
    ids.push_back(kTroopFileA);
  } else {
    ids.push_back(GetBattleTroopFileId(n));
  }
  // Sized before the first read, so that files already opened belong to the assembly and are freed
  // if a later one fails.
  a->troopFiles.resize(ids.size());
  for (size_t k = 0; k < ids.size(); ++k) {
    STroopSource& s = a->troopFiles[k];
    if (!ReadLayoutFile(ids[k], sizeof(S_TROOP_RECORD), &s.file)) return false;
    if (*withExtras) {
      // The layout's own file is the last one. With two extra files the numbers start at 0, 1000
      // and 2000, and the sources are 1, 1 and 0; only the extra files go through substitution.
      const bool extra = k + 1 < ids.size();
      s.firstNumber = static_cast<u32>(k) * kTroopNumbersPerFile;
      s.source = extra ? 1 : 0;
      s.substitute = extra;
    }
  }
  return true;
}

// Each link keeps its index and points at the nearest lower link with its key.
void ChainLinks(S_LINK_TABLE* links) {
  S_LAYOUT_LINK* l = links->Records();
  for (u32 i = links->count; i-- > 0;) {
    l[i].record.index = static_cast<u16>(i);
    l[i].record.next = kLayoutNone;
    l[i].next = nullptr;
    for (u32 j = i; j-- > 0;) {
      if (l[j].record.key != l[i].record.key) continue;
      l[i].next = &l[j];
      l[i].record.next = static_cast<u16>(j);
      break;
    }
  }
}

// Gives the head of the chain built by ChainLinks. Layouts from 113 on have no link table and get
// null.
S_LAYOUT_LINK* LastLinkWithKey(S_LINK_TABLE* links, u16 key) {
  if (!links) return nullptr;
  for (u32 i = links->count; i-- > 0;)
    if (links->Records()[i].record.key == key) return &links->Records()[i];
  return nullptr;
}

// Needs the final officerLink and id values, so it runs after all troops are emitted. It must also
// run before ConvertOfficerRecord: the formation values are still frames here, and would otherwise
// be divided by 60 twice.
void TroopPass(S_OFFICER_TABLE* officers, S_TROOP_TABLE* troops, S_LINK_TABLE* links) {
  S_LAYOUT_TROOP* t = troops->Records();
  for (u32 i = troops->count; i-- > 0;) {
    S_TROOP_RECORD& r = t[i].record;
    // Turns an id such as 1002 into index 2. kLayoutNone gives 535, which is above the 144
    // officers allowed, so troops without an officer fail the range test.
    const u32 officer = r.officerLink % 1000u;
    if (r.formationSlot >= 1 && r.formationSlot <= 4 && officer < officers->count) {
      const S_OFFICER_RECORD& o = officers->Records()[officer].record;
      r.frames16 = o.formation[r.formationSlot - 1][0];
      r.frames20 = o.formation[r.formationSlot - 1][1];
    }
    r.frames16 /= kFramesPerSecond;
    r.frames20 /= kFramesPerSecond;
    r.frames24 /= kFramesPerSecond;
    t[i].link = LastLinkWithKey(links, r.id);
    r.next = kLayoutNone;
    t[i].next = nullptr;
    for (u32 j = i; j-- > 0;) {
      // Troops without an officer share kLayoutNone and are chained with each other too.
      if (t[j].record.officerLink != r.officerLink) continue;
      t[i].next = &t[j];
      r.next = static_cast<u16>(j);
      break;
    }
  }
}

// Maps an officer id to the key used in the action file: 1621 in layout 127 becomes 21, and 905 in
// layout 115 becomes 5. Layout 114 keeps its ids from 2000 up as keys.
u32 OfficerActionKey(u32 n, u32 id) {
  if (n == 113) return id - 1000;
  if (n == 127 || n == 128) return id - 1600;
  if (n >= 115 && n <= 126) return id - 900;
  return id;
}

bool ForcesSubKindOne(u32 n, u32 key) {
  switch (n) {
    case 87:
      return key == 0;
    case 88:
      return key == 0 || key == 302 || key == 87;
    case 89:
    case 90:
    case 91:
      return key == 10;
    default:
      return false;
  }
}

bool IsListedSound(u32 id) { return g_ResourceServices.isListedSeId && g_ResourceServices.isListedSeId(id); }

// Fills officer `o`'s slots from the action file; `*used` counts the buffer.
void FillActions(u32 n, S_LAYOUT_OFFICER* o, const SLayoutFile& file, S_ACTION_SLOT* buffer, u32* used) {
  const u32 key = OfficerActionKey(n, o->record.officerId);
  u32 i = 0;
  while (i < file.count && ReadRecord<S_ACTION_RECORD>(file, i).key != key) ++i;
  const u32 first = *used;
  for (; i < file.count && *used < kLayoutActionSlots; ++i) {
    const S_ACTION_RECORD a = ReadRecord<S_ACTION_RECORD>(file, i);
    if (a.key != key) break;
    S_ACTION_SLOT slot{};
    slot.soundId = a.group < kSoundGroupCount && a.target >= 0 ? static_cast<u16>(kLayoutSoundBase[a.group] + a.target)
                                                               : kLayoutNone;
    slot.flags = a.flags;
    // Start frame 1 counts as the very beginning, like 0; frame 30 becomes 0.5 seconds.
    slot.time = a.startFrame == 1 ? 0.0f : a.startFrame / kFramesPerSecond;
    slot.value = a.value >= -1200 && a.value <= 1200 ? a.value : 0;
    slot.kind = a.kind < 7 ? a.kind : 0;
    slot.subKind = a.subKind != 255 ? a.subKind : 0;
    if (ForcesSubKindOne(n, key)) slot.subKind = 1;
    const bool timed = IsListedSound(slot.soundId) || a.endFrame != kLayoutNone;
    // Inverted flags go with the actions that have a duration slot behind them; flags of 26 become
    // 65509.
    if (timed) slot.flags = static_cast<u16>(~slot.flags);
    // Compares the flags after the inversion, so an untimed action with 26 matches and a timed one
    // with 26 does not.
    if (n == 127 && o->record.officerId == 1621 && slot.flags == 26) slot.time = 0.57f;
    // An action and its duration are written together or not at all.
    if (timed && *used + 2 > kLayoutActionSlots) break;  // no room for its duration
    buffer[(*used)++] = slot;
    if (!timed) continue;
    S_ACTION_SLOT duration{};
    // Start frame 30 and end frame 90 give 1.5 - 0.5 = 1 second. A listed sound without an end
    // frame gets the default.
    const f32 seconds = a.endFrame != kLayoutNone ? a.endFrame / kFramesPerSecond - slot.time : kDefaultActionDuration;
    std::memcpy(&duration, &seconds, sizeof(seconds));
    buffer[(*used)++] = duration;
  }
  o->firstAction = *used > first ? buffer + first : nullptr;
  // Counts slots, not actions: one timed and one untimed action make 3.
  o->record.actionCount = static_cast<u16>(*used - first);
}

// Runs after ConvertOfficerRecord, so the old personFrames passed to ReassignPerson is in seconds.
// If two persons name the same officer, the later one wins and the earlier is passed on as the old
// person.
void AssignPersons(u32 n, S_OFFICER_TABLE* officers) {
  IBattleLayoutWorld* world = g_ResourceServices.battleWorld;
  if (!world) return;
  u32 first;
  if (n < 62)
    first = kPersonsPerLayout * (n + 251);
  else if (n < 67)
    first = kPersonsPerLayout * (n + 248);
  else if (n == 103)
    first = 6300;
  else if (n == 104)
    first = 6380;
  else
    return;
  u32 counts[2] = {};
  u8* tables[2] = {world->GetPersonRows(0, &counts[0]), world->GetPersonRows(1, &counts[1])};
  for (u32 personId = first; personId < first + kPersonsPerLayout; ++personId) {
    const u32 table = personId < kSecondPersonTable ? 0 : 1;
    if (!tables[table] || counts[table] == 0) continue;
    // Layout 0 starts at person 5020, which is row 20 of the second table. Past that table's end
    // its last row stands in.
    u32 row = table ? personId - kSecondPersonTable : personId;
    if (row >= counts[table]) {
      if (table == 0) continue;
      row = counts[1] - 1;
    }
    // The last word of a row is an index into the officer table, not an officer id.
    const u16 officer = RowWord(tables[table] + u64{row} * kPersonRowSize, kPersonRowSize - 2);
    if (officer >= officers->count) continue;
    S_OFFICER_RECORD& o = officers->Records()[officer].record;
    const u16 old = o.personId;
    const f32 oldFloat = o.personFrames;
    o.personId = static_cast<u16>(personId);
    o.personFrames = 0.0f;
    if (old != 0) world->ReassignPerson(personId, old, oldFloat);
  }
}

}  // namespace

// Only meaningful for the slot right after a timed action, where FillActions stored the float over
// the first four bytes.
f32 GetSlotDuration(const S_ACTION_SLOT& slot) {
  f32 seconds;
  std::memcpy(&seconds, &slot, sizeof(seconds));
  return seconds;
}

// An officer's id is this value plus its index in the file, so index 21 of layout 127 is officer
// 1621.
u32 GetLayoutFirstOfficerId(u32 n) {
  if (n == 113) return 1000;
  if (n == 114) return 2000;
  if (n >= 115 && n <= 126) return 900;
  if (n == 127 || n == 128) return 1600;
  return 0;
}

// Changes the record in place and must run once per record, since a second call would divide
// again.
void ConvertOfficerRecord(S_OFFICER_RECORD* r) {
  // Added while both are frames: 30 and 60 become 0.5 and 1.5 seconds.
  r->frames20 += r->frames16;
  f32* const inFrames[] = {&r->frames144, &r->frames152, &r->frames160, &r->frames168, &r->personFrames,
                           &r->frames180, &r->frames188, &r->frames16,  &r->frames20,  &r->frames216,
                           &r->frames204};
  for (f32* value : inFrames) *value /= kFramesPerSecond;
  for (auto& pair : r->formation)
    for (f32& value : pair) value /= kFramesPerSecond;
  // The limit is tested in frames, before the division.
  r->frames24 = r->frames24 >= kOfficerNoneFrames ? -1.0f : r->frames24 / kFramesPerSecond;
  // 1.5 degrees per frame is 90 degrees per second, or about 1.571 radians per second.
  r->turnPerFrame *= kDegreesToRadians * kFramesPerSecond;
}

void FlagSpecialOfficer(u32 n, S_OFFICER_RECORD* r) {
  if (n >= 67) return;
  const u32 id = r->officerId;
  if (id == 210 || id == 211 || id == 214 || id == 216 || id == 217) r->flags |= kOfficerRecordUnknownBit9;
  if (id == 212 || id == 213 || id == 215) r->flags |= kOfficerRecordUnknownBit9 | kOfficerRecordUnknownBit16;
}

u32 CBattleLayoutLoader::Load(u32 n, Entry* out, orgl::CScene*, u32 argumentA, u32) {
  assert(GetAllocator() && "the loader needs its allocator");
  if (n >= kBattleLayoutCount) return 0;
  CLayoutAssembly a(GetAllocator());

  // Officers.
  if (!ReadLayoutFile(GetBattleOfficerFileId(n), sizeof(S_OFFICER_RECORD), &a.officerFile)) return 0;
  const u32 officerCount = a.officerFile.count;
  // This cap also keeps the ids within 16 bits and below the remainder that TroopPass gets for
  // kLayoutNone.
  if (officerCount > kMaxLayoutOfficers) return 0;
  a.officers = a.Allocate<S_OFFICER_TABLE>(sizeof(S_OFFICER_TABLE) + u64{officerCount} * sizeof(S_LAYOUT_OFFICER));
  if (!a.officers) return 0;
  a.officers->count = officerCount;
  const u32 firstId = GetLayoutFirstOfficerId(n);
  for (u32 i = 0; i < officerCount; ++i) {
    S_LAYOUT_OFFICER& o = a.officers->Records()[i];
    o.record = ReadRecord<S_OFFICER_RECORD>(a.officerFile, i);
    // Replaces the id from the file; EmitSource copies these ids into the followers' officerLink.
    o.record.officerId = static_cast<u16>(firstId + i);
  }
  FreeResourceFile(&a.officerFile.file);

  // Troops, with the followers emitted once per officer they follow.
  bool withExtras = false;
  if (!ReadTroopFiles(n, argumentA, &a, &withExtras)) return 0;
  u64 troopCount = 0;
  for (const STroopSource& s : a.troopFiles) troopCount += CountEmitted(*a.officers, s.file);
  // Checked before allocating; it also lets troop indices fit the 16-bit next and firstTroop
  // fields.
  if (troopCount > kMaxLayoutTroops) return 0;
  a.troops = a.Allocate<S_TROOP_TABLE>(sizeof(S_TROOP_TABLE) + troopCount * sizeof(S_LAYOUT_TROOP));
  if (!a.troops) return 0;
  const CSubstitution subst(n);
  for (STroopSource& s : a.troopFiles) {
    EmitSource(*a.officers, s, subst, a.troops, withExtras);
    FreeResourceFile(&s.file.file);
  }
  if (!withExtras)
    for (u32 i = 0; i < a.troops->count; ++i) {
      a.troops->Records()[i].record.number = static_cast<u16>(i);
      a.troops->Records()[i].record.source = 0;
    }

  // Links.
  if (n < kFirstLayoutWithoutLinks) {
    if (!ReadLayoutFile(GetBattleLinkFileId(n), sizeof(S_LINK_RECORD), &a.linkFile)) return 0;
    a.links = a.Allocate<S_LINK_TABLE>(sizeof(S_LINK_TABLE) + u64{a.linkFile.count} * sizeof(S_LAYOUT_LINK));
    if (!a.links) return 0;
    a.links->count = a.linkFile.count;
    for (u32 i = 0; i < a.linkFile.count; ++i) a.links->Records()[i].record = ReadRecord<S_LINK_RECORD>(a.linkFile, i);
    FreeResourceFile(&a.linkFile.file);
    ChainLinks(a.links);
  }

  // Actions and effect parameters.
  const u32 actionFileId = GetBattleActionFileId(n);
  if (actionFileId != kNoFileId) {
    if (!ReadLayoutFile(actionFileId, sizeof(S_ACTION_RECORD), &a.actionFile)) return 0;
    // One buffer of fixed size serves all officers, whatever the record count.
    a.actions = a.Allocate<S_ACTION_SLOT>(u64{kLayoutActionSlots} * sizeof(S_ACTION_SLOT));
    if (!a.actions) return 0;
  }
  std::vector<u32> firstEffect(officerCount, 0);
  u32 effectCount = 0;
  if (IBattleLayoutWorld* world = g_ResourceServices.battleWorld) {
    a.effectParams = world->CreateEffectParamTable(GetAllocator());
    if (!a.effectParams) return 0;
    const u32 effectFileId = GetBattleEffectParamFileId(n);
    if (effectFileId != kNoFileId) {
      // A table that cannot be filled leaves every officer without parameters.
      if (world->FillEffectParamTable(a.effectParams, effectFileId, firstEffect.data(), officerCount,
                                      GetResourceFileHeap()))
        effectCount = world->GetEffectParamCount(a.effectParams);
      else
        std::fill(firstEffect.begin(), firstEffect.end(), 0u);
    }
  }

  TroopPass(a.officers, a.troops, a.links);

  u32 usedSlots = 0;
  // Goes from the last officer down, so the last officer's actions come first in the buffer, and
  // when slots run out it is the lower-numbered officers that go short.
  for (u32 i = officerCount; i-- > 0;) {
    S_LAYOUT_OFFICER& o = a.officers->Records()[i];
    S_OFFICER_RECORD& r = o.record;
    ConvertOfficerRecord(&r);
    FlagSpecialOfficer(n, &r);
    if (a.actions) FillActions(n, &o, a.actionFile, a.actions, &usedSlots);
    // An officer's parameters end where the next officer's begin. Starts of 0, 3, 3 with 5 in
    // total give counts of 3, 0 and 2.
    const u32 next = i + 1 < officerCount ? firstEffect[i + 1] : effectCount;
    r.firstEffectParam = firstEffect[i];
    r.effectParamCount = static_cast<u16>(next > firstEffect[i] ? next - firstEffect[i] : 0);
    r.firstTroop = kLayoutNone;
    // Finds the highest matching troop, which is the head of the chain that TroopPass linked
    // downwards.
    for (u32 t = a.troops->count; t-- > 0;) {
      if (a.troops->Records()[t].record.officerLink != r.officerId) continue;
      o.firstTroop = &a.troops->Records()[t];
      r.firstTroop = static_cast<u16>(t);
      break;
    }
    o.link = LastLinkWithKey(a.links, r.linkId);
    o.secondLink = LastLinkWithKey(a.links, r.secondLinkKey);
  }
  FreeResourceFile(&a.actionFile.file);

  if (n < 67 || n == 103 || n == 104) AssignPersons(n, a.officers);

  out->payload = {1, a.officers, a.troops, a.links, a.actions, a.effectParams};
  out->handle = a.officers;
  // Nothing can fail after this point; from here on the blocks belong to the entry, and the
  // destructor only frees files.
  a.Keep();
  return 1;
}

void CBattleLayoutLoader::Unload(u32, Entry* entry) {
  S_BATTLE_LAYOUT_HEADER& h = entry->payload;
  orgl::IMemoryAllocator* allocator = GetAllocator();
  for (void* block : {h.troops, h.links, h.officers, h.actions})
    if (block) allocator->Free(block);
  if (h.effectParams && g_ResourceServices.battleWorld)
    g_ResourceServices.battleWorld->DestroyEffectParamTable(h.effectParams, allocator);
  // Clearing the header makes a second Unload of this entry free nothing.
  h = {};
  entry->handle = nullptr;
}
