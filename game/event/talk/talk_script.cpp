// The talk-script runner: the pre-scan at Bind, the run loop with its
// set-up part, the opcode table, conditional blocks and loops.
#include "game/event/talk/talk_script.h"

#include <cassert>
#include <cmath>
#include <cstring>

#include "game/event/scene/event_sound_table.h"
#include "game/event/scene/talk_tables.h"
#include "game/event/talk/talk_camera.h"
#include "game/event/talk/talk_cast.h"
#include "game/event/talk/talk_holders.h"
#include "game/event/talk/talk_message_table.h"
#include "game/event/talk/talk_message_window.h"
#include "game/event/talk/talk_script_angles.h"
#include "game/ui/ui_services.h"

namespace {

// Opcodes that code here tests by number, in the Bind pre-scan, the set-up stop in Run and Exec,
// or the block scans. Each value must stay equal to the position of its handler in kHandlers.
enum : i32 {
  kOpPlace = 0,
  kOpLine = 3,
  kOpEnter = 4,
  kOpFace = 11,
  kOpPlaceChange = 25,
  kOpNarration = 32,
  kOpChoice2 = 33,
  kOpChoice3 = 34,
  kOpIf = 35,
  kOpEndIf = 36,
  kOpElse = 37,
  kOpLoop = 41,
  kOpSetupArgument = 55,
  kOpVariant = 62,
  kOpGazeAt = 63,
};

// Copies the bytes instead of casting the pointer, so p needs no alignment. The value is taken in
// the machine's own byte order.
i32 ReadI32(const u8* p) {
  i32 v;
  std::memcpy(&v, p, sizeof(v));
  return v;
}
void WriteI32(u8* p, i32 v) { std::memcpy(p, &v, sizeof(v)); }

// Person record fields read as u16 at byte 2n: field 6 the name id, field 7
// the motion set (the props' visual variant, 65535 none).
constexpr u32 kNameField = 6;
constexpr u32 kMotionSetField = 7;
// The field index counts 16-bit words from the start of the record: field 6 is read at byte 12 and
// field 7 at byte 14.
u16 PersonField(const STalkPersonRecord& record, u32 field) {
  u16 v;
  std::memcpy(&v, reinterpret_cast<const u8*>(&record) + 2 * field, sizeof v);
  return v;
}


}  // namespace

// Returns the command count from the start of the header, or -1 when the data cannot hold that
// many commands. Bytes after the last command are accepted.
i64 TalkScriptCommandCount(std::span<const u8> file) {
  if (file.size() < kTalkScriptHeaderSize) return -1;
  u32 count;
  std::memcpy(&count, file.data(), sizeof(count));
  // The product is formed in 64 bits, so a huge count cannot wrap to a small size and pass the
  // check below.
  const u64 need = kTalkScriptHeaderSize + static_cast<u64>(kTalkCommandSize) * count;
  if (need > file.size() || count > 0x7FFF) return -1;  // the index is a 16-bit word
  return count;
}

// The scan stops at 20 entries even when characterCount is larger, so it stays inside the id list.
bool STalkScriptWords::HasCharacter(i32 id) const {
  for (u32 i = 0; i < characterCount && i < 20; ++i)
    if (characterIds[i] == id) return true;
  return false;
}

// A runner built without an owner can be reset and given commands, but Bind, and Run on a script
// that is not empty, need the owner and assert on it.
CTalkScriptRunner::CTalkScriptRunner(IEventMusicPlayer* music) : m_music(music) { Reset(); }
CTalkScriptRunner::CTalkScriptRunner(ITalkScriptHost* owner, IEventMusicPlayer* music)
    : m_owner(owner), m_music(music) {
  Reset();
}

// Clears the script and its progress, but leaves the owner, cast, camera, window and music
// pointers alone. Bind adds to the places and initial actors without clearing them, so a new
// script needs Reset, then SetCommands, then Bind.
void CTalkScriptRunner::Reset() {
  m_commands = nullptr;
  m_count = 0;
  m_currentOp = -1;
  m_index = 0;
  for (u16& p : m_places) p = kTalkNone;
  m_leadActor = kTalkNone;
  for (u32 i = 0; i < kActorSlots; ++i) {
    m_initialActors[i] = kTalkNone;
    m_actorIds[i] = kTalkNone;
    m_layouts[i] = kTalkNone;
  }
  // Set 6 is the start value until OpPlace or OpPlaceChange names another; OpMoveToLayout treats
  // it as having no offset.
  m_positionSet = 6;
  m_setupArgument = -1;
  m_waitElapsed = m_waitLength = 0.0f;
  m_waitActive = 0;
  m_lineShown = 0;
  m_fastForward = m_auto = 0;
  m_setupHold = 0;
  m_blockDepth = 0;
  m_loopDepth = 0;
  for (u16& s : m_loopStack) s = 0;
  m_faceSlots = 0;
  m_soundHandle = 0;
  m_autoFraming = 0;
}

// Keeps the pointer and makes no copy, so the buffer must outlive the run. It must also be
// writable, because Bind stores face slots in it.
void CTalkScriptRunner::SetCommands(u8* commands, u32 count) {
  assert(commands != nullptr || count == 0);
  assert(count <= 0x7FFF);
  m_commands = commands;
  m_count = static_cast<i32>(count);
  m_index = 0;
}

// Decodes one command as an opcode and eleven 32-bit arguments, 48 bytes in all. Argument n lies
// at byte 4n, which is the offset Bind uses when it writes back. Decoding happens on each call, so
// those writes are seen by later calls.
STalkCommand CTalkScriptRunner::Command(u32 index) const {
  assert(static_cast<i32>(index) < m_count);
  STalkCommand c;
  const u8* p = m_commands + static_cast<size_t>(index) * kTalkCommandSize;
  c.op = ReadI32(p);
  for (u32 i = 0; i < 11; ++i) c.args[i] = ReadI32(p + 4 + 4 * i);
  return c;
}

STalkScriptWords& CTalkScriptRunner::W() const {
  assert(m_owner != nullptr);
  return m_owner->Words();
}

