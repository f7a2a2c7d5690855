/*
 * Defines the constant table that the lane-wise atan2 reads, built only when SSE2 is available.
 * Each entry is a bit pattern in the field order of ArctangentConstants.
 */
#include "scan/PhaseArctangent.h"

#if defined(__SSE2__)

namespace phase_arctangent {

namespace {
// Four copies of one bit pattern, so any lane read or broadcast gets the same value.
constexpr Lanes Four(uint32_t b) { return Lanes{{b, b, b, b}}; }
}  // namespace

// Aggregate initialization is positional, so the braced groups fill a, b, high, low, odd and even
// in the struct's declared order.
const ArctangentConstants kArctangent = {
    Four(0x80000000),
    Four(0x3edfffff),
    Four(0x3f97ffff),
    Four(0x401bffff),
    Four(0x3f2fffff),
    {Four(0x40000000), Four(0x3f800000), Four(0x3f800000), Four(0x00000000)},
    {Four(0x3f800000), Four(0x3f800000), Four(0x3fc00000), Four(0x3f800000)},
    {Four(0x3eed6338), Four(0x3f490fda), Four(0x3f7b985e), Four(0x3fc90fda)},
    {Four(0x31ac3769), Four(0x33222168), Four(0x33140fb4), Four(0x33a22168)},
    {Four(0x3c8569d7), Four(0x3d4bda59), Four(0x3d886b35), Four(0x3dba2e6e), Four(0x3e124925), Four(0x3eaaaaab)},
    {Four(0xbd15a221), Four(0x3d6ef16b), Four(0x3d9d8795), Four(0x3de38e38), Four(0x3e4ccccd)},
    Four(0x40490fdb),
    Four(0x33bbbd2e),
};

}  // namespace phase_arctangent

#endif
