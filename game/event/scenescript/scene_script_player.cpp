/*
 * Plays one script at a time as a state machine driven by Update. Start loads and checks the
 * files, scans the commands for the persons they show and loads what those need. Begin sets it
 * running; Update then passes through page, pins, commands and closing, and calls End itself at
 * the finish. The runner reads its commands straight from the loaded file, so that file must stay
 * until the runner is reset. Start ends the previous script first, so one player can serve several
 * scripts in turn.
 */
#include "game/event/scenescript/scene_script_player.h"

#include <cassert>
#include <cstring>
#include <new>

#include "engine/core/memory.h"
#include "game/data/chara_rules.h"
#include "game/data/game_data_files.h"
#include "game/event/event_services.h"
#include "game/event/scene/event_sound_table.h"

CSceneScriptPlayer* CSceneScriptPlayer::s_instance = nullptr;

namespace {

constexpr u32 kPersonKindPlayable = 5, kPersonKindOther = 1;
constexpr u32 kPlayablePersonLimit = 72;
constexpr u32 kPictureSprites = 1;

}  // namespace

bool CSceneScriptPlayer::Create(const SSceneScriptHosts& hosts) {
  if (s_instance) return true;
  orgl::IMemoryAllocator* heap = GetGameDataMainHeap();
  if (!heap) return false;
  void* block = heap->AllocAligned(sizeof(CSceneScriptPlayer), alignof(CSceneScriptPlayer), &orgl::kAllocInfoGame);
  if (!block) return false;
  s_instance = new (block) CSceneScriptPlayer(heap, hosts);
  return true;
}

void CSceneScriptPlayer::Destroy() {
  CSceneScriptPlayer* player = s_instance;
  if (!player) return;
  s_instance = nullptr;
  // Read before the destructor runs, because the block must go back to the heap it came from and
  // the member is gone afterwards.
  orgl::IMemoryAllocator* heap = player->m_allocator;
  player->~CSceneScriptPlayer();
  heap->Free(player);
}

CSceneScriptPlayer::CSceneScriptPlayer(orgl::IMemoryAllocator* allocator, const SSceneScriptHosts& hosts)
    : m_allocator(allocator), m_host(hosts.host), m_view(hosts.view), m_music(hosts.music) {
  assert(m_host && m_view && m_music);
  m_pins.SetMapView(m_view);
  for (u16& p : m_portraits) p = kNoPerson;
  for (u16& p : m_locationPersons) p = kNoPerson;
  m_runner.Init(this);
}

CSceneScriptPlayer::~CSceneScriptPlayer() { End(); }

void CSceneScriptPlayer::ReleaseFile(void*& file) {
  if (file && m_scriptAllocator) m_scriptAllocator->Free(file);
  file = nullptr;
}

// A person already listed or a full list changes nothing. An id of 65535 equals an empty entry, so
// it stores nothing either.
void CSceneScriptPlayer::AddPerson(u32 id) {
  for (u16 p : m_portraits)
    if (p == id) return;
  for (u16& p : m_portraits) {
    if (p != kNoPerson) continue;
    p = static_cast<u16>(id);
    return;
  }
}

void CSceneScriptPlayer::AddLocationPerson(u32 id) {
  for (u16 p : m_locationPersons)
    if (p == id) return;
  for (u16& p : m_locationPersons) {
    if (p != kNoPerson) continue;
    p = static_cast<u16>(id);
    return;
  }
}

bool CSceneScriptPlayer::LoadLocationPictures() {
  S_UI_GROUP_FILE files[kLocationPersonCount];
  u32 n = 0;
  for (u16 person : m_locationPersons) {
    if (person == kNoPerson) continue;
    files[n].fileId = GetPersonAppearanceField(person, false) + kLocationPictureBase;
    files[n].spriteCount = kPictureSprites;
    files[n].compressed = 1;
    ++n;
  }
  if (n == 0) return true;
  if (!m_locationPictures.Load(files, n, nullptr) || !m_locationPictures.Poll()) {
    m_locationPictures.Unload();
    return false;
  }
  return true;
}

