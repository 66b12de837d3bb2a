// The Linux writers' one decision before a write.
#include "write_plan.h"

static HoldReason strictHold(const WriteRequest& request, BootOutcome newSector)
{
    if (!request.strict || newSector == BootOutcome::stops)
        return HoldReason::none;
    return newSector == BootOutcome::boots ? HoldReason::wouldStillStart : HoldReason::cannotTell;
}

WritePlan planWrite(const WriteRequest& request, BootOutcome newSector, bool writable)
{
    const HoldReason strict = strictHold(request, newSector);
    if (request.dryRun) {
        if (!writable)
            return {WritePermit::withheldFailing, HoldReason::notWritable};
        return {strict == HoldReason::none ? WritePermit::withheld : WritePermit::withheldFailing,
                strict};
    }
    if (strict != HoldReason::none)
        return {WritePermit::withheldFailing, strict};
    // Said before a backup is made that could never be used.
    if (!writable)
        return {WritePermit::failed, HoldReason::notWritable};
    return {WritePermit::write, HoldReason::none};
}
