// Records what the capture thread posts to the GUI thread, and waits for it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "scan/CameraVideoHandOver.h"
#include "scan/CaptureState.h"

struct CaptureRecorder {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::unique_ptr<CaptureMessage>> messages;
  // Runs on the capture thread for every message, before it is recorded.
  std::function<void(const CaptureMessage&)> onPost;
  // A message of what became of a camera video is shown as it is recorded, as the GUI shows it;
  // false: it waits in the event queue and is never shown there.
  bool showsVideoReports = true;

  static CaptureRecorder& Get() {
    static CaptureRecorder recorder;
    return recorder;
  }
  static void Post(CaptureMessage* message) {
    CaptureRecorder& r = Get();
    if (r.onPost) r.onPost(*message);
    if (message->videoReport && r.showsVideoReports) TakePostedVideoReport(message->videoReport);
    {
      std::lock_guard<std::mutex> lock(r.mutex);
      r.messages.emplace_back(message);
    }
    r.changed.notify_all();
  }
  void Install() {
    std::lock_guard<std::mutex> lock(mutex);
    messages.clear();
    onPost = nullptr;
    showsVideoReports = true;
    gCaptureMessagePoster = &CaptureRecorder::Post;
  }
  int Count(CaptureMessageKind kind, const std::string& text = "") {
    std::lock_guard<std::mutex> lock(mutex);
    int n = 0;
    for (const auto& m : messages)
      if (m->kind == kind && (text.empty() || m->text == text)) ++n;
    return n;
  }
  // The texts of the message boxes posted with this caption.
  std::vector<std::string> Texts(const std::string& caption) {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<std::string> texts;
    for (const auto& m : messages)
      if (m->kind == CaptureMessageKind::Message && m->caption == caption) texts.push_back(m->text);
    return texts;
  }
  // Waits (at most the timeout) for a message with this text.
  bool WaitForText(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, timeout, [&] {
      for (const auto& m : messages)
        if (m->kind == CaptureMessageKind::Message && m->text == text) return true;
      return false;
    });
  }
  std::vector<cv::Mat> Images(CaptureMessageKind kind) {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<cv::Mat> images;
    for (const auto& m : messages)
      if (m->kind == kind) images.push_back(m->image);
    return images;
  }
};
