// The emulated PC: the processor's hooks route interrupts to the BIOS table
// and count each translated block for the watchdog and the boot detector.
#include "pc_machine.h"

#include <string.h>
#include <unicorn/unicorn.h>

#include "bios/memory.h"
#include "bios/ports.h"
#include "bios/services.h"
#include "bootio.h"
#include "cpu/missing_instructions.h"
#include "le.h"
#include "pc/memory_map.h"

namespace {

enum : uint8_t { haltOpcode = 0xF4 };
enum : uint32_t { pagingFlag = 0x80000000u };

// An IN or OUT takes about a microsecond on a PC's bus: code that polls a port
// until the timer moves on lets that much of the emulated time pass.
constexpr uint64_t portNanoseconds = 1000;

}  // namespace

PcMachine::PcMachine(TraceDisk& disk, const TraceLimits& limits)
    : limits_(limits), ending_(cpu_), watchdog_(cpu_, ending_, limits), detector_(cpu_, disk, ending_, report_),
      state_(cpu_, disk, watchdog_, detector_, ending_),
      timeStamps_(cpu_, watchdog_.clock(), onTimeStampRead, this)
{
}

void PcMachine::enterInterrupt(uint8_t vector)
{
    const uint32_t flags = cpu_.reg(Reg::eflags);
    const uint16_t cs = (uint16_t)cpu_.reg(Reg::cs);
    const uint16_t ip = (uint16_t)cpu_.reg(Reg::eip);
    const uint16_t ss = (uint16_t)cpu_.reg(Reg::ss);
    const uint16_t sp = (uint16_t)(cpu_.reg(Reg::esp) - 6);
    uint8_t frame[6], target[4];
    putLe16(frame, ip);
    putLe16(frame + 2, cs);
    putLe16(frame + 4, (uint16_t)flags);
    cpu_.write(Processor::linear(ss, sp), frame, sizeof frame);
    cpu_.read(4u * vector, target, sizeof target);
    cpu_.setReg(Reg::esp, sp);
    cpu_.setReg(Reg::eflags, flags & ~(interruptFlag | trapFlag));
    cpu_.setReg(Reg::cs, le16(target + 2));
    cpu_.setReg(Reg::eip, le16(target));
}

void PcMachine::onInterrupt(uc_engine*, uint32_t vector, void* self)
{
    PcMachine& pc = *static_cast<PcMachine*>(self);
    if (pc.ending_.ended())
        return;
    TraceEndDetail detail = TraceEndDetail();
    detail.vector = (uint8_t)vector;
    if (pc.cpu_.inProtectedMode()) {
        pc.ending_.end(TraceEnd::interruptInProtectedMode, detail);
        return;
    }
    // An INT instruction has been passed; a fault leaves IP on the faulting one.
    const uint16_t cs = (uint16_t)pc.cpu_.reg(Reg::cs);
    const uint16_t ip = (uint16_t)pc.cpu_.reg(Reg::eip);
    uint8_t before[2] = {};
    pc.cpu_.read(Processor::linear(cs, (uint16_t)(ip - 2)), before, 2);
    const bool instruction = (before[0] == 0xCD && before[1] == vector) ||
                             (vector == 3 && before[1] == 0xCC) || (vector == 4 && before[1] == 0xCE);
    if (!instruction) {
        // The BIOS's handler returns to the fault, which repeats for ever.
        detail.cs = cs;
        detail.ip = ip;
        pc.ending_.end(TraceEnd::faulted, detail);
        return;
    }
    pc.enterInterrupt((uint8_t)vector);
}

