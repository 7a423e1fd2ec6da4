/*
 * Opens the gift page for a person and turns the chosen item into friendship, flags and follow-up
 * events. StepPage passes the page's result to StepGift in each frame while the page shows in gift
 * mode. A completed gift changes the person and the roster at once, but its replies and notices
 * are only pushed, so they play after the page lets the queue go on. The person's gift row
 * supplies the factors, the reply ids and the reward.
 */
#include "game/event/field/field_gift.h"

#include <cstring>

#include "game/ai/ai_command.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/state/officer_record.h"
#include "game/data/item_data.h"
#include "game/data/person_data.h"
#include "game/data/roster_data.h"
#include "game/data/world_state.h"
#include "game/event/event_services.h"
#include "game/event/field/field_event_kinds.h"
#include "game/data/sequence_flags.h"

namespace field_kinds {
namespace {

constexpr u8 kFirstGift = 0x01, kMilestone = 0x02, kShownOnce = 0x04, kSecondNotice = 0x08;
constexpr u32 kRankByte = 24;
constexpr u32 kPlayableCharas = 69;

// Reads word n, low byte first, so the bytes 34 12 (hex) give 0x1234.
u16 Word(const u8* row, u32 n) { return static_cast<u16>(row[2 * n] | row[2 * n + 1] << 8); }

// A gap anywhere from command to record counts as rank 0.
u8 Rank(const CAiCommand* command) {
  const COfficer* officer = command ? command->GetOfficer() : nullptr;
  const S_PERSON_RECORD* record = officer ? g_PersonTable.GetRecord(officer->person) : nullptr;
  return record ? reinterpret_cast<const u8*>(record)[kRankByte] : 0;
}

// A full queue drops the entry; the friendship and item changes already made stand.
void PushGift(CFieldEventQueue& queue, const FieldEventEntry& e) { (void)queue.PushEntry(e); }

FieldEventEntry Reply(const CFieldEventQueue& queue, u32 id) {
  FieldEventEntry e;
  e.kind = 0;
  e.first = queue.m_firstActor;
  e.second = queue.m_secondActor;
  e.args[0] = id;
  e.args[1] = PersonOf(queue.m_firstActor);
  return e;
}

}  // namespace

void OpenGiftPage(CFieldEventQueue& queue, u32 person) {
  queue.m_giftPerson = person;
  queue.m_pageMode = CFieldEventQueue::kPageGift;
  if (IEventFieldPage* page = queue.GetItemPage()) {
    page->SetGiftMode(person);
    page->Open();
  }
  SetEventSequenceFlag(kSequenceBitEventPage, true);
}

// True keeps the frame from the queue. Result 1 is a chosen gift and 2 ends without one; other
// results hold the frame while the page is shown.
bool StepGift(CFieldEventQueue& queue, u32 result) {
  if (result == 2) {
    SetEventSequenceFlag(kSequenceBitEventPage, false);
    return true;
  }
  IEventFieldPage* page = queue.GetItemPage();
  if (result != 1 || !page) return page && !page->IsHidden();
  const u32 p = queue.m_giftPerson;
  const IFieldEventData* data = GetFieldEventData();
  const u8* row = data ? data->PersonGiftRow(p) : nullptr;
  S_WORLD_PERSON* person = g_WorldStateData.GetPerson(p);
  const u32 category = page->SelectedCategory(), item = page->SelectedItem(), n = page->SelectedCount();
  const S_ITEM_RECORD* record = item <= kLastItem ? g_ItemTable.GetItem(item) : nullptr;
  // All lookups are checked before the first write, so a refused gift leaves flags, friendship and
  // items untouched.
  if (!row || !person || !record || category > 2) {
    // A gift to nobody or of nothing changes nothing.
    SetEventSequenceFlag(kSequenceBitEventPage, false);
    return true;
  }
  const u32 rarity = record->grade;
  u32 value = 0, firstNote = 0, milestoneNote = 0;
  if (category == 0) {
    // Two items of grade 3 with a factor of 5 give 2 * (3 + 1) * 5 = 40. Category 2 leaves the
    // grade out.
    value = n * (rarity + 1) * Word(row, 3);
  } else if (category == 1) {
    value = n * (rarity + 1) * Word(row, 4);
    if (!(person->flags & kMilestone)) {
      person->flags |= kMilestone;
      milestoneNote = 1;
    }
  } else {
    value = n * Word(row, 5);
    if (!(person->flags & kFirstGift)) {
      person->flags |= kFirstGift;
      firstNote = 1;
    }
  }
  const u32 oldValue = person->friendship;
  // Added in 32 bits, so the limit sees the true sum: 100 + 65500 is 65600, which 16 bits would
  // wrap to 64.
  const u32 raised = oldValue + value;
  person->friendship = static_cast<u16>(raised > kMaxAffinity ? kMaxAffinity : raised);
  const u32 newValue = person->friendship;
  // Reaching the threshold exactly counts. A category 1 gift has already set this flag above, so
  // the note is given once per person.
  if (data->OptionWord(37) <= newValue && !(person->flags & kMilestone)) {
    person->flags |= kMilestone;
    milestoneNote = 1;
  }
  g_RosterData.RemoveItem(item, n);

  bool notice = false;
  const u16 chara = Word(row, 1);
  if (chara < kPlayableCharas && (data->CharaDataByte(chara, 42) & 1) && !(person->flags & kSecondNotice) &&
      (person->flags & kShownOnce)) {
    // Setting the flag here keeps this notice to one per person.
    person->flags |= kSecondNotice;
    notice = true;
  }

  const bool lower = Rank(queue.m_secondActor) < Rank(queue.m_firstActor);
  // Words 9 to 12 serve a second actor of lower rank, 13 to 16 one of equal or higher rank. With
  // equal ranks, category 2 reads word 13 + 2 = 15.
  const u32 base = lower ? 9 : 13;
  u32 reply = Word(row, base + category);
  if (category == 2) {
    const COfficer* firstOfficer = queue.m_firstActor ? queue.m_firstActor->GetOfficer() : nullptr;
    const u32 ownChara = firstOfficer ? ClampCharacterIndex(firstOfficer->person) : 70;
    u32 reaction = data->CharaDataByte(ownChara, 34);
    // A reaction of 70 or more falls back to the first actor's own index. For 0 and 56 a special
    // reply replaces the normal one, unless its word is 65535.
    if (reaction >= 70) reaction = ownChara;
    if (reaction == 0 && Word(row, 21) != 65535)
      reply = Word(row, 21);
    else if (reaction == 56 && Word(row, 22) != 65535)
      reply = Word(row, 22);
  }
  // Push order is play order: the reply, the result, then the reward and the notice.
  PushGift(queue, Reply(queue, reply));

  FieldEventEntry result11;
  result11.kind = 11;
  result11.first = queue.m_firstActor;
  result11.second = queue.m_secondActor;
  result11.args[0] = p;
  result11.args[1] = oldValue;
  result11.args[2] = newValue;
  result11.args[3] = firstNote;
  result11.args[4] = milestoneNote;
  PushGift(queue, result11);

  const u16 reward = Word(row, 8);
  // Category 0 earns no reward. The test looks at the new value alone, so a person already at
  // kMaxAffinity passes it too.
  if (category != 0 && reward < kNoItem && newValue == kMaxAffinity) {
    PushGift(queue, Reply(queue, Word(row, base + 3)));
    PushItemObtained(queue, reward, n);
    if (COfficer* officer = queue.m_secondActor ? queue.m_secondActor->GetOfficer() : nullptr)
      officer->extraBits |= kOfficerExtraUnknownBit4 | kOfficerExtraEventTalk;
  }
  if (notice) {
    FieldEventEntry shown;
    shown.kind = 14;
    shown.args[0] = p;
    PushGift(queue, shown);
  }
  SetEventSequenceFlag(kSequenceBitEventPage, false);
  return true;
}

}  // namespace field_kinds
