// mbrtrace for Linux: mbrtrace [OPTION]... [DEVICE]
#include "boot_rule.h"
#include "boot_trace.h"
#include "host_program.h"
#include "trace_report.h"

static const HostProgram mbrtraceProgram = {
    "mbrtrace", "Run the boot code of a disk on an emulated PC and tell what it would start.",
    false, true};

int main(int argc, char** argv)
{
    HostOptions options;
    int status = 0;
    if (!parseCommandLine(mbrtraceProgram, argc, argv, &options, &status))
        return status;
    BootDisk disk;
    if (!openChosenDisk(mbrtraceProgram, options, disk, &status))
        return status;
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
    if (options.format == OutputFormat::json)
        printTraceJson(disk.path, trace, explained);
    else
        printTraceText(disk.path, trace, explained);
    return finishRun(mbrtraceProgram, disk, 0);
}