void PcMachine::serveInterrupt(uint8_t vector)
{
    BiosRegisters r;
    r.eax = cpu_.reg(Reg::eax);
    r.ebx = cpu_.reg(Reg::ebx);
    r.ecx = cpu_.reg(Reg::ecx);
    r.edx = cpu_.reg(Reg::edx);
    r.esi = cpu_.reg(Reg::esi);
    r.edi = cpu_.reg(Reg::edi);
    r.ebp = cpu_.reg(Reg::ebp);
    r.ds = (uint16_t)cpu_.reg(Reg::ds);
    r.es = (uint16_t)cpu_.reg(Reg::es);
    // The caller's flags are on the stack, under its return address; the
    // answer goes there, and IRET hands it back.
    const uint32_t flagsAt = Processor::linear((uint16_t)cpu_.reg(Reg::ss), (uint16_t)(cpu_.reg(Reg::esp) + 4));
    uint8_t stacked[2] = {};
    cpu_.read(flagsAt, stacked, 2);
    const unsigned flags = le16(stacked);
    r.carry = flags & carryFlag;
    r.zero = flags & zeroFlag;

    BiosHandler handler = findBiosService(vector, r.ah());
    if (!handler && !isBiosServiceVector(vector))
        return;  // as the firmware's default handler: nothing changes
    if (isBiosPoll(vector, r.ah())) {
        // The place of a poll is where it returns to.
        uint8_t frame[4] = {};
        cpu_.read(Processor::linear((uint16_t)cpu_.reg(Reg::ss), (uint16_t)cpu_.reg(Reg::esp)), frame, 4);
        const uint64_t place = Processor::linear(le16(frame + 2), le16(frame));
        if (watchdog_.stillness().wants(Stillness::Place::poll, place))
            watchdog_.reach(Stillness::Place::poll, place, 0, biosClockHandlersInPlace(cpu_));
        if (ending_.ended())
            return;
    } else {
        watchdog_.stillness().disturb();
    }
    state_.call = BiosCallWork();
    if (!handler || !handler(state_, r)) {
        TraceEndDetail detail = TraceEndDetail();
        detail.vector = vector;
        detail.ax = r.ax();
        ending_.end(TraceEnd::unservedCall, detail);
        return;
    }
    watchdog_.countBiosCall(state_.call);
    if (ending_.ended())
        return;
    cpu_.setReg(Reg::eax, r.eax);
    cpu_.setReg(Reg::ebx, r.ebx);
    cpu_.setReg(Reg::ecx, r.ecx);
    cpu_.setReg(Reg::edx, r.edx);
    cpu_.setReg(Reg::esi, r.esi);
    cpu_.setReg(Reg::edi, r.edi);
    cpu_.setReg(Reg::ebp, r.ebp);
    cpu_.setReg(Reg::ds, r.ds);
    cpu_.setReg(Reg::es, r.es);
    const unsigned answered = (flags & ~(carryFlag | zeroFlag)) | (r.carry ? carryFlag : 0u) |
                              (r.zero ? zeroFlag : 0u);
    putLe16(stacked, (uint16_t)answered);
    cpu_.write(flagsAt, stacked, 2);
}

// Memory that neither the BIOS, a disk read nor the code itself filled holds
// zeros, which the processor runs as ADD [BX+SI],AL from one to the next: no
// boot code is there, and none can come of it.
void PcMachine::checkMemoryRunInto(uint64_t address, uint32_t size)
{
    if (cpu_.filledFromOutside((uint32_t)address) || cpu_.ranCodeIn((uint32_t)address))
        return;
    uint8_t bytes[64];
    const uint32_t count = size == 0 ? 2 : size < sizeof bytes ? size : (uint32_t)sizeof bytes;
    if (!cpu_.read((uint32_t)address, bytes, count))
        return;
    for (uint32_t k = 0; k < count; ++k) {
        if (bytes[k] != 0) {
            cpu_.noteCodeRanIn((uint32_t)address);
            return;
        }
    }
    TraceEndDetail detail = TraceEndDetail();
    detail.address = (uint32_t)address;
    ending_.end(TraceEnd::ranIntoEmptyMemory, detail);
}

