// Whether what the view shows changed since its last frame. The view is drawn on demand:
// change paths ask for a redraw (PostViewRedisplay, the seam's RequestViewRedraw, every
// buffer upload), and after each batch of events the shell compares a cheap signature of
// what is shown with the one of the last frame, so a change whose code asked for nothing
// is still drawn. At rest nothing is drawn; a pass that only turns the info cube reads none
// of the model's arrays.
#pragma once

#include <cstdint>

// A hash of what the view shows but the contents of the model's arrays: camera, render flags
// and toggles, counts, the arrays' addresses, status text and busy flags, colours, sizes,
// lights, shader, textures, planes, picks, CNC cutters and scan flags, and the view's size.
std::uint64_t SceneSignature();
// A hash of the model's arrays, sampled, while the model is drawn and no long command is at
// work (a constant otherwise).
std::uint64_t ModelContentsSignature();
// Called at the end of every frame that drew the scene: what that frame showed.
void NoteViewFrameDrawn();
// Called when the info cube was drawn over the kept scene: its turn, and the scene (what the
// kept one shows) without reading the model.
void NoteInfoCubeDrawn();
// What changed since the last frame: nothing, only the info cube's turn, or the scene. The
// model's arrays are read only when readModel is set.
enum class ViewChange { Nothing, InfoCube, Scene };
ViewChange ViewChangeSinceLastFrame(bool readModel = true);

// Frames the view has drawn since start (DisplayScene calls and turns of the info cube).
extern long long gViewFramesDrawn;
// Of those, the frames that drew the scene itself rather than the info cube over the kept one.
extern long long gViewScenesDrawn;
// Times a signature read the contents of the model's arrays.
extern long long gModelArrayReads;
