// The place announcement: a new goal's place announced with no pending
// unlock entry (no camera placed first, the flight at 1.0 s over 1.5 s,
// rows hidden until 3.0 s with sound 48 then, idle at 4.0 s) at both frame
// rates, the pending entry's camera placement, no map, and a place outside
// the table.
#include "game/menu/battleentry/place_focus.h"

#include <string>
#include <vector>

#include "game/menu/battleentry/typed_entry_list.h"
#include "game/menu/battleentry/war_entry_test_support.h"
#include "game/menu/menu_role_fakes.h"

namespace {

// Log of the faked map calls in the order made. It is global and outlives a test, so SetUp clears
// it.
std::vector<std::string> g_mapCalls;
bool g_hasCamera = true;

// Fakes the map services and fills a list with three rows: unlock entry 2 at place 2, goal 4, and
// goal 10 at place 160. The tests announce place 160, so row 2 is the one that hides and returns.
class PlaceFocusTest : public talv::testing::BattleEntryTest {
 protected:
  void SetUp() override {
    BattleEntryTest::SetUp();
    if (HasFatalFailure()) return;
    g_mapCalls.clear();
    g_hasCamera = true;
    test::UseMenuFakes().warMap.moveMapCamera = [](f32 x, f32 y, f32 z, f32 s) {
      // Refuses before logging, so a move without a camera leaves no entry in g_mapCalls.
      if (!g_hasCamera) return false;
      // Coordinates are logged as whole numbers, the seconds with the six decimals of
      // std::to_string, hence "1.500000" in the expected calls.
      g_mapCalls.push_back("move " + std::to_string(int(x)) + "," + std::to_string(int(y)) + "," +
                           std::to_string(int(z)) + " " + std::to_string(s));
      return true;
    };
    test::UseMenuFakes().warMap.setMapIconShown = [](i32 p, u32 on) {
      g_mapCalls.push_back("icon " + std::to_string(p) + " " + std::to_string(on));
    };
    test::UseMenuFakes().warMap.focusMapIcon = [](i32 p) { g_mapCalls.push_back("focus " + std::to_string(p)); };
    list = CreateTypedEntryList(&mainHeap);
    ASSERT_NE(list, nullptr);
    places.assign(8 * 200, 0);
    PutPlace(160, 100, -5, 300);
    PutPlace(2, 40, 0, 7);  // unlock entry 2's
    g_BattleEntryState.mapPlaces = talv::testing::PlaceRecords(places);
    g_BattleEntryState.mapPlaceCount = 200;
    LoadEntryData();
    (void)list->AddUnlockEntry(2);
    (void)list->AddGoal(4);
    (void)list->AddGoal(10);  // place 160
  }
  void ReleaseMenuObjects() override { CMenuObject::Destroy(&mainHeap, list); }

  // Writes the position as three little-endian 16-bit values into bytes 0 to 5 of the 8-byte
  // record; -5 is 0xFFFB and is stored as FB FF. Bytes 6 and 7 keep their zeros.
  void PutPlace(u32 p, i16 x, i16 y, i16 z) {
    const i16 v[3] = {x, y, z};
    for (u32 k = 0; k < 3; ++k) {
      places[8 * p + 2 * k] = static_cast<u8>(v[k] & 0xFF);
      places[8 * p + 2 * k + 1] = static_cast<u8>(static_cast<u16>(v[k]) >> 8);
    }
  }

