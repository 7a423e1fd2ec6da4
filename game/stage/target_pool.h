#pragma once
// The render-target pool as its borrowers see it: the stage's sky borrows
// its targets through it, the frame loop its letterbox target. Declared
// here, below the render folder that owns the pool, so that the stage takes
// it from its host without reaching app/; the composition root hands the
// scene root's pool over (the frame services' `targetPool`).
#include "platform/types.h"

// A render target of the pool, opaque to its borrowers.
using FlowRenderTarget = void*;

class IRenderTargetPool {
 public:
  virtual ~IRenderTargetPool() = default;
  virtual FlowRenderTarget Acquire(u32 id) = 0;  // null when none is free
  virtual void Release(FlowRenderTarget target) = 0;
};
