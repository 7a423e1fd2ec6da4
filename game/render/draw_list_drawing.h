#pragma once
// The shared drawing loop of the model draw lists: a closed list's entries
// are walked in runs of one shader; a shader is begun only when it is not
// the scene's current one, so runs of one shader across ranges (and the
// opaque and translucent range of one draw) bind it once. The caller ends
// the scene's current shader after its last range.
#include "game/render/model_draw_list.h"

namespace orgl {
class CScene;
class CShader;
}  // namespace orgl

// What the loops hand to the part drawer; the caches are the part
// drawer's and are reset at the start of every run.
struct SDrawContext {
  const orgl::S_MODEL_MESH* part = nullptr;
  const SDrawMesh* mesh = nullptr;
  const SDrawInstance* record = nullptr;
  const SDrawInstance* previousRecord = nullptr;
  const void* paletteSource = nullptr;
  const void* colourControllerSource = nullptr;
  u64 transformBlockKey = 0;
  u64 transformBlockSource = 0;
  orgl::CShader* lastShader = nullptr;
  i32 transformBlockCount = -1;
  u32 passKind = 0;  // 0 opaque, 1 translucent
  u32 savedCull = 0;  // the context's cull mode when the loop started
  u32 colourController[5] = {};
};

// The part drawers by part kind; null draws nothing. The composition root
// fills them with the mesh-part drawers (DefaultDrawListPartSeams:
// DrawMaterialMeshPart, DrawMeshPart); tests put in their own to watch what
// the loops hand over.
struct SDrawListPartSeams {
  // Kind-1 parts (draw) and kinds 0 and 2.
  void (*drawMaterialPart)(SDrawContext* context, orgl::CShader* shader) = nullptr;
  void (*drawPart)(SDrawContext* context, orgl::CShader* shader) = nullptr;
  // A kind-1 part's material constants, loaded before its draw.
  void (*loadMaterialConstants)(SDrawContext* context, orgl::CShader* shader) = nullptr;
};
// The mesh-part drawers and the material-constant load.
SDrawListPartSeams DefaultDrawListPartSeams();
extern SDrawListPartSeams g_DrawListPartSeams;

// The scene root's material-remap switch (the lists put their remapMode
// in it while they draw) and the render system whose material table B
// remaps material ids under switch 1 and whose shader flag 1 (the
// subsurface-transmit shaders) adds 128 to a colour-controlled mesh's
// stencil reference (no render system: neither). The scene root sets the
// render system while it lives.
class CRenderSystem;
struct SDrawListSceneRoot {
  u32 materialRemap = 0;
  const CRenderSystem* renderSystem = nullptr;
};
extern SDrawListSceneRoot g_DrawListSceneRoot;

// Scene shader table lookups; null when the slot is out of the table or empty.
// At stride 1 a mesh whose flag word has bit 0 names material ids as part
// slots: under remap switch 1 the id goes through material table B
// (column 0), else it is the table index; the slot offset is not added.
orgl::CShader* GetEntryShader(const orgl::CScene* scene, const SDrawEntry& entry);
// The alternate table has no extra entry: a scene drawing everything with
// its extra entry (stride 0) has no alternate shader.
orgl::CShader* GetEntryAlternateShader(const orgl::CScene* scene, const SDrawEntry& entry);

// Per entry before its draw: unless the scene holds its environment fixed,
// the mesh's light set (the scene's own without one); unless it holds the
// colour fixed, the material colour (white without one); unless it holds
// the environment fixed, fog (wanted without kDrawNoFog when the scene has
// fog) and the sample mode (kDrawSampleModeMask), each applied only when it
// changes; then the cull mode: none with kDrawNoCullPass0 in pass kind 0 or
// kDrawNoCullPass1 in pass kind 1, else the part's cull
// byte, or the saved mode when that is 0.
void ApplyDrawItemSettings(orgl::CScene* scene, const SDrawEntry& entry, SDrawContext* context);

// Fills the context with the entry and hands it to the part drawer of its
// part kind (1 material parts, their material constants loaded first; 0
// and 2 plain parts; others nothing).
void DrawListEntry(const SDrawEntry& entry, SDrawContext* context, orgl::CShader* shader);

void DrawListEntries(orgl::CScene* scene, u32 count, const SDrawEntry* first, SDrawContext* context);
void DrawListEntriesAlternate(orgl::CScene* scene, u32 count, const SDrawEntry* first, SDrawContext* context);

// The opaque and translucent draw ranges of a closed list, clipped to its totals.
struct SDrawRange {
  const SDrawEntry* first;
  u32 count;
};
SDrawRange OpaqueRange(const CModelDrawList& list);
SDrawRange TranslucentRange(const CModelDrawList& list);

// Ends the scene's current shader and forgets it (after a draw operation's last range).
void EndSceneShader(orgl::CScene* scene);
