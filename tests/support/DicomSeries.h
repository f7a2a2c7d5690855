// DICOM series made by the tests themselves: minimal files in explicit VR little endian, and the
// slices of a sphere.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// Minimal DICOM files in explicit VR little endian: the tags a series reader needs.
class DicomFile {
 public:
  void Text(uint16_t group, uint16_t element, const char* vr, std::string value) {
    // Even lengths: UIDs pad with a zero byte, other texts with a space.
    if (value.size() % 2) value.push_back(std::string(vr) == "UI" ? '\0' : ' ');
    Short(group, element, vr, value);
  }
  void UShort(uint16_t group, uint16_t element, uint16_t value) {
    Short(group, element, "US", std::string(reinterpret_cast<const char*>(&value), 2));
  }
  void Pixels(const std::vector<uint16_t>& values) {
    Tag(0x7fe0, 0x0010, "OW");
    Put16(0);
    Put32(static_cast<uint32_t>(values.size() * 2));
    bytes_.append(reinterpret_cast<const char*>(values.data()), values.size() * 2);
  }
  // Preamble, "DICM", the file meta group (with its length) and the data set.
  void Write(const std::string& path, const std::string& instance) const {
    DicomFile meta;
    meta.Short(0x0002, 0x0001, "OB", std::string("\0\1", 2));
    meta.Text(0x0002, 0x0002, "UI", "1.2.840.10008.5.1.4.1.1.7");
    meta.Text(0x0002, 0x0003, "UI", instance);
    meta.Text(0x0002, 0x0010, "UI", "1.2.840.10008.1.2.1");
    DicomFile length;
    const uint32_t size = static_cast<uint32_t>(meta.bytes_.size());
    length.Short(0x0002, 0x0000, "UL", std::string(reinterpret_cast<const char*>(&size), 4));
    std::ofstream out(path, std::ios::binary);
    out << std::string(128, '\0') << "DICM" << length.bytes_ << meta.bytes_ << bytes_;
  }

 private:
  void Short(uint16_t group, uint16_t element, const char* vr, const std::string& value) {
    Tag(group, element, vr);
    if (std::string(vr) == "OB") {
      Put16(0);
      Put32(static_cast<uint32_t>(value.size()));
    } else {
      Put16(static_cast<uint16_t>(value.size()));
    }
    bytes_ += value;
  }
  void Tag(uint16_t group, uint16_t element, const char* vr) {
    Put16(group);
    Put16(element);
    bytes_.append(vr, 2);
  }
  void Put16(uint16_t v) { bytes_.append(reinterpret_cast<const char*>(&v), 2); }
  void Put32(uint32_t v) { bytes_.append(reinterpret_cast<const char*>(&v), 4); }
  std::string bytes_;
};

// A series of 16-bit slices of a sphere of radius 4 mm (or radius): 0.5 mm pixels, 1 mm slices,
// 1000 inside and 0 outside with a linear rim one pixel wide.
inline void WriteSphereSeries(const std::filesystem::path& folder, int size, int slices, double radius = 4.0) {
  std::filesystem::create_directories(folder);
  const double centre = (size - 1) / 2.0, middle = (slices - 1) / 2.0;
  for (int k = 0; k < slices; ++k) {
    DicomFile file;
    const std::string instance = "1.2.826.0.1.3680043.9.7777.3." + std::to_string(k + 1);
    file.Text(0x0008, 0x0016, "UI", "1.2.840.10008.5.1.4.1.1.7");
    file.Text(0x0008, 0x0018, "UI", instance);
    file.Text(0x0008, 0x0060, "CS", "OT");
    file.Text(0x0010, 0x0010, "PN", "Sphere^Test");
    file.Text(0x0018, 0x0050, "DS", "1");
    file.Text(0x0020, 0x000d, "UI", "1.2.826.0.1.3680043.9.7777.1");
    file.Text(0x0020, 0x000e, "UI", "1.2.826.0.1.3680043.9.7777.2");
    file.Text(0x0020, 0x0013, "IS", std::to_string(k + 1));
    file.Text(0x0020, 0x0032, "DS", "0\\0\\" + std::to_string(k));
    file.Text(0x0020, 0x0037, "DS", "1\\0\\0\\0\\1\\0");
    file.Text(0x0020, 0x1041, "DS", std::to_string(k));
    file.UShort(0x0028, 0x0002, 1);
    file.Text(0x0028, 0x0004, "CS", "MONOCHROME2");
    file.UShort(0x0028, 0x0010, static_cast<uint16_t>(size));
    file.UShort(0x0028, 0x0011, static_cast<uint16_t>(size));
    file.Text(0x0028, 0x0030, "DS", "0.5\\0.5");
    file.UShort(0x0028, 0x0100, 16);
    file.UShort(0x0028, 0x0101, 16);
    file.UShort(0x0028, 0x0102, 15);
    file.UShort(0x0028, 0x0103, 0);
    std::vector<uint16_t> pixels;
    for (int r = 0; r < size; ++r)
      for (int c = 0; c < size; ++c) {
        const double x = 0.5 * (c - centre), y = 0.5 * (r - centre), z = k - middle;
        const double inside = std::clamp((radius - std::sqrt(x * x + y * y + z * z)) / 0.5 + 0.5, 0.0, 1.0);
        pixels.push_back(static_cast<uint16_t>(std::lround(1000.0 * inside)));
      }
    file.Pixels(pixels);
    file.Write((folder / ("slice" + std::to_string(k + 1) + ".dcm")).string(), instance);
  }
}
