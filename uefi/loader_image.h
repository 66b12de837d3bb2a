// Whether a file is a UEFI program that the firmware's boot manager takes,
// and for which processor, read from its first bytes.
#ifndef MBRTOOLS_LOADER_IMAGE_H
#define MBRTOOLS_LOADER_IMAGE_H

#include <stddef.h>
#include <stdint.h>

enum : uint16_t { machineIa32 = 0x014C, machineX64 = 0x8664, machineAarch64 = 0xAA64 };

enum class LoaderImage {
    application,     // a PE image of a UEFI application: machine says for which processor
    notApplication,  // anything else: the boot manager passes it over
    headerTooFar,    // its headers lie past the bytes read
};

// The bytes each check needs: the file's first ones, up to this many.
enum { loaderHeaderBytes = 4096 };

// As the boot manager checks a loader before it starts it: the DOS header's
// "MZ" and the offset of the PE headers within the file, "PE\0\0" there, a
// PE32 or PE32+ optional header, and the subsystem of a UEFI application.
// start holds the file's first `have` bytes of fileSize.
LoaderImage checkLoaderImage(const uint8_t* start, size_t have, uint32_t fileSize, uint16_t* machine);

// "x64", "ia32", "aarch64" or "other".
const char* machineName(uint16_t machine);

#endif
