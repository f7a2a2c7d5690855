// The image window: builds and drives the FLTK window; the picture itself is made
// by MakeWorkingImage, PrepareWorkingImage and ApplyFilters.
#include "app/widgets/ImageBox.h"

#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_RGB_Image.H>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <new>
#include <thread>
#include <vector>

#include "app/widgets/ZEL_MessageBox.h"
#include "app/widgets/ZelImgUtilities.h"
#include "imaging/PictureFiles.h"
#include "imaging/ShortOfMemory.h"
#include "platform/WindowHintsGui.h"

namespace VelApp {

namespace {

const char* const kNotValidImage = "This is not a valid image file, or its format is not currently supported.";

// Boxes stay reachable here; hidden ones are deleted when the next box opens.
void ShowBox(const char* title, const char* text, int icon) {
  static std::vector<ZEL_MessageBox*> boxes;
  for (auto it = boxes.begin(); it != boxes.end();) {
    if (!(*it)->shown()) {
      delete *it;
      it = boxes.erase(it);
    } else {
      ++it;
    }
  }
  boxes.push_back(new ZEL_MessageBox(title, text, icon, true, 101));
}

void ShowException(const std::exception& error, const char* title, const char* text, int icon) {
  std::printf("%s\n", error.what());
  std::fflush(stdout);
  // Short of memory the picture is not blamed.
  if (IsShortOfMemory(error))
    ShowBox("Memory Allocation Error - #7", "Your computer RAM memory is not enough to process this operation.", 3);
  else
    ShowBox(title, text, icon);
}

}  // namespace

// What the worker thread and its posted ticks share with the window.
struct ImageBox::WorkerState {
  ImageBox* box = nullptr;  // null once the window is gone; read and written on the GUI thread
  std::atomic<const cv::Mat*> image{nullptr};
  std::atomic<bool> running{false};
  std::atomic<bool> paused{false};
  std::atomic<bool> tickPending{false};
};

// ---------------------------------------------------------------- construction and window

ImageBox::ImageBox(int x, int y, int w, int h, const char* title) : worker_(std::make_shared<WorkerState>()) {
  worker_->box = this;
  // No Fl::visual call: an indexed visual would change every later window's colours,
  // and Fl_Double_Window double-buffers by itself.
  CreateWin(x, y, w, h, title);
}

void ImageBox::CreateWin(int x, int y, int w, int h, const char* title) {
  int wx, wy, ww, wh;
  Fl::screen_work_area(wx, wy, ww, wh);
  if (w > ww) w = ww - 20;
  if (h > wh) h = wh - 48;
  window_ = new Fl_Double_Window(x, y, w, h, title);
  window_->color(fl_rgb_color(240, 240, 240));
  window_->callback(ExitCallback, this);
  imageBox_ = new Fl_Box(5, 5, w - 10, h - 10);
  imageBox_->box(FL_BORDER_BOX);
  imageBox_->color(fl_rgb_color(240, 240, 240));
  imageBox_->align(FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
  window_->end();
}

ImageBox::~ImageBox() {
  StopWorker();
  worker_->box = nullptr;  // ticks already posted find no window
  if (imageBox_) imageBox_->image(nullptr);
  delete picture_;
  delete window_;  // deletes the image box with it
}

bool ImageBox::isWin() const { return window_ != nullptr; }

void ImageBox::SetWinPosition(int x, int y) { window_->position(x, y); }

void ImageBox::SetWinSize(int w, int h, int border) {
  window_->resize(window_->x(), window_->y(), w, h);
  imageBox_->resize(border, border, w - 2 * border, h - 2 * border);
  window_->redraw();
}

void ImageBox::SetWinBorderSize(int border) { SetWinSize(window_->w(), window_->h(), border); }

void ImageBox::SetWinTitle(const char* title) { window_->label(title); }

void ImageBox::SetWinColor(unsigned char r, unsigned char g, unsigned char b) {
  Fl_Color colour = (r == 0 && g == 0 && b == 0) ? FL_BLACK : fl_rgb_color(r, g, b);
  window_->color(colour);
  imageBox_->color(colour);
  window_->redraw();
}

void ImageBox::SetWindowStaysOnTop() { window_->set_non_modal(); }

void ImageBox::SetWinResizable() { window_->resizable(window_); }

void ImageBox::SetIcon(int /*id*/) { SetProgramIcon(window_); }

void ImageBox::Show() {
  window_->show();
  ApplyWindowCommands();
}

void ImageBox::Show(int argc, char** argv) {
  window_->show(argc, argv);
  ApplyWindowCommands();
}

void ImageBox::Show(bool centre) {
  if (centre) {
    int wx, wy, ww, wh;
    Fl::screen_work_area(wx, wy, ww, wh);
    window_->position(wx + ww / 2 - window_->w() / 2, wy + wh / 2 - window_->h() / 2);
  }
  Show();
}

void ImageBox::Show(int argc, char** argv, bool centre) {
  if (centre) {
    int wx, wy, ww, wh;
    Fl::screen_work_area(wx, wy, ww, wh);
    window_->position(wx + ww / 2 - window_->w() / 2, wy + wh / 2 - window_->h() / 2);
  }
  Show(argc, argv);
}

void ImageBox::Redraw() {
  window_->redraw();
  Fl::flush();
}

void ImageBox::Redraw2() { Fl::awake(_Redraw, window_); }

void ImageBox::_Redraw(void* window) {
  if (window) static_cast<Fl_Widget*>(window)->redraw();
}

void ImageBox::ApplyWindowCommands() {
  SetWindowCommands(window_, minimizeAllowed_, maximizeAllowed_, closeAllowed_);
}

void ImageBox::DisableMaximizeButton() {
  maximizeAllowed_ = false;
  ApplyWindowCommands();
}
void ImageBox::EnableMaximizeButton() {
  maximizeAllowed_ = true;
  ApplyWindowCommands();
}
void ImageBox::DisableMinimizeButton() {
  minimizeAllowed_ = false;
  ApplyWindowCommands();
}
void ImageBox::EnableMinimizeButton() {
  minimizeAllowed_ = true;
  ApplyWindowCommands();
}
void ImageBox::DisableCloseButton() {
  closeAllowed_ = false;
  ApplyWindowCommands();
}
void ImageBox::EnableCloseButton() {
  closeAllowed_ = true;
  ApplyWindowCommands();
}

void ImageBox::SetAlwaysOnTop(bool onTop) { SetWindowAlwaysOnTop(window_, onTop); }

void ImageBox::ExitCallback(Fl_Widget*, void* userData) {
  auto* box = static_cast<ImageBox*>(userData);
  if (!box || !box->closeAllowed_) return;  // the close command is switched off
  box->StopNewThread();
  box->window_->hide();
}

// ---------------------------------------------------------------- the shown picture

void ImageBox::ClearPicture() {
  imageBox_->image(nullptr);
  delete picture_;
  picture_ = nullptr;
}

void ImageBox::UpdateImage() {
  ClearPicture();
  if (!working_.empty()) {
    if (!working_.isContinuous()) working_ = working_.clone();
    picture_ = new Fl_RGB_Image(working_.data, working_.cols, working_.rows, working_.channels(),
                                static_cast<int>(working_.step));
    imageBox_->image(picture_);
  }
  imageBox_->redraw();
  window_->redraw();
  Fl::awake();  // wakes the GUI loop when called from another thread under Fl::lock()
}

// ---------------------------------------------------------------- pictures in

void ImageBox::SetImage(const cv::Mat& image) {
  if (image.empty()) {
    ShowBox("Information", kNotValidImage, 1);
    return;
  }
  if (paused_) return;
  cv::Mat working;
  if (MakeWorkingImage(image, &working) != WorkingImageResult::Made) {
    ShowBox("Warning", kNotValidImage, 2);
    return;
  }
  try {
    ImageFitArea area;
    area.boxWidth = imageBox_->w();
    area.boxHeight = imageBox_->h();
    int wx, wy;
    Fl::screen_work_area(wx, wy, area.workAreaWidth, area.workAreaHeight);
    PrepareWorkingImage(working, preparation_, area);
    ApplyFilters(working, filters_);
  } catch (const std::exception& error) {
    ClearPicture();
    working_ = cv::Mat();
    UpdateImage();
    ShowException(error, "Warning", kNotValidImage, 2);
    return;
  }
  ClearPicture();  // the old picture wraps the old pixels
  working_ = working;
  UpdateImage();
}

void ImageBox::SetImage2(const cv::Mat& image, bool applyFilters) {
  if (image.empty()) {
    ShowBox("Information", kNotValidImage, 1);
    return;
  }
  if (image.channels() > 4) {
    ShowBox("Warning", kNotValidImage, 2);
    return;
  }
  cv::Mat working = ZelImgUtilities::GetIplImageFromMat(image);  // throws for other depths
  try {
    if (applyFilters) ApplyFilters(working, filters_);
  } catch (const std::exception& error) {
    ClearPicture();
    working_ = cv::Mat();
    UpdateImage();
    ShowException(error, "Warning", kNotValidImage, 2);
    return;
  }
  ClearPicture();
  working_ = working;
  UpdateImage();
}

void ImageBox::SetImage(const unsigned char* data, int w, int h, int channels) {
  if (!data || w <= 0 || h <= 0 || channels < 1 || channels > 4) return;
  cv::Mat image(h, w, CV_8UC(channels));
  ZelImgUtilities::CopyData(data, image.data, w, h, channels);
  SetImage(image);
}

void ImageBox::SetImage(const char* data, int w, int h, int channels) {
  SetImage(reinterpret_cast<const unsigned char*>(data), w, h, channels);
}

void ImageBox::SetImage(Fl_Image* image) {
  if (!image || image->d() <= 0) return;
  try {
    ClearPicture();
    picture_ = image;
    imageBox_->image(picture_);
    imageBox_->redraw();
    window_->redraw();
    Fl::awake();
    // The working picture keeps display order like every other one (red first).
    cv::Mat working;
    ZelImgUtilities::CopyFltkImageDataToOpenCV(image, working);
    if (working.channels() == 3) cv::cvtColor(working, working, cv::COLOR_BGR2RGB);
    if (working.channels() == 4) cv::cvtColor(working, working, cv::COLOR_BGRA2RGBA);
    working_ = working;
  } catch (const std::exception& error) {
    ShowException(error, "Warning", kNotValidImage, 2);
  }
}

bool ImageBox::LoadImg(const char* path) {
  if (!path) return false;
  cv::Mat image = ReadPictureFile(path, cv::IMREAD_UNCHANGED);
  if (image.empty()) return false;
  SetImage(image);
  return true;
}

bool ImageBox::SaveImg(const char* path) {
  if (working_.empty()) return false;
  // The writer expects blue first; the working picture holds red first.
  cv::Mat bgr = working_;
  if (working_.channels() == 3) cv::cvtColor(working_, bgr, cv::COLOR_RGB2BGR);
  if (working_.channels() == 4) cv::cvtColor(working_, bgr, cv::COLOR_RGBA2BGRA);
  return SaveImg(path, bgr);
}

bool ImageBox::SaveImg(const char* path, const cv::Mat& image) {
  return path && WritePictureReplacing(path, image);
}

// ---------------------------------------------------------------- worker thread

void ImageBox::SetImageToNewThread(const cv::Mat* image) { worker_->image = image; }

bool ImageBox::StartNewThread() {
  if (!worker_->image.load()) {
    ShowBox("Information", "Before starting a new thread, set an image first using 'SetImageToNewThread'.", 1);
    return false;
  }
  if (worker_->running) return true;
  if (workerThread_.joinable()) workerThread_.join();  // a stopped one leaves within one step
  Fl::lock();  // thread support for the ticks the worker posts
  worker_->running = true;
  try {
    workerThread_ = std::thread(CreateNewThreadForImage, worker_);
  } catch (const std::exception&) {
    worker_->running = false;
    Fl::unlock();
    ShowBox("Information", "System could not create a new thread. Please try again.", 1);
    return false;
  }
  Fl::unlock();
  return true;
}

void ImageBox::StopNewThread() {
  worker_->running = false;
  worker_->image = nullptr;
}

void ImageBox::PauseNewThread(bool paused) { worker_->paused = paused; }

void ImageBox::StopWorker() {
  StopNewThread();
  if (workerThread_.joinable()) workerThread_.join();
}

// The thread only posts ticks: the picture is read and shown on the GUI thread,
// so the window never waits on a thread that waits on the GUI lock.
void ImageBox::CreateNewThreadForImage(std::shared_ptr<WorkerState> state) {
  using namespace std::chrono;
  while (state->running) {
    if (state->image.load() && !state->paused && !state->tickPending.exchange(true)) {
      // An exception leaving this thread would end the program: short of memory, no tick this time.
      auto* holder = new (std::nothrow) std::shared_ptr<WorkerState>(state);
      if (!holder || Fl::awake(WorkerTick, holder) != 0) {  // the toolkit's queue is full: try next time
        delete holder;
        state->tickPending = false;
      }
    }
    for (int i = 0; i < 10 && state->running; ++i) std::this_thread::sleep_for(milliseconds(10));
  }
}

void ImageBox::WorkerTick(void* data) {
  auto* holder = static_cast<std::shared_ptr<WorkerState>*>(data);
  std::shared_ptr<WorkerState> state = *holder;
  delete holder;
  state->tickPending = false;
  ImageBox* box = state->box;
  const cv::Mat* image = state->image.load();
  if (!box || !state->running || !image || state->paused) return;
  try {
    if (!image->empty()) box->SetImage(*image);
  } catch (const std::exception& error) {
    box->StopNewThread();
    ShowException(error, "Error", "Something went wrong.", 3);
  }
}

}  // namespace VelApp
