/*
 * Turns queued field event entries into conversations, prompts, notices, roster and progress
 * changes, camera moves and sequence requests. InstallFieldEventKinds fills the queue's table,
 * where a handler's position is its kind; a handler reads the entry's args and, for a follow-up
 * step, pushes a new entry instead of calling the next handler. Prompt callbacks receive nothing
 * but the queue, so handlers leave the actors in m_firstActor and m_secondActor for them, while
 * the entry prompts read the queue's current entry again. Texts are looked up by number and
 * formatted into kTextSize buffers. The event data, HUD, owner and director can be absent, and the
 * steps that need them are then skipped.
 */
#include "game/event/field/field_event_kinds.h"

#include <cassert>
#include <cstring>

#include "game/ai/ai_command.h"
#include "game/battle/character.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/scenario_event_system.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/officer_record.h"
#include "game/data/campaign_data.h"
#include "game/data/flow_state_ids.h"
#include "game/data/game_flags.h"
#include "game/data/item_data.h"
#include "game/data/names.h"
#include "game/data/person_data.h"
#include "game/data/progress_data.h"
#include "game/data/roster_data.h"
#include "game/data/text_format.h"
#include "game/data/world_state.h"
#include "game/event/event_services.h"
#include "game/event/field/balloon_set.h"
#include "game/event/field/event_director.h"
#include "game/event/field/field_event_manager.h"
#include "game/event/field/field_activities.h"
#include "game/event/field/field_gift.h"
#include "game/battle/state/battle_flags.h"

