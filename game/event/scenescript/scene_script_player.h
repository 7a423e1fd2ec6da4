#pragma once
// CSceneScriptPlayer: plays 2-D scene scripts over the war map during the
// battle-entry sequence. One exists at a time (the singleton, main heap);
// the sequence's flow state makes it, starts and begins scripts, updates
// and draws it every frame, ends it when it stops running and destroys it
// when it leaves (RunSceneScriptStep holds that order). Main thread only.
//
// Playback: idle after Start (5); Begin waits for the war-map page (0),
// opens the pin layer (1), runs commands (2), closes pins and text (3)
// and finishes (4). The player advances on decide or 0x40, skips on 0x800
// and toggles auto on 0x1 of pad 1's pressed word.
#include "game/event/scenescript/scene_pin_layer.h"
#include "game/event/scenescript/scene_player_message.h"
#include "game/event/scenescript/scene_script.h"
#include "game/event/scenescript/scene_script_hosts.h"

namespace orgl {
class IMemoryAllocator;
}
class IEventMusicPlayer;

// What a player shows through and plays music on; none may be null. The
// program's are GetGameSceneScriptHost, GetGameSceneMapView and
// GetGameMusicPlayer, passed by the composition root.
struct SSceneScriptHosts {
  ISceneScriptHost* host = nullptr;
  ISceneMapView* view = nullptr;
  IEventMusicPlayer* music = nullptr;
};

class CSceneScriptPlayer {
 public:
  enum EState : u32 { eWAIT_PAGE = 0, eOPEN_PINS = 1, eRUN = 2, eCLOSE = 3, eFINISHED = 4, eIDLE = 5 };
  static constexpr u32 kPortraitCount = 20;
  static constexpr u32 kLocationPersonCount = 2;
  static constexpr u16 kNoPerson = 65535;
  static constexpr u32 kLocationPictureBase = 16066;
  static constexpr u32 kAdvanceSe = 0, kSkipSe = 1;
  static constexpr u32 kPadAuto = 0x1, kPadAdvance = 0x40, kPadSkip = 0x800;

  // True at once when one exists; false when the main heap is exhausted.
  [[nodiscard]] static bool Create(const SSceneScriptHosts& hosts);
  static void Destroy();
  static CSceneScriptPlayer* Get() { return s_instance; }

  CSceneScriptPlayer(orgl::IMemoryAllocator* allocator, const SSceneScriptHosts& hosts);
  ~CSceneScriptPlayer();
  CSceneScriptPlayer(const CSceneScriptPlayer&) = delete;
  CSceneScriptPlayer& operator=(const CSceneScriptPlayer&) = delete;

  // Loads script `scriptNumber` and what it shows; false (idle, not
  // running) when the script, its messages, sheets or pictures cannot be had.
  [[nodiscard]] bool Start(u32 scriptNumber, u32 firstCameraFlag);
  void Begin();
  void Update(f32 seconds);
  void Draw();
  // Everything of the script released; harmless when repeated.
  void End();

  void AddPerson(u32 id);
  void AddLocationPerson(u32 id);

  // ---- what the runner's commands use
  void SetMayContinue(bool on) { m_mayContinue = on ? 1 : 0; }
  bool MayContinue() const { return m_mayContinue != 0; }
  ISceneScriptHost& Host() { return *m_host; }
  ISceneMapView& MapView() { return *m_view; }
  IEventMusicPlayer& Music() { return *m_music; }

  u32 GetState() const { return m_state; }
  bool IsRunning() const { return m_running != 0; }
  bool IsAuto() const { return m_auto != 0; }
  bool IsSkipRequested() const { return m_skipRequested != 0; }
  bool HasScript() const { return m_scriptFile != nullptr; }
  bool HasSharedData() const { return m_sharedData != nullptr; }
  const u16* GetPortraits() const { return m_portraits; }
  const u16* GetLocationPersons() const { return m_locationPersons; }
  SceneScriptRunner& GetRunner() { return m_runner; }
  CScenePlayerMessage& GetMessage() { return m_message; }
  CScenePinLayer& GetPinLayer() { return m_pins; }
  CUiResourceGroup& GetLocationPictures() { return m_locationPictures; }

 private:
  static CSceneScriptPlayer* s_instance;

  void ReleaseFile(void*& file);
  [[nodiscard]] bool LoadLocationPictures();
  void UpdateRun();
  void BeginClose();

  orgl::IMemoryAllocator* m_allocator;
  orgl::IMemoryAllocator* m_scriptAllocator = nullptr;
  void* m_scriptFile = nullptr;
  void* m_sharedData = nullptr;  // file 16016: held while a script is started, not read
  SceneScriptRunner m_runner;
  CScenePlayerMessage m_message;
  CScenePinLayer m_pins;
  CUiResourceGroup m_locationPictures;
  u32 m_state = eIDLE;
  u32 m_running = 0;
  u32 m_skipRequested = 0;
  u32 m_auto = 0;
  u32 m_mayContinue = 1;
  u16 m_portraits[kPortraitCount];
  u16 m_locationPersons[kLocationPersonCount];
  ISceneScriptHost* m_host;
  ISceneMapView* m_view;
  IEventMusicPlayer* m_music;
};

// The calling order of the battle-entry sequence's flow state.
enum class ESceneScriptCall : u32 {
  kLoad,    // Create, then Start(script, 0) unless script is kNoSceneScript
  kStart,   // Start(script, 1): another step asks for a script
  kBegin,   // Begin
  kUpdate,  // Update(seconds); End once running has become 0
  kDraw,    // Draw (the 2-D pass)
  kLeave,   // End and Destroy
};
inline constexpr u32 kNoSceneScript = 0xFFFFFFFF;

// One call of that order. kLoad, kStart: whether the player exists and
// the script started (kLoad without a script: whether it exists); kUpdate:
// whether the script still runs; the others: whether a player exists.
bool RunSceneScriptStep(ESceneScriptCall call, u32 script, f32 seconds, const SSceneScriptHosts& hosts);