// Walks the whole script once in stored order, without following branches, to collect places and
// characters and to number the face slots. It overwrites the arguments it reads, so it must run
// once per loaded buffer: a line given slot 0 would look like a line without a face on a second
// pass.
void CTalkScriptRunner::Bind(CTalkCast* cast, CTalkCamera* camera, CTalkMessageWindow* window) {
  assert(m_owner != nullptr);
  m_cast = cast;
  m_camera = camera;
  m_window = window;
  STalkScriptWords& w = W();
  u32 slot = 0;
  bool lineSeen = false;
  u16 firstSpeaker = kTalkNone;
  auto addCharacter = [&](u32 person) {
    if (w.HasCharacter(static_cast<i32>(person))) return;
    m_owner->AddCharacter(person);
  };
  for (i32 i = 0; i < m_count; ++i) {
    const STalkCommand c = Command(static_cast<u32>(i));
    u8* raw = m_commands + static_cast<size_t>(i) * kTalkCommandSize;
    switch (c.op) {
      case kOpPlace:
      case kOpPlaceChange: {
        const u16 place = c.Low(1);
        // Keeps the first two different places; repeats and further places are dropped.
        if (m_places[0] == place || m_places[1] == place) break;
        if (m_places[0] == kTalkNone)
          m_places[0] = place;
        else if (m_places[1] == kTalkNone)
          m_places[1] = place;
        break;
      }
      case kOpLine: {
        const u16 speaker = c.Low(1);
        // A line without a speaker gets no slot and does not count as the first line, so actors
        // entering after it can still be initial actors.
        if (speaker == kTalkNone) break;
        lineSeen = true;
        // Replaces the face flag with a running slot number, shared with the face commands. Flags
        // 1, 0, 1 on three commands become slots 0, -1, 1. The low word of -1 is what the handlers
        // later test as no slot.
        WriteI32(raw + 4 * 6, c.Low(6) != 0 ? static_cast<i32>(slot++) : -1);
        if (firstSpeaker == kTalkNone) firstSpeaker = speaker;
        addCharacter(speaker);
        break;
      }
      case kOpEnter:
        for (u32 a = 2; a <= 11; ++a) {
          const i32 actor = c.LowSigned(a);
          // An actor already in the character list is passed over here, so it is not recorded as
          // an initial actor by this command either.
          if (actor < 0 || w.HasCharacter(actor)) continue;
          m_owner->AddCharacter(static_cast<u32>(actor));
          // Looks the actor up again after adding it, because its position in the character list
          // is also its index in m_initialActors. It gives -1 if the list did not take the actor.
          const i32 at = [&] {
            for (u32 k = 0; k < w.characterCount && k < 20; ++k)
              if (w.characterIds[k] == actor) return static_cast<i32>(k);
            return -1;
          }();
          // Only actors entering before the first spoken line or narration are initial. Characters
          // added by other commands take list positions too, so m_initialActors can have gaps.
          if (!lineSeen && at >= 0 && at < static_cast<i32>(kActorSlots))
            m_initialActors[at] = static_cast<u16>(actor);
        }
        break;
      case kOpFace:
        WriteI32(raw + 4 * 4, c.Low(4) != 0 ? static_cast<i32>(slot++) : -1);
        break;
      case kOpNarration:
        lineSeen = true;
        break;
      case kOpSetupArgument:
        // With several of these commands in a script, the last one wins, whether or not a branch
        // would reach it.
        m_setupArgument = c.Low(1);
        break;
      case kOpVariant:
        // Registers the character before flagging it, so a variant is known even for someone who
        // has not yet entered or spoken. Variant 0 needs no registration.
        if (c.Low(2) != 0) {
          addCharacter(static_cast<u32>(c.Arg(1)));
          m_owner->SetCharacterFlag(static_cast<u32>(c.Arg(1)), c.Low(2));
        }
        break;
      default:
        break;
    }
  }
  m_faceSlots = slot;
  m_leadActor = kTalkNone;
  // The lead is the first speaker if that person is among the initial actors. Otherwise it is the
  // first filled entry, and it stays kTalkNone when nobody entered before the first line.
  for (const u16 a : m_initialActors)
    if (a != kTalkNone && a == firstSpeaker) m_leadActor = a;
  if (m_leadActor == kTalkNone)
    for (const u16 a : m_initialActors)
      if (a != kTalkNone) {
        m_leadActor = a;
        break;
      }
}

// Executes commands until one stops the script, and returns 1 once the index is past the end, else
// 0. It does not test scriptRuns on entry, so a call while that word is 0 still executes the next
// command; holding back during a wait is up to the caller.
i32 CTalkScriptRunner::Run() {
  if (m_count == 0) return 1;
  STalkScriptWords& w = W();
  // Set when the set-up part stopped in front of a gaze command. The script stays there until step
  // leaves 0.
  if (m_setupHold) {
    if (w.step == 0) return 0;
    m_setupHold = 0;
  }
  // A straight pass runs each command at most once; a loop without a wait
  // that has run the script's length goes on next frame instead of holding
  // the frame for ever.
  for (u32 executed = 0;; ++executed) {
    if (m_index >= m_count) return 1;
    // Tested after the end check, so a straight script of exactly m_count commands reports its end
    // in the same call.
    if (executed == static_cast<u32>(m_count)) return 0;
    // Sampled before Exec, so the checks below go by the step the command started in.
    const bool setup = w.step == 0;
    Exec(Command(static_cast<u32>(m_index)));
    // The step comes after the handler, so a handler that jumps sets m_index to the command before
    // the one that should run next.
    ++m_index;
    // A command that stops the script has already been stepped over, so the next call goes on
    // behind it. If it was the last command, the end is reported by that next call.
    if (w.scriptRuns == 0) return 0;
    if (setup) {
      // The look-ahead happens only after a command has run, so a gaze command that opens the
      // script is executed during set-up and not held.
      if (m_index < m_count && Command(static_cast<u32>(m_index)).op == kOpGazeAt) {
        m_setupHold = 1;
        return 0;
      }
    } else if (w.warmUp != 0) {
      // After set-up, a raised warmUp ends the frame even though the script is still running.
      // During set-up it is not looked at, so several entrances can run in one call.
      return 0;
    }
  }
}

// Dispatches through kHandlers. In step 0 a command that would show text stops the script instead
// and is executed again when Run is next called.
void CTalkScriptRunner::Exec(const STalkCommand& command) {
  STalkScriptWords& w = W();
  const i32 op = command.op;
  if (w.step == 0 && (op == kOpLine || op == kOpNarration || op == kOpChoice2 || op == kOpChoice3)) {
    // Cancels the increment Run makes after Exec, so the index stays on this command.
    --m_index;
    w.scriptRuns = 0;
    return;
  }
  // An unknown opcode is skipped and scriptRuns keeps its value, so a running script goes on with
  // the next command.
  if (op < 0 || op >= static_cast<i32>(kTalkScriptOpcodes)) {
    m_currentOp = -1;
    return;
  }
  m_currentOp = op;
  (this->*kHandlers[op])(command);
}

// Ends a wait started by OpWait or OpPlaceChange by setting scriptRuns again. Stops made by lines,
// narration or choices do not set m_waitActive, so time alone does not release them here. A wait
// of length 0 ends on the first tick.
void CTalkScriptRunner::TickWait(f32 ticks) {
  if (!m_waitActive) return;
  m_waitElapsed += ticks;
  if (m_waitElapsed >= m_waitLength) {
    m_waitElapsed = m_waitLength = 0.0f;
    m_waitActive = 0;
    W().scriptRuns = 1;
  }
}

