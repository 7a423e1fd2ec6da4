#pragma once
// The post-effect control's ties to the application frame: the settings and
// the render size it reads, and the render-target pool, which the frame
// services lend from whenever the scene root has built one.

// While the graphics device lives: installed after its creation, removed
// (the pool destroyed) before it goes.
void InstallPostEffectServices();
void RemovePostEffectServices();
