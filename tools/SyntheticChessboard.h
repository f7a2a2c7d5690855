// Photographs of a flat chessboard taken by a known pinhole camera, rendered exactly
// (3 x 3 samples a pixel) so that the calibration has a true answer to recover.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

struct SyntheticCamera {
  double fx = 800.0, fy = 800.0, cx = 320.0, cy = 240.0;
  int width = 640, height = 480;
};

// A 16 x 13 square board with 14 mm squares, in the calibration's object frame: the
// first coordinate runs down the board (12 inner rows), the second across (15 corners).
struct SyntheticBoard {
  int squaresAcross = 16, squaresDown = 13;
  double square = 14.0;
};

// The pose that shows the board centred Z mm in front of the camera, turned by tiltX and
// tiltY degrees about the camera's x and y axes; the board's rows run along the picture's x.
inline void BoardPose(const SyntheticBoard& board, double tiltX, double tiltY, double z, cv::Matx33d* R,
                      cv::Vec3d* t) {
  const cv::Matx33d facing(0, 1, 0, 1, 0, 0, 0, 0, -1);  // object (down, across, up) -> camera (y, x, -z)
  cv::Matx33d tilt;
  cv::Rodrigues(cv::Vec3d(tiltX * CV_PI / 180.0, tiltY * CV_PI / 180.0, 0.0), tilt);
  *R = tilt * facing;
  const cv::Vec3d centre((board.squaresDown - 2) * board.square / 2.0, (board.squaresAcross - 2) * board.square / 2.0,
                         0.0);
  *t = cv::Vec3d(0, 0, z) - (*R) * centre;
}

// The colour picture of the board seen from pose (R, t); white margin of one square, grey beyond.
inline cv::Mat RenderChessboard(const SyntheticCamera& camera, const SyntheticBoard& board, const cv::Matx33d& R,
                                const cv::Vec3d& t) {
  const cv::Matx33d K(camera.fx, 0, camera.cx, 0, camera.fy, camera.cy, 0, 0, 1);
  const cv::Matx33d H = K * cv::Matx33d(R(0, 0), R(0, 1), t[0], R(1, 0), R(1, 1), t[1], R(2, 0), R(2, 1), t[2]);
  const cv::Matx33d toBoard = H.inv();
  const double s = board.square;
  const double down = (board.squaresDown - 1) * s, across = (board.squaresAcross - 1) * s;
  cv::Mat picture(camera.height, camera.width, CV_8UC3);
  for (int y = 0; y < camera.height; ++y)
    for (int x = 0; x < camera.width; ++x) {
      double sum = 0.0;
      for (int sy = 0; sy < 3; ++sy)
        for (int sx = 0; sx < 3; ++sx) {
          const cv::Vec3d p = toBoard * cv::Vec3d(x + (sx + 0.5) / 3.0 - 0.5, y + (sy + 0.5) / 3.0 - 0.5, 1.0);
          const double X = p[0] / p[2], Y = p[1] / p[2];
          double value = 200.0;
          if (X >= -2 * s && X <= down + 2 * s && Y >= -2 * s && Y <= across + 2 * s) value = 255.0;
          if (X >= -s && X <= down && Y >= -s && Y <= across)
            value = ((static_cast<int>(std::floor(X / s)) + static_cast<int>(std::floor(Y / s))) & 1) ? 235.0 : 20.0;
          sum += value;
        }
      const auto v = static_cast<uchar>(std::lround(sum / 9.0));
      picture.at<cv::Vec3b>(y, x) = cv::Vec3b(v, v, v);
    }
  return picture;
}

// The true image positions of the inner corners, rows of the board outer.
inline std::vector<cv::Point2f> ProjectedCorners(const SyntheticCamera& camera, const SyntheticBoard& board,
                                                 const cv::Matx33d& R, const cv::Vec3d& t) {
  std::vector<cv::Point2f> corners;
  for (int j = 0; j < board.squaresDown - 1; ++j)
    for (int k = 0; k < board.squaresAcross - 1; ++k) {
      const cv::Vec3d c = R * cv::Vec3d(j * board.square, k * board.square, 0.0) + t;
      corners.emplace_back(static_cast<float>(camera.fx * c[0] / c[2] + camera.cx),
                           static_cast<float>(camera.fy * c[1] / c[2] + camera.cy));
    }
  return corners;
}

// Tilts (degrees about x, y) and distances of the series the tests photograph.
struct BoardShot {
  double tiltX, tiltY, z;
};
inline const std::vector<BoardShot>& CalibrationShots() {
  static const std::vector<BoardShot> shots = {
      {0, 0, 480}, {25, 0, 480}, {-25, 0, 500}, {0, 25, 480}, {0, -25, 500}, {18, 18, 520}, {-18, -15, 520},
  };
  return shots;
}

// Writes the series as folder/img0.png, img1.png, ...; returns the first path.
inline std::string WriteCalibrationSeries(const std::string& folder, int count) {
  const SyntheticCamera camera;
  const SyntheticBoard board;
  static std::vector<cv::Mat> rendered;
  for (int i = static_cast<int>(rendered.size()); i < count; ++i) {
    const BoardShot& shot = CalibrationShots()[i % CalibrationShots().size()];
    cv::Matx33d R;
    cv::Vec3d t;
    BoardPose(board, shot.tiltX, shot.tiltY, shot.z, &R, &t);
    rendered.push_back(RenderChessboard(camera, board, R, t));
  }
  for (int i = 0; i < count; ++i) cv::imwrite(folder + "/img" + std::to_string(i) + ".png", rendered[i]);
  return folder + "/img0.png";
}