// m_actorIds and m_layouts are parallel: entry i of one belongs to entry i of the other. If an
// actor is listed twice, the first entry counts.
u16 CTalkScriptRunner::FindLayout(u32 actor) const {
  for (u32 i = 0; i < kActorSlots; ++i)
    if (m_actorIds[i] == actor) return m_layouts[i];
  return kTalkNone;
}

// Reaches only the sound OpSound started last through PlaySound, since one handle is kept. Ambient
// sounds have no handle here.
void CTalkScriptRunner::StopSound() {
  if (m_owner) m_owner->StopSound(m_soundHandle);
}

// The one switch between going on and stopping: Run returns as soon as a handler leaves scriptRuns
// at 0.
void CTalkScriptRunner::Continue(bool on) { W().scriptRuns = on ? 1 : 0; }

// ---- conditional blocks and loops

void CTalkScriptRunner::SkipBlock(bool fromElse) {
  // Moves m_index onto the matching else or end, counting nested blocks so that theirs are
  // ignored. Run then steps past that command without executing it, so the depth change its
  // handler would have made is made here. With if at 0, else at 2 and end at 4, a false test lands
  // on 2 and runs 3 at depth 1; a true one reaches 2, jumps to 4 and goes on at 5 at depth 0.
  i32 level = 0;
  for (i32 i = m_index + 1; i < m_count; ++i) {
    const i32 op = Command(static_cast<u32>(i)).op;
    if (op == kOpIf) {
      ++level;
    } else if (op == kOpEndIf) {
      if (level == 0) {
        m_index = i;
        if (fromElse && m_blockDepth > 0) --m_blockDepth;
        return;
      }
      --level;
    } else if (op == kOpElse && level == 0 && !fromElse) {
      m_index = i;
      // The else branch is entered as an open block, which the end command later closes.
      ++m_blockDepth;
      return;
    }
  }
  m_index = m_count - 1;  // the end of the script: Run stops after this command
}

void CTalkScriptRunner::OpIf(const STalkCommand& c) {
  // Mode 0 compares a choice result, mode 1 tests m_specialFlag and mode 2 is always false. Any
  // other mode leaves the depth and scriptRuns as they are and goes on into the block.
  const i32 mode = c.LowSigned(1);
  bool taken;
  if (mode == 0) {
    const u16 slot = c.Low(3);
    const STalkScriptWords& w = W();
    // A slot outside the 16 results reads as kTalkNone rather than past the array.
    const u16 result = slot < 16 ? w.choiceResults[slot] : kTalkNone;
    taken = c.Arg(2) == static_cast<i32>(result);
  } else if (mode == 1) {
    // A negative flag becomes 2, which matches neither test, so both forms of the condition are
    // false. A second argument of 0 asks for flag 1, and any other value asks for flag 0.
    const i32 v = m_specialFlag < 0 ? 2 : m_specialFlag;
    taken = c.Arg(2) != 0 ? v == 0 : v == 1;
  } else if (mode == 2) {
    taken = false;
  } else {
    return;
  }
  Continue(true);
  if (taken)
    ++m_blockDepth;
  else
    SkipBlock(false);
}

void CTalkScriptRunner::OpEndIf(const STalkCommand&) {
  // The guard keeps an end command without an open block from taking the depth below 0.
  if (m_blockDepth > 0) --m_blockDepth;
  Continue(true);
}

void CTalkScriptRunner::OpElse(const STalkCommand&) {
  Continue(true);
  // An else reached by running forward means the branch before it was taken, so the rest is
  // skipped. With no open block it does nothing.
  if (m_blockDepth == 0) return;
  SkipBlock(true);
}

void CTalkScriptRunner::OpRepeat(const STalkCommand&) {
  Continue(true);
  if (m_loopDepth >= kLoopDepth) return;  // deeper loops are not kept
  // Stores the index of the repeat command itself. It fits 16 bits because SetCommands limits the
  // count to 0x7FFF.
  m_loopStack[m_loopDepth++] = static_cast<u16>(m_index);
}

void CTalkScriptRunner::OpLoop(const STalkCommand&) {
  Continue(true);
  if (m_loopDepth == 0) return;
  // Run's increment moves on from the repeat command, so it is not executed and pushed again: with
  // repeat at 4 and loop at 9, the next command is 5. The entry stays on the stack until OpBreak
  // removes it.
  m_index = m_loopStack[m_loopDepth - 1];
}

// Goes to the first loop command after this one and lets Run step past it, so the jump back is not
// made. Without such a command the script ends.
void CTalkScriptRunner::OpBreak(const STalkCommand&) {
  Continue(true);
  i32 i = m_index + 1;
  while (i < m_count && Command(static_cast<u32>(i)).op != kOpLoop) ++i;
  m_index = i < m_count ? i : m_count - 1;
  if (m_loopDepth > 0) --m_loopDepth;
}

// ---- scene, sound and screen

void CTalkScriptRunner::OpPlace(const STalkCommand& c) {
  // Later layout commands add 12 entries per position set, so the place has to come before them.
  m_positionSet = static_cast<u16>(c.Arg(2));
  m_owner->ChangePlace(c.Low(1));
  if (m_camera) m_camera->SetPresetSet(static_cast<u32>(c.Arg(2)));
  Continue(true);
}

void CTalkScriptRunner::OpActors(const STalkCommand& c) {
  // Argument n names the actor whose layout is argument n of OpLayouts. The list also decides
  // which actors OpActorFade may touch.
  for (u32 i = 0; i < kActorSlots; ++i) m_actorIds[i] = c.Low(i + 1);
  Continue(true);
}

void CTalkScriptRunner::OpBegin(const STalkCommand& c) {
  STalkScriptWords& w = W();
  w.openingDone = 1;
  // The word is only raised here; a zero argument leaves it as it was.
  if (c.Arg(1) != 0) w.fadeOnLayer7 = 1;
  Continue(false);
}

// Clears the actor's face first, so nothing of an earlier slot remains. A negative slot stops
// after that clearing.
void CTalkScriptRunner::ApplyFaceSlot(u32 actor, i32 slot, i32 expression, bool voiced) {
  CTalkFacePart& face = m_cast->GetFacePart();
  face.ResetActor(actor);
  if (slot < 0) return;
  face.ApplySlot(actor, static_cast<u32>(slot), MapExpression(expression, STalkExpression{-1, -1}).face, voiced);
}

