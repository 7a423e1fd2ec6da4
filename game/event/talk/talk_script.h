#pragma once
// The talk script: a flat list of 48-byte commands that place a talk's
// place and actors, show its lines and choices, drive music, sounds and
// fades, and branch on the choices taken. The talk scene owns the file's
// bytes (Bind rewrites two arguments in place) and answers ITalkScriptHost.
#include <cstddef>
#include <span>

#include "engine/core/maths.h"
#include "platform/types.h"

class CTalkCast;
class CTalkCamera;
class CTalkMessageWindow;
class CTalkPersonTable;
class IEventMusicPlayer;
class TalkEffectSet;
struct STalkCameraRecord;
struct STalkLayoutEntry;

constexpr u32 kTalkScriptHeaderSize = 16;
constexpr u32 kTalkCommandSize = 48;
constexpr u32 kTalkScriptOpcodes = 77;
constexpr u16 kTalkNone = 65535;

// The command count of a talk script file, or -1 when the header or the
// commands it announces do not fit the file.
[[nodiscard]] i64 TalkScriptCommandCount(std::span<const u8> file);

// One command as read: the opcode and arg1..arg11 (args[0] is arg1).
struct STalkCommand {
  i32 op = 0;
  i32 args[11] = {};
  [[nodiscard]] i32 Arg(u32 n) const { return args[n - 1]; }
  [[nodiscard]] u16 Low(u32 n) const { return static_cast<u16>(args[n - 1]); }
  [[nodiscard]] i32 LowSigned(u32 n) const { return static_cast<i16>(args[n - 1]); }
};

// The talk scene's words the script reads and writes.
struct STalkScriptWords {
  u32 step = 0;  // 0 while the talk sets up, non-zero once it plays
  u32 openingDone = 0;
  u32 scriptRuns = 1;  // 0 stops Run
  u32 warmUp = 0;      // Run returns after the current command
  u32 closePending = 0;
  u32 fadeOnLayer7 = 0;
  u16 choiceResults[16] = {};
  u16 resultSlot = 0;
  i32 speaker = -1;
  i32 subjectWord = -1;
  i32 gazeSubject = -1;
  i32 openingSpeaker = -1;
  u32 gazeOnOpen = 1;
  u32 cameraScaleOn = 0;
  u32 stageWord = 0;
  u32 talkKind = 0;
  u32 talkNumber = 0;
  u32 frameMode = 1;  // 2: 30 frames a second
  u32 faceMode = 0;   // the talk record's: 0 lip packages, 1 mouth motions
  f32 originYaw = 0.0f;
  i32 characterIds[20];
  u32 characterFlags[20] = {};
  u32 characterCount = 0;
  STalkScriptWords() {
    for (i32& id : characterIds) id = -1;
  }
  [[nodiscard]] bool HasCharacter(i32 id) const;
};

// What the runner asks of the talk scene and of the game's devices.
class ITalkScriptHost {
 public:
  virtual ~ITalkScriptHost() = default;
  virtual STalkScriptWords& Words() = 0;
  // Scene operations.
  virtual void ChangePlace(u32 place) = 0;
  virtual void RequestPlace(u32 place, u32 variant) = 0;
  virtual void AddCharacter(u32 person) = 0;
  virtual void SetCharacterFlag(u32 person, u32 flag) = 0;
  virtual void AddActorSlot(u32 actor) = 0;
  virtual void ApplyDefaultMotion(u32 actor) = 0;
  virtual void AddAmbientSound(u32 id) = 0;
  virtual void SetOrigin(f32 x, f32 y, f32 z, f32 yawDegrees) = 0;
  virtual void SetBackdrop(i32 value) = 0;
  virtual void SetLightDirection(i32 index, f32 x, f32 y, f32 z, f32 w) = 0;
  virtual void SetPendingWord(i32 value) = 0;
  virtual void SetShakePreset(i32 preset) = 0;
  // The talk's camera cue list starts at the group.
  virtual void JumpCue(u32 group) = 0;
  // Devices: the sound manager, the pad and the screen fade.
  virtual u32 PlaySound(u32 id) = 0;  // the handle
  virtual void StopSound(u32 handle) = 0;
  virtual void StopAllSounds() = 0;
  virtual void Vibrate(u32 motor, u32 frames, f32 strength) = 0;
  virtual void ScreenFade(bool out, u32 colour, f32 seconds, bool layer7) = 0;
  virtual void CaptureCrossFade(f32 seconds) = 0;
  virtual void CancelVoice() = 0;
  virtual void SetVoice(i32 voice) = 0;
};

