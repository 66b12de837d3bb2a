// The emulated PC that runs boot code: memory, processor, the BIOS's data and
// entry points, and the bookkeeping that decides how a trace ends.
#ifndef MBRTOOLS_PC_MACHINE_H
#define MBRTOOLS_PC_MACHINE_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "boot_trace.h"
#include "memory_bound.h"
#include "partition_starts.h"
#include "text_screen.h"
#include "trace_disk.h"

struct uc_struct;

// Every register a BIOS call reads or answers in, as one struct, and the two
// flags it answers with.
struct BiosRegisters {
    uint32_t eax, ebx, ecx, edx, esi, edi, ebp;
    uint16_t ds, es;
    bool carry, zero;

    uint8_t ah() const { return (uint8_t)(eax >> 8); }
    uint8_t al() const { return (uint8_t)eax; }
    uint16_t ax() const { return (uint16_t)eax; }
    uint16_t bx() const { return (uint16_t)ebx; }
    uint16_t cx() const { return (uint16_t)ecx; }
    uint16_t dx() const { return (uint16_t)edx; }
    uint16_t si() const { return (uint16_t)esi; }
    uint16_t di() const { return (uint16_t)edi; }
    void setAh(uint8_t v) { eax = (eax & ~0xFF00u) | (uint32_t)v << 8; }
    void setAl(uint8_t v) { eax = (eax & ~0xFFu) | v; }
    void setAx(uint16_t v) { eax = (eax & ~0xFFFFu) | v; }
    void setBx(uint16_t v) { ebx = (ebx & ~0xFFFFu) | v; }
    void setCx(uint16_t v) { ecx = (ecx & ~0xFFFFu) | v; }
    void setDx(uint16_t v) { edx = (edx & ~0xFFFFu) | v; }
};

struct TraceLimits {
    uint64_t instructions = 50000000;
    // Running this long without touching the disk or the screen is a hang.
    uint64_t idleInstructions = 16000000;
    // The registers looked at every 1024 instructions and found the same this
    // many times in a row: a loop such as JMP $ that only a tick could end,
    // and a wait on the clock this long (two minutes) would have ended.
    uint64_t repeatedStates = 2048;
    // The clock ticks 18.2 times a second; the emulated one once per this many
    // instructions, so that a menu's time-out passes within the limits.
    uint64_t instructionsPerTick = 1024;
    // Polling the keyboard this long (three minutes) with nothing else going
    // on is waiting for a key; so is polling it this often without ever
    // reading the clock, which a menu with a time-out would.
    uint64_t keyWaitTicks = 3276;
    uint64_t pollsWithoutClock = 1000;
    // Processor time of the emulation for code that has read nothing past
    // sector 0 and shown nothing: then it can only run on for ever.
    unsigned milliseconds = 1000;
    // Processor time for code that is working: reading the disk, writing to
    // the screen or running a next stage. The instruction limit decides such
    // code; this only bounds an emulator gone slow. GRUB's core image reaches
    // its prompt or the partition in 13 million instructions, 0.4 s on an
    // idle machine, but a virtual machine whose host is busy counts ten times
    // that as its processor time.
    unsigned workingMilliseconds = 15000;
};

enum : uint32_t {
    memoryTop = 64u << 20,      // what E820h and the other memory calls report
    baseMemoryKiB = 639,        // the EBDA takes the last KiB below 640 KiB
    ebdaSegment = 0x9FC0,
    romSegment = 0xF000,
    stubOffset = 0xE000,        // an IRET per interrupt vector from here on
    configTableOffset = 0xE6F5, // int 15h function C0h
    bootAddress = 0x7C00,
};

class PcMachine {
public:
    PcMachine(TraceDisk& disk, const TraceLimits& limits);
    ~PcMachine();
    PcMachine(const PcMachine&) = delete;
    PcMachine& operator=(const PcMachine&) = delete;

    // Runs sector 0 as a BIOS starts it and fills trace with how it ended.
    void run(const uint8_t sector0[512], BootTrace& trace);

    TraceDisk& disk;
    TextScreen screen;

    bool readMemory(uint32_t linear, void* bytes, size_t count);
    bool writeMemory(uint32_t linear, const void* bytes, size_t count);
    static uint32_t linear(uint16_t segment, uint32_t offset) { return ((uint32_t)segment << 4) + offset; }

    uint64_t ticks() const;
    void advanceTicks(uint64_t ticks) { extraTicks_ += ticks; }
    void setTicks(uint64_t ticks);
    // The code read or wrote the disk or the screen: it is not hanging.
    void noteActivity();
    void noteSectorRead(uint64_t lba);
    void noteScreenWrite();
    // The code asked whether a key is waiting; ends the trace once it has
    // done nothing else for keyWaitTicks.
    void noteKeyPoll();
    void noteClockRead();
    // Ends the trace; the first call decides.
    void finish(BootOutcome outcome, const char* format, ...) __attribute__((format(printf, 3, 4)));
    bool finished() const { return finished_; }
    void setFirmwareTriesNext() { firmwareTriesNext_ = true; }

    uint8_t lastDiskStatus = 0;
    // Ports: the fast A20 gate, the keyboard controller's pending byte.
    uint8_t port92 = 0x02;
    uint8_t keyboardCommand = 0;
    int keyboardOutput = -1;  // byte waiting at port 60h, -1 if none
    uint8_t speakerPort = 0;
    bool a20 = true;

private:
    static void onInterrupt(uc_struct* uc, uint32_t vector, void* self);
    static void onBlock(uc_struct* uc, uint64_t address, uint32_t size, void* self);
    static void onInstruction(uc_struct* uc, uint64_t address, uint32_t size, void* self);
    static uint32_t onPortIn(uc_struct* uc, uint32_t port, int size, void* self);
    static void onPortOut(uc_struct* uc, uint32_t port, int size, uint32_t value, void* self);

    void setUpMemory(const uint8_t sector0[512]);
    bool inProtectedMode();
    void enterInterrupt(uint8_t vector);
    void serveInterrupt(uint8_t vector);
    void checkBootSector();
    void checkNextStage(uint64_t address);
    void everyTick();
    bool stateRepeats();
    void endAtLimit(const char* limit);
    // Has read past sector 0, written to the screen or started a next stage.
    bool isWorking() const;
    void handleStop(int error);

    uc_struct* uc_ = nullptr;
    TraceLimits limits_;
    std::vector<PartitionStart> partitions_;
    std::vector<uint64_t> partitionSectors_;
    uint64_t instructions_ = 0;
    uint64_t extraTicks_ = 0;
    int64_t tickOffset_ = 0;
    uint64_t lastActivity_ = 0;       // instruction count
    uint64_t lastActivityTicks_ = 0;
    uint64_t haltsSinceActivity_ = 0;
    uint64_t pollsWithoutClock_ = 0;
    uint64_t state_[14] = {};
    uint64_t sameStates_ = 0;
    uint64_t checkedReads_ = 0;
    uint8_t checkedHead_[16] = {};
    long startMilliseconds_ = 0;
    bool started_ = false;
    bool otherSectorRead_ = false;
    // Whether the code ever did what only code still at work does: without
    // either, reaching a limit means it runs on for ever.
    bool readPastBootSector_ = false;
    bool wroteToScreen_ = false;
    uint64_t lastChunk_ = ~0ull;
    bool finished_ = false;
    bool firmwareTriesNext_ = false;
    BootTrace* trace_ = nullptr;
    MemoryBound memory_;
};

#endif