// Shows one spoken line, applies the speaker's face, motion and gaze, then stops the script.
// Window, cast and person records are each optional, and the line still stops the script without
// them.
void CTalkScriptRunner::OpLine(const STalkCommand& c) {
  STalkScriptWords& w = W();
  const i32 voice = c.Arg(5);
  // Numbers below 100000 are shifted by 4106, so 10 becomes 4116, while 100000 and above pass
  // unchanged. -1 means the line has no voice.
  if (voice != -1) m_owner->SetVoice(voice < 100000 ? voice + 4106 : voice);
  const u16 speaker = c.Low(1);
  const STalkPersonRecord* record =
      speaker != kTalkNone && m_persons ? FindPersonRecord(*m_persons, speaker) : nullptr;
  if (m_window) {
    // 9999 names nobody; a speaker without a person record is named by its id.
    const u32 name = speaker == kTalkNone ? 9999u : record ? PersonField(*record, kNameField) : speaker;
    m_window->ShowMessage(c.Low(2), name, c.LowSigned(4), c.Arg(3), w.talkKind);
    m_window->SetTextVisible(true);
  }
  if (m_cast && speaker != kTalkNone && m_cast->FindActor(speaker)) {
    // This is the slot number Bind wrote over the flag. faceMode decides whether it drives a mouth
    // motion or a face slot; modes other than 0 and 1 use neither.
    const u16 slot = c.Low(6);
    if (slot != kTalkNone) {
      if (w.faceMode == 1) {
        m_cast->GetFacePart().ResetActor(speaker);
        m_cast->StartMouthMotion(speaker, slot);
      } else if (w.faceMode == 0) {
        ApplyFaceSlot(speaker, static_cast<i16>(slot), c.Arg(4), voice != -1);
      }
    } else if (c.Arg(4) != -1) {
      // Without a slot the expression is set at once and the default face is applied. An
      // expression of -1 changes nothing.
      m_cast->SetExpressionNow(speaker, c.Arg(4), 0);
      m_cast->GetFacePart().ApplyDefault(speaker);
    }
    if (c.Arg(3) != -1) m_cast->SetActorMotion(speaker, c.Arg(3), 0);
    if (c.Arg(4) != -1) m_cast->SetExpression(speaker, c.Arg(4), 0);
  }
  // A line without a speaker leaves the previous speaker and gaze in place.
  if (speaker != kTalkNone) {
    w.speaker = speaker;
    if (m_cast) m_cast->SetGaze(speaker, 5);
    // The first line of a talk never moves the camera.
    if (m_autoFraming && m_lineShown) FrameSpeaker(speaker);
  }
  // Set after the framing test above, so the first line sees 0. Narration and choices set it as
  // well, so a spoken line following them can be framed.
  m_lineShown = 1;
  Continue(false);
}

void CTalkScriptRunner::OpEnter(const STalkCommand& c) {
  static constexpr i32 kMotions[7] = {-2, 10, 11, 20, 34, -2, 37};
  const u16 entrance = c.Low(1);
  // Entrance kinds outside the table use motion -2, the same as kinds 0 and 5. Kind 1 gives motion
  // 10.
  const i32 motion = entrance < 7 ? kMotions[entrance] : -2;
  for (u32 a = 2; a <= 11; ++a) {
    const i32 signedActor = c.LowSigned(a);
    if (signedActor < 0) continue;
    const u32 actor = static_cast<u32>(signedActor);
    if (m_cast) {
      // Without a layout entry the actor stands at the scene origin facing +z.
      orgl::S_FLOAT_VECTOR4 position{0.0f, 0.0f, 0.0f, 0.0f}, facing{0.0f, 0.0f, 1.0f, 0.0f};
      (void)Placement(actor, &position, &facing);
      const STalkPersonRecord* record = m_persons ? FindPersonRecord(*m_persons, actor) : nullptr;
      // No record and a record without a motion set both end up as set 0 in the AddActor call. The
      // actor has to be added before its motion is set.
      const u16 set = record ? PersonField(*record, kMotionSetField) : kTalkNone;
      (void)m_cast->AddActor(actor, set == kTalkNone ? 0 : set, position, facing, m_persons);
      m_cast->SetActorMotion(actor, motion, 0);
    }
    m_owner->ApplyDefaultMotion(actor);
    if (m_cast) {
      m_cast->SetExpression(actor, 0, 0);
      m_cast->GetFacePart().ApplyDefault(actor);
      m_cast->RequestClothReset(actor);
    }
    m_owner->AddActorSlot(actor);
  }
  if (m_cast) m_cast->SetAllModelWord(1);
  // The script is left running, but after set-up this word makes Run end the frame here.
  W().warmUp = 1;
  Continue(true);
}

// Exit kinds 1 to 6 only start a motion and leave the actor in the cast; 0 and anything above 6
// remove it at once. The first table entry is therefore not used.
void CTalkScriptRunner::OpExit(const STalkCommand& c) {
  static constexpr i32 kMotions[7] = {-1, 12, 13, 21, 35, 36, 38};
  const u16 exit = c.Low(1);
  for (u32 a = 2; a <= 11; ++a) {
    const i32 actor = c.LowSigned(a);
    if (actor < 0 || !m_cast || !m_cast->FindActor(static_cast<u32>(actor))) continue;
    if (exit >= 1 && exit <= 6)
      m_cast->SetActorMotion(static_cast<u32>(actor), kMotions[exit], 0);
    else
      m_cast->RemoveActor(static_cast<u32>(actor));
  }
  if (m_window) m_window->SetTextVisible(false);
  Continue(true);
}

void CTalkScriptRunner::FadeScreen(const STalkCommand& c, bool out) {
  const u16 colour = c.Low(1);
  const i32 ticks = c.LowSigned(3);
  // Ticks are sixtieths of a second: 90 gives 1.5 s, while 0 or less falls back to half a second.
  const f32 seconds = ticks <= 0 ? 0.5f : static_cast<f32>(ticks) / 60.0f;
  if (colour == 2) {
    // The cross-fade takes the tick count as it is, without the half-second fallback, and returns
    // before the text and voice are touched.
    m_owner->CaptureCrossFade(static_cast<f32>(ticks) / 60.0f);
    return;
  }
  const u32 argb = colour == 0 ? 0xFF000000u : colour == 1 ? 0xFFFFFFFFu : 0u;  // 0: keep the colour
  m_owner->ScreenFade(out, argb, seconds, c.Arg(2) == 1);
  // A second argument of 1 keeps the message text on screen during the fade.
  if (c.Arg(2) != 1 && m_window) m_window->SetTextVisible(false);
  if (out) m_owner->CancelVoice();
}

void CTalkScriptRunner::OpFadeOut(const STalkCommand& c) {
  FadeScreen(c, true);
  Continue(true);
}
void CTalkScriptRunner::OpFadeIn(const STalkCommand& c) {
  FadeScreen(c, false);
  Continue(true);
}
void CTalkScriptRunner::OpFadeOutHalf(const STalkCommand&) {
  m_owner->ScreenFade(true, 0u, 0.5f, false);
  m_owner->CancelVoice();
  Continue(true);
}

