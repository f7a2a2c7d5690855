// The video codecs the recorder can offer: the ones this OpenCV actually writes into an AVI.
#pragma once

#include <string>
#include <vector>

struct VideoCodec {
  int fourcc;
  const char* name;  // the four characters, as the file header holds them
  const char* description;
};

// Every codec worth trying, Motion-JPEG (the recorder's default) first.
const std::vector<VideoCodec>& VideoCodecCandidates();
int MotionJpegFourcc();
// "MJPG" for MJPG's code; unprintable bytes become '?'.
std::string FourccText(int fourcc);

// True when a one-frame AVI written with this FOURCC (colour or grey frames) in folder reads back
// with a frame and the same FOURCC in its header; the trial file is removed.
bool CanWriteVideoCodec(int fourcc, bool color, const std::string& folder);
// The candidates that pass CanWriteVideoCodec in a private temporary folder (removed after), in
// candidate order.
std::vector<VideoCodec> ProbeWritableVideoCodecs(bool color);
// The same, probed on the first call for each colour mode and remembered.
const std::vector<VideoCodec>& WritableVideoCodecs(bool color);