void PcMachine::onBlock(uc_engine*, uint64_t address, uint32_t size, void* self)
{
    PcMachine& pc = *static_cast<PcMachine*>(self);
    if (pc.ending_.ended() || pc.cpu_.passTrampoline(address))
        return;
    pc.timeStamps_.settle(address);
    // Code that turns on paging runs at addresses that are no longer where
    // its bytes are: the trace does not follow it.
    if (pc.checkPagingNext_) {
        pc.checkPagingNext_ = false;
        if (pc.cpu_.reg(Reg::cr0) & pagingFlag) {
            pc.ending_.end(TraceEnd::turnedOnPaging);
            return;
        }
    }
    pc.watchdog_.addWork(pc.timeStamps_.takeWork());
    Processor::Block& block = pc.cpu_.block(address, size);
    if (!block.timeStampReadsLooked && !pc.lookForTimeStampReads(block))
        return;
    const bool fresh = block.fresh;
    block.fresh = false;
    if (pc.watchdog_.stillness().wantsWatch() != pc.cpu_.memoryWatch().on() && pc.stopForWatch(block, fresh))
        return;
    pc.checkPagingNext_ = block.writesControlRegister0;
    pc.watchdog_.countBlock(block);
    if (pc.cpu_.memoryWatch().on())
        pc.watchdog_.addWork(workPerWatchedBlock);
    if (pc.ending_.ended())
        return;
    // The clock's interrupt comes between instructions: stop, and the run
    // loop enters it. While interrupts are off it waits, as in the interrupt
    // controller; a look at the flags every few dozen instructions is soon
    // enough, and cheaper than one per block.
    // Nor in a block that reads the time-stamp counter: the library may run
    // some of a block after the stop, skipping its hooks.
    if (pc.watchdog_.clock().elapsedTicks() != pc.clockInterruptTicks_ &&
        pc.watchdog_.instructions() >= pc.nextClockLook_ && !block.hasHooks &&
        !pc.setsStackPointer((uint32_t)address) && pc.clockInterruptDue()) {
        pc.clockInterruptPending_ = true;
        pc.clockInterruptAt_ = address;
        pc.cpu_.stop();
    }
    const int vector = biosEntryVector((uint32_t)address);
    if (vector >= 0) {
        if (!pc.cpu_.inProtectedMode())
            pc.serveInterrupt((uint8_t)vector);
        return;
    }
    if (!block.checked) {
        pc.checkMemoryRunInto(address, size);
        block.checked = true;
        pc.detector_.checkNewCode(address);
        if (pc.ending_.ended())
            return;
    }
    const bool hadNextStage = pc.detector_.foundNextStage();
    pc.detector_.checkBlock(address);
    if (!hadNextStage && pc.detector_.foundNextStage())
        pc.watchdog_.noteNextStage();
    if (!pc.clockInterruptPending_ && !pc.ending_.ended() &&
        pc.watchdog_.stillness().wants(Stillness::Place::block, address, size))
        pc.watchdog_.reach(Stillness::Place::block, address, size, biosClockHandlersInPlace(pc.cpu_));
}

void PcMachine::onTimeStampRead(void* self, uint64_t address)
{
    PcMachine& pc = *static_cast<PcMachine*>(self);
    if (pc.ending_.ended())
        return;
    if (pc.watchdog_.stillness().wants(Stillness::Place::timeStampRead, address))
        pc.watchdog_.reach(Stillness::Place::timeStampRead, address, 0, biosClockHandlersInPlace(pc.cpu_));
    pc.watchdog_.stillness().noteTimeRead();
}

// The memory watch's hooks are added and removed only between runs. A stop
// asked for in a block's hook leaves EIP where the library last wrote it when
// code hooks exist (without any, it writes it itself): only a block just
// translated was entered with its EIP written (the library looks up a block
// it has no translation of only from EIP), and a hooked instruction has it
// written before its hook, where the library also stops at once. So a block
// that is not fresh is translated again, to be stopped at the next time it
// runs.
bool PcMachine::stopForWatch(Processor::Block& block, bool fresh)
{
    if (fresh || block.address == translatedForStop_) {
        stopAtBlock(block.address);
        return true;
    }
    if (block.hasHooks)
        timeStamps_.stopAtNextHook();
    cpu_.dropTranslation(block.address, block.size);
    translatedForStop_ = block.address;
    return false;
}