void CTalkScriptRunner::OpNone(const STalkCommand&) { Continue(true); }
// Unlike OpNone, this leaves scriptRuns untouched, so whatever was set before decides whether Run
// goes on.
void CTalkScriptRunner::OpKeep(const STalkCommand&) {}
void CTalkScriptRunner::OpInvalid(const STalkCommand&) { m_currentOp = -1; }

void CTalkScriptRunner::OpWait(const STalkCommand& c) {
  // The length is in the unit passed to TickWait. Elapsed time is cleared so that an earlier wait
  // cannot shorten this one.
  m_waitLength = static_cast<f32>(c.Arg(1));
  m_waitElapsed = 0.0f;
  m_waitActive = 1;
  W().closePending = 1;
  Continue(false);
}

void CTalkScriptRunner::OpShake(const STalkCommand& c) {
  m_owner->SetShakePreset(c.Arg(1));
  Continue(true);
}
void CTalkScriptRunner::OpMusic(const STalkCommand& c) {
  if (m_music && c.Arg(1) >= 0 && c.Arg(2) >= 0) {
    const u32 track = static_cast<u32>(c.Arg(1));
    const u32 kind = m_music->TrackClass(track);
    // For track classes 1 and 2 a reserved track takes precedence: it is played, and the requested
    // one is only noted as the last scene track.
    if ((kind == 1 || kind == 2) && m_music->GetReservedTrack() >= 0) {
      m_music->PlayReservedTrack();
      m_music->SetLastSceneTrack(track);
    } else {
      // A playing stream goes on into the new track; a silent one starts it.
      m_music->Play(track, static_cast<u32>(c.Arg(2)), !m_music->IsPlaying());
    }
  }
  Continue(true);
}
void CTalkScriptRunner::OpStopMusic(const STalkCommand& c) {
  const u64 f = W().frameMode == 2 ? 30 : 60;
  // The argument counts sixtieths, halved when frameMode is 2: 60 gives 30 frames and a 500 ms
  // fade there, 1000 ms otherwise. A negative length becomes 0.
  const u64 frames = static_cast<u64>(std::max(0, c.Arg(1))) * f / 60;
  // A fade past the u32 milliseconds is the longest one.
  if (m_music) m_music->Stop(static_cast<u32>(std::min<u64>(frames * 1000 / 60, 0xFFFFFFFFu)));
  Continue(true);
}

void CTalkScriptRunner::OpSound(const STalkCommand& c) {
  // Widened to 64 bits so that adding the offset to a large argument cannot overflow.
  const i64 id = static_cast<i64>(c.Arg(1)) + 542;
  // Arguments 0 to 11 and 37 are ambient sounds, which are added even while fast-forwarding. Other
  // sounds are skipped then, and only they set m_soundHandle.
  if ((id >= 542 && id <= 553) || id == 579)
    m_owner->AddAmbientSound(static_cast<u32>(id));
  else if (!m_fastForward && id >= 0 && id <= 0xFFFFFFFFll)
    m_soundHandle = m_owner->PlaySound(static_cast<u32>(id));
  Continue(true);
}

void CTalkScriptRunner::OpVibrate(const STalkCommand& c) {
  static constexpr f32 kMotor0[3] = {0.1f, 0.5f, 1.0f};
  static constexpr f32 kMotor1[3] = {0.1f, 0.25f, 0.5f};
  const i32 level = c.Arg(1);
  // Other levels start neither motor, which also keeps the table index in range. Level 1 drives
  // motor 0 at 0.5 and motor 1 at 0.25.
  if (level >= 0 && level <= 2) {
    const u32 frames = static_cast<u32>(std::max(0, c.Arg(2)));
    m_owner->Vibrate(0, frames, kMotor0[level]);
    m_owner->Vibrate(1, frames, kMotor1[level]);
  }
  Continue(true);
}

void CTalkScriptRunner::OpStopSounds(const STalkCommand&) {
  m_owner->StopAllSounds();
  Continue(true);
}

// A turn with no duration changes the pose in one step, so the cloth is asked to settle and
// stepped at once. Turns with a positive duration need nothing here.
void CTalkScriptRunner::SettleIfInstant(u32 actor, i32 ticks) {
  if (ticks > 0 || !m_cast) return;
  m_cast->RequestClothSettle(actor);
  m_owner->AddActorSlot(actor);
  m_cast->StepCloth(actor);
}

void CTalkScriptRunner::TurnActor(u32 actor, f32 yawDegrees, i32 ticks, u32 mode) {
  if (m_cast) {
    // The angle becomes a direction on the ground: 0 degrees points along +z, and 90 along +x.
    const f32 yaw = WrapTalkDegrees(yawDegrees) * kTalkDegToRad;
    m_cast->TurnTowardXZ(actor, std::sin(yaw), 0.0f, std::cos(yaw), 0.0f, static_cast<f32>(ticks) / 60.0f, mode);
  }
  SettleIfInstant(actor, ticks);
}

void CTalkScriptRunner::OpTurn(const STalkCommand& c) {
  // The script gives the heading in eighths of a circle, so 2 means 90 degrees.
  TurnActor(static_cast<u32>(c.Arg(1)), 45.0f * static_cast<f32>(c.Arg(2)), c.Arg(3), 0);
  Continue(true);
}
void CTalkScriptRunner::OpTurnEx(const STalkCommand& c) {
  TurnActor(static_cast<u32>(c.Arg(1)), 45.0f * static_cast<f32>(c.Arg(2)), c.Arg(3), c.Arg(4) != 0 ? 1u : 0u);
  Continue(true);
}

void CTalkScriptRunner::OpHeadYaw(const STalkCommand& c) {
  static constexpr f32 kYaws[8] = {0.0f, 45.0f, 30.0f, 15.0f, -15.0f, -30.0f, -45.0f, 0.0f};
  const i32 index = c.Arg(2);
  // An index outside the table leaves the head alone, but the cloth is still settled when the
  // duration is 0 or less.
  if (index >= 0 && index < 8 && m_cast)
    m_cast->SetHeadYaw(static_cast<u32>(c.Arg(1)), kYaws[index] * kTalkDegToRad, static_cast<f32>(c.Arg(3)) / 60.0f);
  SettleIfInstant(static_cast<u32>(c.Arg(1)), c.Arg(3));
  Continue(true);
}

void CTalkScriptRunner::OpHeadPitch(const STalkCommand& c) {
  if (m_cast)
    m_cast->SetHeadPitch(static_cast<u32>(c.Arg(1)), -static_cast<f32>(c.Arg(2)) * kTalkDegToRad,
                         static_cast<f32>(c.Arg(3)) / 60.0f);
  SettleIfInstant(static_cast<u32>(c.Arg(1)), c.Arg(3));
  Continue(true);
}

