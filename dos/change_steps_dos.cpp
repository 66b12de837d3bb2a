// The DOS writers write as soon as the shared checks pass: the BIOS call is
// the whole write.
#include "bootio_dos.h"
#include "change_steps_dos.h"

WritePermit prepareWrite(ChangeSteps&, BootDisk&, const BootRecord&, const BootRecord&)
{
    return WritePermit::write;
}

int completeWrite(ChangeSteps&, BootDisk&) { return 0; }
