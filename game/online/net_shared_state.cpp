/*
 * Holds the single global online record and returns it to its starting values, field by field
 * because some fields must survive a reset.
 */
#include "game/online/net_shared_state.h"

#include <cstring>

#include "game/data/text_bank.h"

NetSharedState g_NetSharedState{};

void ResetNetSharedState(NetSharedState* state) {
  state->nameText = kEmptyText;
  std::memset(state->noticeName, 0, sizeof(state->noticeName));
  state->selectionFlags[0] = 0;
  state->selectionFlags[1] = 0;
  state->entryValue = 0;
  state->sessionByte = 0;
  state->slotCount = 0;
  state->slotIndex = 0;
  state->localMemberIndex = 0;
  state->gameModeCopy = 5;
  state->NetStatusFlags = 0;
  std::memset(state->text, 0, sizeof(state->text));
  // The empty mark is not zero, so these slots need a loop instead of a memset.
  for (u32& slot : state->orderSlots) slot = kNetOrderEmpty;
  state->remoteComboCount = 0;
  state->mailboxState = kNetMailboxEmpty;
  state->mailboxSpecial = 0;
  state->mailboxAction = 0;
  state->eventRingIndex = 0;
  std::memset(state->eventRing, 0, sizeof(state->eventRing));
}
