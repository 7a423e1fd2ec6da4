#pragma once
// The display operations of the event actions: lines, talk windows and
// banners with their notices, and the minimap alerts of map references.
// The lines, talks and banners show nothing while the running event is
// stale (the event system's `timedOut`); alerts are raised all the same.
#include "game/battle/rules/battle_text.h"
#include "platform/types.h"

// The announcement, and with `withNotice` a line notice with the references
// (and the pending ones with `withPending`).
void ShowEventLine(const char* text, i32 style, const SMapRefList* refs, i32 extra, bool withPending,
                   bool withNotice);
// The talk window for the person, and a talk notice naming the speaking
// officer (with `speakerReference`) and the pending references.
void ShowEventTalk(const char* text, u32 person, i32 voice, i32 variant, u32 word, bool withPending,
                   bool speakerReference);
// Sound 26 and the HUD's event banner (style 0 for kind above 0, else 1)
// with a banner notice (kind 4 or 5).
void ShowEventBanner(const char* text, const SMapRefList* refs, u32 sound, u32 kind);
// An alert for each usable reference (officers in battle and commandable,
// or defeated; large and small points); the references used go to `out`.
void AddEventAlertsForRefs(const SMapRefList& refs, bool sideFlag, SMapRefList* out);
// 30-second alerts at the speaker's officers (with `allPlayers` false not
// the two player-leader records), else at the leader of the first player
// force playing the speaker.
void AlertSpeakerOfficers(u32 speaker, bool allPlayers);

// The pending map references of the text manager as a list, and one added
// (false when full or without a text manager).
SMapRefList GetPendingMapRefs();
bool AddPendingMapRef(const SMapRef& ref);
