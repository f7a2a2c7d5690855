// The phase viewers of "Display and Save Phases": one image window per map, titled
// "<map> - ORVScanner Image Viewer"; showing a map again replaces the picture in the
// same window.
#pragma once

#include "scan/PhasePictures.h"

// Nothing when the map is absent.
void ShowPhasePicture(PhasePicture which);
void ShowObjectColorMap();
void ShowWrappedObjectPhase();
void ShowWrappedReferencePhase();
void ShowUnwrappedObjectPhase();
void ShowUnwrappedReferencePhase();
void ShowDepthMap();
// The viewer window of a map when it has been shown (for tests), else null.
class Fl_Double_Window;
Fl_Double_Window* PhaseViewerWindowOf(PhasePicture which);
