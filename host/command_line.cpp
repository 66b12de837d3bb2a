// The Linux programs' command line: getopt_long options, --help, --version and
// usage errors in the manner of the system's own disk tools.
#include <getopt.h>
#include <stdio.h>
#include <string.h>

#include "command_line.h"
#include "quoted_name.h"

#ifndef MBR_VERSION
#error "MBR_VERSION is the package version, set by the build"
#endif

namespace {

// Every option's letter, long name and argument, known once; a program offers
// those its declaration names, each with its own help text.
struct OptionSpelling {
    char letter;
    const char* name;
    const char* argument;  // its name in --help, or nullptr when it takes none
};

OptionSpelling spellingOf(HostOption option)
{
    switch (option) {
    case HostOption::raw:
        return {'r', "raw", nullptr};
    case HostOption::json:
        return {'J', "json", nullptr};
    case HostOption::backup:
        return {'b', "backup", "FILE"};
    case HostOption::dryRun:
        return {'n', "dry-run", nullptr};
    case HostOption::strict:
        return {'s', "strict", nullptr};
    case HostOption::explain:
        return {'e', "explain", nullptr};
    case HostOption::uefi:
        return {'u', "uefi", nullptr};
    case HostOption::exitStatus:
        return {'x', "exit-status", nullptr};
    }
    return {'?', "", nullptr};
}

// Every program's own two.
const OptionSpelling help = {'h', "help", nullptr};
const OptionSpelling version = {'V', "version", nullptr};

// The program's option that getopt_long reported by its letter.
bool offeredOption(const HostProgram& program, int letter, HostOption* option)
{
    for (size_t i = 0; i < program.options.count; ++i)
        if (spellingOf(program.options.items[i].option).letter == letter) {
            *option = program.options.items[i].option;
            return true;
        }
    return false;
}

enum { maxOptions = 16 };

// What getopt_long takes, made from the program's declaration: a letter for
// each option (':' after one that takes an argument), and the long options.
struct GetoptTables {
    char letters[2 * maxOptions + 2];
    option longOptions[maxOptions + 1];
};

GetoptTables getoptTables(const HostProgram& program)
{
    GetoptTables tables{};
    size_t letter = 0, count = 0;
    tables.letters[letter++] = ':';  // a missing argument is told apart
    auto add = [&](const OptionSpelling& spelling) {
        tables.letters[letter++] = spelling.letter;
        if (spelling.argument)
            tables.letters[letter++] = ':';
        tables.longOptions[count++] = {spelling.name,
                                       spelling.argument ? required_argument : no_argument,
                                       nullptr, spelling.letter};
    };
    for (size_t i = 0; i < program.options.count && i + 2 < maxOptions; ++i)
        add(spellingOf(program.options.items[i].option));
    add(help);
    add(version);
    return tables;
}

// "  -b, --backup=FILE  " and the help text, each further line indented as far.
void printOption(const OptionSpelling& spelling, const char* text)
{
    enum { helpColumn = 21 };
    char names[64];
    snprintf(names, sizeof names, "  -%c, --%s%s%s", spelling.letter, spelling.name,
             spelling.argument ? "=" : "", spelling.argument ? spelling.argument : "");
    printf("%-*s", helpColumn, names);
    for (; *text != '\0'; ++text) {
        putchar(*text);
        if (*text == '\n')
            printf("%*s", helpColumn, "");
    }
    putchar('\n');
}

void printUsage(const HostProgram& program)
{
    printf("Usage: %s [OPTION]... [DEVICE]\n%s\n\n", program.name, program.summary);
    printf("DEVICE is a disk image file or a block device; without it, the disk is the\n"
           "one named by the variable MBR_DISK%s%s%s\n\nOptions:\n",
           program.mayChooseFirstFixedDisk
               ? ", and without that, the machine's first\nfixed disk."
               : ". One of the two is required.",
           program.diskNote[0] != '\0' ? " " : "", program.diskNote);
    for (size_t i = 0; i < program.options.count; ++i)
        printOption(spellingOf(program.options.items[i].option), program.options.items[i].help);
    printOption(help, "display this help and exit");
    printOption(version, "display the version and exit");
    // As util-linux's disk tools end theirs.
    printf("\nFor more details see %s(8).\n", program.name);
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

bool parseCommandLine(const HostProgram& program, int argc, char** argv, HostOptions* options,
                      int* exitStatus)
{
    const GetoptTables tables = getoptTables(program);
    opterr = 0;  // the messages below name the program, not the path it was started by
    optind = 1;
    bool raw = false, json = false;
    for (;;) {
        int option = getopt_long(argc, argv, tables.letters, tables.longOptions, nullptr);
        if (option == -1)
            break;
        HostOption offered;
        if (option == help.letter) {
            printUsage(program);
            *exitStatus = finishOutput(program, 0);
            return false;
        }
        if (option == version.letter) {
            printf("%s (mbrtools) %s\n", program.name, MBR_VERSION);
            *exitStatus = finishOutput(program, 0);
            return false;
        }
        if (!offeredOption(program, option, &offered))
            return rejectOption(program, exitStatus, option, argv, tables.longOptions);
        switch (offered) {
        case HostOption::backup:
            // A second FILE would silently win over the first, which then never exists.
            if (options->backupPath)
                return rejectCommandLine(program, exitStatus, "only one --backup FILE may be given");
            if (optarg[0] == '\0')
                return rejectCommandLine(program, exitStatus, "the --backup FILE is empty");
            options->backupPath = optarg;
            break;
        case HostOption::dryRun:
            options->dryRun = true;
            break;
        case HostOption::strict:
            options->strict = true;
            break;
        case HostOption::explain:
            options->explain = true;
            break;
        case HostOption::uefi:
            options->uefi = true;
            break;
        case HostOption::exitStatus:
            options->exitStatus = true;
            break;
        case HostOption::raw:
            raw = true;
            break;
        case HostOption::json:
            json = true;
            break;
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