bool CSceneScriptPlayer::Start(u32 scriptNumber, u32 firstCameraFlag) {
  // What a previous script holds goes first.
  End();
  m_state = eIDLE;
  m_running = m_skipRequested = m_auto = 0;
  m_mayContinue = 1;
  for (u16& p : m_portraits) p = kNoPerson;
  for (u16& p : m_locationPersons) p = kNoPerson;
  // Set before the loads, because ReleaseFile frees through it when a later step fails and calls
  // End.
  m_scriptAllocator = m_allocator;

  IGameDataFileSource* source = GetGameDataFileSource();
  if (!source || !m_scriptAllocator) return false;
  u32 size = 0;
  // Nothing reads it; it is held like the script and never stops a start.
  m_sharedData = source->LoadLinkDataFile(kSceneSharedDataFile, m_allocator, &size, false);

  size = 0;
  m_scriptFile = source->LoadLinkDataFile(scriptNumber + kSceneScriptFileBase, m_scriptAllocator, &size, false);
  if (!m_scriptFile) {
    End();
    return false;
  }
  u32 count = 0;
  // count stays 0 in a file shorter than the header. The test below divides the space instead of
  // multiplying the count, so a huge count cannot wrap round and pass; its size check comes first
  // to keep the subtraction from going below zero.
  if (size >= kSceneScriptHeaderBytes) std::memcpy(&count, m_scriptFile, sizeof count);
  // The commands the count claims must lie inside the file.
  if (size < kSceneScriptHeaderBytes || count > (size - kSceneScriptHeaderBytes) / kSceneScriptCommandBytes) {
    End();
    return false;
  }

  m_runner.Init(this);
  m_runner.Load(static_cast<const u8*>(m_scriptFile) + kSceneScriptHeaderBytes, static_cast<i32>(count));
  // Fills m_portraits and m_locationPersons, so it must come after both were cleared and before
  // the pins, messages and pictures that are set up from them.
  m_runner.Prepare(firstCameraFlag);

  m_pins.Prepare(scriptNumber, m_portraits, kPortraitCount);
  m_message.Reset();

  // Person 3 gets kind 5, person 80 kind 1 and an empty entry kind 0; person 72, the limit itself,
  // is already kind 1.
  u32 kinds[kPortraitCount];
  for (u32 n = 0; n < kPortraitCount; ++n)
    kinds[n] = m_portraits[n] == kNoPerson             ? 0
               : m_portraits[n] < kPlayablePersonLimit ? kPersonKindPlayable
                                                       : kPersonKindOther;
  if (!m_message.Load(scriptNumber, m_portraits, kinds, kPortraitCount) || !LoadLocationPictures()) {
    End();
    return false;
  }
  m_message.CloseTextSide(false);
  m_message.SetAuto(m_auto != 0);
  m_view->SetScriptMode(2);
  return true;
}

// Does not ask whether Start succeeded: without a script the states still run as far as eRUN,
// which then closes.
void CSceneScriptPlayer::Begin() {
  m_running = 1;
  m_state = eWAIT_PAGE;
  if (IEventWarMapPages* pages = GetEventWarMapPages()) {
    if (pages->IsPageHidden()) {
      pages->OpenPage();
    } else {
      pages->ShowPage();
    }
  }
  ApplyFirstMapCamera(&m_runner);
}

void CSceneScriptPlayer::BeginClose() {
  m_pins.Close();
  m_message.CloseText();
  m_state = eCLOSE;
}

