#pragma once
// The online layer's texts and the mapping of its error codes to them. All
// texts are entries of list 7 of the menu text bank (archive file 17535).
#include "platform/types.h"

// List-7 entries the layer uses besides the messages 0-19.
enum : u32 {
  kNetTextNoticeLeft = 3,    // notice kind 1
  kNetTextRoomName = 4,      // a format with one name
  kNetTextNoticeNamed = 9,   // notice kind 2, a format with one name
  kNetTextStatus = 24,       // shown while a sequence runs
  kNetTextRetry = 36,        // the retry prompt
};

// Error codes of the layer.
enum : u32 {
  kNetErrorNoAccessRoom = 0x90000001,
  kNetErrorNoAccess = 0x90000002,
  kNetErrorRestricted = 0x90000005,
  kNetErrorNoLink = 0x90000008,
  kNetErrorFailed = 0x90000009,
  kNetErrorNotJoined = 0x9000000a,
  kNetErrorRoomLost = 0x9000000b,
  kNetErrorNoMember = 0x9000000c,
  kNetErrorEmptyRoom = 0x9000000d,
  kNetErrorSignIn = 0x90000010,
  kNetErrorNoticeRoom = 0x90000020,
  kNetErrorJoinRefused = 0x90000040,
  kNetErrorMemberRoom = 0x90000070,
  kNetErrorForced = 0x90000080,
};

constexpr u32 kNetTextList = 7;
constexpr u32 kNetTextBufferSize = 256;

// List-7 entry n (the empty text until the bank is bound).
const char* GetNetText(u32 entry);

// The list-7 message entry (0-19) of a code.
u32 GetNetErrorMessageIndex(u32 code);
// The code's message; entry 4 for 0x90000020 and 0x90000070 with a room is
// formatted with a name into a shared 256-character buffer that the next
// formatted message overwrites.
const char* GetNetErrorText(u32 code);

// A text of the bank with one argument: the argument in place of the first
// "%s", everything else copied as it stands (the text is data, never a
// printf format), cut to size - 1 characters and terminated. Answers `out`.
char* FormatNetText(char* out, u32 size, const char* format, const char* argument);
// The same into the shared buffer.
const char* FormatNetTextShared(const char* format, const char* argument);
