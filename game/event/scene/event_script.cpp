/*
 * Steps through a script block and hands each decoded command to the scene in the passes its
 * code's mask allows. Attach points the context at a block; Prescan and RunStartPass then walk the
 * stream and rewind it after a full walk. For each frame RunToFrame plays the due commands in two
 * passes and goes back, and RunCheckPass walks the same stretch and keeps its place, so the check
 * has to follow. RunMoviePass does the walk in a single pass instead. The passes share position,
 * command number and stamp, and Dispatch also steps over commands a pass ignores.
 */
#include "game/event/scene/event_script.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace {

// Fills the table exactly: 76 listed codes, 71 from 5000 to 5700 and 5800 make 148. A code's
// position is its index elsewhere, so an insertion shifts the indices after it. One code too many
// fails the build, as the table is evaluated at compile time.
constexpr std::array<u16, kEventScriptCodeCount> MakeCodeTable() {
  std::array<u16, kEventScriptCodeCount> table{};
  constexpr u16 kFirst[] = {10040, 10,  20,  30,  40,  60,  70,  80,  90,  100, 110, 120, 130, 140, 150, 160,
                            170,   180, 190, 200, 210, 220, 250, 270, 290, 310, 320, 330, 340, 350, 360, 370,
                            380,   400, 410, 420, 430, 470, 510, 520, 540, 550, 560, 630, 640, 650, 670, 680,
                            690,   700, 710, 720, 730, 740, 750, 760, 770, 790, 800, 810, 820, 830, 840, 850,
                            860,   870, 880, 890, 900, 910, 920, 930, 940, 950, 960, 970};
  u32 n = 0;
  for (const u16 code : kFirst) table[n++] = code;
  for (u16 code = 5000; code <= 5700; code += 10) table[n++] = code;
  table[n++] = 5800;
  return table;
}

constexpr u8 Bit(EventScriptPass pass) { return static_cast<u8>(1u << static_cast<u8>(pass)); }
constexpr u8 kP = Bit(EventScriptPass::kPrescan), kS = Bit(EventScriptPass::kStart), kF = Bit(EventScriptPass::kFrame),
             kM = Bit(EventScriptPass::kMain), kC = Bit(EventScriptPass::kCheck), kV = Bit(EventScriptPass::kMovie),
             kK = Bit(EventScriptPass::kSkipCheck), kX = Bit(EventScriptPass::kSkip);

// Codes with no case here run in the main pass only, which covers the whole 5000 range. A mask of
// 0 makes Dispatch step over the command in every pass.
constexpr u8 PassMaskOf(u16 code) {
  switch (code) {
    // Neither skip pass is in this mask, so those passes ignore time and leave the stamp as it is.
    case 10040: return kP | kS | kF | kM | kC | kV;
    case 10: return kP | kS | kC | kV | kK | kX;
    case 20: case 710: return kF | kS;
    case 30: return kP | kS;
    case 40: case 750: return kS | kM;
    case 70: case 250: case 290: case 420: case 670: case 730: case 740: return kM | kX;
    case 80: case 90: case 100: case 140: case 160: case 200: case 210: case 330: case 340: case 470: case 690:
    case 820:
      return kC;
    case 110: case 150: case 540: return kC | kK;
    case 130: return kP | kS | kM;
    case 170: case 180: case 190: case 700: return kC | kV | kK;
    case 270: return kM | kC;
    case 430: case 790: return kF;
    case 640: case 650: return kM | kK | kX;
    case 680: return kP | kM;
    case 810: return kS | kC;
    case 960: return kS;
    case 60: case 120: case 380: case 410: return 0;
    default: return kM;
  }
}

