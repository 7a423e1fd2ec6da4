#pragma once
// The custom characters' texture compositor: a custom character's body,
// face and part textures are composed at run time from the texture sets of
// its parts and two tone layers into render targets owned here, for up to 16
// registered records at once. Each record has four target sets: A (five
// 1,024 x 512 targets), B (four 128 x 128 and five 512 x 128), C (five
// 256 x 256) and D (five 512 x 128), composed in modes 0-3. Requests are
// composed at once or queued; the frame renderer works off queued requests,
// one character a frame. Main thread only.
#include "engine/gfx/tex_context.h"
#include "game/render/custom_chara.h"

constexpr u32 kCompositorSlots = 16;
constexpr u32 kCompositorSets = 4;
constexpr u32 kCompositorMaxTargets = 9;
constexpr u32 kCompositorMaxLayers = 8;
constexpr u32 kNoComposeMode = 12;

// What the compositor calls outside the engine; the composition root fills it.
struct S_CUSTOM_CHARA_COMPOSITOR_SERVICES {
  // The game resource manager's readiness of a character's resources; null
  // while there is no resource manager (everything counts as ready).
  bool (*isCharacterReady)(const SCustomChara* record);
  // Binds shared 2-D pixel shader `index` (0-2); null: none loaded.
  void (*bindShared2DPixelShader)(u32 index);
};
void SetCustomCharaCompositorServices(const S_CUSTOM_CHARA_COMPOSITOR_SERVICES& services);

class CCustomCharaCompositor {
 public:
  struct SRequest {
    const SCustomChara* owner;  // null: none
    u32 mode;                   // kNoComposeMode: none
    orgl::CDX11TexContext* base;
    orgl::CDX11TexContext* tone1;
    orgl::CDX11TexContext* tone2;
    orgl::CDX11TexContext* layers[kCompositorMaxLayers];
    u32 layerCount;
  };
  struct SSlot {
    const SCustomChara* owner;
    u32 count;
    orgl::CDX11TexContext* sets[kCompositorSets];
    // Each set's targets in drawing order (A, C, D: t1-t5; B: p1, p2, q1,
    // q2, w1-w5).
    orgl::CDX11Texture* targets[kCompositorSets][kCompositorMaxTargets];
    SRequest pending[kCompositorSets];
  };

  orgl::IMemoryAllocator* allocator = nullptr;
  bool hold = false;  // set around the re-creation of a custom character's visual
  SSlot slots[kCompositorSlots] = {};
};

extern CCustomCharaCompositor* g_pCustomCharaCompositor;

// Makes every target and context (the game's main heap when `allocator` is
// null); null when any cannot be had.
CCustomCharaCompositor* CreateCustomCharaCompositor(orgl::IMemoryAllocator* allocator);
CCustomCharaCompositor* GetCustomCharaCompositor();
void DestroyCustomCharaCompositor();

void RegisterCustomChara(CCustomCharaCompositor* compositor, const SCustomChara* record);
void UnregisterCustomChara(CCustomCharaCompositor* compositor, const SCustomChara* record);
bool IsCustomCharaRegistered(CCustomCharaCompositor* compositor, const SCustomChara* record);
// The context of set 0-3 of the record's slot; null when not registered.
orgl::CDX11TexContext* GetCustomCharaTexture(CCustomCharaCompositor* compositor, const SCustomChara* record, u32 set);

void ComposeCustomCharaNow(CCustomCharaCompositor* compositor, const SCustomChara* record, u32 set,
                           orgl::CDX11TexContext* base, orgl::CDX11TexContext* tone1, orgl::CDX11TexContext* tone2,
                           orgl::CDX11TexContext* const* layers, u32 layerCount);
// Replaces the set's pending request.
void QueueCustomCharaCompose(CCustomCharaCompositor* compositor, const SCustomChara* record, u32 set,
                             orgl::CDX11TexContext* base, orgl::CDX11TexContext* tone1,
                             orgl::CDX11TexContext* tone2, orgl::CDX11TexContext* const* layers, u32 layerCount);
// Once a frame, after the frame has begun: composes the pending requests of
// the first slot that has any.
void UpdateCustomCharaCompositor(CCustomCharaCompositor* compositor);