  CTypedEntryList* list = nullptr;
  std::vector<u8> places;
  CPlaceFocusSequence focus;
};

TEST_F(PlaceFocusTest, ANewGoalIsAnnouncedOnTheSameSecondsAtEitherFrameRate) {
  for (const u32 mode : {1u, 2u}) {
    SCOPED_TRACE(mode);
    frame.frameMode = mode;
    const u32 fps = mode == 2 ? 30 : 60;
    g_mapCalls.clear();
    // The pass before leaves row 2 shown, marked new and selected, so all three are put back
    // before the second frame rate runs.
    list->rows[2].shown = 1;
    list->rows[2].isNew = 0;
    list->cursor = 0;
    focus.Prepare(160, list);
    EXPECT_EQ(list->rows[2].shown, 0u);
    EXPECT_EQ(g_mapCalls, std::vector<std::string>{"icon 160 0"}) << "no camera placed first";
    focus.Start();
    (void)sound.Take();
    std::vector<std::pair<u32, std::string>> events;  // frame, call
    u32 shownAt = 0, idleAt = 0, soundAt = 0;
    // Five seconds of frames are more than the sequence's four, so a sequence that does not end
    // leaves idleAt at 0 and fails the check below.
    for (u32 f = 1; f <= 5 * fps && focus.IsRunning(); ++f) {
      const size_t before = g_mapCalls.size();
      (void)focus.Step(1.0f);
      // Only the calls added by this step are copied, each with its frame number.
      for (size_t n = before; n < g_mapCalls.size(); ++n) events.emplace_back(f, g_mapCalls[n]);
      if (!shownAt && list->rows[2].shown) shownAt = f;
      if (!soundAt && !sound.Take().empty()) soundAt = f;
      if (!focus.IsRunning()) idleAt = f;
    }
    // At 60 frames a second the calls fall on frames 60, 150 and 180, at 30 on 30, 75 and 90.
    const std::vector<std::pair<u32, std::string>> want = {
        {fps, "move 100,-5,300 1.500000"}, {fps * 5 / 2, "icon 160 1"}, {fps * 3, "focus 160"}};
    EXPECT_EQ(events, want);
    EXPECT_EQ(shownAt, fps * 3);
    EXPECT_EQ(soundAt, fps * 3);
    EXPECT_EQ(idleAt, fps * 4);
    EXPECT_EQ(list->cursor, 2u) << "the place's row selected";
    EXPECT_EQ(list->rows[2].isNew, 1u);
    EXPECT_EQ(focus.place, -1);
  }
}

TEST_F(PlaceFocusTest, APendingEntryPlacesTheCameraAtOnceOnlyWithACamera) {
  g_BattleEntryState.pendingUnlockEntry = 2;
  focus.Prepare(160, list);
  EXPECT_EQ(g_mapCalls, (std::vector<std::string>{"icon 160 0", "move 40,0,7 0.000000", "focus 2"}));
  EXPECT_EQ(list->cursor, 0u);
  g_mapCalls.clear();
  g_hasCamera = false;
  // Row 1 belongs to neither place, so the cursor staying there shows that a refused camera move
  // also skips the selection.
  list->cursor = 1;
  focus.Prepare(160, list);
  EXPECT_EQ(g_mapCalls, std::vector<std::string>{"icon 160 0"});
  EXPECT_EQ(list->cursor, 1u);
  // No map at all: the rows still show at 3.0 s.
  g_MenuServices = {};
  // Start keeps the place and list from the last Prepare, so place 160 is announced without
  // preparing again.
  focus.Start();
  // At 60 frames a second 240 steps add up to exactly 4.0 s, the last threshold; kTimeRest covers
  // what rounding leaves short.
  for (int f = 0; f < 240; ++f) (void)focus.Step(1.0f);
  EXPECT_FALSE(focus.IsRunning());
  EXPECT_EQ(list->rows[2].shown, 1u);
}

TEST_F(PlaceFocusTest, APlaceOutsideTheTableEndsAtOnce) {
  // One index below the table, the first past its 200 records, and one far beyond.
  for (const i32 place : {-1, 200, 5000}) {
    focus.Prepare(place, list);
    focus.Start();
    // Start has made the sequence run again, so the first Step gets as far as the lookup and ends
    // there; an idle one would return kNothing.
    EXPECT_EQ(focus.Step(1.0f), u32{CPlaceFocusSequence::kEnded});
    EXPECT_FALSE(focus.IsRunning());
  }
}

}  // namespace
