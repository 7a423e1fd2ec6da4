/*
 * Turns an online error code into a menu text, filling in a room or member name where the text has
 * a place for one. GetNetErrorMessageIndex picks the entry, for some codes from the current room
 * or link state, so the same code can give different texts over time. Formatted results share one
 * static buffer, so the next formatted text overwrites the last; unformatted entries come straight
 * from the text bank.
 */
#include "game/online/net_text.h"

#include "game/data/text_bank.h"
#include "game/online/net_platform.h"
#include "game/online/net_room.h"
#include "game/online/net_session.h"
#include "game/online/net_shared_state.h"

namespace {

char g_buffer[kNetTextBufferSize];

u32 RoomAnswer() {
  const CNetRoom* room = g_NetSession.room;
  if (!room) return 10;
  return room->IsHost() ? 0 : 13;
}

u32 LinkAnswer() { return NetPlatformHasLink(&g_NetSession) ? 10 : 16; }

// A name field of the room, which need not hold a terminator.
struct BoundedName {
  BoundedName(const char* field, u32 size) {
    u32 n = 0;
    // The size is checked before the character is read, so a full field without a terminator is
    // not overrun, and one place in text stays free for the closing zero.
    while (n < size && n + 1 < sizeof(text) && field[n]) {
      text[n] = field[n];
      ++n;
    }
    text[n] = 0;
  }
  char text[sizeof(CNetRoom::roomName) + 1];
};

}  // namespace

const char* GetNetText(u32 entry) { return g_MenuTextBank.GetText(kNetTextList, entry); }

u32 GetNetErrorMessageIndex(u32 code) {
  switch (code) {
    case 0x90000001:
    case 0x803c4401:
      return 17;
    // The answer is 10 without a room, 0 for the host and 13 for a guest.
    case 0x803c2004:
    case 0x9000000e:
      return RoomAnswer();
    case 0x90000002:
      return 15;
    case 0x90000004:
      return 2;
    case 0x90000005:
      return 3;
    case 0x90000007:
      return 18;
    case 0x90000008:
    case 0x90000010:
      return LinkAnswer();
    case 0x9000000b:
    case 0x90000030:
      return 0;
    case 0x9000000c:
    case 0x9000000d:
      return 5;
    case 0x90000020:
    case 0x90000070:
      return 4;
    case 0x90000040:
      return 7;
    case 0x90000050:
      return 11;
    case 0x90000080:
      return 19;
    case 0x90000090:
      return 8;
    default:
      return 10;
  }
}

const char* GetNetErrorText(u32 code) {
  const u32 index = GetNetErrorMessageIndex(code);
  const char* entry = GetNetText(index);
  const CNetRoom* room = g_NetSession.room;
  if (index != kNetTextRoomName || !room) return entry;
  const BoundedName roomName(room->roomName, sizeof(room->roomName));
  if (code == kNetErrorNoticeRoom) return FormatNetTextShared(entry, roomName.text);
  if (code == kNetErrorMemberRoom) {
    if (IsNetStatusSet(kNetStatusHost)) return FormatNetTextShared(entry, roomName.text);
    // The temporary name lives until the call returns, and by then its characters are in the
    // shared buffer.
    return FormatNetTextShared(entry, BoundedName(room->GetMemberName(0), kNetMemberNameSize).text);
  }
  return entry;
}

// Replaces the first %s and copies any other percent sign literally, so a name containing one is
// harmless. Output is cut to fit: size 4 with "%s!" and "abcd" gives "abc".
char* FormatNetText(char* out, u32 size, const char* format, const char* argument) {
  if (!out || size == 0) return out;
  if (!format) format = "";
  if (!argument) argument = "";
  u32 n = 0;
  bool replaced = false;
  const auto put = [&](char c) {
    if (n + 1 < size) out[n++] = c;
  };
  for (const char* p = format; *p && n + 1 < size; ++p) {
    if (!replaced && p[0] == '%' && p[1] == 's') {
      for (const char* a = argument; *a && n + 1 < size; ++a) put(*a);
      replaced = true;
      ++p;
      continue;
    }
    put(*p);
  }
  out[n] = 0;
  return out;
}

const char* FormatNetTextShared(const char* format, const char* argument) {
  return FormatNetText(g_buffer, kNetTextBufferSize, format, argument);
}