// Fades out, requests the new place and stops the script; TickWait restarts it after 60 ticks, or
// 30 when frameMode is 2. The position set is the third argument here, not the second as in
// OpPlace.
void CTalkScriptRunner::OpPlaceChange(const STalkCommand& c) {
  STalkScriptWords& w = W();
  m_owner->ScreenFade(true, 0u, 0.5f, false);
  m_waitLength = w.frameMode == 2 ? 30.0f : 60.0f;
  m_waitElapsed = 0.0f;
  m_waitActive = 1;
  m_positionSet = static_cast<u16>(c.Arg(3));
  if (m_camera) m_camera->SetPresetSet(static_cast<u32>(c.Arg(3)));
  m_owner->RequestPlace(c.Low(1), c.Low(2));
  w.closePending = 1;
  Continue(false);
}

void CTalkScriptRunner::OpLayouts(const STalkCommand& c) {
  for (u32 i = 0; i < kActorSlots; ++i) {
    const u16 v = c.Low(i + 1);
    // Turns a number within the set into a table index: 3 in position set 2 becomes 3 + 24 = 27.
    // An empty entry stays empty instead of being shifted.
    m_layouts[i] = v == kTalkNone ? kTalkNone : static_cast<u16>(v + 12 * m_positionSet);
  }
  Continue(true);
}

void CTalkScriptRunner::OpAutoCamera(const STalkCommand& c) {
  m_autoFraming = c.Arg(1) != 0 ? 1 : 0;
  Continue(true);
}

// Mode 0 shows a message without a speaker and mode 1 a title card. Other modes show nothing, yet
// the script still stops.
void CTalkScriptRunner::OpNarration(const STalkCommand& c) {
  STalkScriptWords& w = W();
  const u16 mode = c.Low(1);
  if (m_window) {
    if (mode == 0) {
      m_window->ShowMessage(c.Low(2), kTalkNone, kTalkNone, -1, w.talkKind);
      m_window->SetTextVisible(true);
    } else if (mode == 1) {
      m_window->ShowTitleCard(w.talkKind, w.talkNumber);
    }
  }
  m_lineShown = 1;
  Continue(false);
}

void CTalkScriptRunner::OpChoices(const STalkCommand& c) {
  STalkScriptWords& w = W();
  if (m_camera) m_camera->StopAnimations();
  // Automatic framing stays on after the choice, so the lines that follow frame their speakers.
  m_autoFraming = 1;
  w.resultSlot = c.Low(1);
  // Both choice opcodes share this handler. The third index is read in either case, but the count
  // tells the window how many to use.
  const u32 count = c.op == kOpChoice3 ? 3 : 2;
  const u16 indexes[3] = {c.Low(2), c.Low(3), c.Low(4)};
  if (m_window) m_window->ShowChoices(count, indexes);
  if (m_cast && m_cast->FindActor(80)) {
    FrameChoice();
    m_cast->SetGaze(80, 2);
    w.subjectWord = 80;
  }
  m_lineShown = 1;
  Continue(false);
}

void CTalkScriptRunner::OpPortraitSide(const STalkCommand& c) {
  if (m_window) m_window->SetPortraitSide(c.Low(1));
  Continue(true);
}

// Unlike OpAutoCamera, which only sets the switch, this also stops camera moves in progress.
void CTalkScriptRunner::OpCameraAuto(const STalkCommand&) {
  if (m_camera) m_camera->StopAnimations();
  m_autoFraming = 1;
  Continue(true);
}

void CTalkScriptRunner::OpPendingWord(const STalkCommand& c) {
  m_owner->SetPendingWord(c.Arg(1));
  Continue(true);
}
void CTalkScriptRunner::OpGazeSubject(const STalkCommand& c) {
  W().gazeSubject = c.Low(1);
  Continue(true);
}
void CTalkScriptRunner::OpCaptionOpen(const STalkCommand&) {
  if (m_window) m_window->OpenPersonCaption();
  Continue(true);
}
void CTalkScriptRunner::OpCaptionClose(const STalkCommand&) {
  if (m_window) m_window->ClosePersonCaption();
  Continue(true);
}
void CTalkScriptRunner::OpBackdrop(const STalkCommand& c) {
  m_owner->SetBackdrop(c.Arg(1));
  Continue(true);
}

void CTalkScriptRunner::OpGazeAt(const STalkCommand& c) {
  STalkScriptWords& w = W();
  if (m_cast) m_cast->SetGaze(c.Arg(1), c.Arg(2));
  // Mode 3 raises warmUp, so after set-up Run ends the frame here. The other modes clear
  // gazeOnOpen instead.
  if (c.Arg(2) == 3)
    w.warmUp = 1;
  else
    w.gazeOnOpen = 0;
  w.openingSpeaker = c.Arg(1);
  Continue(true);
}

void CTalkScriptRunner::OpOrigin(const STalkCommand& c) {
  m_owner->SetOrigin(static_cast<f32>(c.Arg(1)), static_cast<f32>(c.Arg(2)), static_cast<f32>(c.Arg(3)),
                     static_cast<f32>(c.Arg(4)));
  Continue(true);
}
void CTalkScriptRunner::OpCameraScale(const STalkCommand& c) {
  W().cameraScaleOn = c.Arg(1) != 0 ? 1 : 0;
  Continue(true);
}
void CTalkScriptRunner::OpStageWord(const STalkCommand& c) {
  W().stageWord = c.Arg(1) != 0 ? 1 : 0;
  Continue(true);
}
void CTalkScriptRunner::OpLight(const STalkCommand& c) {
  // Components are written in thousandths because arguments are integers: 500 becomes 0.5.
  m_owner->SetLightDirection(c.Arg(1), static_cast<f32>(c.Arg(2)) / 1000.0f, static_cast<f32>(c.Arg(3)) / 1000.0f,
                             static_cast<f32>(c.Arg(4)) / 1000.0f, static_cast<f32>(c.Arg(5)) / 1000.0f);
  Continue(true);
}

// ---- camera moves and actor settings