namespace field_kinds {
namespace {

// The officer's flag of a partner that flow state 20 brings in.

const IFieldEventData* Data() { return GetFieldEventData(); }

// Missing data or a missing name gives an empty string, so the result can go straight into a
// format's string list without a null test.
const char* EntryName(u32 n) {
  const IFieldEventData* data = Data();
  const char* text = data ? data->EntryName(n) : nullptr;
  return text ? text : "";
}

CCharacter* CharacterOf(const CAiCommand* command) { return command ? command->character : nullptr; }

void PlaySe(CFieldEventQueue& queue, u32 id) {
  if (CFieldEventManager* owner = queue.GetOwner()) owner->PlayFieldSe(id);
}

IEventFieldHud* Hud() { return GetEventFieldHud(); }

// The result of PushEntry is dropped, so a caller gets no sign of whether its follow-up was taken.
void Push(CFieldEventQueue& queue, const FieldEventEntry& e) { (void)queue.PushEntry(e); }

// Carries over just the two actors. The args and the position stay at the entry's defaults, so the
// caller must set whatever the new kind reads.
FieldEventEntry ActorEntry(u32 kind, const FieldEventEntry& from) {
  FieldEventEntry e;
  e.kind = kind;
  e.first = from.first;
  e.second = from.second;
  return e;
}

// A prompt's callback gets no entry, so a handler whose answer needs the actors has to store them
// here before the player answers.
void TakeActors(CFieldEventQueue& queue, const FieldEventEntry& e) {
  queue.m_firstActor = e.first;
  queue.m_secondActor = e.second;
}

// Field text n formatted with the values and strings into out.
void Format(char (&out)[kTextSize], u32 text, const i32* values, u32 valueCount, const char* const* strings,
            u32 stringCount) {
  S_FORMAT_ARGS args;
  args.values = values;
  args.valueCount = valueCount;
  args.strings = strings;
  args.stringCount = stringCount;
  FormatText(out, kTextSize, FieldText(text), args);
}

void FormatWithString(char (&out)[kTextSize], u32 text, const char* s) {
  const char* strings[] = {s};
  Format(out, text, nullptr, 0, strings, 1);
}

// A row outside the table, such as the 0xFFFFFFFF that PersonOf gives for no officer, leaves the
// name empty; the message still appears, with a blank in place of the name.
void FormatWithName(char (&out)[kTextSize], u32 text, u32 personRow) {
  char name[kTextSize] = {};
  if (personRow < kPersonRows) GetPersonDisplayName(g_PersonIndexTable.GetPersonId(personRow), name, sizeof name, true, 0);
  FormatWithString(out, text, name);
}

void RequestSequence(u32 type, u32 value, u32 priority) {
  RequestEventSequence(type, value, priority);
}

// ---- conversation rows

struct STalkRow {
  // Unpacked copy of one conversation row. A speaker or listener below kListenerAny is a person
  // row; higher values are roles that AddTableLines resolves. Voice 255 stands for no voice.
  u16 id = 0, speaker = 0;
  u8 listener = 0, voice = 0, portrait = 0, gesture = 0;
};

// Reads byte by byte with the low byte first, so the table needs no alignment: bytes 0x2C 0x01
// give id 300. Byte 7 is passed over. The row number is not checked here, so n must be below the
// table's row count.
STalkRow ReadTalkRow(const u8* rows, u32 n) {
  const u8* r = rows + static_cast<std::size_t>(n) * IFieldEventData::kTalkRowSize;
  STalkRow row;
  row.id = static_cast<u16>(r[0] | r[1] << 8);
  row.speaker = static_cast<u16>(r[2] | r[3] << 8);
  row.listener = r[4];
  row.voice = r[5];
  row.portrait = r[6];
  row.gesture = r[8];
  return row;
}

// Any value other than the main and point tables counts as the request table, here and in
// TableLastId.
u32 TableRows(u32 table) {
  return table == IFieldEventData::kMainTable ? kMainRows : table == IFieldEventData::kPointTable ? kPointRows
                                                                                                  : kRequestRows;
}
u32 TableLastId(u32 table) {
  return table == IFieldEventData::kMainTable ? kMainLastId : table == IFieldEventData::kPointTable ? kPointLastId
                                                                                                    : kRequestLastId;
}

// Adds the selected rows of `id` to the director; the number added.
u32 AddTableLines(CEventDirector& director, const IFieldEventData& data, u32 table, u32 id, u32 listener,
                  const FieldEventEntry& entry) {
  u32 count = 0;
  const u8* rows = data.ConversationRows(table, &count);
  // An id past the table's last one adds nothing, which is also how the 0xFFFFFFFF of "no
  // conversation" ends.
  if (!rows || id > TableLastId(table)) return 0;
  // The row count of the data is capped at the number expected for the table, so a longer table is
  // read only up to that limit.
  if (count > TableRows(table)) count = TableRows(table);
  // First pass: looks for a row of this id written for exactly this listener. If there is one, the
  // second pass takes the listener's rows alone; if not, it takes the generic rows alone. The
  // request table skips this choice.
  bool own = false;
  if (table != IFieldEventData::kRequestTable)
    for (u32 n = 0; n < count && !own; ++n) {
      const STalkRow row = ReadTalkRow(rows, n);
      own = row.id == id && row.listener < kListenerAny && row.listener == listener;
    }
  const u32 second = PersonOf(entry.second);
  u32 added = 0;
  for (u32 n = 0; n < count; ++n) {
    const STalkRow row = ReadTalkRow(rows, n);
    if (row.id != id) continue;
    const bool generic = row.listener >= kListenerAny;
    // Example: an id has one row for listener 12 and two generic rows. In the main or point table
    // listener 12 gets the one row and listener 30 the two generic ones; in the request table
    // listener 12 gets all three, in table order.
    const bool selected = table == IFieldEventData::kRequestTable ? generic || row.listener == listener
                          : own                                   ? row.listener == listener
                                                                  : generic;
    if (!selected) continue;
    u32 speaker = row.speaker;
    // Speaker roles: in the main table a value from kListenerAny up, other than 900, means the
    // second actor's person; 900, and any such value in the other tables, means the listener.
    if (speaker >= kListenerAny)
      speaker = table == IFieldEventData::kMainTable && speaker != 900 ? second : listener;
    // A speaker outside the person rows reads as the generic person.
    const u32 person = g_PersonIndexTable.GetPersonId(speaker);
    // Texts are numbered by the row's place in the table, not by the count of lines added, so
    // skipped rows must still advance n.
    const char* text = data.ConversationText(table, n);
    director.AddTalkLine(person, text ? text : "", 0xFFFFFFFF, row.gesture, 0xFFFFFFFF, row.portrait,
                         row.voice == 255 ? -1 : row.voice);
    ++added;
  }
  return added;
}

// ---- kind 5: the progress entry change

void PushProgressLog(u32 logKind, const char (&text)[kTextSize]) {
  // Record layout: the person id in bytes 0-3, the log kind in byte 4 and the text from byte 8.
  // The whole text buffer is copied, so kLogRecordSize must be at least 8 + kTextSize.
  u8 record[kLogRecordSize] = {};
  const u32 id = kLogPerson;
  std::memcpy(record, &id, 4);
  record[4] = static_cast<u8>(logKind);
  std::memcpy(record + 8, text, kTextSize);
  // Forces a terminator in the last byte, whatever the copied text held.
  record[kLogRecordSize - 1] = 0;
  g_ProgressData.PushLogEntry(record);
}

// Words are stored low byte first and counted from the row's start: word 11, the accept
// conversation, is bytes 22 and 23.
u16 EntryWord(const u8* row, u32 word) {
  return static_cast<u16>(row[word * 2] | row[word * 2 + 1] << 8);
}

// Byte 40 of a progress entry's row: no notice when the entry reaches state
// 4, or state 2.
constexpr u8 kEntryQuietAt4 = 0x10;
constexpr u8 kEntryQuietAt2 = 0x08;

// Stores the new state and refreshes what depends on progress, then announces it. Any state value
// is stored, but just 2, 3 and 4 have a notice and a log line. An unknown entry, or absent data,
// changes nothing.
void ChangeProgressEntry(CFieldEventQueue& queue, u32 entry, u32 state) {
  const IFieldEventData* data = Data();
  const u8* row = data && entry < kEntryCount ? data->ProgressEntryRow(entry) : nullptr;
  if (!row) return;
  g_ProgressData.SetEntryState(entry, state);
  (void)UpdateProgressUnlocks();
  AssignOfficerEntryStates();
  // A first byte of 2 marks the alternate sort of entry: it has its own texts, its own HUD notice
  // without a sound here, and log kind 1 instead of 2.
  const bool alt = row[0] == 2;
  const u8 noNotice = row[40];
  const char* strings[] = {EntryName(entry)};
  char text[kTextSize];
  IEventFieldHud* hud = Hud();
  switch (state) {
    case 4:
      // The quiet bit for state 4 silences the notice and its sound; the log line below is still
      // written.
      if (!(noNotice & kEntryQuietAt4)) {
        if (alt) {
          // The map-point condition of the alternate notice is kept by the
          // world map, which the field has no pending point of: shown.
          if (hud) hud->ShowEntryNoticeAlt(entry, 4);
        } else {
          if (hud) hud->ShowEntryNotice(entry, 4);
          PlaySe(queue, 82);
        }
      }
      Format(text, alt ? 113 : 103, nullptr, 0, strings, 1);
      PushProgressLog(alt ? 1 : 2, text);
      break;
    case 2:
      // Unlike state 4, the quiet bit for state 2 leaves the case at once, so the log line is
      // dropped along with the notice.
      if (noNotice & kEntryQuietAt2) break;
      if (alt) {
        if (hud) hud->ShowEntryNoticeAlt(entry, 2);
      } else {
        if (hud) hud->ShowEntryNotice(entry, 2);
        PlaySe(queue, 57);
      }
      Format(text, alt ? 112 : 102, nullptr, 0, strings, 1);
      PushProgressLog(alt ? 1 : 2, text);
      break;
    case 3:
      // State 3 is told in a message window instead of a HUD notice, and the quiet byte has no say
      // in it.
      Format(text, alt ? 107 : 105, nullptr, 0, strings, 1);
      queue.ShowMessage(text, nullptr);
      PlaySe(queue, 40);
      PushProgressLog(alt ? 1 : 2, text);
      break;
    default:
      break;
  }
}

// Answer "yes" to Kind6's prompt. It works from the queue's current entry, so that entry must
// still be the kind 6 one when the answer arrives; any other kind is ignored.
void AcceptEntry(CFieldEventQueue& queue) {
  const FieldEventEntry& current = queue.GetCurrentEntry();
  if (current.kind != 6) return;
  const IFieldEventData* data = Data();
  const u32 entry = current.args[0];
  const u8* row = data && entry < kEntryCount ? data->ProgressEntryRow(entry) : nullptr;
  if (!row) return;
  const u16 accept = EntryWord(row, 11);
  // A word of kNoConversation or above means the entry has no acceptance talk; the state change is
  // still pushed.
  if (accept < kNoConversation) {
    FieldEventEntry e = ActorEntry(3, current);
    e.args[0] = accept;
    e.args[1] = PersonOf(current.first);
    Push(queue, e);
  }
  // The change goes through an entry of its own, pushed after the talk, so Kind5 sets state 2 with
  // the usual notice and log.
  FieldEventEntry change = ActorEntry(5, current);
  change.args[0] = entry;
  change.args[1] = 2;
  Push(queue, change);
}

// Answer "no": plays the entry's refusal talk if it has one, and leaves the state as it is.
void DeclineEntry(CFieldEventQueue& queue) {
  const FieldEventEntry& current = queue.GetCurrentEntry();
  const IFieldEventData* data = Data();
  const u32 entry = current.args[0];
  const u8* row = data && entry < kEntryCount ? data->ProgressEntryRow(entry) : nullptr;
  if (!row) return;
  const u16 decline = EntryWord(row, 12);
  if (decline < kNoConversation) {
    FieldEventEntry e = ActorEntry(3, current);
    e.args[0] = decline;
    e.args[1] = PersonOf(current.first);
    Push(queue, e);
  }
  // The talk above plays for any current kind, but the refusal mark, bit 0 of the entry's second
  // byte, is set for kind 6 alone. The row test above has already bounded the index.
  if (current.kind == 6) g_ProgressData.m_entries[entry][1] |= 1;
}

// ---- the handlers

void Kind0(CFieldEventQueue& q, const FieldEventEntry& e) {
  TakeActors(q, e);
  (void)PlayConversation(q.Director(), e, e.args[0], e.args[1], false);
}

void ClearControlBlock(const CAiCommand* command) {
  if (CCharacter* c = CharacterOf(command)) c->ClearControlBlock();
}

// args[0] is the conversation, args[2] the listener, args[3] the frame and args[4] the keep-camera
// value. args[1] is turned round: nonzero reads list 0, zero reads list 1.
void Kind1(CFieldEventQueue& q, const FieldEventEntry& e) {
  TakeActors(q, e);
  ClearControlBlock(e.first);
  (void)PlayEventConversation(q.Director(), e, e.args[0], e.args[1] != 0 ? 0 : 1, e.args[2], e.args[3], e.args[4]);
}

// A point conversation is held at a place, so no second actor is kept. args[0] to args[3] hold the
// place as float bits, args[4] the conversation and args[5] the listener.
void Kind2(CFieldEventQueue& q, const FieldEventEntry& e) {
  q.m_firstActor = e.first;
  q.m_secondActor = nullptr;
  (void)PlayPointConversation(q.Director(), e, e.args[4], e.args[5]);
}

void Kind3(CFieldEventQueue& q, const FieldEventEntry& e) {
  TakeActors(q, e);
  (void)PlayRequestConversation(q.Director(), e, e.args[0], e.args[1]);
}

void Kind4(CFieldEventQueue& q, const FieldEventEntry& e) {
  // An item number past the table gives neither message nor item. The same test opens the other
  // item kinds, before the name or the roster is touched.
  if (e.args[0] > kLastItem) return;
  char text[kTextSize];
  FormatItemNotice(text, e.args[0], e.args[1], false);
  q.ShowMessage(text, nullptr);
  g_RosterData.AddItem(e.args[0], e.args[1]);
  PlaySe(q, 9);
}

void Kind5(CFieldEventQueue& q, const FieldEventEntry& e) { ChangeProgressEntry(q, e.args[0], e.args[1]); }

// The prompt's callbacks take the entry number from the current entry again, so nothing but the
// actors is stored. An unknown entry shows no prompt and leaves the stored actors alone.
void Kind6(CFieldEventQueue& q, const FieldEventEntry& e) {
  const IFieldEventData* data = Data();
  const u8* row = data && e.args[0] < kEntryCount ? data->ProgressEntryRow(e.args[0]) : nullptr;
  if (!row) return;
  TakeActors(q, e);
  char text[kTextSize];
  const char* strings[] = {EntryName(e.args[0])};
  const i32 values[] = {static_cast<i32>(e.args[0])};
  Format(text, row[0] == 2 ? 106 : 104, values, 1, strings, 1);
  q.ShowPrompt(text, AcceptEntry, DeclineEntry);
  PlaySe(q, 17);
}

// Returns the first row with this id, so later rows of the same id are not reached. The side picks
// the list as in Kind1: nonzero is list 0, zero is list 1. Null means no data or no such row, and
// the callers show an empty text then.
const char* BattleTalkText(u32 id, u32 side) {
  const IFieldEventData* data = Data();
  if (!data) return nullptr;
  u32 count = 0;
  const u32 list = side != 0 ? 0 : 1;
  const u16* rows = data->BattleTalkRows(list, &count);
  if (!rows) return nullptr;
  for (u32 n = 0; n < count; ++n)
    if (rows[n * IFieldEventData::kBattleTalkWords] == id) return data->BattleTalkText(list, n);
  return nullptr;
}

void Kind7(CFieldEventQueue& q, const FieldEventEntry& e) {
  char text[kTextSize];
  // args[2] picks the source: nonzero takes battle talk args[1] from the list of side args[3],
  // zero takes field text args[0].
  if (e.args[2] != 0) {
    const char* line = BattleTalkText(e.args[1], e.args[3]);
    FormatText(text, kTextSize, line ? line : "", S_FORMAT_ARGS{});
  } else {
    Format(text, e.args[0], nullptr, 0, nullptr, 0);
  }
  q.ShowMessage(text, nullptr);
  PlaySe(q, 4);
}

// The pair talk's question answered: yes marks the person talked to; no
// plays the person's follow-up conversation and lets it ask again.
void AcceptPairQuestion(CFieldEventQueue& q) {
  if (COfficer* officer = q.m_secondActor ? q.m_secondActor->GetOfficer() : nullptr)
    officer->extraBits |= kOfficerExtraTalked;
}

void DeclinePairQuestion(CFieldEventQueue& q) {
  COfficer* officer = q.m_secondActor ? q.m_secondActor->GetOfficer() : nullptr;
  if (!officer) return;
  const u32 followUp = GetEventPersonTalk(officer).followUp;
  // A person without a follow-up keeps the talked bit as it was; the bit is cleared only when a
  // follow-up has been pushed.
  if (followUp == SFieldPersonTalk::kNoMessage) return;
  FieldEventEntry e;
  e.kind = 1;
  e.first = q.m_firstActor;
  e.second = q.m_secondActor;
  e.args[0] = followUp;
  e.args[1] = 1;  // no event officers are told apart: the second list
  e.args[2] = PersonOf(q.m_firstActor);
  e.args[3] = 1;
  Push(q, e);
  officer->extraBits &= ~kOfficerExtraTalked;
}

void Kind8(CFieldEventQueue& q, const FieldEventEntry& e) {
  TakeActors(q, e);
  char text[kTextSize];
  const char* line = BattleTalkText(e.args[0], e.args[1]);
  FormatText(text, kTextSize, line ? line : "", S_FORMAT_ARGS{});
  q.ShowPrompt(text, AcceptPairQuestion, DeclinePairQuestion);
}

// Sets the pair up for a talk and pushes kind 10, so the gift page opens from a later entry with
// the second actor's person in args[0].
void Kind9(CFieldEventQueue& q, const FieldEventEntry& e) {
  TakeActors(q, e);
  PlaySe(q, 17);
  FieldEventEntry next = ActorEntry(10, e);
  next.args[0] = PersonOf(e.second);
  Push(q, next);
  if (CEventDirector* director = q.Director())
    director->SetTalkActors(CharacterOf(e.first), CharacterOf(e.second), 1, 0, 0, 0, 0);
}

void Kind10(CFieldEventQueue& q, const FieldEventEntry& e) {
  TakeActors(q, e);
  OpenGiftPage(q, e.args[0]);
}

void Kind11(CFieldEventQueue&, const FieldEventEntry& e) {
  // The HUD call takes args[4] before args[3], so the last two do not follow the entry's order.
  if (IEventFieldHud* hud = Hud()) hud->ShowGiftResult(e.args[0], e.args[1], e.args[2], e.args[4], e.args[3]);
}

void Kind12(CFieldEventQueue& q, const FieldEventEntry& e) {
  if (e.args[0] > kLastItem) return;
  // The log line is for ordinary items already known; PushItemObtained gives the others a kind 53
  // notice. That test is made when the entries are pushed, this one when the entry is handled. A
  // passed test also means the sub index is not negative.
  if (IsItemKnownOrdinary(e.args[0]))
    if (IEventFieldHud* hud = Hud())
      hud->AddItemLog(static_cast<u32>(g_ItemTable.GetSubIndex(e.args[0])), e.args[1]);
  char text[kTextSize];
  FormatItemNotice(text, e.args[0], e.args[1], true);
  q.ShowMessage(text, nullptr);
  g_RosterData.AddItem(e.args[0], e.args[1]);
  PlaySe(q, 9);
}

void Kind13(CFieldEventQueue& q, const FieldEventEntry& e) {
  if (e.args[0] > kLastItem) return;
  char text[kTextSize];
  const char* strings[] = {g_ItemTable.GetName(e.args[0])};
  const i32 values[] = {static_cast<i32>(e.args[1])};
  Format(text, 99, values, 1, strings, 1);
  q.ShowMessage(text, nullptr);
  PlaySe(q, 17);
  g_RosterData.RemoveItem(e.args[0], e.args[1]);
}

// The friend flag is set at once; just the popup is left to the message's callback. A person
// number without a record does nothing.
void Kind14(CFieldEventQueue& q, const FieldEventEntry& e) {
  S_WORLD_PERSON* person = g_WorldStateData.GetPerson(e.args[0]);
  if (!person) return;
  char text[kTextSize];
  FormatWithName(text, 86, e.args[0]);
  q.ShowMessage(text, [](CFieldEventQueue&) {
    if (IEventFieldHud* hud = Hud()) hud->ShowPopup(25);
  });
  person->flags |= eWORLD_PERSON_FRIEND;
  PlaySe(q, 6);
}

void Kind15(CFieldEventQueue& q, const FieldEventEntry& e) {
  char text[kTextSize];
  const char* row = g_GoalTable.GetRowText(e.args[0]);
  FormatWithString(text, 188, row ? row : "");
  q.ShowMessage(text, nullptr);
  PlaySe(q, 6);
}

void Kind17(CFieldEventQueue& q, const FieldEventEntry& e) {
  // args[0] is a character number, not a person row: the name needs the row found here, the growth
  // record the character number itself. Both must be valid before anything is shown.
  const i32 row = g_PersonIndexTable.FindByChara(e.args[0]);
  if (e.args[0] >= kRosterCharaCount || row < 0) return;
  char text[kTextSize];
  FormatWithName(text, 100, static_cast<u32>(row));
  q.ShowMessage(text, [](CFieldEventQueue&) {
    if (IEventFieldHud* hud = Hud()) hud->ShowPopup(24);
  });
  g_RosterData.m_growth[e.args[0]].SetMetFlags();
  PlaySe(q, 9);
}

// Answer "yes" to Kind18: makes the second actor the escort. Either actor missing means nothing
// happens.
void SwapEscort(CFieldEventQueue& q) {
  CAiCommand* first = q.m_firstActor;
  CAiCommand* second = q.m_secondActor;
  if (!first || !second) return;
  CFieldEventManager* owner = q.GetOwner();
  // A present escort is sent away first. That call may set m_partnerMode to 1, so it has to come
  // before the branch below, which sets it to 0 for a new proxy partner: with a proxy on both
  // sides the mode ends at 0.
  if (owner && owner->GetEscortCommand()) PushEscortLeave(q, first, owner->GetEscortCommand());
  COfficer* officer = second->GetOfficer();
  // A proxy officer is not made escort on the spot: it is marked as held and the character change
  // flow state takes over. Other officers go on to kind 19, which starts the escort and tells the
  // player.
  if (officer && (officer->extraBits & kOfficerExtraProxy) != 0) {
    officer->extraBits |= kOfficerExtraPartnerHeld;
    PushEventFlowState(eSTATE_OFFICER_CHARA_CHANGE, ClampCharacterIndex(officer->person));
    q.m_partnerMode = 0;
    return;
  }
  FieldEventEntry e;
  e.kind = 19;
  e.first = first;
  e.second = second;
  Push(q, e);
}

void Kind18(CFieldEventQueue& q, const FieldEventEntry& e) {
  char text[kTextSize];
  Format(text, 77, nullptr, 0, nullptr, 0);
  q.ShowPrompt(text, SwapEscort, nullptr);
  // SwapEscort reads these two fields, so they must be in place before the prompt is answered.
  TakeActors(q, e);
  PlaySe(q, 17);
  if (CEventDirector* director = q.Director())
    director->SetTalkActors(CharacterOf(e.first), CharacterOf(e.second), 1, 0, 0, 0, 0);
}

void Kind19(CFieldEventQueue& q, const FieldEventEntry& e) {
  if (CFieldEventManager* owner = q.GetOwner()) owner->StartEscortWith(e.second);
  char text[kTextSize];
  FormatWithName(text, 78, PersonOf(e.second));
  q.ShowMessage(text, nullptr);
  PlaySe(q, 17);
}

// Here the second actor is the escort that leaves, as Kind20 stored it.
void LeaveEscort(CFieldEventQueue& q) { PushEscortLeave(q, q.m_firstActor, q.m_secondActor); }

void Kind20(CFieldEventQueue& q, const FieldEventEntry& e) {
  char text[kTextSize];
  Format(text, 79, nullptr, 0, nullptr, 0);
  q.ShowPrompt(text, LeaveEscort, nullptr);
  TakeActors(q, e);
  PlaySe(q, 17);
}

// Only tells the player that the escort has left; args[0] is a person row, or 0xFFFFFFFF for a
// blank name.
void Kind21(CFieldEventQueue& q, const FieldEventEntry& e) {
  char text[kTextSize];
  FormatWithName(text, 80, e.args[0]);
  q.ShowMessage(text, nullptr);
  PlaySe(q, 17);
}

// Answer "yes" to Kind22: queues the talk at the stored place and then kind 23, which requests the
// map point's sequence and sets the field progress bit.
void PlaceTalk(CFieldEventQueue& q) {
  PlaySe(q, 60);
  const IFieldEventData* data = Data();
  FieldEventEntry e;
  e.kind = 2;
  e.first = q.m_firstActor;
  e.second = q.m_secondActor;
  for (u32 i = 0; i < 4; ++i) {
    // The place goes in twice: as raw float bits in args[0] to args[3], which is where
    // PlayPointConversation reads it, and as floats in the position.
    std::memcpy(&e.args[i], &q.m_stagePosition[i], 4);
    e.position[i] = q.m_stagePosition[i];
  }
  // The place's conversation comes from header word 12 of the point data; without data the number
  // lies past every table's last id.
  e.args[4] = data ? data->PointHeaderWord(12) : 0xFFFFFFFF;
  e.args[5] = PersonOf(q.m_firstActor);
  Push(q, e);
  FieldEventEntry after;
  after.kind = 23;
  after.first = q.m_firstActor;
  after.second = q.m_secondActor;
  Push(q, after);
}

void Kind22(CFieldEventQueue& q, const FieldEventEntry& e) {
  q.m_firstActor = e.first;
  // PlaceTalk runs from the prompt and cannot see this entry, so the place is kept in the queue
  // until the answer.
  for (u32 i = 0; i < 4; ++i) q.m_stagePosition[i] = e.position[i];
  char text[kTextSize];
  Format(text, 84, nullptr, 0, nullptr, 0);
  q.ShowPrompt(text, PlaceTalk, nullptr);
  PlaySe(q, 55);
}

void Kind23(CFieldEventQueue&, const FieldEventEntry&) {
  RequestSequence(3, EventCurrentMapPoint(), 500);
  SetEventFieldProgressBit(3);
}

void Kind34(CFieldEventQueue&, const FieldEventEntry&) {
  if (IEventFieldHud* hud = Hud()) hud->SwitchPage(3);
}
// Kinds 35 to 41 hand requests to the sequence system: types 7, 8, 9, 10, 11, 12 and 14 in that
// order. They use priority 1000, except kind 39, which asks first and uses 500. Type 13 belongs to
// kind 43.
void Kind35(CFieldEventQueue&, const FieldEventEntry& e) { RequestSequence(7, e.args[0], 1000); }
void Kind36(CFieldEventQueue&, const FieldEventEntry&) { RequestSequence(8, 0, 1000); }
void Kind37(CFieldEventQueue&, const FieldEventEntry& e) { RequestSequence(9, e.args[0], 1000); }
void Kind38(CFieldEventQueue&, const FieldEventEntry&) { RequestSequence(10, 0, 1000); }
void Kind39(CFieldEventQueue& q, const FieldEventEntry&) {
  char text[kTextSize];
  Format(text, 182, nullptr, 0, nullptr, 0);
  q.ShowPrompt(text, [](CFieldEventQueue&) { RequestSequence(11, 0, 500); }, nullptr);
  PlaySe(q, 17);
}
void Kind40(CFieldEventQueue&, const FieldEventEntry&) { RequestSequence(12, 0, 1000); }
void Kind41(CFieldEventQueue&, const FieldEventEntry&) { RequestSequence(14, 0, 1000); }

// Adds an item with no message or sound. The count is in args[2], not in args[1] as in the other
// item kinds.
void Kind42(CFieldEventQueue&, const FieldEventEntry& e) {
  if (e.args[0] > kLastItem) return;
  g_RosterData.AddItem(e.args[0], e.args[2]);
  // In game mode 3 the log line appears whether or not the item is known.
  if (g_BattleGlobals.gameMode == 3 || IsItemKnownOrdinary(e.args[0]))
    if (IEventFieldHud* hud = Hud())
      hud->AddItemLog(static_cast<u32>(g_ItemTable.GetSubIndex(e.args[0])), e.args[2]);
}

void Kind43(CFieldEventQueue& q, const FieldEventEntry& e) {
  q.m_firstActor = e.first;
  q.ShowPrompt("時間変更しますか？", [](CFieldEventQueue&) {
    // Day or night is read when the player answers, not when the prompt opens: 1 by day, 0
    // otherwise.
    RequestSequence(13, IsEventDaytime() ? 1 : 0, 500);
  }, nullptr);
  PlaySe(q, 55);
}

// Args are integer words, so floats travel as their bits: 0x3F800000 comes out as 1.0, where a
// cast would give 1065353216. Copying the bytes avoids reading a u32 through a float pointer.
f32 WordAsFloat(u32 w) {
  f32 f;
  std::memcpy(&f, &w, 4);
  return f;
}

// Reads four words from w on, so an args + 4 call uses words 4 to 7.
orgl::S_FLOAT_VECTOR4 WordsAsVector(const u32* w) {
  return {WordAsFloat(w[0]), WordAsFloat(w[1]), WordAsFloat(w[2]), WordAsFloat(w[3])};
}

// args[0] to args[3] and args[4] to args[7] are two vectors and args[8] a float, all as float
// bits. Kind47 has the same layout but drives the owner's camera blend instead of the director's
// camera.
void Kind44(CFieldEventQueue& q, const FieldEventEntry& e) {
  if (CEventDirector* director = q.Director())
    director->MoveCamera(WordsAsVector(e.args), WordsAsVector(e.args + 4), WordAsFloat(e.args[8]));
}
void Kind45(CFieldEventQueue& q, const FieldEventEntry& e) {
  if (CEventDirector* director = q.Director()) director->HoldCamera(WordAsFloat(e.args[0]));
}
// Ends the talk as well as handing the camera back, in that order.
void Kind46(CFieldEventQueue& q, const FieldEventEntry&) {
  if (CEventDirector* director = q.Director()) {
    director->EndTalk();
    director->ReturnCamera();
  }
}

void Kind47(CFieldEventQueue& q, const FieldEventEntry& e) {
  if (CFieldEventManager* owner = q.GetOwner())
    owner->GetCameraBlend().BlendTo(WordsAsVector(e.args), WordsAsVector(e.args + 4), WordAsFloat(e.args[8]),
                                    owner->GetWorld());
}
void Kind48(CFieldEventQueue& q, const FieldEventEntry& e) {
  if (CFieldEventManager* owner = q.GetOwner()) owner->GetCameraBlend().BlendBack(WordAsFloat(e.args[0]));
}

void Kind49(CFieldEventQueue& q, const FieldEventEntry& e) {
  q.m_firstActor = e.first;
  char text[kTextSize];
  Format(text, 131, nullptr, 0, nullptr, 0);
  // The lambda captures nothing, so it takes the actors from the queue; the battle is decided by
  // kind 50, not here.
  q.ShowPrompt(text, [](CFieldEventQueue& queue) {
    FieldEventEntry next;
    next.kind = 50;
    next.first = queue.m_firstActor;
    next.second = queue.m_secondActor;
    Push(queue, next);
  }, nullptr);
}

void Kind50(CFieldEventQueue&, const FieldEventEntry&) {
  SetBattleResult(0);
  // The flags are joined to those already set, so the rest of the battle's flags survive.
  g_BattleGlobals.flags |= eBF_DECIDED | eBF_UNKNOWN_BIT14;
  SetEventBattlePhase(0, 1);
}

void Kind51(CFieldEventQueue&, const FieldEventEntry& e) { SetBattleRequestId(e.args[0]); }

void Kind52(CFieldEventQueue&, const FieldEventEntry& e) {
  // Each popup number has its own seen flag, counted from kPopupSeenFlag. The flag is only tested
  // here, not set.
  if (g_GameFlags.IsSet(kPopupSeenFlag + e.args[0])) return;
  if (IEventFieldHud* hud = Hud()) hud->ShowPopup(e.args[0]);
}

void Kind53(CFieldEventQueue&, const FieldEventEntry& e) {
  if (IEventFieldHud* hud = Hud()) hud->ShowItemNotice(e.args[0], 1);
}

// Shows the notice for state args[1] without touching the progress data or the log, which is what
// separates it from Kind5.
void Kind54(CFieldEventQueue&, const FieldEventEntry& e) {
  const IFieldEventData* data = Data();
  const u8* row = data && e.args[0] < kEntryCount ? data->ProgressEntryRow(e.args[0]) : nullptr;
  IEventFieldHud* hud = Hud();
  if (!row || !hud) return;
  if (row[0] == 2)
    hud->ShowEntryNoticeAlt(e.args[0], e.args[1]);
  else
    hud->ShowEntryNotice(e.args[0], e.args[1]);
}

void Kind56(CFieldEventQueue& q, const FieldEventEntry& e) {
  if (IEventFieldHud* hud = Hud()) hud->ShowItemNotice(e.args[0], 1);
  // The page's mode and rectangle are set before it opens. The sound belongs to the page, so
  // without a page the item notice comes up silently.
  if (IEventFieldPage* dialog = q.GetSubDialog()) {
    dialog->SetMode(1);
    dialog->SetRect(546, 240, 786, 480);
    dialog->Open();
    PlaySe(q, 82);
  }
}

void Kind57(CFieldEventQueue& q, const FieldEventEntry& e) {
  if (IEventFieldHud* hud = Hud()) hud->ShowItemNotice(e.args[0], 1);
  PlaySe(q, 9);
}

}  // namespace

const char* FieldText(u32 n) {
  const IFieldEventData* data = Data();
  const char* text = data ? data->FieldText(n) : nullptr;
  return text ? text : "";
}

// The person row of a command's officer, or 0xFFFFFFFF for no command, no officer or a negative
// record. That value equals no listener in the conversation rows, so a talk for it falls to the
// generic lines where the table has them.
u32 PersonOf(const CAiCommand* command) {
  const COfficer* officer = command ? command->GetOfficer() : nullptr;
  return officer && officer->personIndexRecord >= 0 ? static_cast<u32>(officer->personIndexRecord) : 0xFFFFFFFFu;
}

// True only for a category 0 item whose known flag is set. The flags are counted by the item's sub
// index, not its number. Out-of-range items and those without a sub index count as not known.
bool IsItemKnownOrdinary(u32 item) {
  const S_ITEM_RECORD* record = item <= kLastItem ? g_ItemTable.GetItem(item) : nullptr;
  if (!record || record->category != 0) return false;
  const i32 sub = g_ItemTable.GetSubIndex(item);
  return sub >= 0 && g_GameFlags.IsSet(kKnownItemFlag + static_cast<u32>(sub));
}

// Builds the item's name with its stars between the [b] and [/] tags, then puts it with the count
// into field text 92 (long form, in brackets) or 75.
void FormatItemNotice(char (&out)[kTextSize], u32 item, u32 count, bool longForm) {
  const S_ITEM_RECORD* record = item <= kLastItem ? g_ItemTable.GetItem(item) : nullptr;
  // Grades start at 0, so grade 0 shows one star and grade 2 three. An item without a record gets
  // one.
  const u32 stars = record ? record->grade + 1u : 1u;
  char name[kTextSize];
  const char* itemName[] = {g_ItemTable.GetName(item)};
  FormatText(name, kTextSize, longForm ? "%s([b]" : "%s[b]", S_FORMAT_ARGS{nullptr, 0, itemName, 1});
  for (u32 i = 0; i < stars; ++i) {
    // The text so far is an argument of the format, so each star is written into a second buffer
    // and copied back; formatting into name itself would overwrite its own source.
    char more[kTextSize];
    const char* sofar[] = {name};
    FormatText(more, kTextSize, "%s\xE2\x98\x86", S_FORMAT_ARGS{nullptr, 0, sofar, 1});
    std::memcpy(name, more, kTextSize);
  }
  char closed[kTextSize];
  const char* sofar[] = {name};
  FormatText(closed, kTextSize, longForm ? "%s[/])" : "%s[/]", S_FORMAT_ARGS{nullptr, 0, sofar, 1});
  const char* strings[] = {closed};
  const i32 values[] = {static_cast<i32>(count)};
  Format(out, longForm ? 92 : 75, values, 1, strings, 1);
}

bool PlayConversation(CEventDirector* director, const FieldEventEntry& entry, u32 id, u32 listener, bool request) {
  const IFieldEventData* data = Data();
  if (!director || !data) return false;
  const u32 table = request ? IFieldEventData::kRequestTable : IFieldEventData::kMainTable;
  // With no line to say, the talk is not started and the caller gets false.
  if (AddTableLines(*director, *data, table, id, listener, entry) == 0) return false;
  director->StartTalk(CharacterOf(entry.first), CharacterOf(entry.second), 1, 0, 0, 0, request ? 1 : 0);
  return true;
}

// Speaker roles in the point table fall to the listener, so the talk needs just one character and
// the place.
bool PlayPointConversation(CEventDirector* director, const FieldEventEntry& entry, u32 id, u32 listener) {
  const IFieldEventData* data = Data();
  if (!director || !data) return false;
  if (AddTableLines(*director, *data, IFieldEventData::kPointTable, id, listener, entry) == 0) return false;
  const orgl::S_FLOAT_VECTOR4 at = WordsAsVector(entry.args);
  director->StartTalkAt(CharacterOf(entry.first), at, 1.0f / 60.0f, 0);
  return true;
}

bool PlayEventConversation(CEventDirector* director, const FieldEventEntry& entry, u32 id, u32 list, u32 listener,
                           u32 frame, u32 keepCamera) {
  const IFieldEventData* data = Data();
  if (!director || !data) return false;
  u32 count = 0;
  const u16* rows = data->BattleTalkRows(list, &count);
  if (!rows) return false;
  constexpr u32 W = IFieldEventData::kBattleTalkWords;
  // First pass over the id's rows: filtered is set when any of them names a listener from 1 to
  // kListenerAny - 1, and followUp when any has a sixth word other than 65535, even a row that is
  // not picked later.
  bool filtered = false, followUp = false;
  for (u32 n = 0; n < count; ++n) {
    const u16* r = rows + static_cast<std::size_t>(n) * W;
    if (r[0] != id) continue;
    filtered = filtered || (r[1] >= 1 && r[1] < kListenerAny);
    followUp = followUp || r[5] != 65535;
  }
  u32 added = 0;
  for (u32 n = 0; n < count; ++n) {
    const u16* r = rows + static_cast<std::size_t>(n) * W;
    // One named row turns the generic rows off for everybody: if an id has a row for listener 12
    // and a generic one, listener 12 hears the first and listener 30 nothing. AddTableLines
    // differs here, as it falls back to the generic rows.
    if (r[0] != id || !(filtered ? r[1] == listener : r[1] >= kListenerAny)) continue;
    const u32 speaker = r[2] < kListenerAny ? r[2] : listener;
    const char* text = data->BattleTalkText(list, n);
    director->AddTalkLine(g_PersonIndexTable.GetPersonId(speaker), text ? text : "", 0xFFFFFFFF, r[6], 0xFFFFFFFF,
                          r[4], r[3] == 65535 ? -1 : r[3]);
    ++added;
  }
  if (added == 0) return false;
  // Balloons are closed once there is something to say, so a conversation without lines leaves
  // them up.
  if (g_pBalloonSet) g_pBalloonSet->CloseAll();
  director->StartTalk(CharacterOf(entry.first), CharacterOf(entry.second), frame, keepCamera, 0, followUp ? 1 : 0, 0);
  return true;
}

void PushItemObtained(CFieldEventQueue& queue, u32 item, u32 count) {
  if (item > kLastItem) return;
  // Read before anything is pushed, so the choice of the kind 53 notice rests on what was known
  // when the item was obtained.
  const bool known = IsItemKnownOrdinary(item);
  FieldEventEntry e;
  e.kind = 12;
  e.args[0] = item;
  e.args[1] = count;
  Push(queue, e);
  if (known) return;
  FieldEventEntry notice;
  notice.kind = 53;
  notice.args[0] = item;
  Push(queue, notice);
}

// Sends the escort away: a proxy officer through the character change flow state, any other by the
// kind 21 message. The partner change is marked on both ways, even without an escort.
void PushEscortLeave(CFieldEventQueue& queue, CAiCommand* first, CAiCommand* escort) {
  queue.m_partnerChange = 1;
  COfficer* officer = escort ? escort->GetOfficer() : nullptr;
  if (officer && (officer->extraBits & kOfficerExtraProxy) != 0) {
    // The reverse of SwapEscort's proxy branch: the held bit is cleared and the mode becomes 1. It
    // returns before the message, so no kind 21 entry follows.
    officer->extraBits &= ~kOfficerExtraPartnerHeld;
    PushEventFlowState(eSTATE_OFFICER_CHARA_CHANGE, ClampCharacterIndex(officer->person));
    queue.m_partnerMode = 1;
    return;
  }
  FieldEventEntry e;
  e.kind = 21;
  e.first = first;
  e.second = escort;
  // The message names the person of the current character, not of the escort; a character without
  // a person row gives 0xFFFFFFFF and so a blank name.
  const u32 chara = EventCurrentChara();
  const i32 row = g_PersonIndexTable.FindByChara(chara);
  e.args[0] = row < 0 ? 0xFFFFFFFFu : static_cast<u32>(row);
  Push(queue, e);
}

// Stops the player's movement and input while the question is up. Both answers must lower the
// input flag and restore the mapping, or the player would stay without control; a new way out of
// the prompt needs the same two calls.
void AskLeaveField(CFieldEventQueue& queue) {
  if (CFieldEventManager* owner = queue.GetOwner()) owner->GetWorld().ClearPlayerMoveInput();
  FieldEventInputFlag = 1;
  SetEventPlayerMapping(1, 0, 0);
  char text[kTextSize];
  Format(text, 117, nullptr, 0, nullptr, 0);
  queue.ShowPrompt(text,
                   [](CFieldEventQueue&) {
                     // Leaving records result 5 before the field's flow state is popped.
                     SetBattleResult(5);
                     PopEventFlowState();
                     FieldEventInputFlag = 0;
                     SetEventPlayerMapping(1, 0, 1);
                   },
                   [](CFieldEventQueue&) {
                     FieldEventInputFlag = 0;
                     SetEventPlayerMapping(1, 0, 1);
                   });
}

void InstallFieldEventKinds(CFieldEventQueue& queue) {
  // The position in this list is the kind number, so a handler must not be inserted or removed
  // without keeping the others in place. Kinds 16, 28, 32 and 55 are null here and get no handler
  // from this function; kinds 24 to 33 otherwise go to the activities.
  const FieldEventHandler handlers[CFieldEventQueue::kKindCount] = {
      Kind0,  Kind1,  Kind2,  Kind3,  Kind4,  Kind5,  Kind6,  Kind7,  Kind8,  Kind9,  Kind10, Kind11,
      Kind12, Kind13, Kind14, Kind15, nullptr, Kind17, Kind18, Kind19, Kind20, Kind21, Kind22, Kind23,
      StartGame1Selection, ReopenGame1Selection, AskGame3, StartGame3SelectionNow, nullptr, AskHarvest, AskPlacement,
      OpenPlacementNow, nullptr, AskGame2, Kind34, Kind35,
      Kind36, Kind37, Kind38, Kind39, Kind40, Kind41, Kind42, Kind43, Kind44, Kind45, Kind46, Kind47,
      Kind48, Kind49, Kind50, Kind51, Kind52, Kind53, Kind54, nullptr, Kind56, Kind57};
  for (u32 k = 0; k < CFieldEventQueue::kKindCount; ++k)
    if (handlers[k]) queue.SetHandler(k, handlers[k]);
}

}  // namespace field_kinds
