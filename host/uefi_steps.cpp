// The writers' UEFI view, hold and words.
#include "uefi_steps.h"

#include <stdio.h>
#include <string.h>

#include "disk_reader.h"
#include "standard_streams.h"
#include "uefi_words.h"

namespace {

bool mayStart(const UefiView& view) { return uefiOutcomeOf(view.end) != UefiOutcome::startsNothing; }

// Where the loader that still starts lies, and why the firmware takes it.
const char* whereFrom(const UefiView& view)
{
    const FirmwareDevice& device = view.fileSystems[(size_t)view.started].device;
    if (device.systemPartition)
        return "from its EFI system partition";
    if (device.scheme == PartitionScheme::mbr && device.byte0 == efiSystemPartitionId)
        return "from its EFI system partition, which the firmware mounts though its system id then reads 80h";
    if (device.scheme == PartitionScheme::elTorito)
        return "from a boot image of its El Torito boot catalog, which UEFI firmware reads before the boot record's "
               "table";
    return "from a FAT file system that is no EFI system partition, which OVMF's firmware mounts all the same";
}

// "a PC that boots by UEFI [would] still start(s) P's LOADER after the
// change, from ...", or for a loader that only a boot entry names, "a PC
// with a boot entry for P's LOADER ..."; without "after the change" when
// the sector stays as it is.
void describeStillStarts(const UefiView& view, bool would, bool changed, char* text, size_t size)
{
    char loader[4200];
    nameUefiLoader(view, loader, sizeof loader);
    const char* when = changed ? " after the change" : "";
    if (uefiOutcomeOf(view.end) == UefiOutcome::needsBootEntry)
        snprintf(text, size, "a PC with a boot entry for %s %s%s, %s", loader,
                 would ? "would still start it" : "still starts it", when, whereFrom(view));
    else
        snprintf(text, size, "a PC that boots by UEFI %s %s%s, %s", would ? "would still start" : "still starts",
                 loader, when, whereFrom(view));
}

// After the change the firmware no longer reads the GUID partition table,
// and no longer starts what it started before.
bool hidesGuidTable(const UefiSteps& steps)
{
    return steps.beforeViewed && steps.before.disk.guid == GuidSight::seen &&
           steps.after.disk.guid == GuidSight::refused && mayStart(steps.before) && !mayStart(steps.after);
}

}  // namespace

WritePermit planUnderUefi(bool uefiStrict, const BootDisk& disk, const BootRecord& asRead,
                          const BootRecord& toWrite, WritePermit permit, UefiSteps& steps)
{
    const uint64_t bytes = diskSize(disk.fd);
    steps.after = viewUnderUefi(disk.fd, reinterpret_cast<const uint8_t*>(&toWrite), bytes);
    steps.viewed = true;
    steps.unchanged = memcmp(&asRead, &toWrite, sizeof asRead) == 0;
    if (steps.after.disk.guid == GuidSight::refused) {
        steps.before = viewUnderUefi(disk.fd, reinterpret_cast<const uint8_t*>(&asRead), bytes);
        steps.beforeViewed = true;
    }
    // Only a block device can be the disk this machine started from; its
    // GUID partitions are read whether the firmware sees them or not.
    if (disk.isBlockDevice)
        steps.machine = machineStart("/sys", steps.after.disk, reinterpret_cast<const uint8_t*>(&asRead));
    if (!uefiStrict || !mayStart(steps.after) || (permit != WritePermit::write && permit != WritePermit::withheld))
        return permit;
    steps.held = true;
    return WritePermit::withheldFailing;
}

void explainUefiHold(const UefiSteps& steps, char* reason, size_t size)
{
    char words[8192];
    if (uefiOutcomeOf(steps.after.end) == UefiOutcome::undecided) {
        describeUefiView(steps.after, words, sizeof words);
        snprintf(reason, size,
                 "cannot tell whether a PC that boots by UEFI would still start it (%s): nothing written", words);
        return;
    }
    if (steps.unchanged) {
        describeStillStarts(steps.after, false, false, words, sizeof words);
        snprintf(reason, size, "%s, and there is nothing to change", words);
        return;
    }
    describeStillStarts(steps.after, true, true, words, sizeof words);
    snprintf(reason, size, "%s: nothing written", words);
}

void reportUefiDryRun(const UefiSteps& steps)
{
    if (!steps.viewed)
        return;
    char words[8192];
    describeUefiView(steps.after, words, sizeof words);
    printf("Under UEFI after the change: %s\n", words);
}

int collectUefiWarnings(bool startNothing, bool dryRun, const UefiSteps& steps, UefiWarning warnings[2])
{
    if (!steps.viewed)
        return 0;
    int count = 0;
    char words[8192];
    if (startNothing && hidesGuidTable(steps)) {
        nameUefiLoader(steps.before, words, sizeof words);
        warnings[count].kind = UefiWarningKind::firmwareLosesGuidTable;
        snprintf(warnings[count++].text, sizeof warnings[0].text,
                 "UEFI firmware %s no GUID partition table after the change either: a PC that boots by UEFI "
                 "%s %s, until mbrvalid runs",
                 dryRun ? "would see" : "sees", dryRun ? "would no longer start" : "no longer starts", words);
    } else if (startNothing && uefiOutcomeOf(steps.after.end) == UefiOutcome::undecided) {
        describeUefiView(steps.after, words, sizeof words);
        warnings[count].kind = UefiWarningKind::cannotTell;
        snprintf(warnings[count++].text, sizeof warnings[0].text,
                 "cannot tell whether a PC that boots by UEFI %s it (%s)",
                 dryRun ? "would still start" : "still starts", words);
    } else if (startNothing && mayStart(steps.after)) {
        describeStillStarts(steps.after, dryRun, !steps.unchanged, words, sizeof words);
        warnings[count].kind = UefiWarningKind::stillStarts;
        snprintf(warnings[count++].text, sizeof warnings[0].text,
                 "%s: UEFI firmware does not read the boot indicators", words);
    }
    if (steps.machine.fromThisDisk) {
        warnings[count].kind = UefiWarningKind::startedThisMachine;
        snprintf(warnings[count++].text, sizeof warnings[0].text,
                 "this machine was started by UEFI from this disk (%s): the boot indicators do not decide "
                 "whether it starts again",
                 steps.machine.partition);
    }
    return count;
}
