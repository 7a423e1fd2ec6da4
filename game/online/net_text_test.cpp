// Error codes to message entries, and the formatted texts.
#include <string>

#include "game/online/net_test_support.h"
#include "game/online/net_text.h"

namespace {

using NetTextTest = net_test::NetLayerTest;

TEST_F(NetTextTest, CodesMapToTheirMessages) {
  struct Case {
    u32 code;
    u32 index;
  };
  // These run before a service is set and a room opened, so the codes that depend on either give
  // their defaults: 0x803c2004 gives 10 and 0x90000008 gives 16, both changed further down.
  const Case cases[] = {
      {0x90000001, 17}, {0x803c4401, 17}, {0x90000002, 15}, {0x90000004, 2},  {0x90000005, 3},
      {0x90000007, 18}, {0x90000008, 16}, {0x90000010, 16}, {0x9000000b, 0},  {0x90000030, 0},
      {0x9000000c, 5},  {0x9000000d, 5},  {0x90000020, 4},  {0x90000070, 4},  {0x90000040, 7},
      {0x90000050, 11}, {0x90000080, 19}, {0x90000090, 8},  {0x80000000, 10}, {0x90000003, 10},
      {0x803c2004, 10}, {0x9000000e, 10}, {0, 10},
  };
  for (const Case& c : cases) EXPECT_EQ(GetNetErrorMessageIndex(c.code), c.index) << std::hex << c.code;

  // The room's host answer; the platform's link answer.
  net_test::ScriptedNetService service;
  SetNetPlatformService(&service);
  OpenRoom();
  EXPECT_EQ(GetNetErrorMessageIndex(0x803c2004), 0u);
  service.isHost = false;
  // Without the host role 0x9000000e moves from 10 to 13.
  EXPECT_EQ(GetNetErrorMessageIndex(0x9000000e), 13u);
  service.hasLink = true;
  // Once the platform reports a link, "no link" no longer fits and the code falls back to entry
  // 10.
  EXPECT_EQ(GetNetErrorMessageIndex(0x90000008), 10u);
}

TEST_F(NetTextTest, RoomNamesAreFormattedIntoEntry4) {
  net_test::NetTexts texts(
      [](u32 entry) { return entry == 4 ? std::string("Room [%s] %d%%") : "T" + std::to_string(entry); });
  // Without a room: the entry itself.
  EXPECT_EQ(GetNetErrorText(kNetErrorMemberRoom), GetNetText(4));
  // With no name to insert, the placeholder itself stays visible.
  EXPECT_STREQ(GetNetErrorText(kNetErrorNoticeRoom), "Room [%s] %d%%");
  EXPECT_STREQ(GetNetErrorText(kNetErrorFailed), "T10");

  CNetRoom* room = OpenRoom();
  ASSERT_NE(room, nullptr);
  std::strcpy(room->roomName, "Hall");
  std::memcpy(room->members[0].name, "ABCDEFGHIJKLMNOP", 16);  // no terminator
  EXPECT_STREQ(GetNetErrorText(kNetErrorNoticeRoom), "Room [Hall] %d%%");
  // The name ends after its 16th character, so the reader must bound it by length.
  EXPECT_STREQ(GetNetErrorText(kNetErrorMemberRoom), "Room [ABCDEFGHIJKLMNOP] %d%%");
  // As host, the same code takes the room's name instead of member 0's.
  g_NetSharedState.NetStatusFlags = kNetStatusHost;
  EXPECT_STREQ(GetNetErrorText(kNetErrorMemberRoom), "Room [Hall] %d%%");
}

// The search finds the first "%s" wherever it starts: in "%%s" the first percent sign is copied
// and the remaining "%s" becomes Z.
TEST(NetTextFormat, TheArgumentTakesTheFirstPercentSOnly) {
  char out[kNetTextBufferSize];
  struct Case {
    const char* format;
    const char* argument;
    const char* text;
  };
  const Case cases[] = {
      {"%s joined", "Ilse", "Ilse joined"},
      {"a %s b %s c %n %x", "Z", "a Z b %s c %n %x"},
      {"no argument", "Z", "no argument"},
      {"%", "Z", "%"},
      {"%%s", "Z", "%Z"},
      {"", "Z", ""},
  };
  for (const Case& c : cases) EXPECT_STREQ(FormatNetText(out, sizeof(out), c.format, c.argument), c.text) << c.format;
  EXPECT_STREQ(FormatNetText(out, sizeof(out), nullptr, nullptr), "");
}

TEST(NetTextFormat, LongTextsAreCutTo255Characters) {
  char out[kNetTextBufferSize];
  // The format is 200 f, "%s" and 10 g. With 100 a inserted it would be 310 characters, so the cut
  // at 255 keeps 200 f and 55 a and no g.
  std::string format(212, 'g');
  format.replace(0, 200, 200, 'f');
  format.replace(200, 2, "%s");
  const std::string argument(100, 'a');
  FormatNetText(out, sizeof(out), format.c_str(), argument.c_str());
  std::string expected(255, 'a');
  expected.replace(0, 200, 200, 'f');
  EXPECT_EQ(std::string(out), expected);
  char tiny[4];
  // Size 4 keeps three characters and the terminator.
  EXPECT_STREQ(FormatNetText(tiny, sizeof(tiny), "%s!", "abcdef"), "abc");
  char one[1] = {'x'};
  EXPECT_STREQ(FormatNetText(one, 1, "abc", ""), "");
}

}  // namespace
