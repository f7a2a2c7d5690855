/*
 * Keeps named line-plot figures and draws them into new 8-bit 3-channel pictures.
 * PlotManager::Plot copies the caller's values into a new float array owned by a Series. It then
 * appends that series to the figure with the given name, creating the figure if needed, and
 * records the figure and series as vector positions. Label or CalulatePlot then calls
 * Figure::CalcPlot: Initialize derives size, value range and scales, then the background, axis,
 * legend and curves are painted in that order. Each Series owns its array through new[]/delete[]
 * and deep-copies it when copied.
 */
#include "app/widgets/ImagePlots.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace VelApp {

namespace {

// Axis and legend numbers can be as long as FLT_MAX printed in full.
std::string FormatNumber(const char* format, double value) {
  // The first call with a null buffer only measures the text. The buffer gets one extra byte for
  // snprintf's terminator, which the resize then drops; for example "%.1f" of 3.5 measures 3, so 4
  // bytes are written and 3 kept.
  int length = std::snprintf(nullptr, 0, format, value);
  if (length <= 0) return std::string();
  std::string text(static_cast<size_t>(length) + 1, '\0');
  std::snprintf(&text[0], text.size(), format, value);
  text.resize(static_cast<size_t>(length));
  return text;
}

// GetAutoColor hands these ten entries out in turn; each Initialize restarts the cycle.
const cv::Scalar kAutoColours[10] = {
    {200, 200, 200, 0}, {255, 60, 60, 0}, {60, 255, 60, 0}, {40, 60, 255, 0}, {210, 210, 0, 0},
    {0, 210, 180, 0},   {180, 0, 210, 0}, {185, 0, 0, 0},   {0, 185, 0, 0},   {0, 0, 185, 0}};

}  // namespace

// ---------------------------------------------------------------- Series

Series::Series() { Clear(); }

// The in-class initializers leave values null, so the Clear inside operator= has nothing to
// release.
Series::Series(const Series& other) { *this = other; }

Series& Series::operator=(const Series& other) {
  // Without this guard Clear would release the source's array before copying it.
  if (this == &other) return *this;
  Clear();
  // Each copy gets its own array. A source with no values leaves the copy with a null array and
  // count 0.
  if (other.values && other.count > 0) {
    values = new float[other.count];
    std::memcpy(values, other.values, other.count * sizeof(float));
    count = other.count;
  }
  name = other.name;
  autoColour = other.autoColour;
  colour = other.colour;
  return *this;
}

Series::~Series() { Clear(); }

void Series::Clear() {
  delete[] values;
  values = nullptr;
  count = 0;
  colour = cv::Scalar(0, 0, 0, 0);
  autoColour = true;
  name.clear();
}

// The array is adopted even when newCount is non-positive, so Clear still releases it later
// although count is 0.
void Series::SetData(int newCount, float* newValues) {
  Clear();
  values = newValues;
  count = newValues && newCount > 0 ? static_cast<unsigned int>(newCount) : 0;
}

// Arguments arrive red first but are stored blue first to match the canvas channel order. Only
// negative parts are clamped.
void Series::SetColor(int red, int green, int blue, bool autoColourOn) {
  SetColor(cv::Scalar(std::max(blue, 0), std::max(green, 0), std::max(red, 0), 0), autoColourOn);
}

void Series::SetColor(const cv::Scalar& newColour, bool autoColourOn) {
  colour = newColour;
  autoColour = autoColourOn;
}

// ---------------------------------------------------------------- Figure

Figure::Figure(std::string name) : name_(std::move(name)) { series_.reserve(10); }

// push_back may reallocate and move every stored series. The reserve of 10 in the constructor puts
// that off until the eleventh series.
Series* Figure::Add(const Series& series) {
  series_.push_back(series);
  return &series_.back();
}

