// The "360 Scanning" controls of the scanning module window.
#pragma once

class Fl_Widget;

void ToggleMultiPatches(Fl_Widget* button, void*);
void ToggleAlignPatches(Fl_Widget* button, void*);
void ToggleOptimizedAlign(Fl_Widget* button, void*);
void SetAlignRadius(Fl_Widget* spinner, void*);
void SetAlignIterations(Fl_Widget* spinner, void*);
void RunScanButton(Fl_Widget*, void*);
void RemoveLastPatchButton(Fl_Widget*, void*);
