// The image window on a real display: its size rules, the picture it shows, pause,
// SetImage2, files, FLTK images, rejected input and the worker thread.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <opencv2/imgcodecs.hpp>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/widgets/ImageBox.h"
#include "tests/support/TestPaths.h"

namespace {

using VelApp::ImageBox;

// Pixels read back from a window, row by row with three bytes each in red, green, blue order; at
// expects 0 <= x < w and 0 <= y < h.
struct Pixels {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  cv::Vec3b at(int x, int y) const {
    const unsigned char* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
    return cv::Vec3b(p[0], p[1], p[2]);
  }
};

// Draws the window now and reads what the X server shows of it (red first).
Pixels ReadWindowPixels(Fl_Window* window) {
  window->redraw();
  Fl::flush();
  // redraw and flush send the drawing to the X server, and XSync waits until the server has
  // processed it, so the read sees this frame.
  XSync(fl_display, False);
  // fl_read_image reads from the current window, which therefore has to be this one.
  window->make_current();
  Pixels pixels;
  pixels.w = window->w();
  pixels.h = window->h();
  // With a null buffer FLTK allocates the array itself; it is freed with delete[] once copied.
  unsigned char* data = fl_read_image(nullptr, 0, 0, pixels.w, pixels.h);
  pixels.rgb.assign(data, data + static_cast<size_t>(pixels.w) * pixels.h * 3);
  delete[] data;
  return pixels;
}

void ShowAndWait(ImageBox& box) {
  box.Show();
  box.GetWin()->wait_for_expose();
  Fl::check();
}

// Any shown window with that title (the message boxes).
Fl_Window* ShownWindowTitled(const char* title) {
  for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w))
    if (w->label() && std::string(w->label()) == title) return w;
  return nullptr;
}

void HideMessageBoxes() {
  while (Fl_Window* w = ShownWindowTitled("Warning")) w->hide();
  while (Fl_Window* w = ShownWindowTitled("Information")) w->hide();
  while (Fl_Window* w = ShownWindowTitled("Error")) w->hide();
}

TEST(ImageBoxWindow, OpensClampedToTheWorkArea) {
  int wx, wy, ww, wh;
  Fl::screen_work_area(wx, wy, ww, wh);
  ImageBox big(0, 0, ww + 500, wh + 500, "Big");
  EXPECT_TRUE(big.isWin());
  EXPECT_FALSE(big.GetWin()->shown());
  // Too large a request is clamped: with a 1920 x 1040 work area, for example, the window is 1900
  // x 992 and the box inside it is 1890 wide at x 5.
  EXPECT_EQ(big.GetWin()->w(), ww - 20);
  EXPECT_EQ(big.GetWin()->h(), wh - 48);
  EXPECT_EQ(big.GetImageBox()->x(), 5);
  EXPECT_EQ(big.GetImageBox()->w(), ww - 30);

  ImageBox small(10, 20, 300, 200, "Small");
  EXPECT_EQ(small.GetWin()->w(), 300);
  small.SetWinSize(400, 300, 0);
  EXPECT_EQ(small.GetImageBox()->w(), 400);
  small.SetWinBorderSize(10);
  EXPECT_EQ(small.GetImageBox()->x(), 10);
  // A border of 10 moves the box in and takes 20 off the 300 height.
  EXPECT_EQ(small.GetImageBox()->h(), 280);
  small.Show(true);
  EXPECT_EQ(small.GetWin()->x(), wx + ww / 2 - 200);
  small.GetWin()->hide();
}

TEST(ImageBoxWindow, ShowsThePreparedPictureInItsColours) {
  ImageBox box(0, 0, 300, 200, "Picture");
  cv::Mat bgr(50, 100, CV_8UC3, cv::Scalar(0, 0, 255));  // red, blue first
  bgr(cv::Rect(0, 0, 50, 50)).setTo(cv::Scalar(255, 0, 0));  // left half blue
  box.SetImage(bgr);
  ShowAndWait(box);
  ASSERT_EQ(box.GetImage().size(), cv::Size(100, 50));
  // The stored picture is converted to red first, so the blue-first red of the right half reads
  // (255, 0, 0).
  EXPECT_EQ(box.GetImage().at<cv::Vec3b>(0, 99), cv::Vec3b(255, 0, 0));  // red first
  // The box (5, 5, 290, 190) centres the picture: x 100..199, y 75..124.
  Pixels shown = ReadWindowPixels(box.GetWin());
  // x 175 lies in the right half (150..199), x 125 in the left half, and x 50 left of the picture
  // on the grey panel.
  EXPECT_EQ(shown.at(175, 100), cv::Vec3b(255, 0, 0));
  EXPECT_EQ(shown.at(125, 100), cv::Vec3b(0, 0, 255));
  EXPECT_EQ(shown.at(50, 100), cv::Vec3b(240, 240, 240));

  // A filter shows in the window too.
  box.SetNegativeImageOnOff(true);
  box.SetImage(bgr);
  shown = ReadWindowPixels(box.GetWin());
  // The negative turns red (255, 0, 0) into (0, 255, 255).
  EXPECT_EQ(shown.at(175, 100), cv::Vec3b(0, 255, 255));
  box.GetWin()->hide();
}

