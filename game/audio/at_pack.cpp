// Interactive music pack heads and their checked reads.
#include "game/audio/at_pack.h"

#include <cstring>

#include "game/audio/at_stream_engine.h"

// The records are copied straight out of the pack's bytes, and these sizes also serve as the
// stride from one record to the next, so a change to a struct's layout would misread every table.
static_assert(sizeof(S_AT_SECTION) == 40 && sizeof(S_AT_TRANSITION_LIST) == 16 && sizeof(S_AT_RULE) == 28);
static_assert(sizeof(S_AT_NODE) == 12 && sizeof(S_AT_CLIP) == 16);

namespace {

constexpr u32 kDefaultLeadMs = 1000;
constexpr u32 kExtraLeadVersion = 0x01020000;

// Head fields.
constexpr u32 kHeadLimit = 4, kVersion = 12;
constexpr u32 kSectionLead = 16, kSectionCount = 20, kSectionTable = 24, kSectionTotal = 32, kExtraLead = 36;
// Offsets 20, 32 and 36 mean something else in a section pack, so the magic or the opened kind has
// to be known before one of them is read.
constexpr u32 kNodeCount = 20, kClipCount = 24, kNodeTable = 32, kClipTable = 36, kClipTotal = 40, kClipLead = 52;

// Does no bounds check: the caller must know that four bytes lie at `at`. The copy allows for odd
// addresses.
u32 ReadWord(const u8* bytes, u32 at) {
  u32 v;
  std::memcpy(&v, bytes + at, 4);
  return v;
}

// The table of `count` records of `size` bytes ends within `total`; in 64
// bits, so a forged count cannot wrap past the check.
bool TableFits(const u8* head, u32 tableField, u32 countField, u32 size, u32 total) {
  // For example, 0x0CCCCCCD sections of 40 bytes make 2^33 + 8 bytes, which 32 bits would cut to 8
  // and let through. An empty table must still have its offset within `total`.
  return u64{ReadWord(head, tableField)} + u64{size} * ReadWord(head, countField) <= total;
}

// Byte 15 is the top byte of the version word and byte 13 its second lowest; bytes 12 and 14 are
// not looked at.
bool VersionIs(const u8* head, u8 major) { return head[15] == major && head[13] < 2; }

}  // namespace

u32 GetExtraLead(const u8* head) {
  return ReadWord(head, kVersion) >= kExtraLeadVersion ? ReadWord(head, kExtraLead) : 0;
}

u32 AtRuleQueueFlags(u32 ruleFlags) {
  u32 queue = 0;
  // The fade-in code is shifted down so that both curves go through the same 1-3 test; codes 4 to
  // 15 add no curve.
  const u32 fadeOut = ruleFlags & kAtRuleFadeOutCurve, fadeIn = (ruleFlags & kAtRuleFadeInCurve) >> 4;
  if (fadeOut >= 1 && fadeOut <= 3) queue |= fadeOut << 8;
  if (fadeIn >= 1 && fadeIn <= 3) queue |= fadeIn << 12;
  // Overlap wins when a rule sets both flags: 0x3000 gives 0x10.
  if (ruleFlags & kAtRuleOverlap) {
    queue |= at_engine::kQueueFadeOverlap;
  } else if (ruleFlags & kAtRuleSequence) {
    queue |= at_engine::kQueueFadeSequence;
  }
  return queue;
}

i32 ReadPackHead(COrslStrFile* file, u64 trackOffset, u8* buffer, u32 capacity, IAtPackReadGate* gate) {
  // A track shorter than the head fails this read, so even a plain stream under 64 bytes is
  // refused.
  if (!file || !buffer || capacity < kAtPackHeadSize ||
      file->Read(buffer, kAtPackHeadSize, trackOffset, nullptr) != eORSL_STR_FILE_OK)
    return eAT_PACK_REFUSED;
  u32 total = 0;
  i32 kind = eAT_PACK_PLAIN;
  if (std::memcmp(buffer, "ATSL", 4) == 0) {
    total = ReadWord(buffer, kSectionTotal);
    if (ReadWord(buffer, kHeadLimit) > kAtPackHeadSize || !VersionIs(buffer, 1) ||
        !TableFits(buffer, kSectionTable, kSectionCount, sizeof(S_AT_SECTION), total))
      return eAT_PACK_REFUSED;
    kind = eAT_PACK_SECTIONS;
  } else if (std::memcmp(buffer, "ATSP", 4) == 0) {
    total = ReadWord(buffer, kClipTotal);
    if (ReadWord(buffer, kHeadLimit) > kAtPackHeadSize || !VersionIs(buffer, 3) ||
        !TableFits(buffer, kNodeTable, kNodeCount, sizeof(S_AT_NODE), total) ||
        !TableFits(buffer, kClipTable, kClipCount, sizeof(S_AT_CLIP), total))
      return eAT_PACK_REFUSED;
    kind = eAT_PACK_CLIPS;
  } else {
    // For a plain stream the buffer holds just the track's first 64 bytes.
    return eAT_PACK_PLAIN;
  }
  // The head is the whole pack here, so the gate is not asked.
  if (total <= kAtPackHeadSize) return kind;
  // Must come before the body read, which writes up to `total` bytes into the buffer.
  if (total > capacity) return eAT_PACK_REFUSED;
  if (gate && !gate->MayReadBody()) return eAT_PACK_REFUSED;
  if (file->Read(buffer + kAtPackHeadSize, total - kAtPackHeadSize, trackOffset + kAtPackHeadSize, nullptr) !=
      eORSL_STR_FILE_OK)
    return eAT_PACK_REFUSED;
  return kind;
}

