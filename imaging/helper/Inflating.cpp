/*
 * Inflates the whole buffer into a reused 64 KiB scratch area, throwing the output away, only to
 * learn whether the zlib stream is bad. A data or dictionary error yields zlib's message; a stream
 * end or any other stop yields empty.
 */
#include "imaging/helper/Inflating.h"

#include <zlib.h>

#include <cstring>
#include <vector>

std::string InflateFailure(const unsigned char* data, size_t size) {
  z_stream stream;
  std::memset(&stream, 0, sizeof stream);
  if (inflateInit(&stream) != Z_OK) return std::string();
  std::vector<unsigned char> scratch(1 << 16);
  stream.next_in = const_cast<Bytef*>(data);
  stream.avail_in = static_cast<uInt>(size);
  std::string failure;
  for (;;) {
    stream.next_out = scratch.data();
    stream.avail_out = static_cast<uInt>(scratch.size());
    const int result = inflate(&stream, Z_NO_FLUSH);
    if (result == Z_STREAM_END) break;
    if (result == Z_DATA_ERROR || result == Z_NEED_DICT) {
      failure = stream.msg ? stream.msg : "invalid data";
      break;
    }
    // All input used while scratch still has room means the data ended before the stream did,
    // which is left unreported.
    if (result != Z_OK || (stream.avail_in == 0 && stream.avail_out != 0)) break;
  }
  inflateEnd(&stream);
  return failure;
}
