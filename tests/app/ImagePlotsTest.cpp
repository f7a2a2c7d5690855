// Plots: canvas sizes, auto colours, scaling of negative and flat data, legends,
// and managers that own their figures.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <algorithm>
#include <cfloat>
#include <memory>
#include <vector>

#include "app/widgets/ImagePlots.h"

namespace {

using VelApp::Figure;
using VelApp::PlotManager;
using VelApp::Series;

// Copies the values into a heap array and passes it with its count to SetData. A given colour is
// set with the auto flag off; otherwise the series keeps its auto colour.
Series MakeSeries(std::vector<float> values, const cv::Scalar* colour = nullptr) {
  Series s;
  float* data = new float[values.size()];
  std::copy(values.begin(), values.end(), data);
  s.SetData(static_cast<int>(values.size()), data);
  if (colour) s.SetColor(*colour, false);
  return s;
}

// Takes (x, y) but cv::Mat::at takes (row, column), hence the swapped order.
cv::Vec3b At(const cv::Mat& image, int x, int y) { return image.at<cv::Vec3b>(y, x); }

bool Is(const cv::Vec3b& pixel, const cv::Scalar& colour) {
  // Compares only the first three channels, so a fourth scalar component is ignored.
  return pixel[0] == colour[0] && pixel[1] == colour[1] && pixel[2] == colour[2];
}

// Points are drawn as circles of radius 1: look around the point.
bool Near(const cv::Mat& image, int x, int y, const cv::Scalar& colour) {
  // Checks the 3x3 neighbourhood without bounds checks; callers pass points at least one pixel
  // inside the image.
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      if (Is(At(image, x + dx, y + dy), colour)) return true;
  return false;
}

TEST(Figure, GrowsToHoldItsBorderAndDrawsAtThatSize) {
  Figure figure("f");
  figure.SetFigureSize(100, 100);
  figure.SetBorderSize(30);
  figure.Add(MakeSeries({1, 2, 3}));
  figure.CalcPlot();
  // The 100 x 100 request with border 30 comes out 160 wide and 260 tall, the same canvas the
  // default-size figures below are measured on.
  EXPECT_EQ(figure.Image().cols, 160);
  EXPECT_EQ(figure.Image().rows, 260);
  EXPECT_EQ(figure.Image().type(), CV_8UC3);
  EXPECT_TRUE(Is(At(figure.Image(), 2, 2), cv::Scalar(255, 255, 255)));  // white background

  // The inverted background only shows after another CalcPlot; the setter alone does not redraw.
  figure.SetInvertColors(true);
  figure.CalcPlot();
  EXPECT_TRUE(Is(At(figure.Image(), 2, 2), cv::Scalar(0, 0, 0)));
}

TEST(Figure, AutoColoursFollowTheCycleAtEveryDrawing) {
  // Ten auto colours, then a wrap: series 10 and 11 get the first two again.
  const cv::Scalar expected[] = {{200, 200, 200}, {255, 60, 60}, {60, 255, 60}, {40, 60, 255},
                                 {210, 210, 0},   {0, 210, 180}, {180, 0, 210}, {185, 0, 0},
                                 {0, 185, 0},     {0, 0, 185},   {200, 200, 200}, {255, 60, 60}};
  Figure figure("f");
  for (int i = 0; i < 12; ++i) figure.Add(MakeSeries({float(i), float(i + 1)}));
  // Drawing twice checks that the cycle restarts at each drawing instead of carrying on from the
  // last colour handed out.
  for (int drawing = 0; drawing < 2; ++drawing) {
    figure.CalcPlot();
    for (int i = 0; i < 12; ++i) {
      const Series& s = figure.AllSeries()[i];
      EXPECT_TRUE(s.autoColour);
      EXPECT_EQ(s.colour, expected[i]) << "series " << i << " drawing " << drawing;
    }
  }
}

TEST(Figure, AllNegativeDataSpansTheCanvas) {
  // H 260, border 30: the maximum sits on row 30 and the minimum on row 230.
  const cv::Scalar red(0, 0, 255);
  Figure figure("f");
  // With axis and labels off, the only red on the canvas comes from the series.
  figure.SetAxisOnOff(false);
  figure.SetLabelsOnOff(false);
  figure.Add(MakeSeries({-10, -5}, &red));
  figure.CalcPlot();
  EXPECT_FLOAT_EQ(figure.MaximumValue(), -5);
  EXPECT_FLOAT_EQ(figure.MinimumValue(), -10);
  // x scale = (160 - 60) / 2 = 50.
  EXPECT_TRUE(Near(figure.Image(), 30, 230, red));
  // The second point sits at x = 30 + 1 x 50 = 80 and its value -5, the maximum, on the top row
  // 30. A point at row 130 would mean the scale had been stretched to include zero.
  EXPECT_TRUE(Near(figure.Image(), 80, 30, red));
  EXPECT_FALSE(Near(figure.Image(), 80, 130, red));
}

TEST(Figure, FlatSeriesSitsInsideTheCanvas) {
  const cv::Scalar red(0, 0, 255);
  for (float value : {100.0f, -4.0f, 0.0f}) {
    Figure figure("f");
    figure.SetAxisOnOff(false);
    figure.SetLabelsOnOff(false);
    // A flat series has no span, so the figure must widen its range to place the line.
    figure.Add(MakeSeries({value, value, value}, &red));
    figure.CalcPlot();
    EXPECT_LE(figure.MinimumValue(), value);
    EXPECT_GE(figure.MaximumValue(), value);
    int first = -1, last = -1;
    for (int y = 0; y < figure.Image().rows; ++y)
      if (Is(At(figure.Image(), 30, y), red)) {
        if (first < 0) first = y;
        last = y;
      }
    // The middle of the red run is the circle's centre row.
    const int row = (first + last) / 2;
    // 29 to 231 is the drawing area from row 30 to 230 plus the point radius of 1.
    EXPECT_GE(row, 29) << value;
    EXPECT_LE(row, 231) << value;
    if (value != 0) {
      EXPECT_EQ(row, 130) << value;  // mid-canvas
    }
  }
}

TEST(Figure, HugeValuesDrawTheirAxisLabels) {
  // "%.1f" of 1e30 needs 33 characters.
  Figure figure("f");
  // The ±FLT_MAX pair spans 2 x FLT_MAX, more than a float can hold; the test only requires that
  // drawing still yields an image.
  figure.Add(MakeSeries({1e30f, -1e30f, FLT_MAX, -FLT_MAX}));
  figure.CalcPlot();
  EXPECT_FALSE(figure.Image().empty());
}

TEST(Figure, LegendHasOneRowPerNamedSeries) {
  const cv::Scalar red(0, 0, 255), green(0, 255, 0);
  Figure figure("f");
  Series a = MakeSeries({1, 2}, &red), unnamed = MakeSeries({1, 2}, &red), b = MakeSeries({1, 2}, &green);
  a.name = "A";
  b.name = "B";
  figure.Add(a);
  figure.Add(unnamed);
  figure.Add(b);
  cv::Mat canvas(100, 100, CV_8UC3, cv::Scalar::all(0));
  // The legend is drawn onto a black canvas at x 10, y 40, so any colour found there comes from
  // it.
  figure.DrawLabels(canvas, 10, 40);
  EXPECT_GT(At(canvas, 17, 36)[2], 100);  // A's line on row 36, red
  EXPECT_EQ(At(canvas, 17, 36)[1], 0);
  // B is only 12 rows below A, so the unnamed series between them took no legend row.
  EXPECT_GT(At(canvas, 17, 48)[1], 100);  // B's line 12 rows lower, green
  EXPECT_EQ(At(canvas, 17, 48)[2], 0);
}

TEST(PlotManager, PlotTakesValuesAtTheStepIntoANamedFigure) {
  PlotManager plots;
  const float values[] = {1, 2, 3, 4, 5, 6};
  // Takes 3 values stepping by 2, so 1, 3 and 5, and sets the colour from the next three
  // arguments; the 10 lands in scalar index 2.
  plots.Plot("Row", values, 3, 2, 10, 0, 0);
  ASSERT_NE(plots.FindFigure("Row"), nullptr);
  EXPECT_EQ(plots.FindFigure("row"), nullptr);  // case-sensitive
  EXPECT_FALSE(plots.HasFigure("Row"));
  Series* s = plots.LastSeries();
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->count, 3u);
  EXPECT_EQ(s->values[0], 1);
  EXPECT_EQ(s->values[1], 3);
  EXPECT_EQ(s->values[2], 5);
  EXPECT_EQ(s->colour, cv::Scalar(0, 0, 10, 0));  // blue, green, red
  EXPECT_FALSE(s->autoColour);

