// When to drop the emulator's translated code, so that a trace stays within
// its memory bound.
#ifndef MBRTOOLS_TRANSLATION_BUDGET_H
#define MBRTOOLS_TRANSLATION_BUDGET_H

#include <stdint.h>

// Unicorn 2.0.1 gives no way to size its translation buffer: it reserves
// 1 GiB and fills it before it starts over, and code that keeps rewriting
// what it runs fills it fast. Dropping every translation starts it over
// sooner; the pages it used stay the process's, so its resident memory then
// grows no further until the buffer is used past where it was.
class TranslationBudget {
public:
    // residentLimitKiB: the process's peak resident memory at which to drop.
    explicit TranslationBudget(uint64_t residentLimitKiB) : limitKiB_(residentLimitKiB) {}
    // Whether to drop now: the peak passed the limit and grew since the last drop.
    bool dropNow();

private:
    uint64_t limitKiB_;
    uint64_t droppedAtKiB_ = 0;
};

// A trace's resident memory, the emulated PC's 64 MiB included.
enum : uint64_t { traceResidentLimitKiB = 112u << 10 };

#endif
