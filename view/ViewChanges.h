// Whether what the view shows changed since its last frame. The view is drawn on demand:
// change paths ask for a redraw (PostViewRedisplay, the seam's RequestViewRedraw, every
// buffer upload), and after each batch of events the shell compares a cheap signature of
// what is shown with the one of the last frame, so a change whose code asked for nothing
// is still drawn. At rest nothing is drawn.
#pragma once

#include <cstdint>

// A hash of what the view shows: camera, render flags and toggles, counts, the model's
// arrays (their addresses and sampled contents while the model is drawn), status text and
// busy flags, colours, sizes, lights, shader, textures, planes, picks, CNC cutters and scan
// flags, and the view's size.
std::uint64_t CurrentViewSignature();
// The same without the info cube's turn: what the scene under the cube shows.
std::uint64_t SceneSignature();
// Called at the end of every frame: the signature of what that frame showed.
void NoteViewFrameDrawn();
// True when the signature differs from the one of the last frame drawn.
bool ViewChangedSinceLastFrame();
// What changed since the last frame: nothing, only the info cube's turn, or the scene.
enum class ViewChange { Nothing, InfoCube, Scene };
ViewChange ViewChangeSinceLastFrame();

// Frames the view has drawn since start (DisplayScene calls).
extern long long gViewFramesDrawn;
// Of those, the frames that drew the scene itself rather than the info cube over the kept one.
extern long long gViewScenesDrawn;