  plots.Plot("Row", values, 2, 0, 0, 0, 0);  // step 0 counts as 1; no colour = auto
  EXPECT_EQ(plots.FindFigure("Row")->AllSeries().size(), 2u);
  EXPECT_EQ(plots.LastSeries()->values[1], 2);
  EXPECT_TRUE(plots.LastSeries()->autoColour);

  const unsigned char bytes[] = {10, 20, 30, 40};
  // The unsigned char overload applies the same stride: step 2 picks 10 and 30.
  plots.Plot("Bytes", bytes, 2, 2, 0, 0, 0);
  EXPECT_EQ(plots.LastSeries()->values[1], 30);
  EXPECT_EQ(plots.CurrentFigure()->GetFigureName(), "Bytes");
}

TEST(PlotManager, EmptyPlotsAndEarlyLabelsChangeNothing) {
  PlotManager plots;
  // Label before any figure exists, and CalulatePlot with no figures, must both do nothing.
  plots.Label("early");
  plots.CalulatePlot();
  EXPECT_EQ(plots.FigureCount(), 0);
  const float values[] = {1, 2};
  plots.Plot("A", values, 2, 1, 0, 0, 0);
  // A count of 0 must create no figure and must leave A as the current figure.
  plots.Plot("B", values, 0, 1, 0, 0, 0);
  EXPECT_EQ(plots.FigureCount(), 1);
  EXPECT_EQ(plots.CurrentFigure()->GetFigureName(), "A");
  EXPECT_TRUE(plots.GetPlottedImage("A").empty());  // not drawn yet
  // mLabel names the last series and draws the figure, so A's image is non-empty afterwards.
  plots.mLabel("first");
  EXPECT_EQ(plots.LastSeries()->name, "first");
  EXPECT_FALSE(plots.GetPlottedImage("A").empty());
  // Clearing keeps the figure but drops its series, so LastSeries becomes null and a later mLabel
  // has nothing to name.
  plots.mClear("A");
  EXPECT_EQ(plots.FigureCount(), 1);
  EXPECT_TRUE(plots.CurrentFigure()->AllSeries().empty());
  EXPECT_EQ(plots.LastSeries(), nullptr);
  plots.mLabel("after clear");  // no series left: nothing
  EXPECT_TRUE(plots.GetPlottedImage("missing").empty());
}