// ---- the pack view ---------------------------------------------------------------------------

bool CAtPack::Open(const u8* buffer, u32 capacity, i32 kind) {
  // Cleared first, so a failed Open leaves a view with no counts and no readable records, even if
  // it held a pack before.
  m_buffer = nullptr;
  m_size = 0;
  m_kind = eAT_PACK_REFUSED;
  if (!buffer || capacity < kAtPackHeadSize || (kind != eAT_PACK_SECTIONS && kind != eAT_PACK_CLIPS)) return false;
  const u32 total = ReadWord(buffer, kind == eAT_PACK_SECTIONS ? kSectionTotal : kClipTotal);
  if (total > capacity) return false;
  m_buffer = buffer;
  // A pack no larger than its head was read as the head alone.
  m_size = total > kAtPackHeadSize ? total : kAtPackHeadSize;
  m_kind = kind;
  return true;
}

u32 CAtPack::Word(u32 at) const { return m_buffer ? ReadWord(m_buffer, at) : 0; }

// `at` counts from the pack head. The second test subtracts only once `at` is known to be within
// m_size, so it cannot go below zero: with 200 bytes, a 28-byte rule at 173 has 27 left and is
// refused.
bool CAtPack::Copy(u64 offset, u64 index, u32 size, void* out) const {
  const u64 at = offset + index * size;
  if (!m_buffer || !out || at > m_size || size > m_size - at) return false;
  std::memcpy(out, m_buffer + at, size);
  return true;
}

u32 CAtPack::GetLeadMs() const {
  const u32 lead = Word(m_kind == eAT_PACK_CLIPS ? kClipLead : kSectionLead);
  return lead ? lead : kDefaultLeadMs;
}

// The kind is a section pack only while m_buffer is set, which GetExtraLead needs because it reads
// the pointer unchecked.
u32 CAtPack::GetExtraLeadMs() const { return m_kind == eAT_PACK_SECTIONS ? GetExtraLead(m_buffer) : 0; }

u32 CAtPack::GetSectionCount() const { return m_kind == eAT_PACK_SECTIONS ? Word(kSectionCount) : 0; }

bool CAtPack::GetSection(u32 index, S_AT_SECTION* out) const {
  return index < GetSectionCount() && Copy(Word(kSectionTable), index, sizeof(S_AT_SECTION), out);
}

// The loop ends when GetSection fails, at the section count at the latest.
i32 CAtPack::FindSection(u32 id) const {
  S_AT_SECTION section;
  for (u32 i = 0; GetSection(i, &section); ++i) {
    if (section.id == id) return static_cast<i32>(i);
  }
  return -1;
}

// ReadPackHead does not check list and rule offsets, so Copy's bounds check is what covers them.
bool CAtPack::GetTransitionList(const S_AT_SECTION& section, u32 index, S_AT_TRANSITION_LIST* out) const {
  return index < section.listCount && Copy(section.listOffset, index, sizeof(S_AT_TRANSITION_LIST), out);
}

bool CAtPack::GetRule(const S_AT_TRANSITION_LIST& list, u32 index, S_AT_RULE* out) const {
  // The sign is tested before the cast, as a count of -1 would otherwise become 4294967295.
  return list.ruleCount > 0 && index < static_cast<u32>(list.ruleCount) &&
         Copy(list.ruleOffset, index, sizeof(S_AT_RULE), out);
}

u32 CAtPack::GetNodeCount() const { return m_kind == eAT_PACK_CLIPS ? Word(kNodeCount) : 0; }
u32 CAtPack::GetClipCount() const { return m_kind == eAT_PACK_CLIPS ? Word(kClipCount) : 0; }

bool CAtPack::GetNode(u32 index, S_AT_NODE* out) const {
  return index < GetNodeCount() && Copy(Word(kNodeTable), index, sizeof(S_AT_NODE), out);
}

bool CAtPack::GetClip(u32 index, S_AT_CLIP* out) const {
  return index < GetClipCount() && Copy(Word(kClipTable), index, sizeof(S_AT_CLIP), out);
}
