// The validator's work, the same in both builds.
#ifndef MBRTOOLS_MBRVALID_H
#define MBRTOOLS_MBRVALID_H

#include "change_flow.h"

// Moves every bootable entry back into the normal layout. The sector is
// written whenever any entry is in the invalidated layout, bootable or not.
ChangeDecision validateEntries(BootRecord& bootRecord);

extern const Changer validator;

#endif
