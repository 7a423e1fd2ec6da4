#include "game/battle/rules/battle_message.h"

#include <cassert>
#include <cstdio>
#include <new>

#include "engine/core/maths.h"
#include "game/battle/rules/battle_hud_state.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/rules_services.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/force_record.h"
#include "game/battle/state/officer_record.h"

CBattleMessageManager* g_pBattleMessageManager = nullptr;

namespace {

constexpr u32 kMessageTag = orgl::kAllocTagGame;
constexpr u32 kLineBufferSize = 256;
constexpr u8 kStyleSounds[16] = {26, 26, 27, 29, 24, 28, 29, 24, 25, 24, 22, 23, 25, 52, 40, 24};
constexpr u32 kLevelVictory = 6;
constexpr u32 kLevelDefeat = 8;
constexpr u32 kNoticeKindLine = 1;
constexpr u32 kNoticeKindTalk = 6;

bool Stale() {
  const CBattleMessageManager* m = g_pBattleMessageManager;
  return m && m->GetQueue() && m->GetQueue()->IsCurrentStale();
}

// A line request with its own buffer.
struct SLine {
  char text[kLineBufferSize] = {};
  SBattleLineRequest request;
  SLine(u32 kind, u32 entry) {
    request.kind = kind;
    request.entry = entry;
    request.out = {text, sizeof(text)};
  }
  [[nodiscard]] bool Fetch() { return g_pBattleTextManager && g_pBattleTextManager->FetchLine(request); }
};

SMapRefList OneRef(u32 id, u32 kind, u32 a = 0, u32 b = 0) {
  SMapRefList l;
  l.Add({id, kind, 0, a, b});
  return l;
}

void SideNameArg(char (&buffer)[64], u32 side, SLine& line) {
  CBattleTextManager::GetSideName({buffer, sizeof(buffer)}, side, true, true);
  line.request.args[0] = buffer;
}

// ---- classes

// Side a's cell alert: a HUD message with a notice at cell (b, c).
class CCellAlertMessage final : public CBattleMessage {
 public:
  void OnPost(const SBattleMessageSlot& s) const override {
    if (!g_pBattleTextManager) return;
    SLine line(1, 0);
    char side[64];
    SideNameArg(side, s.a, line);
    if (line.Fetch()) {
      const SMapRefList refs = OneRef(0, eMRK_GRID_CELL, s.b, s.c);
      ShowHudMessage(line.text, s.a != 0 ? 1 : 0, &refs, true);
    }
    if (g_pBattleEventHudState) g_pBattleEventHudState->AddCellIconAlert(f32(s.b), f32(s.c), s.a != 0, 0);
  }
};

// Side 0's name in a log line, while its leader is in battle.
class CSideLeaderLine final : public CBattleMessage {
 public:
  explicit CSideLeaderLine(u32 entry) : m_entry(entry) {}
  void RunStep(const SBattleMessageSlot&, u32&) const override {
    if (!g_pBattleTextManager || !g_pForceTable) return;
    const COfficer* leader = g_pForceTable->forces[0].leader;
    if (!leader || !leader->IsPresent()) return;
    SLine line(0, m_entry);
    char side[64];
    SideNameArg(side, 0, line);
    if (line.Fetch()) ShowLogLine(line.request, nullptr, false);
  }

 private:
  u32 m_entry;
};

class CSilentMessage final : public CBattleMessage {
 public:
  explicit CSilentMessage(bool wantsOnPost) : m_wantsOnPost(wantsOnPost) {}
  bool WantsOnPost(const SBattleMessageSlot&) const override { return m_wantsOnPost; }

