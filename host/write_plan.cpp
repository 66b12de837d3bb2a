// The Linux writers' one decision before a write.
#include "write_plan.h"

static HoldReason strictHold(const WriteRequest& request, BootOutcome boot)
{
    if (!request.strict || boot == BootOutcome::stops)
        return HoldReason::none;
    return boot == BootOutcome::boots ? HoldReason::wouldStillStart : HoldReason::cannotTell;
}

WritePlan planWrite(const WriteRequest& request, const NewSector& sector, bool writable)
{
    const HoldReason strict = strictHold(request, sector.boot);
    // Only a write needs a disk that takes writing.
    const bool refused = !writable && sector.changed;
    if (request.dryRun) {
        if (refused)
            return {WritePermit::withheldFailing, HoldReason::notWritable};
        return {strict == HoldReason::none ? WritePermit::withheld : WritePermit::withheldFailing,
                strict};
    }
    if (strict != HoldReason::none)
        return {WritePermit::withheldFailing, strict};
    // Said before a backup is made that could never be used.
    if (refused)
        return {WritePermit::failed, HoldReason::notWritable};
    return {WritePermit::write, HoldReason::none};
}