void PcMachine::stopAtBlock(uint64_t address)
{
    stoppedAtBlock_ = address;
    translatedForStop_ = noBlock;
    timeStamps_.cancelStop();
    cpu_.stop();
}

// A block's reads of the time-stamp counter get their hooks before it first
// runs; false when it must not run now: it is to be translated again with
// them, or the trace ended.
bool PcMachine::lookForTimeStampReads(Processor::Block& block)
{
    bool hasHooks = false;
    const TimeStampCounter::Look look = timeStamps_.lookAtBlock(block.address, block.size, &hasHooks);
    switch (look) {
    case TimeStampCounter::Look::noReads:
    case TimeStampCounter::Look::hooked:
        block.timeStampReadsLooked = true;
        block.hasHooks = hasHooks;
        return true;
    case TimeStampCounter::Look::translateAgain:
        stopAtBlock(block.address);
        return false;
    case TimeStampCounter::Look::tooManyPlaces:
        break;
    }
    TraceEndDetail detail = TraceEndDetail();
    detail.failure = EmulatorFailure::tooManyTimeStampReads;
    detail.number = TimeStampCounter::placeLimit;
    ending_.end(TraceEnd::emulatorFailed, detail);
    return false;
}

void PcMachine::onTranslation(uc_engine*, uc_tb* block, uc_tb*, void* self)
{
    PcMachine& pc = *static_cast<PcMachine*>(self);
    pc.cpu_.noteTranslated(block->pc, block->size, block->icount);
    pc.watchdog_.countTranslation(block->icount, pc.cpu_.translationBytes());
}

uint32_t PcMachine::onPortIn(uc_engine*, uint32_t port, int size, void* self)
{
    PcMachine& pc = *static_cast<PcMachine*>(self);
    pc.watchdog_.addWork(workPerPortAccess);
    pc.state_.wait(portNanoseconds);
    return readPort(pc.state_, (uint16_t)port, size);
}

void PcMachine::onPortOut(uc_engine*, uint32_t port, int size, uint32_t value, void* self)
{
    PcMachine& pc = *static_cast<PcMachine*>(self);
    pc.watchdog_.addWork(workPerPortAccess);
    pc.state_.wait(portNanoseconds);
    writePort(pc.state_, (uint16_t)port, size, value);
}

// A processor takes no interrupt between MOV SS and the instruction after it,
// which sets SP; a block may begin with that instruction. Such code counts on
// the pause, so the interrupt waits for the next block.
bool PcMachine::setsStackPointer(uint32_t address)
{
    uint8_t bytes[2] = {};
    if (!cpu_.read(address, bytes, sizeof bytes))
        return false;
    const bool toSp = (bytes[1] >> 3 & 7) == 4;
    return bytes[0] == 0xBC || (bytes[0] == 0x8B && toSp) || (bytes[0] == 0x89 && (bytes[1] & 0xC7) == 0xC4) ||
           (bytes[0] == 0x66 && bytes[1] == 0xBC);
}

bool PcMachine::haltedJustNow()
{
    uint8_t previous = 0;
    return cpu_.read(Processor::linear((uint16_t)cpu_.reg(Reg::cs), cpu_.reg(Reg::eip)) - 1, &previous, 1) &&
           previous == haltOpcode;
}

bool PcMachine::clockInterruptDue()
{
    if (watchdog_.clock().elapsedTicks() == clockInterruptTicks_ || clockInterruptPending_)
        return false;
    // Code in protected mode gets no interrupt from the trace: a look at each
    // tick finds its return to real mode soon enough.
    if (cpu_.inProtectedMode()) {
        nextClockLook_ = watchdog_.instructions() + 1024;
        return false;
    }
    nextClockLook_ = watchdog_.instructions() + 64;
    if (!(cpu_.reg(Reg::eflags) & interruptFlag))
        return false;
    clockInterruptTicks_ = watchdog_.clock().elapsedTicks();
    return true;
}

