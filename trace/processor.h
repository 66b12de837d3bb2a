// The emulated processor and its memory: Unicorn in real mode (and in
// protected mode when a next stage switches to it), behind a few calls.
#ifndef MBRTOOLS_PROCESSOR_H
#define MBRTOOLS_PROCESSOR_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

struct uc_struct;

enum class Reg { eax, ebx, ecx, edx, esi, edi, ebp, esp, eip, eflags, cs, ds, es, ss, cr0 };

enum : uint32_t {
    carryFlag = 0x0001,
    zeroFlag = 0x0040,
    trapFlag = 0x0100,
    interruptFlag = 0x0200,
};

// The registers that make the processor's state for finding a loop.
enum { stateRegisterCount = 14 };

class Processor {
public:
    // How a run of the processor stopped.
    enum class Stop { asked, invalidInstruction, unmappedMemory, other };

    Processor() = default;
    ~Processor();
    Processor(const Processor&) = delete;
    Processor& operator=(const Processor&) = delete;

    // Opens the emulator with memoryBytes of memory from address 0: the
    // library's error code, 0 when it is ready.
    int open(uint32_t memoryBytes);
    uc_struct* engine() { return uc_; }

    static uint32_t linear(uint16_t segment, uint32_t offset) { return ((uint32_t)segment << 4) + offset; }
    bool read(uint32_t address, void* bytes, size_t count);
    // A write from outside the processor (the BIOS): drops the code translated
    // from those bytes and counts them as filled.
    bool write(uint32_t address, const void* bytes, size_t count);
    // Whether the page of address holds anything the BIOS put there.
    bool filledFromOutside(uint32_t address) const { return pageHas(address, filledPage); }
    // A translated block ran at address; its page holds code, and a write
    // there from outside must drop what was translated from it.
    void noteCodeRan(uint64_t address, uint32_t size);
    // Whether code that was not all zeros ran in the page of address.
    bool ranCodeIn(uint32_t address) const { return pageHas(address, codeRanPage); }
    void noteCodeRanIn(uint32_t address) { markPages(address, 1, codeRanPage); }

    uint32_t reg(Reg id);
    void setReg(Reg id, uint32_t value);
    void readState(uint64_t state[stateRegisterCount]);
    bool inProtectedMode() { return reg(Reg::cr0) & 1; }

    // Runs from CS:IP until stop() or a fault; the library's error code.
    int run();
    void stop();
    // What is known of the translated block at address: its number of
    // instructions, and whether the checks that hold for good once passed
    // (its pages noted as holding code, its memory not empty) were made.
    // Kept by address and size: new code of the same size at the same
    // address may count a few instructions more or less, never more than
    // its bytes; the pages' flags are never taken back.
    struct Block {
        uint64_t address;
        uint32_t size;
        uint32_t instructions;
        bool checked;
    };
    Block& block(uint64_t address, uint32_t size);

private:
    enum : uint8_t { filledPage = 1, translatedPage = 2, codeRanPage = 4 };
    bool pageHas(uint32_t address, uint8_t flag) const
    {
        return address < memoryBytes_ && (pages_[address >> 12] & flag);
    }
    void markPages(uint32_t address, size_t count, uint8_t flag);

    uc_struct* uc_ = nullptr;
    uint8_t* memory_ = nullptr;  // the emulated memory, which the library runs in place
    uint32_t memoryBytes_ = 0;
    std::vector<uint8_t> pages_;  // flags per 4 KiB page
    std::vector<Block> blocks_;
};

#endif
