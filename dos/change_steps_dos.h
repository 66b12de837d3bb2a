// The DOS build adds no step around a writer's write.
#ifndef MBRTOOLS_CHANGE_STEPS_DOS_H
#define MBRTOOLS_CHANGE_STEPS_DOS_H

#include "change_flow.h"

struct ChangeSteps {};

#endif