class CTalkScriptRunner {
 public:
  static constexpr u32 kActorSlots = 10;
  static constexpr u32 kLoopDepth = 8;

  // The music commands play on `music` (the game's is GetGameMusicPlayer,
  // passed by the talk scene's owner); null plays none.
  explicit CTalkScriptRunner(IEventMusicPlayer* music);
  CTalkScriptRunner(ITalkScriptHost* owner, IEventMusicPlayer* music);

  // Every id none, counters 0, no position set; the owner and the bound parts stay.
  void Reset();
  // The commands lie in `bytes` (the file after its 16-byte header), owned
  // by the talk scene and writable: Bind rewrites the face slots in place.
  void SetCommands(u8* commands, u32 count);
  // The person table (names, placements, framing) and the effect set; either
  // may be null. Kept by Reset.
  void SetTables(const CTalkPersonTable* persons, TalkEffectSet* effects) {
    m_persons = persons;
    m_effects = effects;
  }
  // The music player of opcodes 15 and 16 (the game's by default; null: none).
  void SetMusicPlayer(IEventMusicPlayer* player) { m_music = player; }
  // Binds the parts (any may be null) and runs the pre-scan.
  void Bind(CTalkCast* cast, CTalkCamera* camera, CTalkMessageWindow* window);
  // 1 with no commands or past the last one, else 0.
  [[nodiscard]] i32 Run();
  void Exec(const STalkCommand& command);
  void TickWait(f32 ticks);
  // The wait dropped without letting the script run on.
  void ResetWait() { m_waitElapsed = m_waitLength = 0.0f, m_waitActive = 0; }
  // No command left to run.
  [[nodiscard]] bool IsAtEnd() const { return m_index < 0 || m_index >= m_count; }
  [[nodiscard]] u16 FindLayout(u32 actor) const;
  void StopSound();

  // ---- camera framing
  // The actor's camera point: its position at its head height, with its
  // camera offset turned into the world when asked. False, the point
  // unchanged, without the actor's person record or the actor in the cast.
  [[nodiscard]] bool GetActorPoint(orgl::S_FLOAT_VECTOR4* point, i32 actor, bool withOffset) const;
  // The camera 250 units beyond b on the line from a through b, at the
  // midpoint's height, turned 15 degrees by side 1 (-) or 2 (+).
  void FrameTwoShot(i32 actorA, i32 actorB, i32 side);
  // The camera about an actor (or a layout point for actor -1) by
  // camera-angle record `record` + 1.
  void FrameOrbit(i32 record, i32 actor, u32 layout);
  // Preset 2 (mode 0) or 3 (mode 1) aimed at the laid-out actors' middle.
  void FrameGroup(i32 mode);
  // The automatic framing of a line's speaker and of the choices' actor 80.
  void FrameSpeaker(u32 speaker);
  void FrameChoice();

