// GUID-partitioned test disks: sfdisk writes the tables, the test the code.
#include "guid_disk.h"

#include <stdexcept>

#include "process.h"
#include "sector.h"

// Builds the image in three steps on one file: zeroed sectors with two boot sectors, then the
// table that sfdisk writes in place, then the optional boot code. The order matters: the first
// step rewrites the whole file, and the last reads it back so as to keep what sfdisk wrote.
void makeGuidDisk(const std::string& path, const std::string& bootCode)
{
    std::string image(guidDiskSectors * 512ull, '\0');
    for (uint32_t start : {guidFirstStart, guidSecondStart}) {
        image[start * 512ull] = '\xEB';  // JMP $: a boot sector that holds the machine
        image[start * 512ull + 1] = '\xFE';
        image[start * 512ull + 510] = '\x55';
        image[start * 512ull + 511] = '\xAA';
    }
    writeFile(path, image);
    const std::string script = path + ".sfdisk";
    writeFile(script, "label: gpt\n"
                      "start=2048, size=1024, type=0FC63DAF-8483-4772-8E79-3D8477DE4709, "
                      "attrs=\"LegacyBIOSBootable\"\n"
                      "start=3072, size=512, type=0FC63DAF-8483-4772-8E79-3D8477DE4709\n");
    // The paths reach the shell as $0 and $1, so spaces or quotes in them need no escaping.
    const ProcessResult made =
        runProgram("/bin/sh", {"-c", "exec /usr/sbin/sfdisk -q \"$0\" <\"$1\"", path, script});
    if (made.status != 0)
        throw std::runtime_error("sfdisk cannot partition " + path + ": " + made.errors);
    if (!bootCode.empty()) {
        image = readFile(path);
        // Cut at 440, because the disk signature, the protective entry and 55AAh follow in the
        // same sector.
        const std::string code = readFile(bootCode).substr(0, 440);
        image.replace(0, code.size(), code);
        writeFile(path, image);
    }
}
