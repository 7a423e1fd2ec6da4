/*
 * Turns mark-up strings from loaded text files into bounded, terminated, coloured output, and
 * collects the map references that a text names. AllocBanks must come before LoadBank, which
 * copies sections out of a file image; LoadLineBlocks does the same for the general lines. The
 * fetch methods look up a list entry, take number prefixes and marked parts off it, and mostly
 * pass the rest to Walk. Walk copies plain characters and hands tags to SubstituteTag and
 * AddMarkerRef, which read the shared officer and force tables, the battle globals and the
 * optional name services.
 */
#include "game/battle/rules/battle_text.h"

#include <cassert>
#include <cstdio>
#include <cstring>

#include "game/battle/rules/battle_hud_state.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/rules_services.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/force_record.h"
#include "game/battle/state/officer_record.h"
#include "game/data/names.h"

// Freeing a manager does not clear this slot; Free asserts that it no longer points at the object.
CBattleTextManager* g_pBattleTextManager = nullptr;

namespace {

constexpr u32 kBattleTextTag = orgl::kAllocTagGame;
constexpr u32 kMarkLength = 3;
constexpr u32 kTagNameMax = 8;  // the longest known name has six bytes
// This person takes the name of player 0 whatever its force index says, see FormatOfficerName.
constexpr u32 kPersonOfForce0Player = 1439;
// UT arguments 1929 to 1932 mean player names 0 to 3; other values are ordinary person numbers.
constexpr u32 kCustomPersonFirst = 1929;
constexpr u32 kOfficerArgNone = 255;
constexpr u32 kEventFileHeaderSize = 64;
constexpr u32 kLineFileHeaderSize = 36;
constexpr u32 kThirdTextDefault = 140;
constexpr u32 kPlayerNameDefault = 141;
// First of two consecutive general texts: side 0 uses 51 and side 1 uses 52.
constexpr u32 kForceSideTexts = 51;

// The position in this table is the tag value, so the order must match the eBTT_ constants that
// SubstituteTag switches on.
constexpr const char* kTagNames[eBTT_COUNT] = {"PT", "SD", "CP", "PL", "GT", "AG", "DE", "WL",
                                               "WA", "UT", "QP", "DC", "DF", "FS", "PY"};

// Builds a little-endian value byte by byte, so p needs no alignment; the caller must have checked
// that four bytes are there.
u32 ReadU32(const u8* p) { return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24; }

bool IsMark(const char* p) { return std::strncmp(p, kTextPartMark, kMarkLength) == 0; }

// The first mark of a zero-terminated text, or null.
const char* FindMark(const char* p) { return std::strstr(p, kTextPartMark); }

// Bytes of the UTF-8 character at p, never past the terminating zero.
u32 CharLength(const char* p) {
  const u8 lead = u8(*p);
  // A stray continuation byte (0x80 to 0xBF) counts as a character of its own, so the walk still
  // moves forward.
  u32 n = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  for (u32 i = 1; i < n; ++i)
    if (p[i] == 0) return i;
  return n;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Decimal digits at p (stops at the first other byte).
i32 ReadDecimal(const char* p) {
  // Summed unsigned, so an overlong number wraps instead of overflowing a signed type.
  u32 v = 0;
  while (IsDigit(*p)) v = v * 10 + u32(*p++ - '0');
  return i32(v);
}

// "[n]": every byte up to "]" folds in as a digit. Nothing consumed (and 0)
// without the opening bracket, with a byte of 0xC0 or above, or without "]".
i32 ReadLeadingNumber(const char*& p) {
  if (*p != '[') return 0;
  u32 v = 0;
  // The caller's pointer moves only once "]" is found. "[12]" gives 1, then 12, and leaves p
  // behind the bracket; "[1A]" gives 1 * 10 + 65 - 48 = 27, because digits are not checked.
  for (const char* q = p + 1;; ++q) {
    const u8 b = u8(*q);
    if (b == 0 || b >= 0xC0) return 0;
    if (b == ']') {
      p = q + 1;
      return i32(v);
    }
    v = v * 10 + u32(b) - u32('0');
  }
}

// The sound of the number after the first mark: 3325 + n for n 1-10, -1 for
// other numbers, 0 without a mark.
i32 ReadExtraNumber(const char* text) {
  const char* mark = FindMark(text);
  if (!mark) return 0;
  const i32 n = ReadDecimal(mark + kMarkLength);
  // A mark followed by 7 gives 3332; a mark without digits reads as 0 and so gives -1.
  return n >= 1 && n <= 10 ? 3325 + n : -1;
}

// The first four bytes as a decimal number; `text` moves past them (never past
// the end).
i32 ReadFourDigits(const char*& text) {
  u32 v = 0;
  // "0042Hold" gives 42 and leaves `text` at "Hold". The four bytes are consumed whether or not
  // they are digits.
  for (u32 i = 0; i < 4 && *text; ++i, ++text) v = v * 10 + u32(u8(*text)) - u32('0');
  return i32(v);
}

// Appends to a bounded, always terminated output.
struct SWriter {
  // Next byte to write, or null when there is no usable output; Put and Finish then do nothing.
  char* p;
  char* end;  // the last byte, kept for the terminator
  explicit SWriter(STextOut out)
      : p(out.text && out.size ? out.text : nullptr), end(p ? out.text + out.size - 1 : nullptr) {}
  bool Valid() const { return p != nullptr; }
  void Put(const char* s, u32 n) {
    if (!p) return;
    while (n-- && p < end) *p++ = *s++;
  }
  void Put(const char* s) { Put(s, u32(std::strlen(s))); }
  void Finish() {
    if (p) *p = 0;
  }
  // The free space including the terminator byte. With 10 bytes written to a 16-byte buffer it is
  // 6: five characters and the zero. A full buffer still gives size 1, so a substitution can
  // terminate its text but add nothing.
  STextOut Rest() const { return p ? STextOut{p, u32(end - p) + 1} : STextOut{}; }
};

// Null text is written as an empty string; an output without memory or size is left alone.
void CopyText(STextOut out, const char* text) {
  SWriter w(out);
  if (!out.text || !out.size) return;
  w.Put(text ? text : "");
  w.Finish();
}

// Gives "" instead of null when the service or the entry is missing, so callers can copy the
// result directly.
const char* GeneralText(u32 entry) {
  const char* t = g_BattleRulesServices.names ? g_BattleRulesServices.names->GeneralText(entry) : nullptr;
  return t ? t : "";
}

// The names service has priority; the game data functions answer only when no service is set.
// PlayerNamePart follows the same rule.
void PersonNamePart(u32 person, u32 part, STextOut out) {
  if (!out.text || !out.size) return;
  if (IBattleRulesNames* names = g_BattleRulesServices.names) {
    names->PersonName(person, part, out.text, out.size);
  } else {
    GameDataPersonName(person, part, out.text, out.size);
  }
}

void PlayerNamePart(u32 force, u32 part, STextOut out) {
  if (!out.text || !out.size) return;
  if (IBattleRulesNames* names = g_BattleRulesServices.names) {
    names->PlayerName(force, part, out.text, out.size);
  } else {
    GameDataPlayerName(force, part, out.text, out.size);
  }
}

// The part numbers are shared with GameDataPersonName and GameDataPlayerName: 1 given, 2 family, 0
// the full name. Given wins when both flags are set.
u32 NamePart(bool given, bool family) { return given ? 1 : family ? 2 : 0; }


// In battle and not routed, withdrawn or held out; defeated only with `death`.
bool MarkerEligible(const COfficer& o, bool death) {
  if (!o.IsInUse() || o.Has(eOS_ELIMINATED | eOS_WITHDRAWN | eOS_HIDDEN)) return false;
  return death || !o.Has(eOS_DEFEATED);
}

// Matches by person, not by index, so several table entries of the same person can each get a
// reference. A non-null `named` also proves that the officer table exists before the loop uses it.
void AddOfficerRefs(SMapRefList& list, u32 officer, bool death) {
  const COfficer* named = officer == kOfficerArgNone ? nullptr : GetBattleOfficer(officer);
  if (!named) return;
  for (u32 i = 0; i < kOfficerCount; ++i) {
    const COfficer& o = *g_pOfficerTable->Get(i);
    if (o.person == named->person && MarkerEligible(o, death)) list.Add({i, eMRK_OFFICER, 0, 0, 0});
  }
}

// Callers advance their writer by this, so the output must already be terminated.
u32 FinishLength(STextOut out) { return out.text && out.size ? u32(std::strlen(out.text)) : 0; }

// Argument tags of the general lines: the request's string argument n.
bool IsLineArgumentTag(u32 tag) {
  return tag == eBTT_AG || tag == eBTT_DE || tag == eBTT_WL || tag == eBTT_WA || tag == eBTT_DC;
}
// CP, PL, GT and DF are in neither group and insert nothing into a general line.
bool IsLineNameTag(u32 tag) {
  return tag == eBTT_PT || tag == eBTT_SD || tag == eBTT_UT || tag == eBTT_QP || tag == eBTT_FS || tag == eBTT_PY;
}

// The mark-up walk. With `line` set it runs as the general-line formatter:
// no modifier tags, no map references, argument tags insert the request's
// strings.
void Walk(const char* src, SBattleTextContext& ctx, SBattleLineRequest* line) {
  // Without a usable output the walk ends here, so no map references are collected either.
  SWriter w(ctx.out);
  if (!w.Valid()) return;
  bool noRef = false, death = false;
  // Stopping at the first mark lets FetchMessage pass pointers into one long string without
  // cutting it into separate strings.
  while (*src && !IsMark(src)) {
    const u32 len = CharLength(src);
    if (len > 1 || *src != '[') {
      if (!(len == 1 && *src == '\n' && ctx.dropNewlines)) w.Put(src, len);
      src += len;
      continue;
    }
    // Tag name up to "]".
    const char* name = src + 1;
    u32 n = 0;
    while (n < kTagNameMax && name[n] && name[n] != ']') ++n;
    // An unclosed or overlong tag ends the walk; the text written so far stays and is still
    // terminated below.
    if (name[n] != ']') break;
    const char* after = name + n + 1;
    auto is = [&](const char* t) { return std::strlen(t) == n && std::memcmp(name, t, n) == 0; };
    // Modifiers insert nothing and only set state for the next tag. In a general line these names
    // are not looked for here, fail the table search below and end the text.
    if (!line && (is("NF") || is("FIRST") || is("FAMILY") || is("DEATH"))) {
      if (is("NF")) noRef = true;
      if (is("FIRST")) ctx.givenName = true;
      if (is("FAMILY")) ctx.familyName = true;
      if (is("DEATH")) death = true;
      src = after;
      continue;
    }
    u32 tag = 0;
    while (tag < eBTT_COUNT && !is(kTagNames[tag])) ++tag;
    if (tag == eBTT_COUNT) break;
    // The argument: "[", four digits, "]"; all six bytes must be there.
    if (after[0] != '[') break;
    // Counts up to six non-zero bytes, so that the jump by six cannot pass the terminator. For
    // "[CP][0012]" `after` points at the second bracket, arg becomes 12 and src lands behind the
    // closing one.
    u32 k = 1;
    while (k < 6 && after[k]) ++k;
    if (k < 6) break;
    const u32 arg = u32(ReadDecimal(after + 1));
    src = after + 6;
    if (line) {
      STextOut rest = w.Rest();
      if (IsLineArgumentTag(tag)) {
        if (arg < kTextArgCount) {
          // Set even when the string is null, so a caller that wants to know what was really
          // inserted must test the argument as well.
          line->argUsed[arg] = true;
          CopyText(rest, line->args[arg]);
        } else {
          CopyText(rest, "");
        }
      } else if (IsLineNameTag(tag)) {
        // A fresh context keeps name modifiers and references of the outer one out of general
        // lines.
        SBattleTextContext plain;
        CBattleTextManager::SubstituteTag(rest, plain, tag, arg);
      } else {
        CopyText(rest, "");
      }
      w.p += FinishLength(rest);
      continue;
    }
    // NF suppresses the map reference but not the inserted name.
    const bool due = CBattleTextManager::TagMakesMarker(tag, arg) && !noRef;
    STextOut rest = w.Rest();
    w.p += CBattleTextManager::SubstituteTag(rest, ctx, tag, arg);
    if (due) CBattleTextManager::AddMarkerRef(ctx, tag, arg, death);
    // Modifiers last for one tag: "[FIRST][CP][0003][CP][0004]" shortens officer 3 only. A tag
    // that inserts nothing uses them up too.
    ctx.givenName = ctx.familyName = false;
    noRef = death = false;
  }
  w.Finish();
}

}  // namespace

void GameDataPersonName(u32 person, u32 part, char* out, u32 outSize) {
  if (part == 1) return GetPersonGivenName(person, out, outSize, 0);
  if (part == 2) return GetPersonFamilyName(person, out, outSize, true, 0);
  GetPersonDisplayName(person, out, outSize, true, 0);
}

void GameDataPlayerName(u32 force, u32 part, char* out, u32 outSize) {
  if (part == 1) return GetCustomGivenName(force, out, outSize);
  if (part == 2) return GetCustomFamilyName(force, out, outSize, true);
  GetCustomFullName(force, out, outSize, true);
}

void GameDataCharaName(u32 chara, char* out, u32 outSize) { GetPersonName(chara, out, outSize, true, 0); }

// Unused table entries count as no officer, so a non-null result is in use.
const COfficer* GetBattleOfficer(u32 index) {
  const COfficer* o = g_pOfficerTable ? g_pOfficerTable->Get(index) : nullptr;
  return o && o->IsInUse() ? o : nullptr;
}

// False means full or already present; the list keeps the order of first appearance.
bool SMapRefList::Add(const SMapRef& ref) {
  if (count >= kMapRefMax) return false;
  for (u32 i = 0; i < count; ++i)
    if (refs[i] == ref) return false;
  refs[count++] = ref;
  return true;
}

// A missing list, or one too short for its count, reads as empty, which makes each entry lookup
// fail.
u32 ReadTextListCount(const u8* list, u32 size) { return list && size >= 4 ? ReadU32(list) : 0; }

// A list is a 32-bit count followed by 8-byte records, whose first word is the text's offset from
// the list start. Entry 2 has its record at 4 + 2 * 8 = 20. The result points into the list and
// lives as long as that memory.
const char* ReadTextListEntry(const u8* list, u32 size, u32 entry) {
  if (entry >= ReadTextListCount(list, size)) return nullptr;
  // 64-bit arithmetic keeps a huge entry number from wrapping round to a small position.
  const u64 at = 4 + u64(entry) * 8;
  if (at + 8 > size) return nullptr;
  const i32 offset = i32(ReadU32(list + at));
  if (offset < 0 || u32(offset) >= size) return nullptr;
  const char* text = reinterpret_cast<const char*>(list + offset);
  // The terminator must lie inside the list, because later scans and copies rely on it and check
  // no size.
  if (!std::memchr(text, 0, size - u32(offset))) return nullptr;
  return text;
}

// Writes a zero over the mark, so the buffer keeps just the part to show. It therefore has to run
// on a copy, not on bank text. A missing mark or a dummy voice gives -1; a mark without digits
// gives 0.
i32 ReadVoiceNumber(char* text) {
  char* mark = text ? std::strstr(text, kTextPartMark) : nullptr;
  if (!mark) return -1;
  *mark = 0;
  const char* rest = mark + kMarkLength;
  if (std::strncmp(rest, "DummyVoice", 10) == 0) return -1;
  return ReadDecimal(rest);
}

// Needs four extra bytes: start code, colour, end code and zero. In an 8-byte buffer a
// seven-letter name is cut to four, filling 2 + 4 + 1 + 1 bytes. Empty text still becomes three
// colour bytes.
void WrapColour(STextOut text, u8 colour) {
  if (!text.text || text.size < 4) return;
  u32 len = u32(std::strlen(text.text));
  if (len > text.size - 4) len = text.size - 4;
  // The regions overlap, so memmove is required here.
  std::memmove(text.text + 2, text.text, len);
  text.text[0] = char(kColourStart);
  text.text[1] = char(colour);
  text.text[len + 2] = char(kColourEnd);
  text.text[len + 3] = 0;
}

// ---- lifetime

CBattleTextManager* CBattleTextManager::Make(orgl::IMemoryAllocator* allocator) {
  assert(allocator);
  return orgl::NewObject<CBattleTextManager>(allocator, kBattleTextTag, allocator);
}

// Accepts null. The object goes last because its stored allocator is needed to free the banks and
// blocks.
void CBattleTextManager::Free(CBattleTextManager* m) {
  if (!m) return;
  assert(m != g_pBattleTextManager && "take the text manager out of its slot before freeing it");
  m->ReleaseBanks();
  m->m_allocator->Free(m->m_banks);
  m->m_banks = nullptr;
  m->m_bankCount = 0;
  m->ReleaseLineBlocks();
  orgl::DeleteObject(m->m_allocator, m);
}

// Discards the current banks and their contents first. On failure the count stays 0, so bank
// lookups find nothing; a count of 0 is a successful way to drop the banks.
bool CBattleTextManager::AllocBanks(u32 count) {
  ReleaseBanks();
  if (m_banks) m_allocator->Free(m_banks);
  m_banks = nullptr;
  m_bankCount = 0;
  if (count == 0) return true;
  const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(kBattleTextTag);
  void* memory = m_allocator->Alloc(u64(count) * sizeof(SBank), &info);
  if (!memory) return false;
  m_banks = static_cast<SBank*>(memory);
  // The allocator gives raw memory, so each bank is constructed before LoadBank or ReleaseBanks
  // inspects its pointers.
  for (u32 i = 0; i < count; ++i) new (&m_banks[i]) SBank();
  m_bankCount = count;
  return true;
}

// Overwrites the block's pointer without freeing it, so callers must release the block first. A
// size of 0 succeeds and leaves the block as it is.
bool CBattleTextManager::CopyBlock(SBlock& block, std::span<const u8> file, i32 offset, u32 size) {
  if (size == 0) return true;
  // The sum is taken in 64 bits, so a large offset and size cannot wrap past the check.
  if (offset < 0 || u64(u32(offset)) + size > file.size()) return false;
  const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(kBattleTextTag);
  block.data = static_cast<u8*>(m_allocator->Alloc(size, &info));
  if (!block.data) return false;
  std::memcpy(block.data, file.data() + offset, size);
  block.size = size;
  return true;
}

void CBattleTextManager::FreeBlock(SBlock& block) {
  if (block.data) m_allocator->Free(block.data);
  block = SBlock{};
}

// All or nothing: the old contents go before the new file is checked, and a failed load leaves the
// bank empty. A bank number out of range changes nothing.
bool CBattleTextManager::LoadBank(std::span<const u8> file, u32 bank) {
  if (bank >= m_bankCount) return false;
  SBank& b = m_banks[bank];
  // Serves as both the initial cleanup and the failure exit; freed pointers are reset, so it can
  // run again.
  auto refuse = [&] {
    for (SBlock& s : b.sections) FreeBlock(s);
    if (b.dialogues) m_allocator->Free(b.dialogues);
    b.dialogues = nullptr;
    b.dialogueCount = 0;
    return false;
  };
  refuse();
  if (file.size() < kEventFileHeaderSize) return false;
  for (u32 k = 0; k < kSectionCount; ++k) {
    // Offset and size pairs start at byte 20: section 0 uses bytes 20 and 24, section 1 uses 28
    // and 32.
    const i32 offset = i32(ReadU32(file.data() + 20 + 8 * k));
    if (!CopyBlock(b.sections[k], file, offset, ReadU32(file.data() + 24 + 8 * k))) return refuse();
  }
  const i32 table = i32(ReadU32(file.data() + 60));
  if (table < 0 || u64(u32(table)) + 4 > file.size()) return refuse();
  const i32 count = i32(ReadU32(file.data() + table));
  // The full stored count must fit in the file, even when fewer records are kept because of the
  // maximum below.
  if (count < 0 || u64(u32(table)) + 4 + u64(u32(count)) * sizeof(SDialogueRecord) > file.size()) return refuse();
  const u32 kept = u32(count) < kDialogueRecordMax ? u32(count) : kDialogueRecordMax;
  if (kept) {
    const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(kBattleTextTag);
    b.dialogues = static_cast<SDialogueRecord*>(m_allocator->Alloc(kept * sizeof(SDialogueRecord), &info));
    if (!b.dialogues) return refuse();
    std::memcpy(b.dialogues, file.data() + table + 4, kept * sizeof(SDialogueRecord));
  }
  b.dialogueCount = kept;
  return true;
}

// An empty file succeeds and keeps the blocks already loaded; any other file replaces them, and a
// failure leaves them all empty.
bool CBattleTextManager::LoadLineBlocks(std::span<const u8> file) {
  if (file.empty()) return true;
  ReleaseLineBlocks();
  if (file.size() < kLineFileHeaderSize) return false;
  for (u32 k = 0; k < kLineBlockCount; ++k) {
    // Pair k starts at 4 + 8 * k, so pair 3 takes bytes 28 to 35, the end of the 36-byte header.
    const i32 offset = i32(ReadU32(file.data() + 4 + 8 * k));
    if (!CopyBlock(m_lineBlocks[k], file, offset, ReadU32(file.data() + 8 + 8 * k))) {
      ReleaseLineBlocks();
      return false;
    }
  }
  return true;
}

// Frees the contents but keeps the bank array and its count, so the banks can be loaded again
// without AllocBanks.
void CBattleTextManager::ReleaseBanks() {
  for (u32 i = 0; i < m_bankCount; ++i) {
    for (SBlock& s : m_banks[i].sections) FreeBlock(s);
    if (m_banks[i].dialogues) m_allocator->Free(m_banks[i].dialogues);
    m_banks[i].dialogues = nullptr;
    m_banks[i].dialogueCount = 0;
  }
}

void CBattleTextManager::ReleaseLineBlocks() {
  for (SBlock& b : m_lineBlocks) FreeBlock(b);
}

// ---- fetches

const char* CBattleTextManager::SectionText(u32 bank, u32 section, u32 entry) const {
  if (bank >= m_bankCount || section >= kSectionCount) return nullptr;
  const SBlock& s = m_banks[bank].sections[section];
  return ReadTextListEntry(s.data, s.size, entry);
}

// An entry is up to two bracketed numbers and then up to five parts split by marks: main text,
// second text, third text, a number list and a voice. Returns 0 and leaves the message untouched
// if the entry does not exist.
u32 CBattleTextManager::FetchMessage(SBattleTextMessage& message, u32 bank) const {
  const char* text = SectionText(bank, 2, message.entry);
  if (!text) return 0;
  // Each read moves `text` only if it finds a number, so the second starts where the first ended.
  message.number1 = ReadLeadingNumber(text);
  message.number2 = ReadLeadingNumber(text);

  const char* parts[5] = {text, nullptr, nullptr, nullptr, nullptr};
  for (u32 i = 1; i < 5; ++i) {
    const char* mark = FindMark(parts[i - 1]);
    if (!mark) break;
    parts[i] = mark + kMarkLength;
  }
  // Every part gets its own context, so modifiers and map references do not pass from one part to
  // another.
  auto format = [&](const char* source, STextOut out) {
    SBattleTextContext ctx;
    ctx.dropNewlines = message.dropNewlines;
    ctx.out = out;
    FormatText(source, ctx);
    return ctx;
  };
  if (!parts[1]) {
    // A null pointer tells the caller that there is no second text; the third is emptied with it.
    message.second.text = nullptr;
    CopyText(message.third, "");
  } else {
    format(parts[1], message.second);
    if (parts[2]) {
      format(parts[2], message.third);
    } else {
      // A second text without a third gets this default, copied as it is without tag expansion.
      CopyText(message.third, GeneralText(kThirdTextDefault));
    }
  }
  for (u32 i = 0; i < 7; ++i) message.numbers[i] = i == 0 ? 0 : -1;
  message.voice = -1;
  if (parts[3]) {
    const char* p = parts[3];
    // Parsed into a local copy and stored only at ">", so an unclosed list leaves the defaults.
    // "<3|12>" gives 3, 12 and five times -1; values beyond the seventh are dropped.
    i32 values[7] = {0, -1, -1, -1, -1, -1, -1};
    if (*p == '<') {
      u32 slot = 0, v = 0;
      for (++p;; ++p) {
        const u8 b = u8(*p);
        if (b == 0 || b > 0xBF) break;
        if (b == '|' || b == '>') {
          if (slot < 7) values[slot++] = i32(v);
          v = 0;
          if (b == '>') {
            std::memcpy(message.numbers, values, sizeof(values));
            break;
          }
          continue;
        }
        v = v * 10 + u32(b) - u32('0');
      }
    }
    if (parts[4]) message.voice = std::strncmp(parts[4], "DummyVoice", 10) == 0 ? -1 : ReadDecimal(parts[4]);
  }
  const SBattleTextContext main = format(parts[0], message.main);
  // References from the second and third text are discarded; only those of the main text reach the
  // message.
  message.mapRefs = main.mapRefs;
  return 1;
}

u32 CBattleTextManager::FetchNumberedLine(SBattleTextContext& context, u32 bank) const {
  const char* text = SectionText(bank, 0, context.entry);
  if (!text) return 0;
  context.extraNumber = ReadExtraNumber(text);
  // Moves `text` past the four digits so that they are not shown.
  context.lineNumber = ReadFourDigits(text);
  return FormatText(text, context);
}

// The text is copied without expanding tags. A result of false can also mean an empty text, in
// which case speaker and voice were still written.
bool CBattleTextManager::FetchSpeaker(SSpeakerLine& line, u32 bank, u32 section) const {
  const char* text = SectionText(bank, section, line.entry);
  if (!text || !line.out.text || !line.out.size) return false;
  line.speaker = u32(ReadLeadingNumber(text));
  CopyText(line.out, text);
  line.voice = ReadVoiceNumber(line.out.text);
  return line.out.text[0] != 0;
}

// Points into the bank, so the record is lost when that bank is reloaded or released.
const SDialogueRecord* CBattleTextManager::GetDialogueRecord(u32 index, u32 bank) const {
  return bank < m_bankCount && index < m_banks[bank].dialogueCount ? &m_banks[bank].dialogues[index] : nullptr;
}

u32 CBattleTextManager::GetDialogueRecordCount(u32 bank) const {
  return bank < m_bankCount ? m_banks[bank].dialogueCount : 0;
}

// Kind 3 picks its list by person group and copies plain text. The others run through Walk with
// the request's arguments: kinds 0 and 2 start with a four-digit number, kind 1 has none and
// leaves lineNumber alone.
bool CBattleTextManager::FetchLine(SBattleLineRequest& request) const {
  if (request.kind > 3 || !request.out.text || !request.out.size) return false;
  const SBlock& block = m_lineBlocks[request.kind];
  if (request.kind == 3) {
    u32 person = request.person;
    // A given officer overrides the request's person and must be in use.
    if (request.officer >= 0) {
      const COfficer* o = GetBattleOfficer(u32(request.officer));
      if (!o) return false;
      person = o->person;
    }
    IBattleRulesPersons* persons = g_BattleRulesServices.persons;
    u32 group = persons ? persons->PersonGroup(person) : 0;
    if (group > kPersonGroupMax) group = kPersonGroupMax;
    // Entry g of block 3 holds the offset of group g's list within the block.
    if (group >= ReadTextListCount(block.data, block.size)) return false;
    const u64 at = 4 + u64(group) * 8;
    if (at + 4 > block.size) return false;
    const i32 offset = i32(ReadU32(block.data + at));
    if (offset < 0 || u32(offset) >= block.size) return false;
    // The inner list's offsets count from its own start, so the size passed is what remains: a
    // list at 200 in a 1000-byte block has 800 bytes.
    const char* text = ReadTextListEntry(block.data + offset, block.size - u32(offset), request.entry);
    if (!text) return false;
    CopyText(request.out, text);
    request.lineNumber = ReadVoiceNumber(request.out.text);
    return request.out.text[0] != 0;
  }
  const char* text = ReadTextListEntry(block.data, block.size, request.entry);
  if (!text) return false;
  // Cleared for each line, so a reused request reports only the tags of this text.
  for (bool& used : request.argUsed) used = false;
  request.extraNumber = -1;
  if (request.kind != 1) {
    if (request.kind == 0) request.extraNumber = ReadExtraNumber(text);
    request.lineNumber = ReadFourDigits(text);
  }
  SBattleTextContext ctx;
  ctx.dropNewlines = request.dropNewlines;
  ctx.out = request.out;
  Walk(text, ctx, &request);
  return true;
}

// Fills arguments 0 to 7 with officer names and 8 with a place name, fetches a kind 2 line, then
// adds references for the names it used.
bool CBattleTextManager::FormatBriefing(SBattleLineRequest& request, const SBriefingGroup& group) const {
  constexpr u32 kArgSize = 160;
  char names[9][kArgSize];
  // Empty slots must be null: their tags then insert nothing and get no map reference.
  for (const char*& a : request.args) a = nullptr;
  for (u32 k = 0; k < 8; ++k) {
    names[k][0] = 0;
    const u32 id = group.officers[k];
    // These ids leave the slot empty. Any other id that is not an officer in use becomes the
    // invalid-name text.
    if (id == 255 || id == 256 || id == 257) continue;
    GetOfficerName({names[k], kArgSize}, id, true, false, false);
    request.args[k] = names[k];
  }
  names[8][0] = 0;
  if (group.point != 255) {
    GetLargePointName({names[8], kArgSize}, group.point, 0);
    request.args[8] = names[8];
  }
  request.kind = 2;
  request.entry = group.line;
  request.officer = -1;
  request.person = kOfficerPersonNone;
  if (!FetchLine(request)) return false;
  request.mapRefs = SMapRefList{};
  for (u32 k = 0; k < 8; ++k)
    if (request.args[k] && request.argUsed[k]) request.mapRefs.Add({group.officers[k], eMRK_OFFICER, 0, 0, 0});
  // Both tests are needed, because a tag marks its argument as used even when the string is null.
  if (request.args[8] && request.argUsed[8]) request.mapRefs.Add({group.point, eMRK_LARGE_POINT, 0, 0, 0});
  return true;
}

// ---- formatter

u32 CBattleTextManager::FormatText(const char* source, SBattleTextContext& context) {
  if (!source) return 0;
  Walk(source, context, nullptr);
  return 1;
}

bool CBattleTextManager::TagMakesMarker(u32 tag, u32 argument) {
  // Argument 2 is a counter value, so it has no place on the map; 0, 1, 3, 4 and 5 name officers.
  if (tag == eBTT_AG) return argument <= 5 && argument != 2;
  return tag == eBTT_CP || tag == eBTT_PL || tag == eBTT_GT || tag == eBTT_PY;
}

void CBattleTextManager::AddMarkerRef(SBattleTextContext& context, u32 tag, u32 argument, bool death) {
  SMapRefList& list = context.mapRefs;
  if (list.count >= kMapRefMax) return;
  switch (tag) {
    case eBTT_CP:
      AddOfficerRefs(list, argument, death);
      break;
    case eBTT_AG:
      if (argument <= 5 && argument != 2 && context.refs[argument] >= 0)
        AddOfficerRefs(list, u32(context.refs[argument]), death);
      break;
    case eBTT_PL:
      list.Add({argument, eMRK_LARGE_POINT, 0, 0, 0});
      break;
    case eBTT_GT:
      list.Add({argument, eMRK_SMALL_POINT, 0, 0, 0});
      break;
    case eBTT_PY:
      if (!g_pForceTable || !g_pOfficerTable) break;
      for (u32 slot = 0; slot < g_BattleGlobals.playerForceCount && slot < kForceCount; ++slot) {
        // Arguments 0 to 3 choose one player slot, larger ones take them all: with three player
        // forces, 1 adds the leader of slot 1, and 7 those of slots 0, 1 and 2.
        if (argument <= 3 && argument != slot) continue;
        const COfficer* leader = g_pForceTable->forces[slot].leader;
        const u32 index = g_pOfficerTable->IndexOf(leader);
        if (leader && index < kOfficerCount && MarkerEligible(*leader, death))
          list.Add({index, eMRK_OFFICER, 0, 0, 0});
      }
      break;
    default:
      break;
  }
}

// Starts from an empty string, so a tag with nothing to insert returns 0 and the walk just moves
// on. The result is the number of bytes written, colour codes included.
u32 CBattleTextManager::SubstituteTag(STextOut out, const SBattleTextContext& context, u32 tag, u32 n) {
  if (!out.text || !out.size) return 0;
  out.text[0] = 0;
  const SBattleRulesServices& s = g_BattleRulesServices;
  switch (tag) {
    case eBTT_PT: {
      // The scenario flag swaps only the name of group 1 for that of group 0; the colour below is
      // still looked up with n.
      const u32 entry = n == 1 && s.names && s.names->ScenarioFlag2() ? 0 : n;
      const char* name = s.names ? s.names->ForceGroupName(entry) : nullptr;
      CopyText(out, name ? name : "");
      const i32 list = s.names ? s.names->ScenarioGroupListOf(n) : -1;
      if (list == 0 || list == 1) WrapColour(out, u8(kColourSide0 + list));
      break;
    }
    case eBTT_SD:
      GetSideName(out, n, true, true);
      break;
    case eBTT_CP:
      if (const COfficer* o = GetBattleOfficer(n)) FormatOfficerName(out, o, true, context.givenName, context.familyName);
      break;
    case eBTT_PL:
      GetLargePointName(out, n, 0);
      break;
    case eBTT_GT:
      GetSmallPointName(out, n, 0);
      break;
    case eBTT_AG:
      if (n == 2) {
        // A negative reference means unset and inserts nothing, not even colour codes.
        if (context.refs[2] < 0) break;
        const i32 value = GetEventCounter(u32(context.refs[2]));
        std::snprintf(out.text, out.size, "%d", value);
        WrapColour(out, kColourPlace);
      } else if (n <= 5 && context.refs[n] >= 0) {
        if (const COfficer* o = GetBattleOfficer(u32(context.refs[n]))) FormatOfficerName(out, o, true, false, false);
      }
      break;
    case eBTT_UT:
      if (n >= kCustomPersonFirst && n < kCustomPersonFirst + 4) {
        PlayerNamePart(n - kCustomPersonFirst, NamePart(context.givenName, context.familyName), out);
      } else {
        PersonNamePart(n, NamePart(context.givenName, context.familyName), out);
      }
      WrapColour(out, kColourSide0);
      break;
    case eBTT_FS:
      if (n > 1) break;
      CopyText(out, GeneralText(kForceSideTexts + n));
      WrapColour(out, u8(kColourSide0 + n));
      break;
    case eBTT_PY: {
      // Arguments of 4 and above have no player slot and fall through to the default player name.
      const u32 chara = n < 4 ? g_BattleGlobals.playerCharacterIds[n] : kBattleCharaNone;
      if (chara < kBattleCharaNone) {
        if (s.names) {
          s.names->CharaName(chara, out.text, out.size);
        } else {
          GameDataCharaName(chara, out.text, out.size);
        }
      } else {
        CopyText(out, GeneralText(kPlayerNameDefault));
      }
      WrapColour(out, kColourSide0);
      break;
    }
    default:  // DE, WL, WA, QP, DC, DF insert nothing here
      break;
  }
  return u32(std::strlen(out.text));
}

void CBattleTextManager::FormatOfficerName(STextOut out, const COfficer* officer, bool coloured, bool given,
                                           bool family) {
  if (!out.text || !out.size) return;
  out.text[0] = 0;
  if (!officer) return;
  const u32 part = NamePart(given, family);
  // The order matters: this person is tested before the force index, which in turn comes before
  // the person's own name.
  if (officer->person == kPersonOfForce0Player) {
    PlayerNamePart(0, part, out);
  } else if (officer->forceIndex < kForceCount) {
    PlayerNamePart(officer->forceIndex, part, out);
  } else {
    PersonNamePart(officer->person, part, out);
  }
  if (coloured) WrapColour(out, u8(kColourSide0 + officer->side));
}

void CBattleTextManager::GetOfficerName(STextOut out, u32 officer, bool coloured, bool given, bool family) {
  const COfficer* o = GetBattleOfficer(officer);
  // The invalid name is left uncoloured even if colour was asked for; GetSideName does the same.
  if (!o) return CopyText(out, kInvalidName);
  FormatOfficerName(out, o, coloured, given, family);
}

void CBattleTextManager::GetSideName(STextOut out, u32 side, bool scenarioTable, bool coloured) {
  if (side > 1) return CopyText(out, kInvalidName);
  const char* name = g_BattleRulesServices.names ? g_BattleRulesServices.names->SideName(side, scenarioTable) : nullptr;
  CopyText(out, name ? name : "");
  if (coloured) WrapColour(out, u8(kColourSide0 + side));
}

void CBattleTextManager::GetSmallPointName(STextOut out, u32 point, u32 form) {
  if (!out.text || !out.size) return;
  out.text[0] = 0;
  // Colour is added only on success. After a refusal the text is cleared again, so nothing the
  // service may have written remains. GetLargePointName works the same way.
  if (g_BattleRulesServices.names && g_BattleRulesServices.names->SmallPointName(point, form, out.text, out.size))
    WrapColour(out, kColourPlace);
  else
    out.text[0] = 0;
}

void CBattleTextManager::GetLargePointName(STextOut out, u32 point, u32 form) {
  if (!out.text || !out.size) return;
  out.text[0] = 0;
  if (g_BattleRulesServices.names && g_BattleRulesServices.names->LargePointName(point, form, out.text, out.size))
    WrapColour(out, kColourPlace);
  else
    out.text[0] = 0;
}
