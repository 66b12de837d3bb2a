// The hooks that answer the code's reads of the time-stamp counter.
#include "cpu/time_stamp_counter.h"

#include <algorithm>

#include <unicorn/unicorn.h>

#include "cpu/store_count.h"
#include "cpu/work_cost.h"

namespace {

// RDTSC is 0F 31, RDTSCP 0F 01 F9: the length of the one at code, or 0.
unsigned opcodeLength(const uint8_t* code, size_t left, bool* withProcessorNumber)
{
    if (left >= 2 && code[0] == 0x0F && code[1] == 0x31) {
        *withProcessorNumber = false;
        return 2;
    }
    if (left >= 3 && code[0] == 0x0F && code[1] == 0x01 && code[2] == 0xF9) {
        *withProcessorNumber = true;
        return 3;
    }
    return 0;
}

}  // namespace

bool TimeStampCounter::hooksIn(uint64_t address, uint32_t size) const
{
    const auto firstHook = std::lower_bound(hooked_.begin(), hooked_.end(), address);
    return firstHook != hooked_.end() && *firstHook < address + (size ? size : (uint32_t)longestInstruction);
}

TimeStampCounter::Look TimeStampCounter::lookAtBlock(uint64_t address, uint32_t size, bool* hasHooks)
{
    *hasHooks = hooksIn(address, size);
    unsigned reads = 0;
    block_.resize(size);
    if (size == 0 || !cpu_.read((uint32_t)address, block_.data(), size))
        return Look::noReads;
    uint64_t first = ~0ull, end = 0;
    for (size_t at = 0; at + 1 < size; ++at) {
        bool withProcessorNumber = false;
        const unsigned length = opcodeLength(&block_[at], size - at, &withProcessorNumber);
        if (length == 0)
            continue;
        ++reads;
        // The instruction may begin at any prefix before the opcode: a hook at
        // a place where none begins never runs.
        size_t begin = at;
        while (begin > 0 && at - (begin - 1) < longestInstruction && isInstructionPrefix(block_[begin - 1]))
            --begin;
        const uint64_t after = address + at + length;
        for (uint64_t place = address + begin; place <= address + at; ++place) {
            if (hooked(place))
                continue;
            if (!hook(place))
                return Look::tooManyPlaces;
            first = std::min(first, place);
            end = std::max(end, place + 1);
        }
        if (!hooked(after)) {
            if (!hook(after))
                return Look::tooManyPlaces;
            first = std::min(first, address + begin);
            end = std::max(end, after + 1);
        }
    }
    if (end == 0) {
        *hasHooks = *hasHooks || reads > 0;
        return reads ? Look::hooked : Look::noReads;
    }
    uc_ctl_remove_cache(cpu_.engine(), first, end);
    return Look::translateAgain;
}

void TimeStampCounter::settle(uint64_t address)
{
    answerIfAt(address);
    pendingAt_ = nothingPending;
}

void TimeStampCounter::answerIfAt(uint64_t address)
{
    if (pendingAt_ != nothingPending && address == pendingAt_) {
        answer();
        pendingAt_ = nothingPending;
    }
}

void TimeStampCounter::onHookedInstruction(uc_struct*, uint64_t address, uint32_t, void* self)
{
    TimeStampCounter& counter = *static_cast<TimeStampCounter*>(self);
    counter.work_ += workOfHookedInstruction(counter.hooked_.size());
    counter.settle(address);
    if (counter.stopAtNextHook_) {
        counter.stopAtNextHook_ = false;
        counter.stoppedAt_ = address;
        counter.cpu_.stop();
        return;
    }
    bool withProcessorNumber = false;
    const unsigned length = counter.readLengthAt(address, &withProcessorNumber);
    if (length != 0) {
        counter.onRead_(counter.context_, address);
        counter.pendingAt_ = address + length;
        counter.pendingProcessorNumber_ = withProcessorNumber;
    }
}

unsigned TimeStampCounter::readLengthAt(uint64_t address, bool* withProcessorNumber)
{
    uint8_t code[longestInstruction] = {};
    size_t got = sizeof code;
    // Code at the end of the mapped memory: as much of it as there is.
    while (got > 0 && !cpu_.read((uint32_t)address, code, got))
        --got;
    size_t at = 0;
    while (at < got && isInstructionPrefix(code[at]))
        ++at;
    const unsigned length = opcodeLength(code + at, got - at, withProcessorNumber);
    return length == 0 ? 0 : (unsigned)at + length;
}

bool TimeStampCounter::hooked(uint64_t address) const
{
    return std::binary_search(hooked_.begin(), hooked_.end(), address);
}

bool TimeStampCounter::hook(uint64_t address)
{
    if (hooked_.size() >= placeLimit)
        return false;
    uc_hook added = 0;
    if (uc_hook_add(cpu_.engine(), &added, UC_HOOK_CODE, (void*)onHookedInstruction, this, address, address) !=
        UC_ERR_OK)
        return false;
    hooked_.insert(std::upper_bound(hooked_.begin(), hooked_.end(), address), address);
    return true;
}

void TimeStampCounter::answer()
{
    const uint64_t stamp = clock_.readTimeStamp();
    cpu_.setReg(Reg::eax, (uint32_t)stamp);
    cpu_.setReg(Reg::edx, (uint32_t)(stamp >> 32));
    if (pendingProcessorNumber_)
        cpu_.setReg(Reg::ecx, 0);  // the processor's number: the first
}
