// A camera for the live scanning tests that sees what the projector shows on a known
// object: the capture thread reads it like a real camera, and each frame is rendered
// from the picture the projector shows at that moment, so the frames follow the pattern
// sequence whatever its timing (an AVI cannot follow a collection that restarts).
//
// The rig, in the scanner's millimetres:
// - an orthographic camera looking down the z axis: pixel (column c, row r counted from
//   the bottom) sees the scene point (c * mmPerColumn, r * mmPerRow, z);
// - a collimated projector tilted in the x-z plane: the point p is lit by the picture
//   column u = pitch * (cyclesPerMmX * p.x + cyclesPerMmZ * p.z + phaseOffset), and by the
//   picture row of the camera row, so vertical fringes of `pitch` picture pixels per
//   cycle put the phase cyclesPerMmX x + cyclesPerMmZ z on the scene (the model of both
//   phase-to-3D conversions: a carrier along x plus a height term);
// - a backdrop plane z = 0 and an object made of ellipsoids that a turntable turns about
//   a vertical (y-parallel) axis; lighting is Lambertian from the projector with cast
//   shadows.
#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

namespace turntable {

struct Ellipsoid {
  cv::Vec3d centre{0, 0, 0};    // at turn 0
  cv::Vec3d semiAxes{1, 1, 1};
  cv::Matx33d axes = cv::Matx33d::eye();  // columns: directions of the semi-axes
  cv::Vec3d albedo{0.8, 0.8, 0.8};        // blue, green, red
};

struct Rig {
  int width = 320, height = 240;
  double mmPerColumn = 1.0, mmPerRow = 1.0;
  double cyclesPerMmX = 0.1, cyclesPerMmZ = 0.02, phaseOffset = 1.5;
  double pitch = 16.0;           // picture pixels per fringe cycle
  double ambient = 6.0;          // grey level of a surface the projector does not light
  double backdropAlbedo = 0.02;  // black velvet; a reference plane is white
  cv::Vec3d turntableAxis{0, 0, 0};  // a point of the vertical axis (its y does not matter)
  std::vector<Ellipsoid> object;     // their union
};

// The rotation of a turn about the vertical axis by `degrees` (x toward -z for positive turns).
cv::Matx33d TurnAboutY(double degrees);
// A rotation about x, then y, then z (degrees), for tilting the object's axes.
cv::Matx33d Rotation(double xDegrees, double yDegrees, double zDegrees);

// The scene without threads: what the camera sees under a projected picture.
class Scene {
 public:
  Scene(const Rig& rig, bool objectPresent, double turnDegrees)
      : rig_(rig), present_(objectPresent), turn_(turnDegrees) {}
  // The camera frame (8-bit BGR, rig size) under the projected picture (8-bit grey, any
  // size; empty = a white picture; the projector lights nothing outside it).
  cv::Mat Render(const cv::Mat& picture) const;
  // The point camera pixel (column, image row from the top) sees: on a part of the object
  // (set into *part when asked) or on the backdrop (*part null).
  cv::Vec3d SurfacePoint(int column, int imageRow, const Ellipsoid** part) const;
  // Distance of a point to the object's surface at this turn (exact closest points on
  // the ellipsoids; where they overlap, the nearest one).
  double DistanceToObject(const cv::Vec3d& p) const;
  // The same with the backdrop plane z = 0 as part of the surface.
  double DistanceToSurface(const cv::Vec3d& p) const { return std::min(DistanceToObject(p), std::abs(p[2])); }
  // The unit outward normal of the nearest ellipsoid at p (its surface normal for a point
  // on it).
  cv::Vec3d ObjectNormal(const cv::Vec3d& p) const;
  const Rig& rig() const { return rig_; }

 private:
  // An ellipsoid where the turn has put it.
  cv::Vec3d Centre(const Ellipsoid& e) const;
  cv::Matx33d Axes(const Ellipsoid& e) const;
  // Signed distance to one ellipsoid (negative inside).
  double Distance(const Ellipsoid& e, const cv::Vec3d& p) const;
  const Ellipsoid* Nearest(const cv::Vec3d& p) const;
  // The gradient direction of one ellipsoid at p.
  cv::Vec3d NormalOf(const Ellipsoid& e, const cv::Vec3d& p) const;
  // Nearest t > minT of the ray o + t d on the object; false for none.
  bool HitObject(const cv::Vec3d& o, const cv::Vec3d& d, double minT, double* t,
                 const Ellipsoid** part = nullptr) const;
  cv::Vec3d Light() const;

  Rig rig_;
  bool present_;
  double turn_;
};

// The stage the camera looks at, shared by the test (GUI thread), the projector (posted
// pattern changes and what the pattern window shows) and the camera (capture thread).
// A frame is exposed under what the window showed after the changes asked before the
// previous exposure: the camera lags one pass behind the window, as a real one does.
// Before a change is asked, the projector waits until the window has made the ones
// asked before it; the frames a sequence keeps are each taken in the pass of a change,
// so they see their pattern however slowly the GUI thread runs. The camera itself never
// waits: it is read under the capture's lock, which the GUI thread takes too.
class Stage {
 public:
  explicit Stage(const Rig& rig) : rig_(rig) {}
  const Rig& rig() const { return rig_; }

  // Any thread: the object on or off the stage, the turntable's angle.
  void PlaceObject(bool present);
  void Turn(double degrees);
  Scene CurrentScene() const;

  // Capture thread, before a change is posted: until the window has made every change
  // asked so far (while keepWaiting() holds, at most 20 seconds).
  void WaitUntilShown(const std::function<bool()>& keepWaiting);
  // Capture thread: a change of the projected picture has been posted; its number.
  long long AskChange();
  // GUI thread: the window now shows `picture` (empty: white), with every change up to
  // `ask` made (a note older than the last one is late and ignored).
  void Show(long long ask, const cv::Mat& picture);
  // GUI thread, before a camera starts: the window shows `picture`, all changes made.
  void ShowAtStart(const cv::Mat& picture);
  // Capture thread: renders the next frame.
  cv::Mat Expose();
  long long exposures() const { return exposures_; }

 private:
  Rig rig_;
  mutable std::mutex lock_;
  std::condition_variable shown_;
  bool present_ = true;
  double turn_ = 0.0;
  long long asked_ = 0;
  long long neededForNext_ = 0;  // the changes asked before the last exposure
  // What the window showed after each noted change, in the order of the changes.
  std::deque<std::pair<long long, cv::Mat>> shows_{{0, cv::Mat()}};
  std::atomic<long long> exposures_{0};
};

// The camera itself: a capture the program opens instead of the camera "Cam Argument".
class Camera : public cv::VideoCapture {
 public:
  explicit Camera(Stage& stage) : stage_(stage) {}
  bool isOpened() const override { return true; }
  bool read(cv::OutputArray image) override;
  bool grab() override { return true; }
  bool retrieve(cv::OutputArray image, int) override { return read(image); }
  double get(int property) const override;
  bool set(int, double) override { return false; }
  void release() override {}

 private:
  Stage& stage_;
};

}  // namespace turntable