 private:
  bool m_wantsOnPost;
};

// A HUD message at posting, with a notice of id a.
class CPostedHudMessage final : public CBattleMessage {
 public:
  void OnPost(const SBattleMessageSlot& s) const override {
    SLine line(1, 5);
    if (line.Fetch()) ShowHudMessage(line.text, 4, nullptr, true, i32(s.a));
  }
};

// Small stage point a: a log line with a notice at the point and an alert.
class CSmallPointLine final : public CBattleMessage {
 public:
  void RunStep(const SBattleMessageSlot& s, u32&) const override {
    if (!g_pBattleTextManager) return;
    SLine line(0, 0);
    char name[64];
    CBattleTextManager::GetSmallPointName({name, sizeof(name)}, s.a, 0);
    line.request.args[0] = name;
    if (line.Fetch()) {
      const SMapRefList refs = OneRef(s.a, eMRK_SMALL_POINT);
      ShowLogLine(line.request, &refs, true);
    }
    if (g_pBattleEventHudState) g_pBattleEventHudState->AddSmallPointAlert(s.a, 0);
  }
};

class CZeroCountLine final : public CBattleMessage {
 public:
  void RunStep(const SBattleMessageSlot&, u32&) const override {
    SLine line(0, 29);
    char zero[8];
    std::snprintf(zero, sizeof(zero), "%d", 0);
    line.request.args[0] = zero;
    if (line.Fetch()) ShowLogLine(line.request, nullptr, false);
  }
};

// Player 0's force leader: a log line with a notice, then a talk line.
class CPlayerLeaderMessage final : public CBattleMessage {
 public:
  u32 GetStepCount() const override { return 2; }
  void RunStep(const SBattleMessageSlot&, u32& step) const override {
    if (!g_pBattleTextManager || !g_pForceTable || !g_pOfficerTable) return;
    const u32 force = g_BattleGlobals.forceOfPlayer[0];
    const COfficer* leader = force < kForceCount ? g_pForceTable->forces[force].leader : nullptr;
    const u32 index = g_pOfficerTable->IndexOf(leader);
    if (index >= kOfficerCount) return;
    if (step == 0) {
      SLine line(0, 31);
      if (line.Fetch()) {
        const SMapRefList refs = OneRef(index, eMRK_OFFICER);
        ShowLogLine(line.request, &refs, true);
      }
      if (g_pBattleEventHudState) g_pBattleEventHudState->AddOfficerAlert(index, 0);
    } else {
      SLine line(3, 59);
      line.request.officer = i32(index);
      if (line.Fetch()) ShowTalk(line.request, nullptr, true, false);
    }
  }
};

// General text 281 or 282 as an announcement of style 15 with a notice.
class CGeneralAnnouncement final : public CBattleMessage {
 public:
  void RunStep(const SBattleMessageSlot& s, u32&) const override {
    if (!g_pBattleTextManager || Stale()) return;
    const char* text = g_BattleRulesServices.generalText ? g_BattleRulesServices.generalText(s.a == 0 ? 281 : 282)
                                                         : nullptr;
    if (!text) text = "";
    ShowAnnouncement(text, 15, 0);
    SNoticeRequest n;
    n.kind = kNoticeKindLine;
    n.text = text;
    PostBattleNotice(n);
  }
};

// A side's gauge reached a new level: a log line and the HUD's gauge display.
class CGaugeLevelMessage final : public CBattleMessage {
 public:
  bool IsValid(const SBattleMessageSlot& s) const override {
    return s.a < 2 && GetSideGaugeLevel(s.a) == s.c && g_BattleGlobals.gaugeLevel[s.a] != s.c;
  }
  void RunStep(const SBattleMessageSlot& s, u32&) const override {
    if (!g_pBattleTextManager || s.a >= 2) return;
    const u32 entry = s.a != 0 ? (s.b ? 17 : 16) : (s.b ? 15 : 18);
    SLine line(0, entry);
    char side[64];
    SideNameArg(side, s.a, line);
    if (line.Fetch()) ShowLogLine(line.request, nullptr, false);
    if (g_BattleRulesServices.showGaugeDisplay) g_BattleRulesServices.showGaugeDisplay(s.a);
    g_BattleGlobals.gaugeLevel[s.a] = s.c;
  }
};

// A player's officer reached a thousand KOs: a log line, then its own remark.
class CKoThousandMessage final : public CBattleMessage {
 public:
  u32 GetStepCount() const override { return 2; }
  void OnPost(const SBattleMessageSlot& s) const override {
    const COfficer* o = GetBattleOfficer(s.a);
    if (o && o->IsPlayable() && g_BattleRulesServices.charaAllowsKoSound &&
        g_BattleRulesServices.charaAllowsKoSound(s.a) && g_BattleRulesServices.playSoundEffect)
      g_BattleRulesServices.playSoundEffect(14, 0);
  }
  void RunStep(const SBattleMessageSlot& s, u32& step) const override {
    const COfficer* o = GetBattleOfficer(s.a);
    if (!g_pBattleTextManager || !o) return;
    if (step == 0) {
      SLine line(0, 14);
      char count[16];
      std::snprintf(count, sizeof(count), "%u", s.b / 1000 * 1000);
      line.request.args[0] = count;
      if (line.Fetch()) {
        const SMapRefList refs = OneRef(s.a, eMRK_OFFICER);
        ShowLogLine(line.request, &refs, true);
      }
      if (g_pBattleEventHudState) g_pBattleEventHudState->AddOfficerAlert(s.a, 0);
      if (!o->IsPlayable()) step = GetStepCount();
      return;
    }
    SLine line(3, 2);
    line.request.officer = i32(s.a);
    if (line.Fetch()) ShowTalk(line.request, nullptr, true, false);
  }
};

const CCellAlertMessage kClass4;
const CKoThousandMessage kClass2;
const CGaugeLevelMessage kClass11;
const CSideLeaderLine kClass8(19);
const CSilentMessage kClass9(false);
const CSilentMessage kClass10(true);
const CPostedHudMessage kClass12;
const CSmallPointLine kClass15;
const CSideLeaderLine kClass18(28);
const CZeroCountLine kClass19;
const CPlayerLeaderMessage kClass20;
const CGeneralAnnouncement kClass21;

// Classes not yet here wait for the officer situation checks, relations and
// remarks, the dialogue scenes and the HUD components they drive.
const CBattleMessage* const kClasses[kBattleMessageClassCount] = {
    nullptr,  nullptr,   &kClass2, nullptr,   &kClass4,  nullptr,   nullptr,   nullptr,   &kClass8,
    &kClass9, &kClass10, &kClass11, &kClass12, nullptr,   nullptr,   &kClass15, nullptr,   nullptr,
    &kClass18, &kClass19, &kClass20, &kClass21, nullptr, nullptr, nullptr,
};

}  // namespace

