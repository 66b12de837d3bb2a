// Whether the code stands still: it comes back to a place in the same state,
// with memory as it was, and with nothing read on the way that time changes.
// Then it can only go round for ever, and the trace ends it as a stop; when
// it read the time on the way (the tick count, the time-stamp counter) or a
// clock interrupt reaches its own code, it waits for time, and the emulated
// clock moves on to the next tick, as a halt makes it: each pass the code
// skips was the same as the one it made, so no comparison can tell.
//
// A place is an anchor: a block the code runs, where the watchdog's look
// found it (a loop of one block is there at each look), a poll of the
// keyboard or the clock (told apart by where it returns to), or a read of the
// time-stamp counter. A candidate that the code comes back to in the state it
// left it in starts a watch of memory (cpu/memory_watch.h), which the
// machine puts on at the next block; the pass after that, watched from end to
// end, decides. Anything a still loop cannot do on the way (a disk read, text,
// a BIOS call that is no poll, a write to a device) disturbs the pass.
#ifndef MBRTOOLS_TRACE_VERDICT_STILLNESS_H
#define MBRTOOLS_TRACE_VERDICT_STILLNESS_H

#include <stdint.h>

#include "cpu/processor.h"
#include "cpu/processor_state.h"

class Stillness {
public:
    enum class Place : uint8_t { block, poll, timeStampRead };
    // What the pass that just ended shows.
    enum class Found : uint8_t {
        nothing,
        waitsForTime,  // the code read the time, or a clock interrupt reaches its own code
        standsStill,   // nothing can end it
    };

    explicit Stillness(Processor& cpu) : cpu_(cpu)
    {
        for (Candidate& candidate : candidates_)
            candidate.address = noPlace;
    }

    // The watchdog's look: the next block may be an anchor.
    void lookForAnchor();
    // Whether reaching this place is worth a look at the state. A block is
    // its address and size: the library may run the first instruction of a
    // block that rewrites itself as a block of its own, at the same address.
    bool wants(Place place, uint64_t address, uint32_t size = 0)
    {
        if (address == reentry_)
            return true;
        if (state_ != State::idle)
            return address == anchor_ && place == place_ && size == anchorSize_;
        if (place == Place::block)
            return anchorWanted_ || (address == blockCandidate_ && size == blockCandidateSize_);
        return pauseLeft_ == 0 && worthALook(place, address);
    }
    // The code reached the place in this state. biosClockHandlers: the clock's
    // interrupt runs only the BIOS's own handlers (vectors 08h and 1Ch as the
    // BIOS set them), which change nothing but the tick count.
    Found reach(Place place, uint64_t address, uint32_t size, const ProcessorState& state, bool biosClockHandlers);
    // The run stopped before the code at address and goes on there: reaching
    // it then is no pass.
    void noteRestartAt(uint64_t address) { reentry_ = address; }

    // What the code did on the way.
    void disturb()
    {
        disturbed_ = true;
        for (Candidate& candidate : candidates_)
            candidate.disturbed = true;
    }
    // Each poll of the keyboard and each halt moves the clock on by itself.
    void noteKeyPoll() { polledKeyboard_ = clockMoved_ = true; }
    void noteHalt() { halted_ = clockMoved_ = true; }
    void noteTimeRead() { readTime_ = true; }
    void noteTimePortRead() { readTimePort_ = true; }
    // What the still pass did: how the trace ends.
    bool polledKeyboard() const { return polledKeyboard_; }
    bool halted() const { return halted_; }

    // Whether memory is to be watched; the machine puts the watch on or off
    // at the next block to match.
    bool wantsWatch() const { return state_ == State::starting || state_ == State::watching; }

private:
    enum class State : uint8_t {
        idle,      // looking for an anchor among the candidates
        starting,  // a candidate came back in the same state: the watch goes on
        watching,  // the watch is on: the next arrival decides
    };

    // A place reached recently, in the state it was reached in: a loop may
    // reach several polls or reads of the counter in a pass, and come back
    // to each in the same state.
    struct Candidate {
        Place place;
        uint64_t address;
        uint32_t size;
        ProcessorState state;
        bool disturbed;  // since the arrival
        // A poll or a read that keeps coming back in another state (a loop
        // that counts its passes) is looked at less and less often.
        unsigned misses, skipsLeft;
    };
    enum { candidateCount = 4 };
    static constexpr uint64_t noPlace = ~0ull;

    Found arrive(Place place, uint64_t address, uint32_t size, const ProcessorState& state);
    Candidate* candidateAt(Place place, uint64_t address, uint32_t size);
    // Whether a poll or a read of the counter is worth a look: a read is
    // when the last was at the same place, or a candidate is there; and not
    // while that candidate's looks are skipped.
    bool worthALook(Place place, uint64_t address);
    void forgetPass();
    void giveUp();

    Processor& cpu_;
    State state_ = State::idle;
    bool anchorWanted_ = false;
    uint64_t blockCandidate_ = noPlace;  // a block is a candidate from the watchdog's look on
    uint32_t blockCandidateSize_ = 0;
    uint64_t reentry_ = noPlace;
    uint64_t lastTimeStampRead_ = noPlace;
    Candidate candidates_[candidateCount] = {};
    unsigned nextCandidate_ = 0;
    Place place_ = Place::block;  // the anchor, once a candidate came back in the same state
    uint64_t anchor_ = noPlace;
    uint32_t anchorSize_ = 0;
    ProcessorState seen_ = ProcessorState();
    // After a watch that found the loop changing, the looks to let pass
    // before the next anchor, doubled each time.
    unsigned pause_ = 0, pauseLeft_ = 0;
    unsigned looksAway_ = 0;  // the watchdog's looks since the code was at the anchor
    bool disturbed_ = false, polledKeyboard_ = false, halted_ = false, clockMoved_ = false;
    bool readTime_ = false, readTimePort_ = false;
};

#endif