  [[nodiscard]] STalkCommand Command(u32 index) const;
  [[nodiscard]] i32 GetIndex() const { return m_index; }
  [[nodiscard]] i32 GetCount() const { return m_count; }
  [[nodiscard]] i32 GetCurrentOpcode() const { return m_currentOp; }
  [[nodiscard]] u16 GetPlace(u32 n) const { return m_places[n]; }
  [[nodiscard]] u16 GetLeadActor() const { return m_leadActor; }
  [[nodiscard]] u16 GetInitialActor(u32 n) const { return m_initialActors[n]; }
  [[nodiscard]] u16 GetActorId(u32 n) const { return m_actorIds[n]; }
  [[nodiscard]] u16 GetLayoutEntry(u32 n) const { return m_layouts[n]; }
  [[nodiscard]] u16 GetPositionSet() const { return m_positionSet; }
  [[nodiscard]] i32 GetSetupArgument() const { return m_setupArgument; }
  [[nodiscard]] u32 GetFaceSlotCount() const { return m_faceSlots; }
  [[nodiscard]] i32 GetBlockDepth() const { return m_blockDepth; }
  [[nodiscard]] u32 GetLoopDepth() const { return m_loopDepth; }
  [[nodiscard]] bool IsWaiting() const { return m_waitActive != 0; }
  [[nodiscard]] f32 GetWaitLength() const { return m_waitLength; }
  [[nodiscard]] bool WasLineShown() const { return m_lineShown != 0; }
  [[nodiscard]] bool IsSetupHeld() const { return m_setupHold != 0; }
  [[nodiscard]] bool IsAutoFraming() const { return m_autoFraming != 0; }
  void SetFastForward(bool on) { m_fastForward = on ? 1 : 0; }
  void SetAuto(bool on) { m_auto = on ? 1 : 0; }
  // Byte 112 of actor 80's static model record; -1 without a record.
  void SetSpecialActorFlag(i32 value) { m_specialFlag = value; }

 private:
  using Handler = void (CTalkScriptRunner::*)(const STalkCommand&);
  static const Handler kHandlers[kTalkScriptOpcodes];

  STalkScriptWords& W() const;
  void Continue(bool on);
  void SkipBlock(bool fromElse);
  void FadeScreen(const STalkCommand& c, bool out);

  void OpPlace(const STalkCommand& c);
  void OpActors(const STalkCommand& c);
  void OpBegin(const STalkCommand& c);
  void OpLine(const STalkCommand& c);
  void OpEnter(const STalkCommand& c);
  void OpExit(const STalkCommand& c);
  void OpFadeOut(const STalkCommand& c);
  void OpFadeIn(const STalkCommand& c);
  void OpNone(const STalkCommand& c);
  void OpKeep(const STalkCommand& c);
  void OpInvalid(const STalkCommand& c);
  void OpFadeOutHalf(const STalkCommand& c);
  void OpWait(const STalkCommand& c);
  void OpShake(const STalkCommand& c);
  void OpMusic(const STalkCommand& c);
  void OpStopMusic(const STalkCommand& c);
  void OpSound(const STalkCommand& c);
  void OpVibrate(const STalkCommand& c);
  void OpStopSounds(const STalkCommand& c);
  void OpTurn(const STalkCommand& c);
  void OpHeadYaw(const STalkCommand& c);
  void OpPlaceChange(const STalkCommand& c);
  void OpLayouts(const STalkCommand& c);
  void OpAutoCamera(const STalkCommand& c);
  void OpNarration(const STalkCommand& c);
  void OpChoices(const STalkCommand& c);
  void OpIf(const STalkCommand& c);
  void OpEndIf(const STalkCommand& c);
  void OpElse(const STalkCommand& c);
  void OpPortraitSide(const STalkCommand& c);
  void OpRepeat(const STalkCommand& c);
  void OpLoop(const STalkCommand& c);
  void OpBreak(const STalkCommand& c);
  void OpCameraAuto(const STalkCommand& c);
  void OpPendingWord(const STalkCommand& c);
  void OpGazeSubject(const STalkCommand& c);
  void OpCaptionOpen(const STalkCommand& c);
  void OpCaptionClose(const STalkCommand& c);
  void OpBackdrop(const STalkCommand& c);
  void OpGazeAt(const STalkCommand& c);
  void OpHeadPitch(const STalkCommand& c);
  void OpOrigin(const STalkCommand& c);
  void OpCameraScale(const STalkCommand& c);
  void OpStageWord(const STalkCommand& c);
  void OpLight(const STalkCommand& c);
  void OpTurnEx(const STalkCommand& c);
  void OpDolly(const STalkCommand& c);
  void OpOrbit(const STalkCommand& c);
  void OpFieldOfView(const STalkCommand& c);
  void OpPan(const STalkCommand& c);
  void OpActorFade(const STalkCommand& c);
  void OpGaze(const STalkCommand& c);
  void OpModel(const STalkCommand& c);
  void OpLookMode(const STalkCommand& c);
  void OpOffset(const STalkCommand& c);
  void OpEyes(const STalkCommand& c);
  void OpModelFlagWord(const STalkCommand& c);
  void OpVisible(const STalkCommand& c);
  void OpEffect(const STalkCommand& c);
  void OpFace(const STalkCommand& c);
  void OpPartMask(const STalkCommand& c);
  void OpStopEffect(const STalkCommand& c);
  void OpCamera(const STalkCommand& c);
  void OpMoveToLayout(const STalkCommand& c);
  void OpCameraAtLayout(const STalkCommand& c);
  void OpCameraGroup(const STalkCommand& c);
  void OpTwoShot(const STalkCommand& c);
  void OpCue(const STalkCommand& c);
  void OpVariant(const STalkCommand& c);
  void OpFadeDistance(const STalkCommand& c);
  void OpPersonCaption(const STalkCommand& c);
  void OpOrbitAt(const STalkCommand& c);