cv::Scalar Figure::GetAutoColor() {
  // Post-increment walks the indexes 0 to 9. After 9 the index is 10, which the next call resets
  // to 0, so eleven calls return entries 0 to 9 and then 0 again.
  if (autoColourIndex_ <= 0 || autoColourIndex_ > 9) autoColourIndex_ = 0;
  return kAutoColours[autoColourIndex_++];
}

void Figure::Initialize() {
  if (invert_) {
    background_ = cv::Scalar(0, 0, 0, 0);
    axisColour_ = textColour_ = cv::Scalar(255, 255, 255, 0);
  } else {
    background_ = cv::Scalar(255, 255, 255, 0);
    axisColour_ = textColour_ = cv::Scalar(0, 0, 0, 0);
  }
  autoColourIndex_ = 0;
  // With the default border of 30 the canvas is at least 160 wide and 260 high, whatever size was
  // set.
  width_ = std::max(width_, 2 * border_ + 100);
  height_ = std::max(height_, 2 * border_ + 200);
  width_ = std::max(width_, 1);  // a negative border must not leave an empty canvas
  height_ = std::max(height_, 1);

  // The maximum starts at the lowest float, so all-negative data keeps its own top.
  float maximum = -FLT_MAX, minimum = FLT_MAX;
  maximumCount_ = 0;
  xOrigin_ = 0;
  bool anyValue = false;
  for (const Series& s : series_) {
    for (unsigned int i = 0; i < s.count; ++i) {
      float v = s.values[i];
      // Values that are not finite (NaN or infinite) are left out of the range but still count
      // towards maximumCount_.
      if (!std::isfinite(v)) continue;
      anyValue = true;
      minimum = std::min(minimum, v);
      maximum = std::max(maximum, v);
    }
    maximumCount_ = std::max(maximumCount_, static_cast<float>(s.count));
  }
  // If no series has a finite value, the range collapses to zero and the flat case below turns it
  // into a range of 1.
  if (!anyValue) maximum = minimum = 0;

  double range = static_cast<double>(maximum) - minimum;
  if (range <= 1e-9) {
    // A flat series sits mid-canvas between half and one and a half of its value.
    float half = 0.5f * std::fabs(maximum);
    // For example, all values 4 gives a minimum of 2, a maximum of 6 and a range of 4. All zeros
    // give half 0, so the range falls back to 1.
    minimum = maximum - half;
    maximum = maximum + half;
    range = static_cast<double>(maximum) - minimum;
    if (range <= 1e-9) range = 1;
  }
  maximum_ = maximum;
  minimum_ = minimum;
  // Pixels per index. For example, a width of 160, a border of 30 and 50 values give 100 / 50 = 2,
  // so the last index lands at x = 30 + 49 * 2 = 128.
  xScale_ = maximumCount_ > 1 ? (width_ - 2 * border_) / maximumCount_ : 1.0f;
  // Pixels per value unit. For example, a height of 260, a border of 30 and a range of 4 give 200
  // / 4 = 50.
  yScale_ = static_cast<float>((height_ - 2 * border_) / range);
}

cv::Point Figure::ScreenPoint(int index, float value) const {
  int x = border_ + cvRound((index - xOrigin_) * xScale_);
  // Y grows downwards, so the minimum sits at height - border and the maximum at the border. For
  // example, with minimum 2 and scale 50, value 6 maps to 230 - 200 = 30.
  int y = (height_ - border_) - cvRound((static_cast<double>(value) - minimum_) * yScale_);
  return cv::Point(x, y);
}

void Figure::CalcPlot() {
  Initialize();
  // A new Mat is allocated on each drawing, so pictures handed out earlier keep their old pixels.
  image_ = cv::Mat(height_, width_, CV_8UC3, background_);
  if (axis_) DrawAxis(image_);
  // The legend comes before the curves, so auto colours show from the second drawing on.
  if (labels_) DrawLabels(image_, width_ - 45, 15);
  DrawPlots(image_);
}

