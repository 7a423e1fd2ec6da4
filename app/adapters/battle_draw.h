#pragma once
// The 3-D frame of the battle and of the field: while no action camera
// shows, the first view's picture through the post effects to the screen
// (the field adds the renderer's overlay pass under the forced-event flag);
// while one shows, each cut-in drawn through its own camera into the frame
// target, which then goes to the screen (the field renders every playing
// camera and clears depth once more for the first one after the passes).

namespace adapters {

// Nothing without a renderer, a scene root or the battle's first view.
void DrawBattle3D(bool field);

}  // namespace adapters
