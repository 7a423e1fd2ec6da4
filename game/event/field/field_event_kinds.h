#pragma once
// The handlers of the field event kinds the queue runs (conversations,
// notices, item and progress changes, prompts, sequence requests, camera
// moves, the gift), their prompt answers and the pushes other subsystems
// make. Texts come from IFieldEventData (g_EventServices.persons)
// and are expanded by the data-text formatter, never used as a format.
// Main thread only.
#include "game/event/field/field_event_queue.h"

class CAiCommand;
class IFieldEventData;

class CEventDirector;

namespace field_kinds {

constexpr u32 kLastItem = 285;  // items above it are none
constexpr u32 kNoItem = 286;
constexpr u32 kListenerAny = 204;  // filters at or above it take any listener
constexpr u32 kPersonRows = 204;
constexpr u32 kMainRows = 857, kMainLastId = 861;
constexpr u32 kPointRows = 500, kPointLastId = 49;
constexpr u32 kRequestRows = 882, kRequestLastId = 478;
constexpr u32 kNoConversation = 479;  // progress entry conversation ids at or above it are none
constexpr u32 kLogPerson = 1934;
constexpr u32 kKnownItemFlag = 5783;  // + sub-index: the item was seen
constexpr u32 kPopupSeenFlag = 8047;  // + panel
constexpr u32 kTextSize = 256;
constexpr u32 kMaxCounter = 9999;

// Fills the queue's table with the kind handlers.
void InstallFieldEventKinds(CFieldEventQueue& queue);

// The conversation lookups: true when a line was added and the director
// started (false without one). `entry` gives the actors (and the point
// table's position).
bool PlayConversation(CEventDirector* director, const FieldEventEntry& entry, u32 id, u32 listener, bool request);
bool PlayEventConversation(CEventDirector* director, const FieldEventEntry& entry, u32 id, u32 list, u32 listener,
                           u32 frame, u32 keepCamera);
bool PlayPointConversation(CEventDirector* director, const FieldEventEntry& entry, u32 id, u32 listener);
inline bool PlayRequestConversation(CEventDirector* director, const FieldEventEntry& entry, u32 id, u32 listener) {
  return PlayConversation(director, entry, id, listener, true);
}

// Kind 12, then kind 53 unless the item is ordinary and already known;
// items above 285 are ignored.
void PushItemObtained(CFieldEventQueue& queue, u32 item, u32 count);
// The escort leaves: flow state 20 for a held partner, else kind 21.
void PushEscortLeave(CFieldEventQueue& queue, CAiCommand* first, CAiCommand* escort);
// The leave prompt of the field's flow state (field text 117).
void AskLeaveField(CFieldEventQueue& queue);

// The item notice of kinds 4 (short) and 12 (long): the name, a bold run of
// rarity + 1 stars, formatted into `out` (256 bytes) with field text 75 or 92.
void FormatItemNotice(char (&out)[kTextSize], u32 item, u32 count, bool longForm);
// Whether the item is ordinary (category 0) and its known flag is set.
bool IsItemKnownOrdinary(u32 item);
// The person index record of a command's officer; 0xFFFFFFFF none.
u32 PersonOf(const CAiCommand* command);
// Field text n (never null).
const char* FieldText(u32 n);

}  // namespace field_kinds