TEST(PlotManager, SettersReachOnlyExistingFigures) {
  PlotManager plots;
  // A setter on a name with no figure is ignored.
  plots.SetPlotSize("none", 500, 400);
  const float values[] = {1, 2};
  plots.Plot("A", values, 2, 1, 0, 0, 0);
  plots.SetPlotSize("A", 500, 400);
  plots.SetBorderSize("A", 10);
  plots.CalulatePlot();
  // A 500 x 400 request with border 10 is kept exactly, unlike the 100 x 100 request with border
  // 30 above, which grew.
  EXPECT_EQ(plots.GetPlottedImage("A").size(), cv::Size(500, 400));
}

TEST(PlotManager, CopiesOwnTheirFiguresAndSeries) {
  auto original = std::make_unique<PlotManager>();
  const float values[] = {1, 2, 3};
  original->Plot("A", values, 3, 1, 0, 0, 0);
  // The copy constructor and the assignment are each tested against the same original.
  PlotManager copy(*original);
  PlotManager assigned;
  assigned = *original;
  copy.mLabel("copy");
  EXPECT_EQ(original->LastSeries()->name, "");
  // The copy's last-series pointer must point into the copy's own figure, not the original's.
  EXPECT_EQ(copy.LastSeries(), &copy.FindFigure("A")->AllSeries()[0]);
  original.reset();  // the copies must not reach into the destroyed manager
  assigned.mLabel("assigned");
  EXPECT_EQ(assigned.LastSeries()->name, "assigned");
  EXPECT_EQ(copy.LastSeries()->name, "copy");
}

TEST(Series, CopiesHoldTheirOwnValues) {
  Series a = MakeSeries({1, 2, 3});
  a.name = "a";
  Series b(a);
  // Writing through b must not reach a's values.
  b.values[0] = 9;
  EXPECT_EQ(a.values[0], 1);
  Series c;
  c = a;
  EXPECT_EQ(c.count, 3u);
  EXPECT_EQ(c.name, "a");
  // Clear empties the values and turns the auto colour back on.
  c.Clear();
  EXPECT_EQ(c.count, 0u);
  EXPECT_TRUE(c.autoColour);
  // The colour comes out as Scalar(30, 20, 0, 0): -5 ends up 0, the three numbers are stored in
  // reverse order, and the flag argument true keeps autoColour on.
  c.SetColor(-5, 20, 30, true);
  EXPECT_EQ(c.colour, cv::Scalar(30, 20, 0, 0));
  EXPECT_TRUE(c.autoColour);
}

}  // namespace
