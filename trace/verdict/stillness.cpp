// Stillness: anchors, the passes between two arrivals at one, and what a
// pass watched from end to end shows.
#include "verdict/stillness.h"

namespace {

constexpr unsigned longestPause = 64;
// An anchor that the code has not come back to in this many of the
// watchdog's looks is left: the loop, if it was one, has ended.
constexpr unsigned looksAway = 64;
constexpr unsigned mostSkips = 1024;
// Below the stack pointer of real mode, with interrupts on, are the bytes any
// interrupt may write over at any moment (its frame and its handler's): they
// are not the code's to keep, and what a pass leaves there does not count.
constexpr uint32_t freeStackBytes = 64;

}  // namespace

void Stillness::lookForAnchor()
{
    if (state_ != State::idle) {
        if (++looksAway_ > looksAway) {
            giveUp();
            pause_ = pauseLeft_ = 0;
        }
        return;
    }
    if (pauseLeft_ > 0) {
        --pauseLeft_;
        return;
    }
    anchorWanted_ = true;
}

void Stillness::forgetPass()
{
    disturbed_ = polledKeyboard_ = halted_ = clockMoved_ = readTime_ = readTimePort_ = false;
}

void Stillness::giveUp()
{
    state_ = State::idle;
    anchor_ = noPlace;
    for (Candidate& candidate : candidates_)
        candidate.address = noPlace;
    pause_ = pause_ == 0 ? 1 : pause_ < longestPause ? 2 * pause_ : longestPause;
    pauseLeft_ = pause_;
}

Stillness::Candidate* Stillness::candidateAt(Place place, uint64_t address, uint32_t size)
{
    for (Candidate& candidate : candidates_)
        if (candidate.address == address && candidate.place == place && candidate.size == size)
            return &candidate;
    return nullptr;
}

bool Stillness::worthALook(Place place, uint64_t address)
{
    Candidate* candidate = candidateAt(place, address, 0);
    if (place == Place::timeStampRead) {
        const bool again = address == lastTimeStampRead_;
        lastTimeStampRead_ = address;
        if (!again && !candidate)
            return false;
    }
    if (!candidate || candidate->skipsLeft == 0)
        return true;
    --candidate->skipsLeft;
    return false;
}

// Among the candidates: one that comes back in the same state, undisturbed,
// is the anchor.
Stillness::Found Stillness::arrive(Place place, uint64_t address, uint32_t size, const ProcessorState& state)
{
    if (place == Place::block) {
        // A block may run many times in a pass: only the one the look found
        // is a candidate, until it comes back in another state.
        if (anchorWanted_) {
            anchorWanted_ = false;
            blockCandidate_ = address;
            blockCandidateSize_ = size;
        } else if (address != blockCandidate_ || size != blockCandidateSize_) {
            return Found::nothing;
        }
    }
    Candidate* found = candidateAt(place, address, size);
    if (!found) {
        Candidate& fresh = candidates_[nextCandidate_++ % candidateCount];
        fresh = Candidate{place, address, size, state, false, 0, 0};
        return Found::nothing;
    }
    if (found->state != state || found->disturbed) {
        found->state = state;
        found->disturbed = false;
        if (place == Place::block)
            blockCandidate_ = found->address = noPlace;
        const unsigned skips = 1u << (found->misses < 10 ? found->misses : 10);
        found->skipsLeft = skips < mostSkips ? skips : mostSkips;
        ++found->misses;
        return Found::nothing;
    }
    state_ = State::starting;
    looksAway_ = 0;
    place_ = place;
    anchor_ = address;
    anchorSize_ = size;
    seen_ = state;
    blockCandidate_ = noPlace;
    forgetPass();
    return Found::nothing;
}

Stillness::Found Stillness::reach(Place place, uint64_t address, uint32_t size, const ProcessorState& state,
                                  bool biosClockHandlers)
{
    if (address == reentry_) {
        reentry_ = noPlace;
        return Found::nothing;
    }
    if (state_ == State::idle)
        return arrive(place, address, size, state);
    if (place != place_ || address != anchor_ || size != anchorSize_)
        return Found::nothing;
    looksAway_ = 0;
    const bool same = state == seen_ && !disturbed_;
    MemoryWatch& watch = cpu_.memoryWatch();
    if (state_ == State::starting) {
        // The pass from here on is the first the watch sees whole, in the
        // state the code is in now (after the clock moved on, it may read
        // another time).
        if (watch.on()) {
            state_ = State::watching;
            seen_ = state;
            watch.forget();
        }
        forgetPass();
        return Found::nothing;
    }
    const bool interruptsOn = state.eflags() & interruptFlag;
    const uint32_t stack = state.realModeStack();
    const bool stackFree = interruptsOn && !state.inProtectedMode() && stack >= freeStackBytes;
    if (!same || watch.memoryChanged(stackFree ? stack - freeStackBytes : 0, stackFree ? stack : 0)) {
        giveUp();
        return Found::nothing;
    }
    // In protected mode a PC takes the clock's interrupt through the code's
    // own table, which the trace does not follow.
    const bool interruptReachesCode = interruptsOn && (state.inProtectedMode() || !biosClockHandlers);
    const bool timeCanEndIt = readTime_ || watch.timeBytesRead() || interruptReachesCode;
    if (!timeCanEndIt && !readTimePort_)
        return Found::standsStill;
    // A pass whose polls or halts moved the clock on, or that reads the
    // timer's ports, each read taking a microsecond, lets time pass by itself.
    const bool moveClock = timeCanEndIt && !clockMoved_ && !readTimePort_;
    pause_ = 0;
    forgetPass();
    watch.forget();
    if (!moveClock)
        return Found::nothing;
    state_ = State::starting;
    return Found::waitsForTime;
}
