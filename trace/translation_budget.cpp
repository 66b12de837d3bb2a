// TranslationBudget: the process's peak resident memory, from getrusage,
// decides when the translated code is dropped.
#include "translation_budget.h"

#include <sys/resource.h>

bool TranslationBudget::dropNow()
{
    rusage usage;
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return false;
    const uint64_t peakKiB = (uint64_t)usage.ru_maxrss;
    if (peakKiB < limitKiB_ || peakKiB <= droppedAtKiB_)
        return false;
    droppedAtKiB_ = peakKiB;
    return true;
}
