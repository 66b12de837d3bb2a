// The Linux programs' command line: getopt_long options, --help, --version and
// usage errors in the manner of the system's own disk tools.
#include <getopt.h>
#include <stdio.h>
#include <string.h>

#include "host_program.h"
#include "quoted_name.h"

#ifndef MBR_VERSION
#error "MBR_VERSION is the package version, set by the build"
#endif

namespace {

enum { rawOption = 'r', jsonOption = 'J', dryRunOption = 'n', strictOption = 's', explainOption = 'e' };

const option listerOptions[] = {
    {"raw", no_argument, nullptr, rawOption},
    {"json", no_argument, nullptr, jsonOption},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

const option changerOptions[] = {
    {"backup", required_argument, nullptr, 'b'},
    {"dry-run", no_argument, nullptr, dryRunOption},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

const option invalidatorOptions[] = {
    {"backup", required_argument, nullptr, 'b'},
    {"dry-run", no_argument, nullptr, dryRunOption},
    {"strict", no_argument, nullptr, strictOption},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

const option tracerOptions[] = {
    {"json", no_argument, nullptr, jsonOption},
    {"explain", no_argument, nullptr, explainOption},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

void printUsage(const HostProgram& program)
{
    printf("Usage: %s [OPTION]... [DEVICE]\n%s\n\n", program.name, program.summary);
    if (program.changesDisk) {
        printf("DEVICE is a disk image file or a block device; without it, the disk is the\n"
               "one named by the variable MBR_DISK. One of the two is required.\n\n"
               "Options:\n"
               "  -b, --backup=FILE  before writing, save the boot record as it was read\n"
               "                     to FILE, which must not exist yet\n"
               "  -n, --dry-run      do all but the backup and the write: say which entries\n"
               "                     would change and what the boot code would then start\n");
        if (program.offersStrict)
            printf("  -s, --strict       write only when the boot code, run on the new sector,\n"
                   "                     starts no partition\n");
    } else if (program.tracesBoot) {
        printf("DEVICE is a disk image file or a block device; without it, the disk is the\n"
               "one named by the variable MBR_DISK, and without that, the machine's first\n"
               "fixed disk. Nothing is written to it.\n\n"
               "Options:\n"
               "  -J, --json         the outcome of the trace as one JSON object\n"
               "  -e, --explain      also measure the boot code's rule: trace the sector with\n"
               "                     each used entry's boot indicator set to 00h, 01h, 7Fh,\n"
               "                     80h, 81h, FFh and its system id, and name the code\n");
    } else {
        printf("DEVICE is a disk image file or a block device; without it, the disk is the\n"
               "one named by the variable MBR_DISK, and without that, the machine's first\n"
               "fixed disk.\n\n"
               "Options:\n"
               "  -r, --raw          the table as the DOS program prints it: code page 437,\n"
               "                     twelve lines of 80 characters with no line ends\n"
               "  -J, --json         the partition table as one JSON object\n");
    }
    printf("  -h, --help         display this help and exit\n"
           "  -V, --version      display the version and exit\n");
}

bool rejectCommandLine(const HostProgram& program, int* exitStatus, const char* reason,
                       const char* what = nullptr, const char* after = "")
{
    char text[sizeof(QuotedName::text) + 200];
    if (what)
        snprintf(text, sizeof text, "%s %s%s", reason, QuotedName(what, Quoting::always).text,
                 after);
    else
        snprintf(text, sizeof text, "%s", reason);
    *exitStatus = usageError(program, text);
    return false;
}

// The long option whose value getopt_long reports, or nullptr.
const option* longOptionOf(const option* longOptions, int value)
{
    for (const option* candidate = longOptions; candidate->name; ++candidate)
        if (candidate->val == value)
            return candidate;
    return nullptr;
}

// Says what getopt_long found wrong, in getopt's own words (its messages name
// the path the program was started by, and echo arguments unquoted).
bool rejectOption(const HostProgram& program, int* exitStatus, int result, char** argv,
                  const option* longOptions)
{
    // Unrecognized long options and missing arguments end their argument, so
    // getopt_long has moved past it.
    const char* argument = argv[optind - 1];
    const option* known = longOptionOf(longOptions, optopt);
    const char letter[2] = {(char)optopt, '\0'};
    char longName[64];
    if (known)
        snprintf(longName, sizeof longName, "--%s", known->name);
    if (result == ':') {
        if (argument[0] == '-' && argument[1] == '-')
            return rejectCommandLine(program, exitStatus, "option", longName,
                                     " requires an argument");
        return rejectCommandLine(program, exitStatus, "option requires an argument --", letter);
    }
    if (optopt == 0)
        return rejectCommandLine(program, exitStatus, "unrecognized option", argument);
    // A letter that is a known option can only be wrong in its long form, given an argument.
    if (known)
        return rejectCommandLine(program, exitStatus, "option", longName,
                                 " doesn't allow an argument");
    return rejectCommandLine(program, exitStatus, "invalid option --", letter);
}

}  // namespace

int usageError(const HostProgram& program, const char* reason)
{
    fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", program.name, reason,
            program.name);
    return finishOutput(program, 2);
}

bool parseCommandLine(const HostProgram& program, int argc, char** argv, HostOptions* options,
                      int* exitStatus)
{
    const option* longOptions = program.offersStrict ? invalidatorOptions
                                : program.changesDisk  ? changerOptions
                                : program.tracesBoot ? tracerOptions
                                                     : listerOptions;
    const char* shortOptions = program.offersStrict  ? ":b:nshV"
                               : program.changesDisk ? ":b:nhV"
                               : program.tracesBoot  ? ":JehV"
                                                     : ":rJhV";
    opterr = 0;  // the messages below name the program, not the path it was started by
    optind = 1;
    bool raw = false, json = false;
    for (;;) {
        int option = getopt_long(argc, argv, shortOptions, longOptions, nullptr);
        if (option == -1)
            break;
        switch (option) {
        case 'h':
            printUsage(program);
            *exitStatus = finishOutput(program, 0);
            return false;
        case 'V':
            printf("%s (mbrtools) %s\n", program.name, MBR_VERSION);
            *exitStatus = finishOutput(program, 0);
            return false;
        case 'b':
            // A second FILE would silently win over the first, which then never exists.
            if (options->backupPath)
                return rejectCommandLine(program, exitStatus, "only one --backup FILE may be given");
            if (optarg[0] == '\0')
                return rejectCommandLine(program, exitStatus, "the --backup FILE is empty");
            options->backupPath = optarg;
            break;
        case dryRunOption:
            options->dryRun = true;
            break;
        case strictOption:
            options->strict = true;
            break;
        case explainOption:
            options->explain = true;
            break;
        case rawOption:
            raw = true;
            break;
        case jsonOption:
            json = true;
            break;
        default:
            return rejectOption(program, exitStatus, option, argv, longOptions);
        }
    }
    if (raw && json)
        return rejectCommandLine(program, exitStatus, "--raw and --json cannot be used together");
    options->format = raw ? OutputFormat::raw : json ? OutputFormat::json : OutputFormat::text;
    if (optind < argc)
        options->device = argv[optind++];
    if (optind < argc)
        return rejectCommandLine(program, exitStatus,
                                 "only one DEVICE may be given; extra argument", argv[optind]);
    if (options->device && options->device[0] == '\0')
        return rejectCommandLine(program, exitStatus, "DEVICE is empty");
    return true;
}
