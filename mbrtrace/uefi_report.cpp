// mbrtrace's UEFI line and JSON object.
#include "uefi_report.h"

#include <stdio.h>

#include "json_string.h"
#include "loader_image.h"
#include "uefi_words.h"

namespace {

// Turns a UefiReport into lines of text or into the "uefi" member of the JSON object. Both forms
// take their sentence on the outcome from describeUefiView, and the JSON adds the started
// partition and loader and then the file systems. The put functions print straight to standard
// output piece by piece, so their calls must keep the order of the JSON, and the caller supplies
// the separators between them.
const char* guidSightName(GuidSight sight)
{
    switch (sight) {
    case GuidSight::none:
        return "absent";
    case GuidSight::seen:
        return "seen";
    case GuidSight::refused:
        return "not_protected";
    case GuidSight::damaged:
        return "damaged";
    case GuidSight::tooLarge:
        return "too_large";
    case GuidSight::unread:
        return "unread";
    }
    // Reached only by a value outside the cases above.
    return "absent";
}

const char* schemeName(PartitionScheme scheme)
{
    switch (scheme) {
    case PartitionScheme::gpt:
        return "gpt";
    case PartitionScheme::mbr:
    case PartitionScheme::logical:
        return "mbr";
    case PartitionScheme::elTorito:
        return "el_torito";
    case PartitionScheme::udf:
        return "udf";
    case PartitionScheme::wholeDisk:
        return "none";
    }
    return "none";
}

// A loader's state as one word: the processor it is for, or why it is none.
const char* loaderWord(const LoaderFile& loader)
{
    // Only an application has a processor to name; the other states stand for themselves.
    switch (loader.state) {
    case LoaderState::absent:
        return "absent";
    case LoaderState::notApplication:
        return "not_application";
    case LoaderState::application:
        return machineName(loader.machine);
    case LoaderState::undecided:
        return "undecided";
    }
    return "undecided";
}

void putDevice(const FirmwareDevice& device)
{
    if (device.scheme == PartitionScheme::wholeDisk || device.scheme == PartitionScheme::udf)
        printf("\"partition\": null");
    else
        printf("\"partition\": %d", device.number);
    printf(", \"partition_table\": \"%s\"", schemeName(device.scheme));
}

void putFileSystem(const UefiFileSystem& fs)
{
    printf("{");
    putDevice(fs.device);
    // The casts make the arguments match %llu whatever type the fields have.
    printf(", \"sector\": %llu, \"sectors\": %llu, \"system_partition\": %s, \"fat\": ",
           (unsigned long long)fs.device.firstLba, (unsigned long long)fs.device.sectorCount,
           fs.device.systemPartition ? "true" : "false");
    if (fs.mounted)
        printf("\"%s\"", fatTypeName(fs.type));
    else
        printf("null");
    printf(",\n   \"removable_media\": {\"x64\": \"%s\", \"ia32\": \"%s\"}, \"loaders\": [",
           loaderWord(fs.loaders.removableX64), loaderWord(fs.loaders.removableIa32));
    for (size_t k = 0; k < fs.loaders.others.size(); ++k) {
        const LoaderFile& loader = fs.loaders.others[k];
        // The comma goes before each element but the first, so an empty list prints as [].
        printf("%s{\"path\": ", k == 0 ? "" : ", ");
        putJsonString(loader.path.c_str());
        printf(", \"machine\": \"%s\"}", loaderWord(loader));
    }
    printf("], \"loaders_cut\": %s}", fs.loaders.othersCut ? "true" : "false");
}

}  // namespace

void describeMachineStart(const MachineStart& machine, char* text, size_t size)
{
    snprintf(text, size,
             "this machine was started by UEFI from this disk (%s): the boot indicators do not decide "
             "whether it starts again",
             machine.partition);
}

void printUefiText(const char* quotedDisk, const UefiReport& report)
{
    char line[8192];
    describeUefiView(report.view, line, sizeof line);
    printf("%s: under UEFI: %s\n", quotedDisk, line);
    // The first line is already printed, so its buffer can be used again.
    if (report.machine.fromThisDisk) {
        describeMachineStart(report.machine, line, sizeof line);
        printf("%s: %s\n", quotedDisk, line);
    }
}

void putUefiJson(const UefiReport& report)
{
    const UefiView& view = report.view;
    char text[8192];
    describeUefiView(view, text, sizeof text);
    printf("\"uefi\": {\"outcome\": \"%s\", \"end\": \"%s\",\n  \"how\": ",
           uefiOutcomeName(uefiOutcomeOf(view.end)), uefiEndName(view.end));
    putJsonString(text);
    printf(",\n  ");
    // Without a loader, started is not used as an index: the cast would turn a negative value into
    // a huge one.
    const LoaderFile* loader = endLoader(view);
    if (loader) {
        putDevice(view.fileSystems[(size_t)view.started].device);
        printf(", \"loader\": ");
        putJsonString(loader->path.c_str());
    } else {
        // The same three keys as in the other branch, so a reader of the JSON finds them either
        // way.
        printf("\"partition\": null, \"partition_table\": null, \"loader\": null");
    }
    printf(", \"guid_partition_table\": \"%s\", \"started_this_machine\": %s,\n  \"file_systems\": [",
           guidSightName(view.disk.guid), report.machine.fromThisDisk ? "true" : "false");
    for (size_t k = 0; k < view.fileSystems.size(); ++k) {
        printf("%s", k == 0 ? "\n   " : ",\n   ");
        putFileSystem(view.fileSystems[k]);
    }
    // Closes the list and the "uefi" object only; printTraceJson closes the outer object and ends
    // the line.
    printf("]}");
}
