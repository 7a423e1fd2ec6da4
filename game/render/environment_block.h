#pragma once
// The size of a scene view's environment block, shared by the cut-in
// cameras and the post effects that read it.
#include "platform/types.h"

// Floats of a scene view's environment block.
constexpr u32 kEnvironmentBlockFloats = 597;