void Figure::DrawAxis(cv::Mat& image) const {
  const int b = border_, W = width_, H = height_;
  const int font = cv::FONT_HERSHEY_PLAIN;
  const double scale = 0.7;
  // The horizontal axis sits at value 0 when the range reaches 0 from below and ends above it (for
  // example -5 to 10); otherwise it sits at the minimum.
  float a = (maximum_ > 0 && minimum_ <= 0) ? 0.0f : minimum_;
  int y0 = (H - b) - cvRound((static_cast<double>(a) - minimum_) * yScale_);
  cv::line(image, cv::Point(b, y0), cv::Point(W - b, y0), axisColour_, 1, cv::LINE_8);
  cv::line(image, cv::Point(b, H - b), cv::Point(b, b), axisColour_, 1, cv::LINE_8);

  double span = static_cast<double>(maximum_) - minimum_;
  // Maximum and minimum are printed only when they lie more than 5% of the span from the axis
  // value, so they do not overprint its label. With 0 to 10 and the axis at 0, only 10 is printed.
  if (maximum_ - a > 0.05 * span)
    cv::putText(image, FormatNumber("%.1f", maximum_), cv::Point(b / 5, b - 5), font, scale, textColour_, 1,
                cv::LINE_AA);
  if (a - minimum_ > 0.05 * span)
    cv::putText(image, FormatNumber("%.1f", minimum_), cv::Point(b / 5, H - b + 10), font, scale, textColour_, 1,
                cv::LINE_AA);
  cv::putText(image, FormatNumber("%.1f", a), cv::Point(b / 5, y0 + 5), font, scale, textColour_, 1, cv::LINE_AA);
  std::string countText = FormatNumber("%.0f", maximumCount_);
  // The count is right-aligned on the assumption of about 6 pixels per character at this font
  // scale.
  cv::putText(image, countText, cv::Point(W - b - 6 * static_cast<int>(countText.size()), y0 + 10), font, scale,
              textColour_, 1, cv::LINE_AA);
  // Initialize always sets xOrigin_ to 0, so this label is "0".
  cv::putText(image, FormatNumber("%.0f", xOrigin_), cv::Point(b, y0 + 10), font, scale, textColour_, 1,
              cv::LINE_AA);
}

void Figure::DrawLabels(cv::Mat& image, int x, int y) const {
  int row = y - 4;
  for (const Series& s : series_) {
    // A series without a name takes no legend row, so the next named series moves up.
    if (s.name.empty()) continue;
    cv::line(image, cv::Point(x, row), cv::Point(x + 15, row), s.colour, 2, cv::LINE_AA);
    cv::putText(image, s.name, cv::Point(x + 20, row + 4), cv::FONT_HERSHEY_PLAIN, 0.8, s.colour, 1, cv::LINE_AA);
    row += 12;
  }
}

void Figure::DrawPlots(cv::Mat& image) {
  for (Series& s : series_) {
    // The auto colour is written into the series, so the next drawing's legend shows it.
    if (s.autoColour) s.colour = GetAutoColor();
    bool havePrevious = false;
    cv::Point previous;
    for (unsigned int i = 0; i < s.count; ++i) {
      if (!std::isfinite(s.values[i])) {
        // A value that is not finite breaks the curve; the next finite point starts a new run
        // instead of joining across the gap.
        havePrevious = false;
        continue;
      }
      cv::Point p = ScreenPoint(static_cast<int>(i), s.values[i]);
      cv::circle(image, p, 1, s.colour, 1, cv::LINE_8);
      if (havePrevious) cv::line(image, previous, p, s.colour, 1, cv::LINE_AA);
      previous = p;
      havePrevious = true;
    }
  }
}

// ---------------------------------------------------------------- PlotManager