void PcMachine::handleStop(int error)
{
    TraceEndDetail detail = TraceEndDetail();
    detail.cs = (uint16_t)cpu_.reg(Reg::cs);
    detail.ip = cpu_.reg(Reg::eip);
    switch (error) {
    case UC_ERR_OK: {
        if (!haltedJustNow()) {
            detail.failure = EmulatorFailure::stoppedUnexpectedly;
            ending_.end(TraceEnd::emulatorFailed, detail);
        } else if (cpu_.inProtectedMode() || !(cpu_.reg(Reg::eflags) & interruptFlag)) {
            ending_.end(TraceEnd::halted);
        } else {
            // Only an interrupt ends the halt: the clock's next tick.
            watchdog_.noteHalt();
            if (!ending_.ended() && clockInterruptDue())
                enterInterrupt(clockInterrupt);
        }
        return;
    }
    case Processor::cannotResume:
        detail.failure = EmulatorFailure::stoppedUnexpectedly;
        ending_.end(TraceEnd::emulatorFailed, detail);
        return;
    case UC_ERR_INSN_INVALID:
        switch (runMissingInstruction(cpu_)) {
        case MissingInstruction::ran:
            return;
        case MissingInstruction::raisesInt1:
            enterInterrupt(1);
            return;
        case MissingInstruction::none:
            break;
        }
        ending_.end(TraceEnd::invalidInstruction, detail);
        return;
    case UC_ERR_READ_UNMAPPED:
    case UC_ERR_WRITE_UNMAPPED:
    case UC_ERR_FETCH_UNMAPPED:
        if (cpu_.touchLimitReached()) {
            watchdog_.noteMemoryLimit();
            return;
        }
        detail.failure = EmulatorFailure::reachedPastMemory;
        detail.number = (int32_t)(memoryTop >> 20);
        ending_.end(TraceEnd::emulatorFailed, detail);
        return;
    default:
        detail.failure = EmulatorFailure::library;
        detail.number = error;
        ending_.end(TraceEnd::emulatorFailed, detail);
    }
}

bool PcMachine::resumeRealModeAt(uint64_t address)
{
    const uint32_t offset = (uint32_t)address - ((uint32_t)(uint16_t)cpu_.reg(Reg::cs) << 4);
    if (offset > 0xFFFF)
        return false;
    cpu_.setReg(Reg::eip, offset);
    return true;
}

bool PcMachine::resumeAtBlock(uint64_t block, int stopped)
{
    // Stopped before the block ran, with EIP written (a fresh block, or a
    // hook's instruction): the base of CS is where the block is, less EIP.
    // In protected mode the restart needs it; in real mode CS's selector
    // times 16 gives it, but for the few instructions between the end of
    // protected mode and the jump that loads CS, where the library goes on
    // from EIP at the base CS still holds.
    if (stopped != UC_ERR_OK)
        return false;
    if (cpu_.inProtectedMode())
        codeBase_ = (uint32_t)(block - cpu_.reg(Reg::eip));
    watchdog_.addWork(workPerRestart);
    MemoryWatch& watch = cpu_.memoryWatch();
    if (watchdog_.stillness().wantsWatch() == watch.on())
        return true;
    if (!watch.on() && !watch.start(biosTickCount, biosMidnightFlag)) {
        TraceEndDetail detail = TraceEndDetail();
        detail.failure = EmulatorFailure::library;
        detail.number = UC_ERR_HOOK;
        ending_.end(TraceEnd::emulatorFailed, detail);
        return true;
    }
    if (watch.on() && !watchdog_.stillness().wantsWatch())
        watch.end();
    return true;
}

int PcMachine::addHooks()
{
    uc_engine* uc = cpu_.engine();
    uc_hook hooks[5];
    uc_err error = uc_hook_add(uc, &hooks[0], UC_HOOK_INTR, (void*)onInterrupt, this, 1, 0);
    if (error == UC_ERR_OK)
        error = uc_hook_add(uc, &hooks[1], UC_HOOK_BLOCK, (void*)onBlock, this, 1, 0);
    if (error == UC_ERR_OK)
        error = uc_hook_add(uc, &hooks[2], UC_HOOK_INSN, (void*)onPortIn, this, 1, 0, UC_X86_INS_IN);
    if (error == UC_ERR_OK)
        error = uc_hook_add(uc, &hooks[3], UC_HOOK_INSN, (void*)onPortOut, this, 1, 0, UC_X86_INS_OUT);
    if (error == UC_ERR_OK)
        error = uc_hook_add(uc, &hooks[4], UC_HOOK_EDGE_GENERATED, (void*)onTranslation, this, 1, 0);
    return error;
}

