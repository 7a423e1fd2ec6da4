/*
 * Answers the campaign rules from public fields that a test fills in beforehand, and records some
 * of the calls for the test to look at afterwards. The fakes apply no game rules of their own. The
 * scenario double differs from the rest: it registers a global query and keeps its value in a
 * static, so one object at a time may live.
 */
#pragma once
// Test doubles of the services the campaign rules call: the current scenario,
// officers, the battle event system, custom persons, the camp menu, the voice
// player and the key table.
#include <algorithm>
#include <array>
#include <vector>

#include "game/data/campaign_data.h"
#include "game/data/campaign_services.h"
#include "game/data/names.h"
#include "game/data/roster_data.h"

// The current scenario a test chooses (none at first), answered to the name
// substitution while the object lives.
class CTestScenario {
 public:
  // The value is static and would outlast the object, so each new one starts again from no
  // scenario.
  CTestScenario() {
    s_current = kScenarioNone;
    SetScenarioIdQuery(Current);
  }
  ~CTestScenario() { SetScenarioIdQuery(nullptr); }
  // A copy's destructor would unregister the query while the first object is still in use.
  CTestScenario(const CTestScenario&) = delete;
  CTestScenario& operator=(const CTestScenario&) = delete;
  void Set(u32 scenario) { s_current = scenario; }

 private:
  static u32 Current() { return s_current; }
  static inline u32 s_current = kScenarioNone;
};

class CFakeOfficers final : public IOfficerTable {
 public:
  u32 GetOfficerCount() override { return static_cast<u32>(officers.size()); }
  // An index past the list throws from at(), so a wrong index ends the test instead of reading
  // stray memory.
  S_OFFICER_VIEW GetOfficer(u32 n) override { return officers.at(n); }
  void WriteGroupFlags(u32 n, u8 groupFlags) override {
    officers.at(n).groupFlags = groupFlags;
    dirty.at(n) = 1;
  }
  // An active officer of side 0 with that person.
  u32 Add(u32 person) {
    S_OFFICER_VIEW officer = {};
    officer.state = 0x01;
    officer.person = person;
    officers.push_back(officer);
    dirty.push_back(0);
    return static_cast<u32>(officers.size() - 1);
  }

  std::vector<S_OFFICER_VIEW> officers;
  std::vector<u8> dirty;
};

class CFakeBattleEvents final : public IBattleEvents {
 public:
  bool HasGroupTable() override { return hasTable; }
  u32 GetGroupCount() override { return static_cast<u32>(groups.size()); }
  S_OFFICER_GROUP GetGroup(u32 group) override { return groups.at(group); }
  bool RunPersonKindEventEntry(u32 table, u32 kind, u32 person, i32* result) override {
    // Recorded before the refusal below, so requests also holds the calls that returned false; in
    // that case *result stays unwritten.
    requests.push_back({table, kind, person});
    if (!runs) return false;
    *result = voiceNumber;
    return true;
  }
  // A group of `kind` listing the officers.
  void AddGroup(u8 kind, std::vector<u8> list) {
    S_OFFICER_GROUP group = {};
    group.kind = kind;
    // Filling with the end mark first closes a short list. A list of kOfficerGroupSize or more is
    // cut to that size and leaves no end mark.
    std::fill(std::begin(group.officers), std::end(group.officers), kOfficerGroupEnd);
    std::copy_n(list.begin(), std::min<std::size_t>(list.size(), kOfficerGroupSize), group.officers);
    groups.push_back(group);
  }

  bool hasTable = true;
  std::vector<S_OFFICER_GROUP> groups;
  bool runs = true;
  i32 voiceNumber = 0;
  std::vector<std::array<u32, 3>> requests;
};

class CFakeCustomPersons final : public ICustomPersons {
 public:
  bool GetCustomPerson(u32 k, u32* person, const CCharaLookRecord** look) override {
    if (k >= 4) return false;
    *person = persons[k];
    *look = &looks[k];
    return true;
  }
  std::array<u32, 4> persons = {};
  std::array<CCharaLookRecord, 4> looks = {};
};

class CFakeCampMenu final : public ICampMenu {
 public:
  u32 GetCampTabState(u32 tab) override { return tab < states.size() ? states[tab] : 0; }
  bool CampTabHasContent(u32 tab) override { return tab < content.size() && content[tab]; }
  std::array<u32, 4> states = {};
  std::array<bool, 5> content = {};
};

class CFakeVoicePlayer final : public IVoicePlayer {
 public:
  void Cancel() override { ++cancels; }
  void PlayVoice(u32 number, u32 level, f32 volume, f32 a, f32 b) override {
    played.push_back(number);
    args = {static_cast<f32>(level), volume, a, b};
  }
  void SetQuiet() override { ++quiets; }
  u32 cancels = 0;
  u32 quiets = 0;
  std::vector<u32> played;
  std::array<f32, 4> args = {};
};

class CFakeKeyTable final : public IInputKeyTable {
 public:
  u8 GetKeyCode(u32 slot) override { return slot < kKeySlotCount ? codes[slot] : 0; }
  std::array<u8, kKeySlotCount> codes = {};
};