void CBattleMessage::RunStep(const SBattleMessageSlot&, u32&) const {}
bool CBattleMessage::IsValid(const SBattleMessageSlot&) const { return true; }
void CBattleMessage::OnPost(const SBattleMessageSlot&) const {}
bool CBattleMessage::WantsOnPost(const SBattleMessageSlot&) const { return true; }
u32 CBattleMessage::GetStepCount() const { return 1; }

const CBattleMessage* GetBattleMessageClass(u32 id) { return id < kBattleMessageClassCount ? kClasses[id] : nullptr; }

// ---- manager

CBattleMessageManager::CBattleMessageManager(orgl::IMemoryAllocator* allocator, SBattleMessageSlot* slots, u32 count,
                                             BattleMessagePostCallback callback, void* context)
    : m_allocator(allocator), m_slots(slots), m_slotCount(count), m_callback(callback), m_context(context) {
  for (u32 i = count; i-- > 0;) {
    slots[i] = SBattleMessageSlot{};
    slots[i].link = m_free;
    m_free = &slots[i];
  }
}

CBattleMessageManager* CBattleMessageManager::Create(orgl::IMemoryAllocator* allocator, u32 slotCount,
                                                     BattleMessagePostCallback callback, void* context) {
  assert(allocator);
  const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(kMessageTag);
  SBattleMessageSlot* slots = nullptr;
  if (slotCount) {
    slots = static_cast<SBattleMessageSlot*>(
        allocator->AllocAligned(u64(slotCount) * sizeof(SBattleMessageSlot), 8, &info));
    if (!slots) return nullptr;
    for (u32 i = 0; i < slotCount; ++i) new (&slots[i]) SBattleMessageSlot();
  }
  CBattleMessageManager* m =
      orgl::NewObject<CBattleMessageManager>(allocator, kMessageTag, allocator, slots, slotCount, callback, context);
  if (!m && slots) allocator->Free(slots);
  return m;
}

void DestroyBattleMessageManager(orgl::IMemoryAllocator* allocator, CBattleMessageManager* manager) {
  if (!manager) return;
  if (g_pBattleMessageManager == manager) g_pBattleMessageManager = nullptr;
  if (manager->GetSlots()) allocator->Free(manager->GetSlots());
  orgl::DeleteObject(allocator, manager);
}

u32 CBattleMessageManager::CountFreeSlots() const {
  u32 n = 0;
  for (const SBattleMessageSlot* s = m_free; s; s = s->link) ++n;
  return n;
}

SBattleMessageSlot* CBattleMessageManager::TakeSlot() {
  SBattleMessageSlot* s = m_free;
  if (s) m_free = s->link;
  return s;
}

SBattleMessageSlot* CBattleMessageManager::TakeFreeSlot() {
  SBattleMessageSlot* s = TakeSlot();
  if (s) s->link = nullptr;
  return s;
}

u32 CBattleMessageManager::Post(IBattleEventQueue& queue, u32 level, const SBattleMessagePost& post) {
  m_queue = &queue;
  if (!m_free) {
    if (level == 0) return 0;
    // Victory searches as defeat; levels above 7 search without the owner check.
    const u32 search = level == kLevelVictory ? kLevelDefeat : level;
    const bool ownerCheck = level <= 7 && level != kLevelVictory;
    if (!queue.EvictOne(search, ownerCheck) || !m_free) return 0;
  }
  SBattleMessageSlot* s = TakeSlot();
  s->link = nullptr;
  s->classId = post.classId;
  s->level = level;
  s->a = post.a;
  s->b = post.b;
  s->c = post.c;
  s->d = post.d;
  s->e = post.e;
  s->f = post.f;
  if (const CBattleMessage* cls = GetBattleMessageClass(s->classId); cls && cls->WantsOnPost(*s)) cls->OnPost(*s);
  queue.Append(level, this, s, g_BattleGlobals.clock);
  if (m_callback) m_callback(post.classId, level, m_context);
  return 1;
}

