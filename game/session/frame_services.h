#pragma once
// The services that the main loop, the flow-state manager and the sequence
// queue call in other subsystems. The composition root (composition_root.h)
// fills each entry whose provider is in the build, for the whole run; an
// entry's object does nothing while its provider is not running. A null
// entry means the build has no provider, and the caller skips the call, as
// the loop does for every optional part of a frame.
#include "game/stage/target_pool.h"
#include "platform/types.h"

namespace orgl {
struct S_TEXTURE_BINDING;
}

// The eight render states that the 2-D pass may change; saved from the
// recording context's mirror before it and put back after it.
struct S_SAVED_RENDER_STATES {
  u32 depthWrite;
  u32 depthTest;
  u32 depthFunc;
  u32 blendEnable0;  // blend enable of colour target 0
  u32 alphaTest;
  u32 alphaRef;
  u32 alphaFunc;
  u32 scissorEnable;
};

// The recording graphics context (orgl::CDX11SynergisticGraphicsContext).
class IFrameRecorder {
 public:
  virtual ~IFrameRecorder() = default;
  virtual bool BeginFrame(u32 clearMask, u32 clearColour, f32 depth, u32 stencil) = 0;
  virtual void EndFrame(u32 flags) = 0;
  virtual bool Begin2D() = 0;
  virtual void End2D() = 0;
  // The mirror's copy of the eight states.
  virtual void ReadRenderStates(S_SAVED_RENDER_STATES* out) = 0;
  // Writes one header-only state command (opcode in bits 0-15, operand in
  // 16-31) and brings the mirror up to date with it.
  virtual void RecordStateCommand(u32 header) = 0;
  virtual bool BeginRenderTargetWithDepth(FlowRenderTarget target, u32 clearMask, u32 clearColour, f32 depth,
                                          u32 stencil) = 0;
  virtual void EndRenderTarget() = 0;
  // Binds the target's texture to a stage slot with its default sampler.
  virtual void SetTargetTexture(u32 stage, u32 slot, FlowRenderTarget target) = 0;
  // Binds a picture's texture (a sprite record's binding; null unbinds).
  virtual void SetPictureTexture(u32 stage, u32 slot, const orgl::S_TEXTURE_BINDING* binding) = 0;
  virtual void Set2DVertexShaderOverride(void* shader) = 0;
  virtual void Set2DPixelShader(u32 variant) = 0;
  virtual void DrawRect2D(f32 left, f32 top, f32 right, f32 bottom, f32 u0, f32 v0, f32 u1, f32 v1, u32 colour,
                          f32 depth) = 0;
  virtual void UnbindAll() = 0;
};

// The engine's end of frame and the graphics fence (graphics device, sound device).
class IEngineFrame {
 public:
  virtual ~IEngineFrame() = default;
  // Commits the sound device's changes, then presents.
  virtual void EndEngineFrame() = 0;
  // Returns once every recorded command has executed (FlushGraphics).
  virtual void FlushGraphics() = 0;
};

// The custom characters' texture compositor (battle presentation).
class ICustomCharaFrame {
 public:
  virtual ~ICustomCharaFrame() = default;
  // Works off the queued compositions (UpdateCustomCharaCompositor); nothing
  // while no compositor exists.
  virtual void UpdateCompositor() = 0;
};

// The window and the display settings.
class IDisplayInfo {
 public:
  virtual ~IDisplayInfo() = default;
  virtual void GetDesktopSize(u32* width, u32* height) = 0;
  virtual u32 GetDesktopAspectClass() = 0;  // 0 = 16:9
  virtual bool IsFullScreen() = 0;
  // Width and display height of the Resolution setting's row.
  virtual u32 GetResolutionWidth() = 0;
  virtual u32 GetResolutionDisplayHeight() = 0;
};

// The UI system: its frame update and 2-D draw, the screen fade and the
// loading indicator.
class IFlowUiHooks {
 public:
  enum : u32 { kFadeClear = 0, kFadeOut = 1, kFadeIn = 2, kFadeBlack = 3 };
  virtual ~IFlowUiHooks() = default;
  virtual void Update(f32 factor) = 0;  // UpdateUiSystem
  virtual void Draw2DResetState() = 0;
  virtual void Draw() = 0;  // DrawUiSystem
  virtual void FadeOut(f32 seconds) = 0;
  virtual void FadeIn(f32 seconds) = 0;
  virtual u32 GetFadeState() = 0;
  virtual bool HasLoadingIndicator() = 0;
  // Steps the indicator; its update sets the loop's skip countdown to 2.
  virtual void StepLoadingIndicator(f32 factor) = 0;
  virtual void RenderLoadingIndicator(u32 layer) = 0;
  // The global pop-up panel (guide pop-up): up while its state is not
  // hidden; false while there is no panel.
  virtual bool IsPopupPanelVisible() = 0;
  // CMenuObject::Step of the panel; nothing while there is none.
  virtual void StepPopupPanel(f32 factor) = 0;
};

