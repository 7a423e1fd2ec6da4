#pragma once
// The event script interpreter: one context runs one script block as a
// timeline of commands, through several passes over the same stream. The
// interpreter decodes and steps every command; what a command does to the
// scene goes through IEventScriptScene, which the event scene implements.
#include <array>
#include <cstddef>

#include "game/event/scene/event_file.h"
#include "platform/types.h"

class CEventScriptContext;

// One command's 4-byte header; cells of 8 bytes follow it.
struct EventScriptCommand {
  u8 unused = 0;
  u8 cellCount = 0;
  u16 code = 0;
};

inline constexpr u32 kEventScriptCodeCount = 148;  // also "not in the table"
extern const std::array<u16, kEventScriptCodeCount> EventScriptCodeTable;
// Index of `code` in the table; kEventScriptCodeCount when it is absent.
[[nodiscard]] u32 FindEventScriptCode(u16 code);

enum class EventScriptPass : u8 { kPrescan, kStart, kFrame, kMain, kCheck, kMovie, kSkipCheck, kSkip };

// Which scene operations a command belongs to.
enum class EventCommandFamily : u8 {
  kNone,          // no pass acts on it
  kTimeStamp,     // handled by the interpreter
  kEnd,           // handled by the interpreter
  kNoOp,          // no cells, nothing to do
  kSceneSetup,    // origin, characters, cuts, stages, camera, lights, flow
  kActor,         // actor and effect commands
  kSound,         // sound effects, listener, layout sound, music level
  kMusic,         // music tracks (recorded as a request by the skip-check)
  kFade,          // fades, display modes, tints, step override, timing
  kCameraParams,  // camera and environment parameters by float index
  kEnvironment,   // the other environment commands
};
// The passes acting on the command at `index` (bit n = EventScriptPass n).
[[nodiscard]] u8 EventScriptPassMask(u32 index);
[[nodiscard]] EventCommandFamily EventScriptFamily(u32 index);

// A decoded command handed to the scene: every cell read in order.
struct EventScriptCall {
  u16 code = 0;
  u32 index = kEventScriptCodeCount;
  EventCommandFamily family = EventCommandFamily::kNone;
  i32 stamp = 0;
  u32 argCount = 0;
  const u32* args = nullptr;  // argCount values; floats keep their bits

  // The cell's bits, or `fallback` when the command carries fewer cells.
  u32 Arg(u32 i, u32 fallback = 0) const { return i < argCount ? args[i] : fallback; }
  f32 FloatArg(u32 i) const;
};

// What the interpreter needs of the event scene: the clock words and the
// command operations. A command family that needs more cells than a call
// carries returns false, as a failed cell read does.
class IEventScriptScene {
 public:
  virtual ~IEventScriptScene() = default;
  // 1 go on, 0 stop the pass. A target that does not exist is not a stop.
  [[nodiscard]] virtual bool RunCommand(CEventScriptContext& context, EventScriptPass pass,
                                        const EventScriptCall& call) = 0;
  // Carries out the music request the skip-check pass recorded.
  virtual void ApplyMusicRequest(CEventScriptContext& context) = 0;

  i32 endFrame = 0;
  i32 frame = 0;
  u32 skipState = 0;
  u32 requestWord = 0;  // non-zero when the event plays in the movie state
};

// Why a pass stopped on malformed bytes.
enum class EventScriptFault : u8 {
  kNone,
  kTruncated,   // a header or cell runs past the block
  kBadCellKind, // a cell of kind 2 or above 3
  kMissingCell, // a read beyond the command's cell count
};

class CScriptReader {
 public:
  virtual ~CScriptReader() = default;
  virtual void Reset() {
    m_position = 0;
    m_commandNumber = 0;
  }
  virtual void ResolveVariable(u32* out, u16 kind, u32 value) const = 0;
  virtual u32 Unused() const { return 0; }

 protected:
  size_t m_position = 0;  // offset into the attached block
  u16 m_commandNumber = 0;
};

class CEventScriptContext : public CScriptReader {
 public:
  struct MusicRequest {
    u32 pending = 0;
    u32 kind = kEventScriptCodeCount;  // command index of the request
    u16 track = 0;                      // 255: the saved music
    u32 value = 0;
    u32 movieOnly = 0;
    u32 flag = 0;
  };

  void Attach(IEventScriptScene* scene, const CEventScriptBlock* block, i32 eventNumber);
  void Reset() override;
  void ResolveVariable(u32* out, u16 kind, u32 value) const override;
  void Stop();

  void Prescan();
  void RunStartPass();
  [[nodiscard]] bool RunToFrame(i32 frame);
  [[nodiscard]] bool RunCheckPass();
  [[nodiscard]] bool RunMoviePass(i32 frame);
  bool RunSkipCheckPass();
  bool RunSkipPass();
  void ApplyMusicRequest();

  // Reads the next cell of the command in hand; false (and the pass stops)
  // for a cell beyond the command's count, past the block or of a bad kind.
  [[nodiscard]] bool ReadArg(u32* out, const EventScriptCommand& header, u32 cellIndex);

  bool IsAttached() const { return m_block != nullptr; }
  u16 GetCommandNumber() const { return m_commandNumber; }
  u16 GetCommandCount() const { return m_commandCount; }
  size_t GetPosition() const { return m_position; }
  i32 GetNow() const { return m_now; }
  i32 GetStamp() const { return m_stamp; }
  i32 GetEventNumber() const { return m_eventNumber; }
  EventScriptFault GetFault() const { return m_fault; }
  const CEventScriptBlock* GetBlock() const { return m_block; }
  IEventScriptScene* GetScene() const { return m_scene; }
  CEventScriptBlock& OwnBlock() { return m_ownBlock; }

  u32 musicChannel = 1;  // 1 or 2
  i32 savedMusic = -1;   // track x 10 + variant; -1 none
  MusicRequest musicRequest;

 private:
  [[nodiscard]] bool ReadHeader(EventScriptCommand* out);
  [[nodiscard]] bool Dispatch(EventScriptPass pass, const EventScriptCommand& header);
  [[nodiscard]] bool Fail(EventScriptFault fault);
  void Rewind();

  CEventScriptBlock m_ownBlock;
  const CEventScriptBlock* m_block = nullptr;
  u16 m_commandCount = 0;
  i32 m_now = 0;
  i32 m_stamp = 0;
  i32 m_eventNumber = 0;
  IEventScriptScene* m_scene = nullptr;
  EventScriptFault m_fault = EventScriptFault::kNone;
};

// The free form the command handlers call.
[[nodiscard]] inline bool ReadScriptArg(CEventScriptContext* context, u32* out, const EventScriptCommand& header,
                                        u32 cellIndex) {
  return context->ReadArg(out, header, cellIndex);
}
