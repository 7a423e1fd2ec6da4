#pragma once
// The scene root's words that switch the renderer's optional passes on and
// off; the renderer keeps a pointer to them and reads them every frame.
#include "platform/types.h"

enum ERenderSwitch : u32 {
  eSWITCH_REVERSED_DEPTH = 2,
  eSWITCH_LIGHT_VOLUME = 3,     // reflective shadow maps and the light volume in the pre-passes
  eSWITCH_CLUSTER_LIGHTS = 4,
  eSWITCH_DEFERRED_DECALS = 5,
  eSWITCH_AMBIENT_OCCLUSION = 7,
  eSWITCH_REFLECTION = 8,
  eSWITCH_SCREEN_REFLECTION = 9,
  eSWITCH_PROPAGATION = 10,     // also: shadow-mask variant with shadow maps only
  eSWITCH_VOLUMETRIC_FOG = 11,
  eSWITCH_COMPOSITE = 12,
  eSWITCH_MASK_TARGET0 = 13,
  eSWITCH_SECOND_GEOMETRY = 14,
  eSWITCH_RIPPLES = 15,
  eSWITCH_SNOW_COVER = 16,
  eSWITCH_CLEAR_GBUFFER = 17,   // frame-begin clear mask 62 instead of 60
  eSWITCH_CLEAR_COLOUR = 18,    // colour the G-buffer is cleared to
  eSWITCH_WORDS = 19,
};

struct RenderSwitches {
  u32 words[eSWITCH_WORDS] = {0, 0, 0, 0, 1, 1, 0, 1, 1, 1, 0, 0, 0, 1, 1, 0, 0, 0, 0};
};
