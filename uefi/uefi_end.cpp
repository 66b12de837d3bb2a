// The meaning of each end of the UEFI view, in one table.
#include "uefi_end.h"

namespace {

constexpr UefiEndMeaning meanings[] = {
    {UefiEnd::removableMediaPath, "removable_media_path", UefiOutcome::starts},
    {UefiEnd::bootEntryLoader, "boot_entry_loader", UefiOutcome::needsBootEntry},
    {UefiEnd::ia32Loader, "ia32_loader", UefiOutcome::startsNothing},
    {UefiEnd::otherProcessor, "other_processor", UefiOutcome::startsNothing},
    {UefiEnd::noLoader, "no_loader", UefiOutcome::startsNothing},
    {UefiEnd::noFileSystem, "no_file_system", UefiOutcome::startsNothing},
    {UefiEnd::noSystemPartition, "no_system_partition", UefiOutcome::startsNothing},
    {UefiEnd::partitionsWithoutEnd, "partitions_without_end", UefiOutcome::startsNothing},
    {UefiEnd::boundsSpent, "bounds_spent", UefiOutcome::undecided},
    {UefiEnd::directoryLoops, "directory_loops", UefiOutcome::undecided},
    {UefiEnd::udfFileSystem, "udf_file_system", UefiOutcome::undecided},
    {UefiEnd::unreadable, "unreadable", UefiOutcome::undecided},
};

constexpr bool tableInOrder()
{
    for (unsigned k = 0; k < sizeof meanings / sizeof meanings[0]; ++k)
        if ((unsigned)meanings[k].end != k)
            return false;
    return true;
}
static_assert(tableInOrder(), "one row per end, in the enum's order");
// Relies on unreadable being the last enumerator: its value 9 plus 1 gives the 10 rows.
static_assert(sizeof meanings / sizeof meanings[0] == (unsigned)UefiEnd::unreadable + 1, "every end has a row");

}  // namespace

UefiOutcome uefiOutcomeOf(UefiEnd end) { return meanings[(unsigned)end].outcome; }

const char* uefiEndName(UefiEnd end) { return meanings[(unsigned)end].name; }

const char* uefiOutcomeName(UefiOutcome outcome)
{
    switch (outcome) {
    case UefiOutcome::starts:
        return "starts";
    case UefiOutcome::needsBootEntry:
        return "needs_boot_entry";
    case UefiOutcome::startsNothing:
        return "starts_nothing";
    case UefiOutcome::undecided:
        return "undecided";
    }
    // Reached only by a value outside the four enumerators.
    return "undecided";
}
