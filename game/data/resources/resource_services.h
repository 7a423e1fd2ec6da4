#pragma once
// What the resource caches and loaders call in other subsystems. The
// composition root (app/composition_root.cpp) fills each entry whose
// provider is in the build; a null entry means the build has none and the
// caller uses the stated default. Tests install fakes.
#include "engine/core/memory.h"
#include "platform/types.h"

namespace orgl {
class CScene;
}

// The battle world's motion-flag table (128-byte rows).
class IMotionFlagRows {
 public:
  virtual ~IMotionFlagRows() = default;
  // Byte `byte` counted from the start of row `row`; 0 outside the table.
  virtual u8 GetMotionFlagByte(u32 row, u32 byte) = 0;
};

// The event scenes' texture switch.
class IEventSceneTextureSwitch {
 public:
  virtual ~IEventSceneTextureSwitch() = default;
  virtual bool IsTextureSwitchOn() = 0;
};

// The render setup object of the battle presentation.
class IResourceRenderSetup {
 public:
  virtual ~IResourceRenderSetup() = default;
  // The scene the models register with; null while there is none.
  virtual orgl::CScene* GetScene() = 0;
};

// The extra-content list.
class IExtraContentSource {
 public:
  virtual ~IExtraContentSource() = default;
  virtual bool HasEntry(u32 kind, u32 index) = 0;
  // The entry's stored bytes whole in a new block of `allocator`; null when
  // the entry is absent or cannot be read.
  [[nodiscard]] virtual void* ReadEntry(u32 kind, u32 index, orgl::IMemoryAllocator* allocator, u64* size) = 0;
};

struct S_RESOURCE_SERVICES {
  IMotionFlagRows* motionFlags = nullptr;         // none: every flag byte 0
  IEventSceneTextureSwitch* eventScene = nullptr;  // none: the switch is off
  IResourceRenderSetup* renderSetup = nullptr;     // none: no scene
  IExtraContentSource* extraContent = nullptr;     // none: no extra content
};
extern S_RESOURCE_SERVICES g_ResourceServices;

// The render setup's scene, or null.
orgl::CScene* GetResourceScene();

// The extra-content list of the engine (orgl::g_pDlcArchiveList) as a
// source; answers "absent" while the list does not exist.
IExtraContentSource* GetEngineExtraContentSource();
