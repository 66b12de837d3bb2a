// mbrtrace for Linux: mbrtrace [OPTION]... [DEVICE]
#include "boot_trace.h"
#include "command_line.h"
#include "disk_reader.h"
#include "json_failure.h"
#include "rule/boot_rule.h"
#include "standard_streams.h"
#include "trace_report.h"

static const ProgramOption mbrtraceOptions[] = {
    {HostOption::json, "the outcome of the trace as one JSON object"},
    {HostOption::explain, "also measure the boot code's rule: trace the sector with\n"
                          "each used entry's boot indicator set to 00h, 01h, 7Fh,\n"
                          "80h, 81h, FFh and its system id, and name the code"},
    {HostOption::exitStatus, "end with the outcome as the status: 0 boots, 1 stops,\n"
                             "3 undecided; 2 when the disk could not be traced"},
};

// --exit-status: the outcome as the status, for scripts; 2, as for a usage
// error, when there is none, so that no failure reads as "stops".
enum { exitBoots = 0, exitStops = 1, exitNotTraced = 2, exitUndecided = 3 };

static int outcomeStatus(BootOutcome outcome)
{
    switch (outcome) {
    case BootOutcome::boots:
        return exitBoots;
    case BootOutcome::stops:
        return exitStops;
    case BootOutcome::undecided:
        break;
    }
    return exitUndecided;
}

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
    if (BOOTIO(disk, readSector, &sector) != 0) {
        const int failed = options.exitStatus ? exitNotTraced : 1;
        if (options.format == OutputFormat::json)
            printJsonFailure(disk.path, disk.reason, failed);
        return finishRun(mbrtraceProgram, disk, failed);
    }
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
    // A report lost on the way is a failure, whatever the outcome.
    const int ended = finishRun(mbrtraceProgram, disk, 0);
    if (!options.exitStatus)
        return ended;
    return ended != 0 ? exitNotTraced : outcomeStatus(trace.outcome);
}
