#include "game/session/adapters/custom_persons.h"

#include <cstring>

#include "game/battle/state/battle_state.h"
#include "game/data/roster_data.h"

namespace adapters {
namespace {

class CBattleCustomPersons final : public ICustomPersons {
 public:
  // Slot k's character (69: the player-made one, named by the look record).
  bool GetCustomPerson(u32 k, u32* person, const CCharaLookRecord** look) override {
    if (k >= kBattlePlayerSlots) return false;
    u32 chara;
    std::memcpy(&chara, g_BattleGlobals.forceUnitRecords[k].growth, sizeof chara);
    *person = chara;
    *look = &g_RosterData.m_look;
    return true;
  }
};

CBattleCustomPersons g_customPersons;

}  // namespace

ICustomPersons* CustomPersons() { return &g_customPersons; }

}  // namespace adapters