TEST(ImageBoxWindow, PauseHoldsThePictureButNotSetImage2) {
  ImageBox box(0, 0, 300, 200, "Pause");
  box.SetImage(cv::Mat(20, 20, CV_8UC3, cv::Scalar(0, 0, 255)));
  box.SetPause(true);
  box.SetImage(cv::Mat(20, 20, CV_8UC3, cv::Scalar(255, 0, 0)));
  EXPECT_EQ(box.GetImage().at<cv::Vec3b>(0, 0), cv::Vec3b(255, 0, 0));  // still red
  box.SetImage2(cv::Mat(10, 30, CV_8UC3, cv::Scalar(0, 200, 0)), false);  // as given, no preparation
  EXPECT_EQ(box.GetImage().size(), cv::Size(30, 10));
  ShowAndWait(box);
  Pixels shown = ReadWindowPixels(box.GetWin());
  EXPECT_EQ(shown.at(150, 100), cv::Vec3b(0, 200, 0));

  box.SetRGB2GrayFilterOnOff(true);
  box.SetImage2(cv::Mat(10, 30, CV_8UC3, cv::Scalar(0, 200, 0)), true);
  // With preparation the grey filter applies, leaving one channel.
  EXPECT_EQ(box.GetImage().channels(), 1);
  box.GetWin()->hide();
}

TEST(ImageBoxWindow, SavesAndLoadsFilesInTheirOwnColours) {
  ImageBox box(0, 0, 300, 200, "Files");
  EXPECT_FALSE(box.SaveImg(TestTempFile("none.png").c_str()));
  cv::Mat bgr(8, 8, CV_8UC3, cv::Scalar(10, 20, 230));
  box.SetImage(bgr);
  const std::string path = TestTempFile("saved.png");
  ASSERT_TRUE(box.SaveImg(path.c_str()));
  cv::Mat back = cv::imread(path, cv::IMREAD_UNCHANGED);
  EXPECT_EQ(back.at<cv::Vec3b>(4, 4), cv::Vec3b(10, 20, 230));  // not red and blue exchanged

  ASSERT_TRUE(box.LoadImg(path.c_str()));
  // Loading converts to red first, so the file's blue-first (10, 20, 230) is stored as (230, 20,
  // 10).
  EXPECT_EQ(box.GetImage().at<cv::Vec3b>(4, 4), cv::Vec3b(230, 20, 10));
  EXPECT_FALSE(box.LoadImg(TestTempFile("missing.png").c_str()));
  // A grey Sun raster loads with its greys (OpenCV reads it as black unless asked for colour).
  const std::string raster = TestTempFile("grey.ras");
  ASSERT_TRUE(box.SaveImg(raster.c_str(), cv::Mat(8, 8, CV_8UC1, cv::Scalar(77))));
  ASSERT_TRUE(box.LoadImg(raster.c_str()));
  ASSERT_EQ(box.GetImage().type(), CV_8UC1);
  EXPECT_EQ(box.GetImage().at<unsigned char>(4, 4), 77);
  // An extension with no encoder and an empty picture both fail.
  EXPECT_FALSE(box.SaveImg(TestTempFile("x.unknownformat").c_str()));
  EXPECT_FALSE(box.SaveImg(path.c_str(), cv::Mat()));
}