struct S_RGBA {
  u8 r, g, b, a;
  friend bool operator==(const S_RGBA&, const S_RGBA&) = default;
};

// Full-screen draws over the game frame (the battle presentation's target
// overlay).
class IScreenOverlay {
 public:
  virtual ~IScreenOverlay() = default;
  // Records `source` (null: the renderer's main colour target) as one
  // full-screen rectangle tinted by `colour` at `depth`, with `depthTest` as
  // the depth-test state; `fivePass` adds five faint zoomed copies (a halo).
  // Nothing is recorded without a source.
  virtual void DrawScreenFill(bool fivePass, u32 depthTest, f32 depth, FlowRenderTarget source, S_RGBA colour) = 0;
};

class IGameSoundHooks {
 public:
  virtual ~IGameSoundHooks() = default;
  virtual void Update(f32 factor) = 0;  // UpdateGameSound
};

class IOnlineHooks {
 public:
  virtual ~IOnlineHooks() = default;
  virtual void UpdateFront(f32 factor) = 0;  // UpdateOnlineFront
  virtual bool IsStatusFlagSet() = 0;        // bit 1 of the session's status word
};

// The archive manager's batch reads.
class IArchiveBatchHooks {
 public:
  virtual ~IArchiveBatchHooks() = default;
  virtual bool HasBatchPending() = 0;
  virtual void UpdateBatch() = 0;
};

class IBackReadHooks {
 public:
  virtual ~IBackReadHooks() = default;
  // CBackReadMgr::Update, paced by the loop's frame mode.
  virtual void Update(u32 flags, u32 frameMode) = 0;
};

// One pass of the window's message pump with the platform callbacks.
class IMessagePump {
 public:
  virtual ~IMessagePump() = default;
  virtual void PumpMessages() = 0;
};

// Pads and the input mapper.
class IFrameInput {
 public:
  virtual ~IFrameInput() = default;
  virtual void UpdatePads() = 0;
  virtual void MapInput(f32 frameMode) = 0;
};

// Progress data and the game resource cache, as far as the flow uses them.
class IFlowGameData {
 public:
  virtual ~IFlowGameData() = default;
  virtual void RaiseResourceReleaseLevel() = 0;
  virtual void LowerResourceReleaseLevel() = 0;
  // The game resource manager's 2-D hook; nothing while it does not exist.
  virtual void ResourceManagerDraw2D() = 0;
  // Adds the frame mode to the play time while the play-time switch is on.
  virtual void AddPlayTimeIfOn(u32 frameMode) = 0;
  // Row `index` of the gallery table; false when there is no such row.
  virtual bool GetGalleryEntry(u32 index, u16* kind, u16* parameter) = 0;
};

// What preparing a sequence needs beyond the progress data the sequence
// queue reads itself: the progress data's sequence records and globals and
// the battle-wide set-up (battle rules).
class ISequenceSetup {
 public:
  virtual ~ISequenceSetup() = default;
  // Whether sequence record `record` holds sequence `id`.
  virtual bool RecordHoldsSequence(i32 record, u32 id) = 0;
  // The battle-wide state for the sequence; the setting byte is the progress
  // data's, passed in and written back. False when the battle cannot be
  // prepared.
  [[nodiscard]] virtual bool SetupBattleState(u32 id, u32 a1, u8* setting, u32 parameter, u32 a4, u32 a5, u32 a6,
                                              u32 a7) = 0;
  virtual void SetProgressGlobals(u8 byte, u32 id, u16 extra) = 0;
  virtual void StoreSequenceRecord(i32 record, u8 chapter, u32 id) = 0;
  virtual void StoreSequenceRecordId(i32 record, u32 id) = 0;
};

struct S_FRAME_SERVICES {
  IFrameRecorder* recorder;
  IEngineFrame* engine;
  IRenderTargetPool* targetPool;
  IDisplayInfo* display;
  IFlowUiHooks* ui;
  IGameSoundHooks* sound;
  IOnlineHooks* online;
  IArchiveBatchHooks* archive;
  IBackReadHooks* backRead;
  IMessagePump* pump;
  IFrameInput* input;
  IFlowGameData* gameData;
  ISequenceSetup* sequenceSetup;
  IScreenOverlay* overlay;
  ICustomCharaFrame* customChara;
};

extern S_FRAME_SERVICES g_FrameServices;