void CTalkScriptRunner::OpDolly(const STalkCommand& c) {
  if (m_camera)
    m_camera->StartDolly(static_cast<u32>(c.Arg(1)), static_cast<f32>(c.LowSigned(2)) / 60.0f,
                         static_cast<f32>(c.LowSigned(3)));
  Continue(true);
}
void CTalkScriptRunner::OpOrbit(const STalkCommand& c) {
  if (m_camera)
    m_camera->StartOrbit(c.LowSigned(1), static_cast<f32>(c.LowSigned(2)) / 60.0f, static_cast<f32>(c.LowSigned(3)));
  Continue(true);
}
void CTalkScriptRunner::OpFieldOfView(const STalkCommand& c) {
  if (m_camera)
    m_camera->StartFovChange(static_cast<u32>(c.Arg(1)), static_cast<f32>(c.Arg(2)) / 60.0f,
                             static_cast<f32>(c.Arg(3)));
  Continue(true);
}
void CTalkScriptRunner::OpPan(const STalkCommand& c) {
  if (m_camera)
    m_camera->StartPan(static_cast<f32>(c.LowSigned(2)) / 60.0f, static_cast<f32>(c.LowSigned(3)),
                       static_cast<f32>(c.LowSigned(4)));
  Continue(true);
}
void CTalkScriptRunner::OpActorFade(const STalkCommand& c) {
  const i32 actor = c.Arg(1);
  bool listed = false;
  // The actor must be in the OpActors list as well as in the cast; otherwise the command is
  // ignored.
  for (const u16 id : m_actorIds) listed = listed || (actor >= 0 && id == actor);
  if (listed && m_cast && m_cast->FindActor(static_cast<u32>(actor)))
    m_cast->FadeActor(static_cast<u32>(actor), c.Arg(2) == 0, 0.0f);
  Continue(true);
}
void CTalkScriptRunner::OpGaze(const STalkCommand& c) {
  const i32 mode = c.Arg(1);
  if (m_cast && mode >= 0 && mode <= 2) {
    // Mode 0 turns gaze off, 1 turns it on and 2 limits it to the speaker. Other values change
    // nothing.
    m_cast->SetGazeEnabled(mode != 0);
    m_cast->SetSpeakerOnly(mode == 2);
  }
  Continue(true);
}
void CTalkScriptRunner::OpModel(const STalkCommand& c) {
  const u32 actor = c.Low(1);
  if (m_cast) {
    switch (c.Arg(2)) {
      case 0: m_cast->RequestClothSettle(actor); break;
      case 1: m_cast->RequestClothReset(actor); break;
      case 2: m_cast->SetDrawFlag(actor, true); break;
      case 3: m_cast->SetDrawFlag(actor, false); break;
      default: break;
    }
  }
  Continue(true);
}
void CTalkScriptRunner::OpLookMode(const STalkCommand& c) {
  if (m_cast) m_cast->SetLookMode(static_cast<u32>(c.Arg(1)), c.Arg(2));
  Continue(true);
}
void CTalkScriptRunner::OpOffset(const STalkCommand& c) {
  if (m_cast)
    m_cast->SetOffset(static_cast<u32>(c.Arg(1)), static_cast<f32>(c.Arg(2)), static_cast<f32>(c.Arg(3)),
                      static_cast<f32>(c.Arg(4)), 1.0f);
  Continue(true);
}
void CTalkScriptRunner::OpEyes(const STalkCommand& c) {
  if (m_cast) m_cast->SetEyePreset(static_cast<u32>(c.Arg(1)), static_cast<u32>(c.Arg(2)));
  Continue(true);
}
void CTalkScriptRunner::OpModelFlagWord(const STalkCommand& c) {
  if (m_cast) m_cast->SetModelFlagWord(static_cast<u32>(c.Arg(1)), c.Arg(2) != 0 ? 1u : 0u);
  Continue(true);
}
void CTalkScriptRunner::OpVisible(const STalkCommand& c) {
  // The argument is inverted: 0 shows the actor and 1 hides it. Any other value is ignored.
  if (m_cast && (c.Arg(2) == 0 || c.Arg(2) == 1)) m_cast->SetVisible(c.Low(1), c.Arg(2) == 0);
  Continue(true);
}

// ---- effects, faces, layouts, cues and captions

void CTalkScriptRunner::OpEffect(const STalkCommand& c) {
  // Arguments 4 to 6 are the position and argument 3 is passed last; argument 2 is not used.
  // OpStopEffect stops by the same first argument.
  if (m_effects)
    (void)m_effects->Spawn(c.Arg(1),
                           {static_cast<f32>(c.Arg(4)), static_cast<f32>(c.Arg(5)), static_cast<f32>(c.Arg(6)), 1.0f},
                           static_cast<f32>(c.Arg(3)));
  Continue(true);
}

void CTalkScriptRunner::OpStopEffect(const STalkCommand& c) {
  if (m_effects) m_effects->Stop(c.Arg(1));
  Continue(true);
}

// Changes an actor's face, motion and expression without a spoken line, so no voice is passed on
// and the script keeps running. The slot comes from the same numbering as the lines.
void CTalkScriptRunner::OpFace(const STalkCommand& c) {
  const i32 actor = c.Arg(1);
  if (m_cast && actor >= 0 && m_cast->FindActor(static_cast<u32>(actor))) {
    const u32 id = static_cast<u32>(actor);
    const u16 slot = c.Low(4);
    if (slot != kTalkNone) ApplyFaceSlot(id, static_cast<i16>(slot), c.Arg(3), false);
    if (c.Arg(2) != -1) m_cast->SetActorMotion(id, c.Arg(2), 0);
    if (c.Arg(3) != -1) {
      m_cast->SetExpressionNow(id, c.Arg(3), 0);
      // The default face is applied only without a slot, since it would otherwise replace the one
      // just set.
      if (slot == kTalkNone) m_cast->GetFacePart().ApplyDefault(id);
    }
  }
  Continue(true);
}

void CTalkScriptRunner::OpPartMask(const STalkCommand& c) {
  if (m_cast && c.Arg(1) >= 0 && c.Arg(2) >= 0)
    m_cast->ApplyPartMask(static_cast<u32>(c.Arg(1)), static_cast<u32>(c.Arg(2)), static_cast<u32>(c.Arg(3)));
  Continue(true);
}

void CTalkScriptRunner::OpMoveToLayout(const STalkCommand& c) {
  const i32 actor = c.Arg(1);
  const u16 value = c.Low(2);
  // Layouts and actors outside the tables leave the actor where it is.
  const u32 layout = value + (m_positionSet == 6 ? 0u : 12u * m_positionSet);
  if (actor >= 0 && value != kTalkNone && layout < kTalkNone) {
    const u32 id = static_cast<u32>(actor);
    for (u32 i = 0; i < kActorSlots; ++i)
      if (m_actorIds[i] == id) m_layouts[i] = static_cast<u16>(layout);
    orgl::S_FLOAT_VECTOR4 position, facing;
    if (m_cast && m_cast->FindActor(id) && m_persons && m_persons->GetPlacement(id, layout, &position, &facing)) {
      m_cast->SetPosition(id, position.x, position.y, position.z, position.w);
      // A duration of 0 turns the actor at once. The cloth is settled after the move, so it
      // follows the new position and facing.
      m_cast->TurnTowardXZ(id, facing.x, facing.y, facing.z, facing.w, 0.0f, 0);
      m_cast->RequestClothSettle(id);
      m_cast->StepCloth(id);
    }
  }
  Continue(true);
}

