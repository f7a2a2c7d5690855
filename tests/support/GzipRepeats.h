// gzip files of text followed by many copies of one piece, the copies all the same compressed
// bytes, so that gigabytes of unpacked text take milliseconds to write (for tests and benchmarks).
#pragma once

#include <zlib.h>

#include <string>

// Raw deflate of bytes, ending on a byte boundary with no history carried on (a full flush), so that
// such pieces strung together are one stream; with last, the stream's final block after them.
inline std::string RawDeflate(const std::string& bytes, bool last) {
  z_stream s{};
  deflateInit2(&s, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&s, bytes.size()) + 64, '\0');
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  s.avail_in = static_cast<uInt>(bytes.size());
  s.next_out = reinterpret_cast<Bytef*>(out.data());
  s.avail_out = static_cast<uInt>(out.size());
  deflate(&s, last ? Z_FINISH : Z_FULL_FLUSH);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

// A gzip file of text and then count copies of piece.
inline std::string GzipOfRepeats(const std::string& text, const std::string& piece, unsigned count) {
  std::string file("\x1F\x8B\x08\0\0\0\0\0\0\x03", 10);
  file += RawDeflate(text, false);
  const std::string packedPiece = RawDeflate(piece, false);
  const auto crcOf = [](const std::string& b) {
    return crc32(0, reinterpret_cast<const Bytef*>(b.data()), static_cast<uInt>(b.size()));
  };
  uLong crc = crcOf(text);
  const uLong pieceCrc = crcOf(piece);
  for (unsigned i = 0; i < count; ++i) {
    file += packedPiece;
    crc = crc32_combine(crc, pieceCrc, static_cast<z_off_t>(piece.size()));
  }
  file += RawDeflate(std::string(), true);
  const unsigned long long size = text.size() + static_cast<unsigned long long>(count) * piece.size();
  for (const unsigned long long word : {static_cast<unsigned long long>(crc), size})
    for (int k = 0; k < 4; ++k) file += static_cast<char>((word >> 8 * k) & 0xFF);
  return file;
}