  void TurnActor(u32 actor, f32 yawDegrees, i32 ticks, u32 mode);
  void SettleIfInstant(u32 actor, i32 ticks);
  // Layout entry `layout` offset by the position set (none for set 6);
  // false past the table.
  [[nodiscard]] bool LayoutPoint(u32 layout, STalkLayoutEntry* out) const;
  [[nodiscard]] bool ReadLayoutEntry(u32 index, STalkLayoutEntry* out) const;
  // The actor's placement at its layout entry; false without one.
  [[nodiscard]] bool Placement(u32 actor, orgl::S_FLOAT_VECTOR4* position, orgl::S_FLOAT_VECTOR4* facing) const;
  // Eye, target, field of view and roll of preset `preset` of the camera's set; null past the tables.
  [[nodiscard]] const STalkCameraRecord* PresetRecord(i32 preset) const;
  void PlaceCamera(const orgl::S_FLOAT_VECTOR4& eye, const orgl::S_FLOAT_VECTOR4& target, f32 fieldOfView, f32 roll);
  void ApplyFaceSlot(u32 actor, i32 slot, i32 expression, bool voiced);

  ITalkScriptHost* m_owner = nullptr;
  u8* m_commands = nullptr;
  i32 m_count = 0;
  i32 m_currentOp = -1;
  i32 m_index = 0;
  u16 m_places[2];
  u16 m_leadActor = kTalkNone;
  u16 m_initialActors[kActorSlots];
  CTalkCast* m_cast = nullptr;
  CTalkCamera* m_camera = nullptr;
  CTalkMessageWindow* m_window = nullptr;
  const CTalkPersonTable* m_persons = nullptr;
  TalkEffectSet* m_effects = nullptr;
  IEventMusicPlayer* m_music;
  u16 m_actorIds[kActorSlots];
  u16 m_layouts[kActorSlots];
  u16 m_positionSet = 6;
  i32 m_setupArgument = -1;
  f32 m_waitElapsed = 0.0f;
  f32 m_waitLength = 0.0f;
  u32 m_waitActive = 0;
  u32 m_lineShown = 0;
  u32 m_fastForward = 0;
  u32 m_auto = 0;
  u32 m_setupHold = 0;
  i32 m_blockDepth = 0;
  u32 m_loopDepth = 0;
  u16 m_loopStack[kLoopDepth] = {};
  u32 m_faceSlots = 0;
  u32 m_soundHandle = 0;
  u32 m_autoFraming = 0;
  i32 m_specialFlag = -1;
};