void CTalkScriptRunner::OpCue(const STalkCommand& c) {
  if (m_camera) m_camera->StopAnimations();
  // Automatic framing is switched off so that the next line does not move the camera away from the
  // cue.
  m_autoFraming = 0;
  m_owner->JumpCue(c.Low(1));
  Continue(true);
}

void CTalkScriptRunner::OpVariant(const STalkCommand& c) {
  const u16 actor = c.Low(1);
  const u16 variant = c.Low(2);
  if (m_cast) {
    // The variant is chosen before the motion is set again, and the height offset is then taken
    // for the same variant. Bind has already registered the character for variants other than 0.
    if (CTalkMotionSets* sets = m_cast->GetMotionSets()) sets->SetVariant(actor, variant);
    m_cast->SetActorMotion(actor, -2, 0);
    m_cast->SetHeightOffsetByRecord(actor, variant, m_persons);
  }
  Continue(true);
}

void CTalkScriptRunner::OpFadeDistance(const STalkCommand& c) {
  if (m_cast) m_cast->SetFadeDistance(static_cast<f32>(c.Arg(1)));
  Continue(true);
}

void CTalkScriptRunner::OpPersonCaption(const STalkCommand& c) {
  // The script places the caption on the 1920 x 1080 virtual screen.
  if (m_window)
    m_window->SetupPersonCaption(c.Arg(1), static_cast<u32>(c.Arg(2)), static_cast<u32>(c.Arg(3)),
                                 static_cast<f32>(c.Arg(4)) * static_cast<f32>(UiResolutionWidth()) / 1920.0f,
                                 static_cast<f32>(c.Arg(5)) * static_cast<f32>(UiRenderHeight()) / 1080.0f);
  Continue(true);
}

// The opcode table.
const CTalkScriptRunner::Handler CTalkScriptRunner::kHandlers[kTalkScriptOpcodes] = {
    &CTalkScriptRunner::OpPlace,         // 0
    &CTalkScriptRunner::OpActors,        // 1
    &CTalkScriptRunner::OpBegin,         // 2
    &CTalkScriptRunner::OpLine,          // 3
    &CTalkScriptRunner::OpEnter,         // 4
    &CTalkScriptRunner::OpExit,          // 5
    &CTalkScriptRunner::OpFadeOut,       // 6
    &CTalkScriptRunner::OpFadeIn,        // 7
    &CTalkScriptRunner::OpNone,          // 8
    &CTalkScriptRunner::OpFadeOutHalf,   // 9
    &CTalkScriptRunner::OpEffect,  // 10
    &CTalkScriptRunner::OpFace,  // 11
    &CTalkScriptRunner::OpPartMask,  // 12
    &CTalkScriptRunner::OpWait,          // 13
    &CTalkScriptRunner::OpShake,         // 14
    &CTalkScriptRunner::OpMusic,         // 15
    &CTalkScriptRunner::OpStopMusic,     // 16
    &CTalkScriptRunner::OpSound,         // 17
    &CTalkScriptRunner::OpInvalid,       // 18
    &CTalkScriptRunner::OpInvalid,       // 19
    &CTalkScriptRunner::OpStopEffect,  // 20
    &CTalkScriptRunner::OpVibrate,       // 21
    &CTalkScriptRunner::OpStopSounds,    // 22
    &CTalkScriptRunner::OpTurn,          // 23
    &CTalkScriptRunner::OpHeadYaw,       // 24
    &CTalkScriptRunner::OpPlaceChange,   // 25
    &CTalkScriptRunner::OpCamera,  // 26
    &CTalkScriptRunner::OpDolly,          // 27
    &CTalkScriptRunner::OpLayouts,       // 28
    &CTalkScriptRunner::OpMoveToLayout,  // 29
    &CTalkScriptRunner::OpAutoCamera,    // 30
    &CTalkScriptRunner::OpOrbit,          // 31
    &CTalkScriptRunner::OpNarration,     // 32
    &CTalkScriptRunner::OpChoices,       // 33
    &CTalkScriptRunner::OpChoices,       // 34
    &CTalkScriptRunner::OpIf,            // 35
    &CTalkScriptRunner::OpEndIf,         // 36
    &CTalkScriptRunner::OpElse,          // 37
    &CTalkScriptRunner::OpFieldOfView,          // 38
    &CTalkScriptRunner::OpPortraitSide,  // 39
    &CTalkScriptRunner::OpRepeat,        // 40
    &CTalkScriptRunner::OpLoop,          // 41
    &CTalkScriptRunner::OpBreak,         // 42
    &CTalkScriptRunner::OpActorFade,          // 43
    &CTalkScriptRunner::OpInvalid,       // 44
    &CTalkScriptRunner::OpNone,          // 45
    &CTalkScriptRunner::OpKeep,          // 46
    &CTalkScriptRunner::OpCameraAtLayout,  // 47
    &CTalkScriptRunner::OpCameraGroup,  // 48
    &CTalkScriptRunner::OpCameraAuto,    // 49
    &CTalkScriptRunner::OpKeep,          // 50
    &CTalkScriptRunner::OpGaze,          // 51
    &CTalkScriptRunner::OpPendingWord,   // 52
    &CTalkScriptRunner::OpGazeSubject,   // 53
    &CTalkScriptRunner::OpTwoShot,  // 54
    &CTalkScriptRunner::OpCaptionOpen,   // 55
    &CTalkScriptRunner::OpCaptionClose,  // 56
    &CTalkScriptRunner::OpModel,          // 57
    &CTalkScriptRunner::OpCue,  // 58
    &CTalkScriptRunner::OpPan,          // 59
    &CTalkScriptRunner::OpBackdrop,      // 60
    &CTalkScriptRunner::OpLookMode,          // 61
    &CTalkScriptRunner::OpVariant,  // 62
    &CTalkScriptRunner::OpGazeAt,        // 63
    &CTalkScriptRunner::OpOffset,          // 64
    &CTalkScriptRunner::OpFadeDistance,  // 65
    &CTalkScriptRunner::OpEyes,          // 66
    &CTalkScriptRunner::OpTurnEx,        // 67
    &CTalkScriptRunner::OpModelFlagWord,          // 68
    &CTalkScriptRunner::OpHeadPitch,     // 69
    &CTalkScriptRunner::OpVisible,          // 70
    &CTalkScriptRunner::OpOrigin,        // 71
    &CTalkScriptRunner::OpPersonCaption,  // 72
    &CTalkScriptRunner::OpOrbitAt,  // 73
    &CTalkScriptRunner::OpCameraScale,   // 74
    &CTalkScriptRunner::OpStageWord,     // 75
    &CTalkScriptRunner::OpLight,         // 76
};
