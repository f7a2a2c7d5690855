/*
 * Simulates a turntable scanning rig for tests. A Stage holds under one lock whether the object is
 * present, the turn angle, and a short queue of projector pictures, each tagged with the ask
 * number it answers. Expose picks the picture for the changes already needed, copies the scene and
 * renders it outside the lock. Scene casts a ray straight down for each pixel onto ellipsoids
 * turned about the turntable axis, or else onto the backdrop plane z = 0. It shades each point and
 * samples the picture at the fringe phase there. Camera serves those frames through read and get,
 * and Distance and ObjectNormal measure points against the nearest part.
 */
#include "tests/scan/TurntableCamera.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace turntable {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Rays start at z = 1e4 and point down, so a hit with t below this height lies above the backdrop
// plane.
constexpr double kCameraHeight = 1e4;  // the camera's rays start far above everything

cv::Matx33d AboutX(double a) {
  const double c = std::cos(a), s = std::sin(a);
  return cv::Matx33d(1, 0, 0, 0, c, -s, 0, s, c);
}
cv::Matx33d AboutY(double a) {
  const double c = std::cos(a), s = std::sin(a);
  return cv::Matx33d(c, 0, s, 0, 1, 0, -s, 0, c);
}
cv::Matx33d AboutZ(double a) {
  const double c = std::cos(a), s = std::sin(a);
  return cv::Matx33d(c, -s, 0, s, c, 0, 0, 0, 1);
}

double Radians(double degrees) { return degrees * kPi / 180.0; }

// The picture's value at column u (linear between columns) and row v; 0 outside.
double PictureAt(const cv::Mat& picture, double u, int v) {
  // An empty picture lights everything at full value 255.
  if (picture.empty()) return 255.0;
  if (u < 0.0 || u > picture.cols - 1) return 0.0;
  // Clamping to cols - 2 keeps left + 1 inside the row: with 5 columns and u = 4, left is 3 and f
  // is 1, giving row[4].
  const int left = std::min(static_cast<int>(u), picture.cols - 2);
  const double f = u - left;
  const unsigned char* row = picture.ptr<unsigned char>(std::clamp(v, 0, picture.rows - 1));
  return row[left] * (1.0 - f) + row[left + 1] * f;
}

}  // namespace

cv::Matx33d TurnAboutY(double degrees) { return AboutY(Radians(degrees)); }

cv::Matx33d Rotation(double xDegrees, double yDegrees, double zDegrees) {
  // X turns first, then Y, then Z.
  return AboutZ(Radians(zDegrees)) * AboutY(Radians(yDegrees)) * AboutX(Radians(xDegrees));
}

// ---- the scene --------------------------------------------------------------------------

cv::Vec3d Scene::Centre(const Ellipsoid& e) const {
  // The axis is parallel to y through (x, 0, z) of turntableAxis, so only the centre's x and z
  // turn with turn_.
  const cv::Vec3d axis(rig_.turntableAxis[0], 0.0, rig_.turntableAxis[2]);
  return axis + TurnAboutY(turn_) * (e.centre - axis);
}

cv::Matx33d Scene::Axes(const Ellipsoid& e) const { return TurnAboutY(turn_) * e.axes; }

cv::Vec3d Scene::Light() const {
  // Perpendicular to the phase gradient in the x-z plane, pointing up at the projector.
  return cv::normalize(cv::Vec3d(-rig_.cyclesPerMmZ, 0.0, rig_.cyclesPerMmX));
}

bool Scene::HitObject(const cv::Vec3d& o, const cv::Vec3d& d, double minT, double* t,
                      const Ellipsoid** part) const {
  if (!present_) return false;
  bool hit = false;
  for (const Ellipsoid& e : rig_.object) {
    const cv::Matx33d toLocal = Axes(e).t();
    const cv::Vec3d a = e.semiAxes;
    const cv::Vec3d q0 = toLocal * (o - Centre(e)), qd = toLocal * d;
    // Scaling the local ray by the semi-axes makes the ellipsoid a unit sphere, so hits solve A
    // t^2 + B t + C = 0.
    const cv::Vec3d s0(q0[0] / a[0], q0[1] / a[1], q0[2] / a[2]), sd(qd[0] / a[0], qd[1] / a[1], qd[2] / a[2]);
    const double A = sd.dot(sd), B = 2.0 * s0.dot(sd), C = s0.dot(s0) - 1.0;
    const double disc = B * B - 4.0 * A * C;
    if (disc < 0.0) continue;
    const double root = std::sqrt(disc);
    // The smaller root comes first, so break keeps this part's nearest hit past minT, and *t keeps
    // the nearest over all parts.
    for (double candidate : {(-B - root) / (2.0 * A), (-B + root) / (2.0 * A)})
      if (candidate > minT) {
        if (!hit || candidate < *t) {
          *t = candidate;
          if (part) *part = &e;
        }
        hit = true;
        break;
      }
  }
  return hit;
}

