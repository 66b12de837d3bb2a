// The emulated PC: Unicorn runs the code in real mode (and in protected mode
// when a next stage switches to it); the hooks here route interrupts to the
// BIOS table, count instructions, run the clock and decide how the trace ends.
#include "pc_machine.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unicorn/unicorn.h>

#include "bios_services.h"
#include "io_ports.h"

namespace {

enum : uint32_t {
    stubBase = (uint32_t)romSegment << 4 | stubOffset,
    tickCountBytes = 0x46C,
    carryFlag = 0x0001,
    zeroFlag = 0x0040,
    trapFlag = 0x0100,
    interruptFlag = 0x0200,
    haltOpcode = 0xF4,
};

// A halt with interrupts on waits for the next clock tick; this many in a row,
// with nothing else done, is a machine that stays halted.
constexpr uint64_t haltsThatHang = 2000;

// Processor time, not wall time: a busy machine slows the trace down but does
// not change what it decides.
long nowMilliseconds()
{
    timespec now;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

uint32_t readRegister(uc_engine* uc, int id)
{
    uint32_t value = 0;
    uc_reg_read(uc, id, &value);
    return value;
}

void writeRegister(uc_engine* uc, int id, uint32_t value) { uc_reg_write(uc, id, &value); }

void put16(uint8_t* at, unsigned value)
{
    at[0] = (uint8_t)value;
    at[1] = (uint8_t)(value >> 8);
}

}  // namespace

PcMachine::PcMachine(TraceDisk& traceDisk, const TraceLimits& limits)
    : disk(traceDisk), limits_(limits)
{
}

PcMachine::~PcMachine()
{
    if (uc_)
        uc_close(uc_);
}

bool PcMachine::readMemory(uint32_t address, void* bytes, size_t count)
{
    return (uint64_t)address + count <= memoryTop && uc_mem_read(uc_, address, bytes, count) == UC_ERR_OK;
}

bool PcMachine::writeMemory(uint32_t address, const void* bytes, size_t count)
{
    if ((uint64_t)address + count > memoryTop || uc_mem_write(uc_, address, bytes, count) != UC_ERR_OK)
        return false;
    // The library keeps running code it translated before, even when a write
    // from outside the processor (a sector the BIOS read over it) changed it.
    if (count > 0)
        uc_ctl_remove_cache(uc_, (uint64_t)address, (uint64_t)address + count);
    return true;
}

uint64_t PcMachine::ticks() const
{
    return (uint64_t)((int64_t)(instructions_ / limits_.instructionsPerTick + extraTicks_) + tickOffset_);
}

void PcMachine::setTicks(uint64_t ticks)
{
    tickOffset_ = (int64_t)ticks - (int64_t)(instructions_ / limits_.instructionsPerTick + extraTicks_);
}

void PcMachine::noteActivity()
{
    lastActivity_ = instructions_;
    lastActivityTicks_ = ticks();
    haltsSinceActivity_ = 0;
    pollsWithoutClock_ = 0;
}

void PcMachine::noteScreenWrite()
{
    wroteToScreen_ = true;
    noteActivity();
}

void PcMachine::noteSectorRead(uint64_t lba)
{
    if (lba != 0)
        readPastBootSector_ = true;
    bool partitionStart = lba == 0;
    for (uint64_t sector : partitionSectors_)
        partitionStart = partitionStart || sector == lba;
    if (!partitionStart)
        otherSectorRead_ = true;
}

void PcMachine::noteKeyPoll()
{
    // Each poll finds no key; a user who presses none lets a tick pass, so that
    // a time-out counted in polls or in ticks runs out.
    advanceTicks(1);
    if (++pollsWithoutClock_ >= limits_.pollsWithoutClock ||
        ticks() - lastActivityTicks_ >= limits_.keyWaitTicks)
        finish(BootOutcome::stops, "waits for a key");
}

void PcMachine::noteClockRead() { pollsWithoutClock_ = 0; }

void PcMachine::finish(BootOutcome outcome, const char* format, ...)
{
    if (finished_)
        return;
    finished_ = true;
    trace_->outcome = outcome;
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(trace_->how, sizeof trace_->how, format, arguments);
    va_end(arguments);
    uc_emu_stop(uc_);
}

bool PcMachine::inProtectedMode() { return readRegister(uc_, UC_X86_REG_CR0) & 1; }

void PcMachine::setUpMemory(const uint8_t sector0[512])
{
    uint8_t vectors[256 * 4], stubs[256];
    for (unsigned vector = 0; vector < 256; ++vector) {
        put16(vectors + 4 * vector, stubOffset + vector);
        put16(vectors + 4 * vector + 2, romSegment);
        stubs[vector] = 0xCF;  // IRET: the call is served when the stub starts
    }
    writeMemory(0, vectors, sizeof vectors);
    writeMemory(stubBase, stubs, sizeof stubs);

    uint8_t data[0x100] = {};  // the BIOS data area at 0040:0000
    put16(data + 0x00, 0x3F8);                 // COM1
    put16(data + 0x0E, ebdaSegment);
    put16(data + 0x10, 0x0220);                // one serial port, 80x25 colour
    put16(data + 0x13, baseMemoryKiB);
    put16(data + 0x1A, 0x1E);                  // an empty keyboard buffer
    put16(data + 0x1C, 0x1E);
    data[0x49] = 0x03;                         // video mode 3
    put16(data + 0x4A, TextScreen::columns);
    put16(data + 0x4C, 4000);
    put16(data + 0x60, 0x0607);                // an underline cursor
    put16(data + 0x63, 0x3D4);
    data[0x75] = 1;                            // one hard disk
    put16(data + 0x80, 0x1E);
    put16(data + 0x82, 0x3E);
    data[0x84] = TextScreen::rows - 1;
    data[0x85] = 16;
    writeMemory(0x400, data, sizeof data);
    const uint8_t ebdaSize = 1;
    writeMemory(PcMachine::linear(ebdaSegment, 0), &ebdaSize, 1);

    // Model FCh, second interrupt controller, clock and keyboard intercept.
    const uint8_t configuration[10] = {8, 0, 0xFC, 0x01, 0x00, 0x70, 0, 0, 0, 0};
    writeMemory(PcMachine::linear(romSegment, configTableOffset), configuration, sizeof configuration);
    // A jump to the reset vector restarts the boot, as int 19h does.
    const uint8_t reset[2] = {0xCD, 0x19};
    writeMemory(0xFFFF0, reset, sizeof reset);
    const uint8_t romDate[] = "01/01/24\0\xFC";
    writeMemory(0xFFFF5, romDate, sizeof romDate - 1);

    writeMemory(bootAddress, sector0, 512);
}

void PcMachine::enterInterrupt(uint8_t vector)
{
    const uint32_t flags = readRegister(uc_, UC_X86_REG_EFLAGS);
    const uint16_t cs = (uint16_t)readRegister(uc_, UC_X86_REG_CS);
    const uint16_t ip = (uint16_t)readRegister(uc_, UC_X86_REG_IP);
    const uint16_t ss = (uint16_t)readRegister(uc_, UC_X86_REG_SS);
    const uint16_t sp = (uint16_t)(readRegister(uc_, UC_X86_REG_SP) - 6);
    uint8_t frame[6], target[4];
    put16(frame, ip);
    put16(frame + 2, cs);
    put16(frame + 4, flags);
    writeMemory(linear(ss, sp), frame, sizeof frame);
    readMemory(4u * vector, target, sizeof target);
    writeRegister(uc_, UC_X86_REG_SP, sp);
    writeRegister(uc_, UC_X86_REG_EFLAGS, flags & ~(interruptFlag | trapFlag));
    writeRegister(uc_, UC_X86_REG_CS, (uint32_t)(target[2] | target[3] << 8));
    writeRegister(uc_, UC_X86_REG_EIP, (uint32_t)(target[0] | target[1] << 8));
}

void PcMachine::onInterrupt(uc_engine* uc, uint32_t vector, void* self)
{
    PcMachine& pc = *static_cast<PcMachine*>(self);
    (void)uc;
    if (pc.finished_)
        return;
    if (pc.inProtectedMode()) {
        pc.finish(BootOutcome::undecided, "the code raised interrupt %02Xh in protected mode", vector);
        return;
    }
    // An INT instruction has been passed; a fault leaves IP on the faulting one.
    const uint16_t cs = (uint16_t)readRegister(pc.uc_, UC_X86_REG_CS);
    const uint16_t ip = (uint16_t)readRegister(pc.uc_, UC_X86_REG_IP);
    uint8_t before[2] = {};
    pc.readMemory(linear(cs, (uint16_t)(ip - 2)), before, 2);
    const bool instruction = (before[0] == 0xCD && before[1] == vector) ||
                             (vector == 3 && before[1] == 0xCC) || (vector == 4 && before[1] == 0xCE);
    if (!instruction) {
        // The BIOS's handler returns to the fault, which repeats for ever.
        pc.finish(BootOutcome::stops, "the processor faulted (exception %u at %04X:%04X)", vector, cs, ip);
        return;
    }
    pc.enterInterrupt((uint8_t)vector);
}

void PcMachine::serveInterrupt(uint8_t vector)
{
    BiosRegisters r;
    r.eax = readRegister(uc_, UC_X86_REG_EAX);
    r.ebx = readRegister(uc_, UC_X86_REG_EBX);
    r.ecx = readRegister(uc_, UC_X86_REG_ECX);
    r.edx = readRegister(uc_, UC_X86_REG_EDX);
    r.esi = readRegister(uc_, UC_X86_REG_ESI);
    r.edi = readRegister(uc_, UC_X86_REG_EDI);
    r.ebp = readRegister(uc_, UC_X86_REG_EBP);
    r.ds = (uint16_t)readRegister(uc_, UC_X86_REG_DS);
    r.es = (uint16_t)readRegister(uc_, UC_X86_REG_ES);
    // The caller's flags are on the stack, under its return address; the
    // answer goes there, and IRET hands it back.
    const uint32_t flagsAt = linear((uint16_t)readRegister(uc_, UC_X86_REG_SS),
                                    (uint16_t)(readRegister(uc_, UC_X86_REG_SP) + 4));
    uint8_t stacked[2] = {};
    readMemory(flagsAt, stacked, 2);
    const unsigned flags = stacked[0] | stacked[1] << 8;
    r.carry = flags & carryFlag;
    r.zero = flags & zeroFlag;

    BiosHandler handler = findBiosService(vector, r.ah());
    if (!handler && !isBiosServiceVector(vector))
        return;  // as the firmware's default handler: nothing changes
    if (!handler || !handler(*this, r)) {
        finish(BootOutcome::undecided, "an unserved BIOS call: int %02Xh AX=%04Xh", vector, r.ax());
        return;
    }
    if (finished_)
        return;
    writeRegister(uc_, UC_X86_REG_EAX, r.eax);
    writeRegister(uc_, UC_X86_REG_EBX, r.ebx);
    writeRegister(uc_, UC_X86_REG_ECX, r.ecx);
    writeRegister(uc_, UC_X86_REG_EDX, r.edx);
    writeRegister(uc_, UC_X86_REG_ESI, r.esi);
    writeRegister(uc_, UC_X86_REG_EDI, r.edi);
    writeRegister(uc_, UC_X86_REG_EBP, r.ebp);
    writeRegister(uc_, UC_X86_REG_DS, r.ds);
    writeRegister(uc_, UC_X86_REG_ES, r.es);
    const unsigned answered = (flags & ~(carryFlag | zeroFlag)) | (r.carry ? carryFlag : 0u) |
                              (r.zero ? zeroFlag : 0u);
    put16(stacked, answered);
    writeMemory(flagsAt, stacked, 2);
}

void PcMachine::checkBootSector()
{
    if (!started_) {
        started_ = true;  // the BIOS starting sector 0 itself
        readMemory(bootAddress, checkedHead_, sizeof checkedHead_);
        return;
    }
    // A loop through 0000:7C00 must not cost a look at the disk each time: look
    // again only when the code has read the disk or changed what starts there.
    uint8_t head[sizeof checkedHead_];
    if (!readMemory(bootAddress, head, sizeof head) ||
        (disk.readCount() == checkedReads_ && memcmp(head, checkedHead_, sizeof head) == 0))
        return;
    checkedReads_ = disk.readCount();
    memcpy(checkedHead_, head, sizeof head);
    uint8_t loaded[512], first[512];
    if (!readMemory(bootAddress, loaded, sizeof loaded))
        return;
    const PartitionStart* started = nullptr;
    for (const PartitionStart& partition : partitions_) {
        if (!disk.peek(partition.sector, first) || memcmp(first, loaded, sizeof loaded) != 0)
            continue;
        // Two partitions may begin alike; the one the code read is the one it started.
        if (!started || (disk.wasRead(partition.sector) && !disk.wasRead(started->sector)))
            started = &partition;
    }
    if (started) {
        trace_->partition = started->number;
        trace_->guidPartition = started->guid;
        trace_->partitionSystemId = started->systemId;
        trace_->sector = started->sector;
        finish(BootOutcome::boots, "the code started %spartition %d", started->guid ? "GUID " : "",
               started->number);
        return;
    }
    uint64_t lba = 0;
    if (!trace_->hasNextStage && disk.findRead(loaded, partitionSectors_, &lba)) {
        trace_->hasNextStage = true;
        trace_->nextStageSector = lba;
    }
}

void PcMachine::checkNextStage(uint64_t address)
{
    uint8_t bytes[512];
    uint64_t lba = 0;
    const uint32_t windows[2] = {(uint32_t)address & ~511u, (uint32_t)address};
    for (uint32_t window : windows) {
        if (readMemory(window, bytes, sizeof bytes) && disk.findRead(bytes, partitionSectors_, &lba)) {
            trace_->hasNextStage = true;
            trace_->nextStageSector = lba;
            return;
        }
    }
}

void PcMachine::onBlock(uc_engine*, uint64_t address, uint32_t, void* self)
{
    PcMachine& pc = *static_cast<PcMachine*>(self);
    if (pc.finished_)
        return;
    if (address - stubBase < 256) {
        if (!pc.inProtectedMode())
            pc.serveInterrupt((uint8_t)(address - stubBase));
    } else if (address == bootAddress) {
        pc.checkBootSector();
    } else if (pc.otherSectorRead_ && !pc.trace_->hasNextStage && address >> 9 != pc.lastChunk_) {
        pc.lastChunk_ = address >> 9;
        pc.checkNextStage(address);
    }
}

bool PcMachine::isWorking() const
{
    return readPastBootSector_ || wroteToScreen_ || trace_->hasNextStage;
}

void PcMachine::endAtLimit(const char* limit)
{
    // Code that runs from memory it keeps rewriting is slow to emulate and may
    // reach a limit before the idle rule; with nothing read past sector 0 and
    // nothing shown, it can only run on for ever.
    if (!isWorking())
        finish(BootOutcome::stops, "ran on for %llu instructions without reading the disk or writing to the screen",
               (unsigned long long)instructions_);
    else if (trace_->hasNextStage)
        finish(BootOutcome::undecided, "%s passed while the next stage from sector %llu was still working",
               limit, (unsigned long long)trace_->nextStageSector);
    else
        finish(BootOutcome::undecided, "%s passed while the code was still working", limit);
}

bool PcMachine::stateRepeats()
{
    static const int ids[] = {UC_X86_REG_EAX, UC_X86_REG_EBX, UC_X86_REG_ECX, UC_X86_REG_EDX,
                              UC_X86_REG_ESI, UC_X86_REG_EDI, UC_X86_REG_EBP, UC_X86_REG_ESP,
                              UC_X86_REG_EIP, UC_X86_REG_EFLAGS, UC_X86_REG_CS, UC_X86_REG_DS,
                              UC_X86_REG_ES, UC_X86_REG_SS};
    static_assert(sizeof ids / sizeof ids[0] == sizeof state_ / sizeof state_[0], "one value per register");
    uint64_t state[sizeof state_ / sizeof state_[0]] = {};
    void* values[sizeof ids / sizeof ids[0]];
    for (size_t k = 0; k < sizeof ids / sizeof ids[0]; ++k)
        values[k] = &state[k];
    uc_reg_read_batch(uc_, const_cast<int*>(ids), values, (int)(sizeof ids / sizeof ids[0]));
    const bool same = memcmp(state, state_, sizeof state) == 0;
    memcpy(state_, state, sizeof state);
    sameStates_ = same ? sameStates_ + 1 : 0;
    return sameStates_ >= limits_.repeatedStates;
}

void PcMachine::everyTick()
{
    const uint32_t now = (uint32_t)ticks();
    const uint8_t tickBytes[4] = {(uint8_t)now, (uint8_t)(now >> 8), (uint8_t)(now >> 16),
                                  (uint8_t)(now >> 24)};
    writeMemory(tickCountBytes, tickBytes, sizeof tickBytes);
    if (memory_.passed())
        finish(BootOutcome::undecided, "the emulator failed: it needed more than %u MiB of memory",
               (unsigned)traceMemoryMiB);
    else if (stateRepeats())
        finish(BootOutcome::stops, "ran on in a loop that changes no register, without reading the disk or writing to the screen");
    else if (instructions_ - lastActivity_ >= limits_.idleInstructions)
        finish(BootOutcome::stops, "ran on for %llu instructions without reading the disk or writing to the screen",
               (unsigned long long)(instructions_ - lastActivity_));
    else if (instructions_ >= limits_.instructions)
        endAtLimit("the instruction limit");
    else if ((instructions_ & 0xFFF) == 0 &&
             nowMilliseconds() - startMilliseconds_ >=
                 (long)(isWorking() ? limits_.workingMilliseconds : limits_.milliseconds))
        endAtLimit("the processor time limit");
}

void PcMachine::onInstruction(uc_engine*, uint64_t, uint32_t, void* self)
{
    PcMachine& pc = *static_cast<PcMachine*>(self);
    if ((++pc.instructions_ & 1023) == 0 && !pc.finished_)
        pc.everyTick();
}

uint32_t PcMachine::onPortIn(uc_engine*, uint32_t port, int size, void* self)
{
    return readPort(*static_cast<PcMachine*>(self), (uint16_t)port, size);
}

void PcMachine::onPortOut(uc_engine*, uint32_t port, int size, uint32_t value, void* self)
{
    writePort(*static_cast<PcMachine*>(self), (uint16_t)port, size, value);
}

void PcMachine::handleStop(int error)
{
    const uint16_t cs = (uint16_t)readRegister(uc_, UC_X86_REG_CS);
    const uint32_t ip = readRegister(uc_, UC_X86_REG_EIP);
    switch (error) {
    case UC_ERR_OK: {
        uint8_t previous = 0;
        const bool halted = readMemory(linear(cs, ip) - 1, &previous, 1) && previous == haltOpcode;
        if (!halted) {
            finish(BootOutcome::undecided, "the emulator failed: it stopped at %04X:%04X", cs, ip);
        } else if (inProtectedMode() || !(readRegister(uc_, UC_X86_REG_EFLAGS) & interruptFlag) ||
                   ++haltsSinceActivity_ >= haltsThatHang) {
            finish(BootOutcome::stops, "halted");
        } else {
            advanceTicks(1);
        }
        return;
    }
    case UC_ERR_INSN_INVALID:
        finish(BootOutcome::stops, "the processor met an invalid instruction at %04X:%04X", cs, ip);
        return;
    case UC_ERR_READ_UNMAPPED:
    case UC_ERR_WRITE_UNMAPPED:
    case UC_ERR_FETCH_UNMAPPED:
        finish(BootOutcome::undecided, "the emulator failed: the code reached past the %u MiB of memory",
               memoryTop >> 20);
        return;
    default:
        finish(BootOutcome::undecided, "the emulator failed: %s", uc_strerror((uc_err)error));
    }
}

void PcMachine::run(const uint8_t sector0[512], BootTrace& trace)
{
    trace_ = &trace;
    partitions_ = findPartitionStarts(disk, sector0);
    for (const PartitionStart& partition : partitions_)
        partitionSectors_.push_back(partition.sector);

    uc_err error = uc_open(UC_ARCH_X86, UC_MODE_16, &uc_);
    if (error == UC_ERR_OK)
        error = uc_mem_map(uc_, 0, memoryTop, UC_PROT_ALL);
    uc_hook hooks[5];
    if (error == UC_ERR_OK)
        error = uc_hook_add(uc_, &hooks[0], UC_HOOK_INTR, (void*)onInterrupt, this, 1, 0);
    if (error == UC_ERR_OK)
        error = uc_hook_add(uc_, &hooks[1], UC_HOOK_BLOCK, (void*)onBlock, this, 1, 0);
    if (error == UC_ERR_OK)
        error = uc_hook_add(uc_, &hooks[2], UC_HOOK_CODE, (void*)onInstruction, this, 1, 0);
    if (error == UC_ERR_OK)
        error = uc_hook_add(uc_, &hooks[3], UC_HOOK_INSN, (void*)onPortIn, this, 1, 0, UC_X86_INS_IN);
    if (error == UC_ERR_OK)
        error = uc_hook_add(uc_, &hooks[4], UC_HOOK_INSN, (void*)onPortOut, this, 1, 0, UC_X86_INS_OUT);
    if (error != UC_ERR_OK) {
        trace.outcome = BootOutcome::undecided;
        snprintf(trace.how, sizeof trace.how, "the emulator failed: %s", uc_strerror(error));
        return;
    }

    setUpMemory(sector0);
    writeRegister(uc_, UC_X86_REG_CS, 0);
    writeRegister(uc_, UC_X86_REG_DS, 0);
    writeRegister(uc_, UC_X86_REG_ES, 0);
    writeRegister(uc_, UC_X86_REG_SS, 0);
    writeRegister(uc_, UC_X86_REG_SP, bootAddress);
    writeRegister(uc_, UC_X86_REG_EDX, 0x80);  // the BIOS's number of the boot disk
    writeRegister(uc_, UC_X86_REG_EFLAGS, 0x0202);
    startMilliseconds_ = nowMilliseconds();
    uint64_t begin = bootAddress;
    while (!finished_) {
        const uc_err stopped = uc_emu_start(uc_, begin, ~0ull, 0, 0);
        if (!finished_)
            handleStop(stopped);
        begin = readRegister(uc_, UC_X86_REG_IP);
    }
    trace.instructions = instructions_;
    trace.sectorsWritten = disk.sectorsWritten();
    trace.firstSectorWritten = disk.firstSectorWritten();
    trace.firmwareTriesNext = firmwareTriesNext_;
    screen.text(trace.screen, sizeof trace.screen);
}
