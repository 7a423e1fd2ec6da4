#pragma once
// Which characters of a scene are shown as figure planes (flat cut-outs
// instead of their models): at most kPlanes figures at a time, each counted
// by its uses. The least the event and talk scenes need of it; the planes'
// drawing comes with the figure-beam pool. One exists at a time
// (CFigurePlaneManager::Get), made on the main heap.
#include "platform/types.h"

class CFigurePlaneManager {
 public:
  static constexpr u32 kPlanes = 16;

  struct Figure {
    u32 kind = 0;
    u32 model = 0;
    u32 variant = 0;
    u8 byte = 0;
    bool operator==(const Figure&) const = default;
  };

  // True when it exists or was made; false when the main heap is full.
  [[nodiscard]] static bool Create();
  static void Destroy();
  static CFigurePlaneManager* Get();

  // Granted when the figure holds a plane already (one more use) or a plane
  // is free; false when every plane is held by other figures.
  [[nodiscard]] bool Request(const Figure& figure);
  // One use of the figure less; its plane is free again when none is left.
  void Release(const Figure& figure);
  // Every plane free.
  void ReleaseUse();
  // 1 while a plane is held, else 0.
  u32 GetQueryWord() const;
  u32 GetUses(const Figure& figure) const;

 private:
  struct Plane {
    Figure figure;
    u32 uses = 0;
  };
  Plane* Find(const Figure& figure);
  Plane m_planes[kPlanes];
};
