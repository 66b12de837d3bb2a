// The PE headers a UEFI loader starts with.
#include "loader_image.h"

#include "le.h"

namespace {

// Decides from a file's first bytes whether it is a UEFI application, following the DOS header's
// offset to the PE headers and testing the fields there. The machine is stored only on acceptance
// and is 0 otherwise.
enum : uint32_t {
    peOffsetField = 0x3C,     // in the DOS header, 64 bytes long
    dosHeaderBytes = 64,
    ntHeadersBytes = 264,     // signature, file header and the larger (PE32+) optional header
    machineField = 4,         // from the signature
    optionalMagicField = 24,
    subsystemField = 24 + 68,
    efiApplication = 10,
};

}  // namespace

LoaderImage checkLoaderImage(const uint8_t* start, size_t have, uint32_t fileSize, uint16_t* machine)
{
    *machine = 0;
    if (fileSize < dosHeaderBytes || have < dosHeaderBytes || start[0] != 'M' || start[1] != 'Z')
        return LoaderImage::notApplication;
    const uint64_t at = le32(start + peOffsetField);
    // at is 64 bits wide, so the sum cannot wrap. This test precedes the next one so that headers
    // outside the file give a firm no instead of a doubt.
    if (at >= fileSize || at + ntHeadersBytes > fileSize)
        return LoaderImage::notApplication;
    // With 4096 bytes read of a larger file, headers at 3832 end exactly at 4096 and are checked;
    // at 3833 they are too far.
    if (at + ntHeadersBytes > have)
        return LoaderImage::headerTooFar;
    const uint8_t* nt = start + at;
    const uint16_t magic = le16(nt + optionalMagicField);
    if (nt[0] != 'P' || nt[1] != 'E' || nt[2] != 0 || nt[3] != 0 || (magic != 0x10B && magic != 0x20B) ||
        le16(nt + subsystemField) != efiApplication)
        return LoaderImage::notApplication;
    *machine = le16(nt + machineField);
    return LoaderImage::application;
}

const char* machineName(uint16_t machine)
{
    switch (machine) {
    case machineX64:
        return "x64";
    case machineIa32:
        return "ia32";
    case machineAarch64:
        return "aarch64";
    default:
        return "other";
    }
}
