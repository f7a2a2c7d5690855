// Line plots of float series drawn into OpenCV pictures: Series (one curve),
// Figure (a canvas with its series, axes and legend) and PlotManager (named
// figures). Every drawing makes a new 8-bit 3-channel picture; colours are in the
// picture's channel order (channel 0 first: blue, green, red for OpenCV pictures).
#pragma once

#include <opencv2/core.hpp>

#include <string>
#include <vector>

namespace VelApp {

class Series {
 public:
  Series();
  Series(const Series& other);
  Series& operator=(const Series& other);
  ~Series();

  // Releases the values; colour (0, 0, 0, 0), auto colour on, no name.
  void Clear();
  // Adopts values (new[]-allocated, count elements); the series releases them.
  void SetData(int count, float* values);
  // Colour (blue, green, red) with negative parts taken as 0; autoColour true lets
  // each drawing pick the colour.
  void SetColor(int red, int green, int blue, bool autoColour);
  void SetColor(const cv::Scalar& colour, bool autoColour);

  unsigned int count = 0;
  std::string name;  // legend text; empty = no legend row
  float* values = nullptr;
  bool autoColour = true;
  cv::Scalar colour;
};

class Figure {
 public:
  explicit Figure(std::string name);

  void SetFigureSize(int width, int height) {
    width_ = width;
    height_ = height;
  }
  void SetBorderSize(int border) { border_ = border; }
  void SetInvertColors(bool on) { invert_ = on; }
  void SetAxisOnOff(bool on) { axis_ = on; }
  void SetLabelsOnOff(bool on) { labels_ = on; }
  std::string GetFigureName() const { return name_; }
  // Appends a copy; the pointer holds until the next Add or Clear.
  Series* Add(const Series& series);
  void Clear() { series_.clear(); }
  // Draws every series into a new picture (the figure may grow to fit its border).
  void CalcPlot();
  // The legend: one row per named series, from (x, y - 4) downwards.
  void DrawLabels(cv::Mat& image, int x, int y) const;

  // The last drawing (empty before the first); the next drawing replaces it.
  const cv::Mat& Image() const { return image_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  const std::vector<Series>& AllSeries() const { return series_; }
  std::vector<Series>& AllSeries() { return series_; }
  float MaximumValue() const { return maximum_; }
  float MinimumValue() const { return minimum_; }

 private:
  void Initialize();
  cv::Scalar GetAutoColor();
  void DrawAxis(cv::Mat& image) const;
  void DrawPlots(cv::Mat& image);
  cv::Point ScreenPoint(int index, float value) const;

  cv::Mat image_;
  std::string name_;
  int width_ = 100, height_ = 100;
  int border_ = 30;
  cv::Scalar background_{255, 255, 255, 0}, axisColour_{0, 0, 0, 0}, textColour_{0, 0, 0, 0};
  std::vector<Series> series_;
  float maximum_ = 0, minimum_ = 0, yScale_ = 1, maximumCount_ = 0, xOrigin_ = 0, xScale_ = 1;
  int autoColourIndex_ = 0;
  bool invert_ = false, axis_ = true, labels_ = true;
};

// Named figures. The current figure and last series are kept as positions, so a
// copied manager refers to its own figures, never to another's.
class PlotManager {
 public:
  // Plots count values taken at step (<= 0 counts as 1) into the named figure,
  // creating it when missing. A colour with any part above 0 is fixed, else auto.
  void Plot(const std::string& figureName, const float* values, int count, int step, int red, int green,
            int blue);
  void Plot(const std::string& figureName, const unsigned char* values, int count, int step, int red, int green,
            int blue);
  // Always false (figures are looked up with FindFigure).
  bool HasFigure(const std::string& name) const;
  // The first figure with exactly that name, or null.
  Figure* FindFigure(const std::string& name);
  // Names the last series and redraws the current figure.
  void Label(const std::string& text);
  void mLabel(const std::string& text) { Label(text); }
  void CalulatePlot();
  void mClear(const std::string& figureName);
  // The figure's last drawing (empty before it or for an unknown figure).
  cv::Mat GetPlottedImage(const std::string& figureName);
  void SetPlotSize(const std::string& name, int width, int height);
  void SetBorderSize(const std::string& name, int border);
  void SetInvertPlotColor(const std::string& name, bool on);
  void SetAxisOnOff(const std::string& name, bool on);
  void SetLabelsOnOff(const std::string& name, bool on);

  Figure* CurrentFigure();
  Series* LastSeries();
  int FigureCount() const { return static_cast<int>(figures_.size()); }

 private:
  int currentFigure_ = -1;
  std::vector<Figure> figures_;
  int lastSeries_ = -1;  // in the current figure
};

}  // namespace VelApp