constexpr EventCommandFamily FamilyOf(u16 code) {
  using F = EventCommandFamily;
  switch (code) {
    case 10040: return F::kTimeStamp;
    case 10: return F::kEnd;
    case 140: case 370: case 400: case 420: case 470: case 630: return F::kNoOp;
    case 60: case 120: case 380: case 410: return F::kNone;
    case 100: case 110: case 150: case 190: case 200: case 210: case 330: case 340: case 540: case 690:
      return F::kSound;
    case 170: case 180: case 700: return F::kMusic;
    case 320: case 430: case 510: case 650: case 810: case 820: case 930: case 940: return F::kFade;
    case 70: case 80: case 90: case 160: case 250: case 270: case 550: case 560: case 640: case 670: case 720:
    case 730: case 740: case 830: case 840: case 850: case 910: case 960:
      return F::kActor;
    case 5000: case 5030: case 5070: case 5090: case 5400: return F::kCameraParams;
    case 5230: return F::kSceneSetup;
    default:
      // The narrow range has to come before the wide one: 5340 would otherwise count as
      // environment. Codes below 5010 without a case, such as 30, fall through to scene setup.
      if (code >= 5310 && code <= 5370) return F::kCameraParams;
      if (code >= 5010) return F::kEnvironment;
      return F::kSceneSetup;
  }
}

// Holds one slot more than there are codes: index 148, the answer for an unknown code, has an
// entry of its own.
struct CodeInfo {
  std::array<u8, kEventScriptCodeCount + 1> mask{};
  std::array<EventCommandFamily, kEventScriptCodeCount + 1> family{};
};

constexpr CodeInfo MakeCodeInfo() {
  CodeInfo info{};
  const auto table = MakeCodeTable();
  for (u32 i = 0; i < kEventScriptCodeCount; ++i) {
    info.mask[i] = PassMaskOf(table[i]);
    info.family[i] = FamilyOf(table[i]);
  }
  info.mask[kEventScriptCodeCount] = 0;
  info.family[kEventScriptCodeCount] = EventCommandFamily::kNone;
  return info;
}

constexpr CodeInfo kCodeInfo = MakeCodeInfo();
constexpr size_t kCellSize = 8;
constexpr u16 kStepOverride = 810;

}  // namespace

const std::array<u16, kEventScriptCodeCount> EventScriptCodeTable = MakeCodeTable();

u32 FindEventScriptCode(u16 code) {
  for (u32 i = 0; i < kEventScriptCodeCount; ++i) {
    if (EventScriptCodeTable[i] == code) return i;
  }
  return kEventScriptCodeCount;
}

u8 EventScriptPassMask(u32 index) { return kCodeInfo.mask[std::min(index, kEventScriptCodeCount)]; }

EventCommandFamily EventScriptFamily(u32 index) { return kCodeInfo.family[std::min(index, kEventScriptCodeCount)]; }