TEST(ImageBoxWindow, RejectedPicturesKeepTheOldOneAndSayWhy) {
  ImageBox box(0, 0, 300, 200, "Rejected");
  box.SetImage(cv::Mat(4, 4, CV_8UC1, cv::Scalar(77)));
  box.SetImage(cv::Mat::zeros(4, 4, CV_8UC(5)));
  // The five-channel picture is refused with a warning, and the grey one stays.
  EXPECT_EQ(box.GetImage().at<unsigned char>(0, 0), 77);
  EXPECT_NE(ShownWindowTitled("Warning"), nullptr);
  HideMessageBoxes();
  box.SetImage(cv::Mat());
  EXPECT_NE(ShownWindowTitled("Information"), nullptr);
  EXPECT_EQ(box.GetImage().at<unsigned char>(0, 0), 77);
  HideMessageBoxes();

  // Resize without aspect to 0 x 0 shows no picture.
  box.SetResizeWithoutAspectFilterOnOff(true);
  box.SetImage(cv::Mat(4, 4, CV_8UC1, cv::Scalar(77)));
  // The input is accepted, so no warning appears, yet the result is empty and the box shows
  // nothing.
  EXPECT_TRUE(box.GetImage().empty());
  EXPECT_EQ(box.GetImageBox()->image(), nullptr);
  EXPECT_EQ(ShownWindowTitled("Warning"), nullptr);
}

TEST(ImageBoxWindow, TakesFltkImagesAsThePicture) {
  ImageBox box(0, 0, 300, 200, "FLTK");
  // Static, because an Fl_RGB_Image built this way refers to the array without copying it, so the
  // array must outlive the image.
  static unsigned char pixels[4 * 3 * 3];
  for (int i = 0; i < 12; ++i) {
    pixels[i * 3] = 200;  // red
    pixels[i * 3 + 1] = 10;
    pixels[i * 3 + 2] = 0;
  }
  auto* image = new Fl_RGB_Image(pixels, 4, 3, 3);
  box.SetImage(image);  // the ImageBox owns it now
  EXPECT_EQ(box.GetImageBox()->image(), image);
  ASSERT_EQ(box.GetImage().size(), cv::Size(4, 3));
  // Row 2, column 3 is the last of the 4 x 3 pixels; the colours keep FLTK's red-first order.
  EXPECT_EQ(box.GetImage().at<cv::Vec3b>(2, 3), cv::Vec3b(200, 10, 0));
  box.SetImage(static_cast<Fl_Image*>(nullptr));
  // A null image is ignored and the previous one stays.
  EXPECT_EQ(box.GetImageBox()->image(), image);
}

TEST(ImageBoxWindow, CloseHidesAndShowReopens) {
  ImageBox box(0, 0, 300, 200, "Close");
  ShowAndWait(box);
  box.GetWin()->do_callback();
  EXPECT_FALSE(box.GetWin()->shown());
  box.DisableCloseButton();
  box.Show();
  box.GetWin()->do_callback();
  EXPECT_TRUE(box.GetWin()->shown());  // close switched off
  box.EnableCloseButton();
  box.GetWin()->do_callback();
  EXPECT_FALSE(box.GetWin()->shown());
}

TEST(ImageBoxWindow, WorkerShowsTheCallersFrameUntilStopped) {
  Fl::lock();  // as the program's main does before any worker starts
  auto box = std::make_unique<ImageBox>(0, 0, 300, 200, "Worker");
  // Starting with no frame set fails and shows an information box.
  EXPECT_FALSE(box->StartNewThread());
  EXPECT_NE(ShownWindowTitled("Information"), nullptr);
  HideMessageBoxes();

  cv::Mat frame(10, 10, CV_8UC3, cv::Scalar(0, 0, 250));
  // The worker reads the caller's frame through this pointer, so frame must stay alive until the
  // worker has stopped.
  box->SetImageToNewThread(&frame);
  ASSERT_TRUE(box->StartNewThread());
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (box->GetImage().empty() && std::chrono::steady_clock::now() < deadline) Fl::wait(0.05);
  ASSERT_FALSE(box->GetImage().empty());
  // The blue-first (0, 0, 250) frame is stored red first.
  EXPECT_EQ(box->GetImage().at<cv::Vec3b>(0, 0), cv::Vec3b(250, 0, 0));

  frame.setTo(cv::Scalar(0, 240, 0));  // refreshed in place on the GUI thread
  while (box->GetImage().at<cv::Vec3b>(0, 0)[1] != 240 && std::chrono::steady_clock::now() < deadline)
    Fl::wait(0.05);
  EXPECT_EQ(box->GetImage().at<cv::Vec3b>(0, 0), cv::Vec3b(0, 240, 0));
  // box was declared before frame, so without this reset frame would be destroyed first while the
  // worker still holds its pointer.
  box.reset();  // stops and joins the worker while ticks may still be queued
  // These waits run any ticks queued before the box was destroyed.
  for (int i = 0; i < 5; ++i) Fl::wait(0.05);
}

}  // namespace
