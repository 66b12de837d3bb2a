// mbrvalid for Linux: mbrvalid [OPTION]... [DEVICE]
#include "change_program.h"
#include "mbrvalid.h"

static const HostProgram mbrvalidProgram = {
    "mbrvalid",
    "Move the bootable entries that mbrinval invalidated in the partition table of a\n"
    "disk back into the normal layout, so that the disk boots again.",
    true};

int main(int argc, char** argv)
{
    return runChangeProgram(mbrvalidProgram, validator, nullptr, argc, argv);
}