f32 EventScriptCall::FloatArg(u32 i) const {
  // A missing cell reads as bits 0, hence 0.0f; 0x3F800000 gives 1.0f.
  const u32 bits = Arg(i);
  f32 value;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

void CEventScriptContext::Attach(IEventScriptScene* scene, const CEventScriptBlock* block, i32 eventNumber) {
  // A null block leaves the context as it was, with its present script.
  if (!block) return;
  // Comes before the assignments, since Reset clears the block, count and position. It leaves the
  // saved music and the music request alone.
  Reset();
  m_scene = scene;
  m_block = block;
  m_eventNumber = eventNumber;
  m_position = block->GetCommandsOffset();
  m_commandCount = block->GetCommandCount();
}

void CEventScriptContext::Reset() {
  CScriptReader::Reset();
  m_block = nullptr;
  m_commandCount = 0;
  m_now = 0;
  m_stamp = 0;
  m_fault = EventScriptFault::kNone;
  musicChannel = 1;
}

void CEventScriptContext::ResolveVariable(u32* out, u16 kind, u32 value) const {
  // Only kind 1 reaches here from the reader; the other kinds keep their
  // plain meaning for callers that resolve cells themselves.
  *out = (kind == 1 || kind == 2) ? (value & 0xFFFF) : value;
}

void CEventScriptContext::Stop() {
  m_ownBlock.Release();
  Reset();
}

bool CEventScriptContext::Fail(EventScriptFault fault) {
  m_fault = fault;
  return false;
}

bool CEventScriptContext::ReadHeader(EventScriptCommand* out) {
  assert(m_block);
  // The position is compared with the size first: the unsigned difference would wrap for a
  // position past the end.
  if (m_position > m_block->GetSize() || m_block->GetSize() - m_position < 4) return Fail(EventScriptFault::kTruncated);
  const u8* at = m_block->GetData() + m_position;
  out->unused = at[0];
  out->cellCount = at[1];
  std::memcpy(&out->code, at + 2, sizeof(u16));
  m_position += 4;
  return true;
}

// `cellIndex` is only checked against the count; the bytes come from the current position, so
// cells must be read in order from 0. The position has already moved on when a bad kind is
// refused.
bool CEventScriptContext::ReadArg(u32* out, const EventScriptCommand& header, u32 cellIndex) {
  if (cellIndex >= header.cellCount) return Fail(EventScriptFault::kMissingCell);
  if (!m_block || m_position > m_block->GetSize() || m_block->GetSize() - m_position < kCellSize) {
    return Fail(EventScriptFault::kTruncated);
  }
  const u8* at = m_block->GetData() + m_position;
  u16 kind;
  u32 value;
  std::memcpy(&kind, at, sizeof(kind));
  std::memcpy(&value, at + 4, sizeof(value));
  m_position += kCellSize;
  switch (kind) {
    case 0:
    case 3: *out = value; return true;
    case 1: ResolveVariable(out, kind, value); return true;
    default: return Fail(EventScriptFault::kBadCellKind);
  }
}

bool CEventScriptContext::Dispatch(EventScriptPass pass, const EventScriptCommand& header) {
  const u32 index = FindEventScriptCode(header.code);
  ++m_commandNumber;
  // An unknown code has mask 0 too: its cells are stepped over, 8 bytes each, which puts the
  // position on the next header.
  if ((EventScriptPassMask(index) & Bit(pass)) == 0) {
    const size_t cells = kCellSize * header.cellCount;
    if (m_block->GetSize() - m_position < cells) return Fail(EventScriptFault::kTruncated);
    m_position += cells;
    return true;
  }
  const EventCommandFamily family = EventScriptFamily(index);
  switch (family) {
    case EventCommandFamily::kTimeStamp: {
      u32 stamp, unused;
      if (!ReadArg(&stamp, header, 0) || !ReadArg(&unused, header, 1)) return false;
      m_stamp = static_cast<i32>(stamp);
      return true;
    }
    case EventCommandFamily::kEnd:
      if (m_scene) m_scene->endFrame = m_stamp;
      // The end command closes the later passes that act on it, while the prescan and start pass
      // walk on to the last command.
      return pass == EventScriptPass::kPrescan || pass == EventScriptPass::kStart;
    case EventCommandFamily::kNoOp:
      return true;  // carries no cells
    default:
      break;
  }
  // The step override runs at stamp 0 in the start pass and at any other
  // stamp in the check pass; each pass stops at the other's.
  if (header.code == kStepOverride) {
    if (pass == EventScriptPass::kStart && m_stamp != 0) return false;
    if (pass == EventScriptPass::kCheck && m_stamp == 0) return false;
  }
  // A cell count is one byte, so 255 places suffice. The scene gets a pointer into this local
  // array, valid just for the RunCommand call.
  std::array<u32, 255> args;
  EventScriptCall call;
  call.code = header.code;
  call.index = index;
  call.family = family;
  call.stamp = m_stamp;
  call.args = args.data();
  const bool recordsMusic = pass == EventScriptPass::kSkipCheck && family == EventCommandFamily::kMusic;
  for (u32 i = 0; i < header.cellCount; ++i) {
    if (!ReadArg(&args[i], header, i)) {
      // The request counts as pending even when one of its cells fails to read.
      if (recordsMusic) musicRequest.pending = 1;
      return false;
    }
    call.argCount = i + 1;
  }
  const bool goOn = m_scene ? m_scene->RunCommand(*this, pass, call) : true;
  if (recordsMusic) musicRequest.pending = 1;
  return goOn;
}

void CEventScriptContext::Rewind() {
  m_position = m_block ? m_block->GetCommandsOffset() : 0;
  m_commandNumber = 0;
  m_now = 0;
  m_stamp = 0;
}

void CEventScriptContext::Prescan() {
  EventScriptCommand header;
  while (m_commandNumber < m_commandCount) {
    if (!ReadHeader(&header) || !Dispatch(EventScriptPass::kPrescan, header)) return;
  }
  Rewind();
}

void CEventScriptContext::RunStartPass() {
  EventScriptCommand header;
  while (m_commandNumber < m_commandCount) {
    if (!ReadHeader(&header) || !Dispatch(EventScriptPass::kStart, header)) return;
  }
  Rewind();
}

// Runs the frame pass, then the main pass, over the same commands from the place the check pass
// left. With stamps 0 and 30 at frame 5, both play the commands of stamp 0 and stop once stamp 30
// is read; the place is then put back.
bool CEventScriptContext::RunToFrame(i32 frame) {
  m_now = std::max(m_now, frame);
  const i32 savedStamp = m_stamp;
  const u16 savedNumber = m_commandNumber;
  const size_t savedPosition = m_position;
  EventScriptCommand header;
  for (const EventScriptPass pass : {EventScriptPass::kFrame, EventScriptPass::kMain}) {
    if (m_stamp <= m_now) {
      while (m_commandNumber < m_commandCount) {
        if (!ReadHeader(&header) || !Dispatch(pass, header)) return false;
        if (m_stamp > m_now) break;
      }
    }
    m_stamp = savedStamp;
    m_commandNumber = savedNumber;
    m_position = savedPosition;
  }
  return true;
}

// Keeps its place right behind the first stamp that is not yet due, so the commands of stamp 30
// wait until m_now reaches 30. True means waiting; false means the commands ran out or one stopped
// the pass, and the fault tells malformed bytes apart.
bool CEventScriptContext::RunCheckPass() {
  if (m_stamp > m_now) return true;
  EventScriptCommand header;
  while (m_commandNumber < m_commandCount) {
    if (!ReadHeader(&header) || !Dispatch(EventScriptPass::kCheck, header)) return false;
    if (m_stamp > m_now) return true;
  }
  return false;
}

bool CEventScriptContext::RunMoviePass(i32 frame) {
  m_now = std::max(m_now, frame);
  if (m_stamp > m_now) return true;
  EventScriptCommand header;
  for (;;) {
    // Unlike in the check pass, running out of commands gives true here.
    if (m_commandNumber >= m_commandCount) return true;
    if (!ReadHeader(&header) || !Dispatch(EventScriptPass::kMovie, header)) return false;
    if (m_stamp > m_now) return true;
  }
}

// Walks on from the current place whatever the stamps say and does not go back. A pending music
// request is carried out at once only if the scene's requestWord is 0. The result is always false.
bool CEventScriptContext::RunSkipCheckPass() {
  EventScriptCommand header;
  while (m_commandNumber < m_commandCount) {
    if (!ReadHeader(&header) || !Dispatch(EventScriptPass::kSkipCheck, header)) break;
  }
  if (musicRequest.pending && m_scene && m_scene->requestWord == 0) ApplyMusicRequest();
  return false;
}

// The same kind of walk with the skip mask, but the place is restored, so a skip-check pass can
// still go over the same commands.
bool CEventScriptContext::RunSkipPass() {
  const i32 savedStamp = m_stamp;
  const u16 savedNumber = m_commandNumber;
  const size_t savedPosition = m_position;
  EventScriptCommand header;
  while (m_commandNumber < m_commandCount) {
    if (!ReadHeader(&header) || !Dispatch(EventScriptPass::kSkip, header)) break;
  }
  m_stamp = savedStamp;
  m_commandNumber = savedNumber;
  m_position = savedPosition;
  return false;
}

void CEventScriptContext::ApplyMusicRequest() {
  if (m_scene) m_scene->ApplyMusicRequest(*this);
}