cv::Vec3d Scene::SurfacePoint(int column, int imageRow, const Ellipsoid** part) const {
  // Image rows are flipped so row 0 is the top, at the largest y.
  const cv::Vec3d o(column * rig_.mmPerColumn, (rig_.height - 1 - imageRow) * rig_.mmPerRow, kCameraHeight);
  const cv::Vec3d down(0.0, 0.0, -1.0);
  double t = 0.0;
  *part = nullptr;
  // The backdrop hides whatever of the object lies behind it.
  if (HitObject(o, down, 0.0, &t, part) && t < kCameraHeight) return o + t * down;
  *part = nullptr;
  return cv::Vec3d(o[0], o[1], 0.0);
}

cv::Mat Scene::Render(const cv::Mat& picture) const {
  cv::Mat frame(rig_.height, rig_.width, CV_8UC3);
  const cv::Vec3d light = Light();
  const cv::Vec3d backdrop = cv::Vec3d::all(rig_.backdropAlbedo);
  for (int r = 0; r < rig_.height; ++r) {
    // Each frame row samples the picture row under its centre: 480 rows over a 768-row picture
    // maps r = 0 to int(0.5 * 768 / 480) = 0.
    const int pictureRow = picture.empty() ? 0 : static_cast<int>((r + 0.5) * picture.rows / rig_.height);
    cv::Vec3b* out = frame.ptr<cv::Vec3b>(r);
    for (int c = 0; c < rig_.width; ++c) {
      const Ellipsoid* part = nullptr;
      const cv::Vec3d p = SurfacePoint(c, r, &part);
      const cv::Vec3d normal = part ? NormalOf(*part, p) : cv::Vec3d(0.0, 0.0, 1.0);
      double t = 0.0;
      // The shadow ray starts 1e-6 off the surface and ignores hits before 1e-6, so the point does
      // not shadow itself.
      const bool shadowed = HitObject(p + 1e-6 * normal, light, 1e-6, &t);
      const double shade = shadowed ? 0.0 : std::max(0.0, normal.dot(light));
      // Phase is in cycles, and pitch turns it into a picture column.
      const double phase = rig_.cyclesPerMmX * p[0] + rig_.cyclesPerMmZ * p[2] + rig_.phaseOffset;
      const double lit = shade * PictureAt(picture, phase * rig_.pitch, pictureRow);
      const cv::Vec3d& albedo = part ? part->albedo : backdrop;
      for (int k = 0; k < 3; ++k)
        out[c][k] = cv::saturate_cast<unsigned char>(std::lround(rig_.ambient + albedo[k] * lit));
    }
  }
  return frame;
}

double Scene::Distance(const Ellipsoid& e, const cv::Vec3d& p) const {
  // The closest point (a_i^2 q_i / (t + a_i^2)) for the root t of
  // sum (a_i q_i / (t + a_i^2))^2 = 1, found by bisection (the sum falls with t).
  const cv::Vec3d a = e.semiAxes;
  // The distance depends only on the absolute local coordinates. The 1e-12 floor keeps every term
  // of the sum from vanishing.
  cv::Vec3d q = Axes(e).t() * (p - Centre(e));
  for (int i = 0; i < 3; ++i) q[i] = std::max(std::abs(q[i]), 1e-12);
  auto excess = [&](double t) {
    double sum = 0.0;
    for (int i = 0; i < 3; ++i) {
      const double v = a[i] * q[i] / (t + a[i] * a[i]);
      sum += v * v;
    }
    return sum - 1.0;
  };
  const double smallest = std::min({a[0], a[1], a[2]}), largest = std::max({a[0], a[1], a[2]});
  // Just above lo the smallest axis's term grows without bound, so excess is positive. At hi the
  // sum is below 1, so the root lies between.
  double lo = -smallest * smallest, hi = largest * cv::norm(q) + largest * largest;
  for (int i = 0; i < 64; ++i) {  // to the last bits of a double
    const double mid = 0.5 * (lo + hi);
    (excess(mid) > 0.0 ? lo : hi) = mid;
  }
  const double t = 0.5 * (lo + hi);
  cv::Vec3d closest;
  for (int i = 0; i < 3; ++i) closest[i] = a[i] * a[i] * q[i] / (t + a[i] * a[i]);
  const double distance = cv::norm(q - closest);
  // excess(0) is sum (q_i / a_i)^2 - 1, so the sign is positive outside or on the surface and
  // negative inside.
  return excess(0.0) >= 0.0 ? distance : -distance;
}

