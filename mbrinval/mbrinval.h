// The invalidator's work, the same in both builds.
#ifndef MBRTOOLS_MBRINVAL_H
#define MBRTOOLS_MBRINVAL_H

#include "change_flow.h"

// Moves every bootable entry into the invalidated layout, unless one of them
// cannot be moved safely.
ChangeDecision invalidateEntries(BootRecord& bootRecord);

extern const Changer invalidator;

#endif