bool CBattleMessageManager::RunStep(void* argument) {
  auto* s = static_cast<SBattleMessageSlot*>(argument);
  const CBattleMessage* cls = GetBattleMessageClass(s->classId);
  if (!cls) {
    m_step = 0;
    return false;
  }
  g_pBattleMessageManager = this;
  cls->RunStep(*s, m_step);
  ++m_step;
  if (m_step < cls->GetStepCount()) return true;
  m_step = 0;
  return false;
}

u32 CBattleMessageManager::IsValid(void* argument) {
  const auto* s = static_cast<const SBattleMessageSlot*>(argument);
  const CBattleMessage* cls = GetBattleMessageClass(s->classId);
  return cls && cls->IsValid(*s) ? 15 : 0;
}

void CBattleMessageManager::Release(void* argument) {
  auto* s = static_cast<SBattleMessageSlot*>(argument);
  assert(s >= m_slots && s < m_slots + m_slotCount && !s->link);
  *s = SBattleMessageSlot{};
  s->link = m_free;
  m_free = s;
}

u32 CBattleMessageManager::GetId(void* argument) {
  return static_cast<const SBattleMessageSlot*>(argument)->classId + kBattleMessageIdBase;
}

// ---- display routines

u32 GetDisplayPerson(const COfficer* officer) {
  constexpr u32 kPlayerPersonFirst = 1929;
  if (!officer) return kOfficerPersonNone;
  const u32 person = officer->person;
  if (person < kPlayerPersonFirst || person >= kPlayerPersonFirst + kForceCount) return person;
  const u32 force = person - kPlayerPersonFirst;
  if (!g_pForceTable || !g_pForceTable->forces[force].IsActive()) return kOfficerPersonNone;
  const u32 chara = g_BattleGlobals.playerCharacterIds[force];
  return chara < kBattleCustomChara ? chara : person;
}

void ShowAnnouncement(const char* text, i32 style, i32 extra) {
  if (!g_pBattleTextManager) return;
  if (g_BattleRulesServices.showAnnouncement) g_BattleRulesServices.showAnnouncement(text, style, extra);
  if (style >= 0 && style < 16 && g_BattleRulesServices.playSoundEffect)
    g_BattleRulesServices.playSoundEffect(kStyleSounds[style], 0);
}

void ShowLogLine(const SBattleLineRequest& line, const SMapRefList* refs, bool withNotice) {
  if (!g_pBattleTextManager || Stale()) return;
  ShowAnnouncement(line.out.text, line.lineNumber, line.extraNumber);
  if (!withNotice) return;
  SNoticeRequest n;
  n.kind = kNoticeKindLine;
  n.text = line.out.text;
  n.blocks[0] = refs;
  PostBattleNotice(n);
}

void ShowTalk(const SBattleLineRequest& line, const SMapRefList* refs, bool withVoice, bool withNotice) {
  if (!g_pBattleTextManager || Stale()) return;
  const COfficer* o = line.officer >= 0 ? GetBattleOfficer(u32(line.officer)) : nullptr;
  const u32 person = o ? o->person : line.person;
  const u32 speaker = o ? GetDisplayPerson(o) : person;
  const bool side1 = o && o->side == 1;
  if (g_BattleRulesServices.openTalk)
    g_BattleRulesServices.openTalk(speaker, person, line.out.text, withVoice ? line.lineNumber : -1, 0, side1);
  if (!withNotice) return;
  SNoticeRequest n;
  n.id = i32(person);
  n.kind = kNoticeKindTalk;
  n.text = line.out.text;
  n.blocks[0] = refs;
  PostBattleNotice(n);
}

void ShowHudMessage(const char* text, u32 style, const SMapRefList* refs, bool withNotice, i32 noticeId) {
  if (!g_pBattleTextManager) return;
  if (g_BattleRulesServices.showHudMessage) g_BattleRulesServices.showHudMessage(text, style);
  if (!withNotice) return;
  SNoticeRequest n;
  n.id = noticeId;
  n.kind = kNoticeKindLine;
  n.text = text;
  n.blocks[0] = refs;
  PostBattleNotice(n);
}

bool PickRandomLine(SBattleLineRequest& line, const u32* candidates, u32 n) {
  if (!g_pBattleTextManager || n == 0) return false;
  for (u32 i = RandomBelow(n) + 1; i-- > 0;) {
    line.entry = candidates[i];
    if (g_pBattleTextManager->FetchLine(line) && line.out.text[0]) return true;
  }
  return false;
}
