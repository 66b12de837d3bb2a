// mbrtrace for Linux: mbrtrace [OPTION]... [DEVICE]
#include "boot_trace.h"
#include "command_line.h"
#include "disk_reader.h"
#include "rule/boot_rule.h"
#include "standard_streams.h"
#include "trace_report.h"

static const ProgramOption mbrtraceOptions[] = {
    {HostOption::json, "the outcome of the trace as one JSON object"},
    {HostOption::explain, "also measure the boot code's rule: trace the sector with\n"
                          "each used entry's boot indicator set to 00h, 01h, 7Fh,\n"
                          "80h, 81h, FFh and its system id, and name the code"},
};

static const HostProgram mbrtraceProgram = {
    "mbrtrace", "Run the boot code of a disk on an emulated PC and tell what it would start.",
    DiskAccess::list, true, "Nothing is written to it.", mbrtraceOptions};

int main(int argc, char** argv)
{
    if (!openStandardStreams())
        return 1;
    HostOptions options;
    int status = 0;
    if (!parseCommandLine(mbrtraceProgram, argc, argv, &options, &status))
        return status;
    BootDisk disk;
    if (!openChosenDisk(mbrtraceProgram, options.device, disk, &status))
        return status;
    notePartition(mbrtraceProgram, disk);
    BootRecord sector;
    if (BOOTIO(disk, readSector, &sector) != 0)
        return finishRun(mbrtraceProgram, disk, 1);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&sector);
    const BootTrace trace = traceBootCode(disk.fd, bytes);
    BootRuleReport rule;
    const BootRuleReport* explained = nullptr;
    if (options.explain) {
        rule = measureBootRule(disk.fd, bytes, trace);
        explained = &rule;
    }
    UefiReport uefi;
    uefi.view = viewUnderUefi(disk.fd, bytes, diskSize(disk.fd));
    // Only a block device can be the disk this machine started from; an
    // image of it carries the same identifiers.
    if (disk.isBlockDevice)
        uefi.machine = machineStart("/sys", uefi.view.disk, bytes);
    if (options.format == OutputFormat::json)
        printTraceJson(disk.path, trace, explained, uefi);
    else
        printTraceText(disk.path, trace, explained, uefi);
    return finishRun(mbrtraceProgram, disk, 0);
}