const Ellipsoid* Scene::Nearest(const cv::Vec3d& p) const {
  const Ellipsoid* nearest = nullptr;
  double best = 0.0;
  for (const Ellipsoid& e : rig_.object) {
    const double d = std::abs(Distance(e, p));
    // The first part is always taken, and a tie keeps the earlier part.
    if (!nearest || d < best) {
      nearest = &e;
      best = d;
    }
  }
  return nearest;
}

double Scene::DistanceToObject(const cv::Vec3d& p) const {
  const Ellipsoid* e = present_ ? Nearest(p) : nullptr;
  // No part, or an absent object, reads as 1e9 away.
  return e ? Distance(*e, p) : 1e9;
}

cv::Vec3d Scene::NormalOf(const Ellipsoid& e, const cv::Vec3d& p) const {
  const cv::Vec3d a = e.semiAxes;
  const cv::Vec3d q = Axes(e).t() * (p - Centre(e));
  // This is the gradient of sum (q_i / a_i)^2 in the local frame, turned back into world axes.
  return cv::normalize(Axes(e) * cv::Vec3d(q[0] / (a[0] * a[0]), q[1] / (a[1] * a[1]), q[2] / (a[2] * a[2])));
}

cv::Vec3d Scene::ObjectNormal(const cv::Vec3d& p) const {
  const Ellipsoid* e = Nearest(p);
  // Unlike DistanceToObject, this ignores whether the object is present.
  return e ? NormalOf(*e, p) : cv::Vec3d(0.0, 0.0, 1.0);
}

// ---- the stage --------------------------------------------------------------------------

void Stage::PlaceObject(bool present) {
  std::lock_guard<std::mutex> hold(lock_);
  present_ = present;
}

void Stage::Turn(double degrees) {
  std::lock_guard<std::mutex> hold(lock_);
  turn_ = degrees;
}

Scene Stage::CurrentScene() const {
  std::lock_guard<std::mutex> hold(lock_);
  return Scene(rig_, present_, turn_);
}

long long Stage::AskChange() {
  std::lock_guard<std::mutex> hold(lock_);
  // Ask numbers only grow, and each one names a change the window must show.
  return ++asked_;
}

void Stage::Show(long long ask, const cv::Mat& picture) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    // shows_.back() needs an entry, so ShowAtStart must come first. Pictures answering an older
    // ask than the latest shown are dropped, and at most 32 are kept.
    if (ask < shows_.back().first) return;
    shows_.emplace_back(ask, picture);
    while (shows_.size() > 32) shows_.pop_front();
  }
  shown_.notify_all();
}

void Stage::ShowAtStart(const cv::Mat& picture) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    shows_.assign(1, {asked_, picture});
    // The next exposure needs only this starting picture.
    neededForNext_ = asked_;
  }
  shown_.notify_all();
}

void Stage::WaitUntilShown(const std::function<bool()>& keepWaiting) {
  std::unique_lock<std::mutex> hold(lock_);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Waits until the latest picture answers the latest ask, keepWaiting turns false, or 20 s pass.
  // The 5 ms wakes let keepWaiting be checked again.
  while (shows_.back().first < asked_ && keepWaiting() && std::chrono::steady_clock::now() < end)
    shown_.wait_for(hold, std::chrono::milliseconds(5));
}

cv::Mat Stage::Expose() {
  std::unique_lock<std::mutex> hold(lock_);
  const long long needed = neededForNext_;
  // Changes asked by now must show in the exposure after this one.
  neededForNext_ = asked_;
  // The window as it was right after the needed changes, not a later one of this pass.
  cv::Mat picture = shows_.front().second;
  // The newest picture answering an ask no later than needed is used. With asks 3, 5, 7 and needed
  // 5, it is 5's picture; with none that old, the oldest kept picture is used.
  for (auto it = shows_.rbegin(); it != shows_.rend(); ++it)
    if (it->first <= needed) {
      picture = it->second;
      break;
    }
  const Scene scene(rig_, present_, turn_);
  hold.unlock();
  ++exposures_;
  return scene.Render(picture);
}

// ---- the camera -------------------------------------------------------------------------

bool Camera::read(cv::OutputArray image) {
  image.assign(stage_.Expose());
  return true;
}

double Camera::get(int property) const {
  switch (property) {
    case cv::CAP_PROP_FRAME_WIDTH: return stage_.rig().width;
    case cv::CAP_PROP_FRAME_HEIGHT: return stage_.rig().height;
    // Any property other than frame width and height reads as 0.
    default: return 0.0;
  }
}

}  // namespace turntable
