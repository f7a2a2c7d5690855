// The pattern window that the projector shows, the imports of pattern sets into it and
// the GUI side of the sequence collection. GUI thread.
#pragma once

#include <string>

class Fl_Widget;
class Fl_Box;
class Fl_Double_Window;
class Fl_RGB_Image;

extern Fl_RGB_Image* gProjectedPatterns[7];
extern Fl_Double_Window* gPatternWindow;
extern Fl_Box* gPatternBox;

// "  3-Step" .. "  7-Step" of the phase-step choice.
void ImportPatterns3(Fl_Widget*, void*);
void ImportPatterns4(Fl_Widget*, void*);
void ImportPatterns5(Fl_Widget*, void*);
void ImportPatterns7(Fl_Widget*, void*);
// The pattern file at path through the picture reader, as the pattern window draws it: the pixels
// FLTK's own readers gave a whole BMP, PNG or JPEG file (grey, colour or colour with alpha; of 16
// bits the high byte, as FLTK's PNG reader keeps; no turn by an orientation tag). Null when the
// reader gives no picture (*refusal then its reason, if it gave one; kPictureShortOfMemoryText
// short of memory for the picture or its copy) or one of other channels or depths. The caller
// owns the image.
Fl_RGB_Image* ReadPatternImage(const std::string& path, std::string* refusal);
// The import after the file dialog: loads the set of chosenPath; false, with no window and the
// patterns as they were, when a file is missing (the warning of its count and the set's
// extension) or cannot be read (a warning naming it, with the reader's reason).
bool ImportPatternSet(int steps, const char* chosenPath, bool png);
void CreatePatternWindow(int w, int h);
void DestroyPatterns(Fl_Widget* = nullptr, void* = nullptr);
void ReleaseProjectedPatterns();
void OnEnableRealTimeScanning(Fl_Widget* button, void*);
void RequestSavePhaseImages(Fl_Widget*, void*);
void OnDelayChanged(Fl_Widget* spinner, void*);
// The capture thread's pattern changes and completed sequences reach the GUI thread.
void InstallSequencePosters();
// Capture thread: posts a message the GUI thread must get, waiting for room in the toolkit's
// queue while the capture runs; false (nothing posted) once it has stopped.
bool AwakeWhileCapturing(void (*handler)(void*), void* data);
