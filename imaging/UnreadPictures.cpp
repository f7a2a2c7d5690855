/*
 * Builds the message for a picture file that gave no picture. UnreadPictureText names the subject
 * and path, then gives the reader's refusal if it has one. Otherwise WhyNoPicture checks, in
 * order, whether the file exists and whether it opens, and falls back to the general cannot-read
 * text.
 */
#include "imaging/UnreadPictures.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

const char* const kCannotReadPictureText =
    "ORVANE SCANNER v2.1 cannot read this file. This is not a valid image file, or its format is not currently "
    "supported.";

bool PictureFileThere(const std::string& path) {
  std::error_code error;
  // With the error_code overload, a failed check returns false instead of throwing, so an
  // inaccessible path counts as not there.
  return !path.empty() && std::filesystem::exists(path, error);
}

namespace {

// Why the reader took no picture from a file it gave no reason for.
std::string WhyNoPicture(const std::string& path) {
  if (!PictureFileThere(path)) return "There is no such file.";
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    const int error = errno;
    return std::string("It cannot be opened: ") + std::strerror(error) + ".";
  }
  std::fclose(file);
  return kCannotReadPictureText;
}

}  // namespace

std::string UnreadPictureText(const std::string& subject, const std::string& path, const std::string& refusal) {
  return subject + " could not be read: " + path + "\n\n" + (refusal.empty() ? WhyNoPicture(path) : refusal);
}