void PlotManager::Plot(const std::string& figureName, const float* values, int count, int step, int red,
                       int green, int blue) {
  // Nothing is created for empty input, not even the figure.
  if (count <= 0 || !values) return;
  if (step <= 0) step = 1;
  float* taken = new float[count];
  // The caller's buffer must hold (count - 1) * step + 1 elements.
  for (int i = 0; i < count; ++i) taken[i] = values[static_cast<size_t>(i) * step];
  Series series;
  series.SetData(count, taken);  // the series releases the array
  // All parts at or below 0 select the auto colour.
  if (red > 0 || green > 0 || blue > 0)
    series.SetColor(red, green, blue, false);
  else
    series.autoColour = true;

  Figure* figure = FindFigure(figureName);
  if (!figure) {
    // emplace_back can reallocate figures_, so the figure is kept as a position rather than as a
    // pointer.
    figures_.emplace_back(figureName);
    figure = &figures_.back();
  }
  currentFigure_ = static_cast<int>(figure - figures_.data());
  figure->Add(series);
  // This is the position of the series just appended; Add deep-copies it, and the local series
  // frees taken when it leaves scope.
  lastSeries_ = static_cast<int>(figure->AllSeries().size()) - 1;
}

void PlotManager::Plot(const std::string& figureName, const unsigned char* values, int count, int step, int red,
                       int green, int blue) {
  if (count <= 0 || !values) return;
  if (step <= 0) step = 1;
  // The bytes are widened into a temporary vector; the float overload copies them again, so the
  // vector can go away afterwards.
  std::vector<float> taken(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) taken[i] = values[static_cast<size_t>(i) * step];
  Plot(figureName, taken.data(), count, 1, red, green, blue);
}

bool PlotManager::HasFigure(const std::string&) const { return false; }

Figure* PlotManager::FindFigure(const std::string& name) {
  for (Figure& f : figures_)
    if (f.GetFigureName() == name) return &f;
  return nullptr;
}

Figure* PlotManager::CurrentFigure() {
  if (currentFigure_ < 0 || currentFigure_ >= static_cast<int>(figures_.size())) return nullptr;
  return &figures_[currentFigure_];
}

Series* PlotManager::LastSeries() {
  Figure* figure = CurrentFigure();
  // mClear can empty the current figure, so lastSeries_ is checked against the present size.
  if (!figure || lastSeries_ < 0 || lastSeries_ >= static_cast<int>(figure->AllSeries().size())) return nullptr;
  return &figure->AllSeries()[lastSeries_];
}

void PlotManager::Label(const std::string& text) {
  Series* series = LastSeries();
  Figure* figure = CurrentFigure();
  if (!series || !figure) return;
  series->name = text;
  // Naming a series redraws immediately so the legend picks it up.
  figure->CalcPlot();
}

void PlotManager::CalulatePlot() {
  if (Figure* figure = CurrentFigure()) figure->CalcPlot();
}

void PlotManager::mClear(const std::string& figureName) {
  // Only the series are dropped; the figure's settings, last drawing and current position remain.
  if (Figure* figure = FindFigure(figureName)) figure->Clear();
}

cv::Mat PlotManager::GetPlottedImage(const std::string& figureName) {
  Figure* figure = FindFigure(figureName);
  // The returned Mat shares the figure's pixels until the next CalcPlot replaces image_.
  return figure ? figure->Image() : cv::Mat();
}

void PlotManager::SetPlotSize(const std::string& name, int width, int height) {
  // Unknown names are ignored, and only Plot creates figures, so these setters take effect only
  // after the first Plot to that name.
  if (Figure* f = FindFigure(name)) f->SetFigureSize(width, height);
}
void PlotManager::SetBorderSize(const std::string& name, int border) {
  if (Figure* f = FindFigure(name)) f->SetBorderSize(border);
}
void PlotManager::SetInvertPlotColor(const std::string& name, bool on) {
  if (Figure* f = FindFigure(name)) f->SetInvertColors(on);
}
void PlotManager::SetAxisOnOff(const std::string& name, bool on) {
  if (Figure* f = FindFigure(name)) f->SetAxisOnOff(on);
}
void PlotManager::SetLabelsOnOff(const std::string& name, bool on) {
  if (Figure* f = FindFigure(name)) f->SetLabelsOnOff(on);
}

}  // namespace VelApp
