/*
 * Shows one map of a scan as an 8-bit picture in its own image window, one window per PhasePicture
 * kept in a static table. The first showing, or one after the window is gone, builds the window;
 * later showings put the new picture in the same window and bring it to the front.
 */
#include "scan/PhaseViewerWindow.h"

#include <memory>
#include <string>

#include <FL/Fl_Double_Window.H>

#include "app/widgets/ImageBox.h"

namespace {

// The title lives beside the box that was built with its c_str().
struct Viewer {
  std::string title;
  std::unique_ptr<VelApp::ImageBox> box;
};

// Indexed by the PhasePicture value, one viewer per picture.
Viewer gViewers[kPhasePictureCount];

}  // namespace

void ShowPhasePicture(PhasePicture which) {
  cv::Mat picture;
  // A picture MakePhasePicture cannot make leaves any open window as it is.
  if (!MakePhasePicture(which, 255.0, picture)) return;
  cv::Mat eightBit;
  // Three-channel pictures keep their colours; all others become single-channel.
  picture.convertTo(eightBit, picture.channels() == 3 ? CV_8UC3 : CV_8UC1);
  Viewer& v = gViewers[static_cast<int>(which)];
  // A new box is built when there is none yet or when isWin reports false for it.
  if (!v.box || !v.box->isWin()) {
    v.title = std::string(PhasePictureTitle(which)) + " - ORVScanner Image Viewer";
    // The window is 20 pixels wider and taller than the picture.
    v.box = std::make_unique<VelApp::ImageBox>(200, 100, eightBit.cols + 20, eightBit.rows + 20, v.title.c_str());
  }
  v.box->SetWinPosition(200, 100);
  v.box->Show();
  v.box->SetImage(eightBit);
  v.box->GetWin()->show();  // to the front
}

void ShowObjectColorMap() { ShowPhasePicture(PhasePicture::ColorMap); }
void ShowWrappedObjectPhase() { ShowPhasePicture(PhasePicture::WrappedObject); }
void ShowWrappedReferencePhase() { ShowPhasePicture(PhasePicture::WrappedReference); }
void ShowUnwrappedObjectPhase() { ShowPhasePicture(PhasePicture::UnwrappedObject); }
void ShowUnwrappedReferencePhase() { ShowPhasePicture(PhasePicture::UnwrappedReference); }
void ShowDepthMap() { ShowPhasePicture(PhasePicture::Depth); }

Fl_Double_Window* PhaseViewerWindowOf(PhasePicture which) {
  const Viewer& v = gViewers[static_cast<int>(which)];
  // Null until the picture has been shown once.
  return v.box ? v.box->GetWin() : nullptr;
}