void PcMachine::run(const uint8_t sector0[512], TraceReport& report)
{
    detector_.findPartitions(sector0);
    int error = cpu_.open(memoryTop, limits_.touchedMemoryBytes);
    if (error == UC_ERR_OK)
        error = addHooks();
    if (error != UC_ERR_OK) {
        TraceEndDetail detail = TraceEndDetail();
        detail.failure = EmulatorFailure::library;
        detail.number = error;
        ending_.end(TraceEnd::emulatorFailed, detail);
    } else if (!hasBootSignature(sector0)) {
        // A PC BIOS starts a boot sector only under its signature; SeaBIOS
        // says "Boot failed: not a bootable disk" and tries its next device.
        ending_.end(TraceEnd::noBootSignature);
    } else {
        setUpBiosMemory(cpu_, sector0);
        cpu_.setReg(Reg::cs, 0);
        cpu_.setReg(Reg::ds, 0);
        cpu_.setReg(Reg::es, 0);
        cpu_.setReg(Reg::ss, 0);
        cpu_.setReg(Reg::esp, bootAddress);
        cpu_.setReg(Reg::eip, bootAddress);
        cpu_.setReg(Reg::edx, 0x80);  // the BIOS's number of the boot disk
        cpu_.setReg(Reg::eflags, 0x0202);
        watchdog_.start();
        while (!ending_.ended()) {
            const int stopped = cpu_.run(cpu_.inProtectedMode() ? codeBase_ : (uint64_t)cpu_.reg(Reg::cs) << 4);
            codeBase_ = Processor::noCodeBase;
            if (ending_.ended())
                break;
            if (!cpu_.inProtectedMode())
                timeStamps_.answerIfAt(Processor::linear((uint16_t)cpu_.reg(Reg::cs), cpu_.reg(Reg::eip)));
            const uint64_t atHook = timeStamps_.takeStop();
            if (atHook != TimeStampCounter::nothingPending)
                stoppedAtBlock_ = atHook;
            if (stoppedAtBlock_ != noBlock) {
                const uint64_t block = stoppedAtBlock_;
                stoppedAtBlock_ = noBlock;
                watchdog_.stillness().noteRestartAt(block);
                if (resumeAtBlock(block, stopped))
                    continue;
                handleStop(Processor::cannotResume);
                break;
            }
            if (clockInterruptPending_ && stopped == UC_ERR_OK) {
                clockInterruptPending_ = false;
                watchdog_.addWork(workPerRestart);
                if (!resumeRealModeAt(clockInterruptAt_)) {
                    handleStop(Processor::cannotResume);
                    break;
                }
                watchdog_.stillness().noteRestartAt(clockInterruptAt_);
                if (haltedJustNow())
                    watchdog_.noteHalt();
                if (!ending_.ended())
                    enterInterrupt(clockInterrupt);
                continue;
            }
            clockInterruptPending_ = false;
            handleStop(stopped);
        }
    }
    report_.end = (uint8_t)ending_.which();
    report_.detail = ending_.detail();
    report_.instructions = watchdog_.instructions();
    report_.work = watchdog_.work();
    report_.sectorsWritten = state_.disk.sectorsWritten();
    report_.firstSectorWritten = state_.disk.firstSectorWritten();
    memcpy(report_.screen, state_.screen.cells(), sizeof report_.screen);
    if (outcomeOf(ending_.which()) != BootOutcome::boots) {
        report_.partition = 0;
        report_.guidPartition = 0;
        report_.codeSector = 0;
    }
    report = report_;
}