void CSceneScriptPlayer::Update(f32 seconds) {
  if (!m_running) return;
  m_pins.Update(seconds);
  m_message.Update(seconds);

  const u32 pressed = EventPressedButtons(0);
  const bool advance = (pressed & (EventDecideButtonMask() | kPadAdvance)) != 0;
  // Only noted here; eRUN acts on it, so a skip pressed while the page or the pins are still
  // opening takes effect later. The flag also limits the sound to one per started script.
  if ((pressed & kPadSkip) && !m_skipRequested) {
    m_skipRequested = 1;
    m_host->PlaySe(kSkipSe);
  }
  if (pressed & kPadAuto) {
    m_auto = m_auto ? 0 : 1;
    m_message.SetAuto(m_auto != 0);
  }

  // Ticks of 1/60 s in both frame modes.
  m_runner.TickWait(seconds * 60.0f);

  switch (m_state) {
    case eWAIT_PAGE: {
      IEventWarMapPages* pages = GetEventWarMapPages();
      if (!pages || !pages->IsPageOpening()) {
        m_pins.Open();
        m_state = eOPEN_PINS;
      }
      break;
    }
    case eOPEN_PINS:
      if (!m_pins.IsOpening()) m_state = eRUN;
      break;
    case eRUN:
      // A script that failed to start has nothing to run: it closes as an
      // ended one does, so the step that began it goes on.
      if (!m_scriptFile) {
        BeginClose();
        break;
      }
      {
        // Set again every frame, since a text command may have cleared it to make the script wait
        // for a press.
        if (m_auto) m_mayContinue = 1;
        u32 ended = 0;
        if (advance && m_message.IsTextOpen() && m_message.IsRevealing()) {
          m_message.RevealAll();
          m_runner.ClearWait();
        } else if (advance) {
          // Must be read before ClearWait. Cutting a wait short is silent; any other advance that
          // runs commands plays the sound.
          const bool waited = m_runner.IsWaiting();
          m_message.RevealAll();
          m_runner.ClearWait();
          ended = ExecSceneScriptCommand(&m_runner);
          if (!waited) m_host->PlaySe(kAdvanceSe);
        } else if (!m_message.IsBusy() && !m_runner.IsWaiting() && m_mayContinue) {
          ended = ExecSceneScriptCommand(&m_runner);
        }
        if (m_skipRequested || ended) BeginClose();
      }
      break;
    case eCLOSE:
      if (m_pins.AllHidden() && m_message.IsTextClosed()) {
        m_running = 0;
        End();
        m_state = eFINISHED;
      }
      break;
    default:
      break;
  }
}

void CSceneScriptPlayer::Draw() {
  if (!m_running) return;
  m_pins.Draw();
  m_message.Draw();
}

// The runner is reset before the script file is freed, because it points into that memory.
// Released files become null, so a second call frees nothing twice. m_state is left for the caller
// to set.
void CSceneScriptPlayer::End() {
  m_view->SetScriptMode(0);
  m_locationPictures.Unload();
  m_message.Term();
  m_pins.Term();
  m_runner.Reset();
  ReleaseFile(m_scriptFile);
  ReleaseFile(m_sharedData);
}

bool RunSceneScriptStep(ESceneScriptCall call, u32 script, f32 seconds, const SSceneScriptHosts& hosts) {
  // Read before kLoad may create the player, so that case has to call Get again. In kLeave only
  // its null test is used after Destroy.
  CSceneScriptPlayer* player = CSceneScriptPlayer::Get();
  switch (call) {
    case ESceneScriptCall::kLoad:
      if (!CSceneScriptPlayer::Create(hosts)) return false;
      if (script == kNoSceneScript) return true;
      return CSceneScriptPlayer::Get()->Start(script, 0);
    case ESceneScriptCall::kStart:
      return player && player->Start(script, 1);
    case ESceneScriptCall::kBegin:
      if (player) player->Begin();
      return player != nullptr;
    case ESceneScriptCall::kUpdate:
    {
      if (!player) return false;
      // Update ends the script itself when running drops to 0.
      player->Update(seconds);
      return player->IsRunning();
    }
    case ESceneScriptCall::kDraw:
      if (player) player->Draw();
      return player != nullptr;
    case ESceneScriptCall::kLeave:
      if (player) player->End();
      CSceneScriptPlayer::Destroy();
      return player != nullptr;
  }
  return false;
}
