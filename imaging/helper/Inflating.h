// zlib's check of deflate data, for the helper's decoders.
#pragma once

#include <cstddef>
#include <string>

// zlib's words where the zlib stream in data fails: an invalid code, or a check value that does
// not fit. Empty where the stream is whole, or the data ends before the stream does (the decoder
// reports that itself).
std::string InflateFailure(const unsigned char* data, size_t size);
