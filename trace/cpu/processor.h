// The emulated processor and its memory: Unicorn in real mode (and in
// protected mode when a next stage switches to it), behind a few calls.
#ifndef MBRTOOLS_TRACE_CPU_PROCESSOR_H
#define MBRTOOLS_TRACE_CPU_PROCESSOR_H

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
    Processor() = default;
    ~Processor();
    Processor(const Processor&) = delete;
    Processor& operator=(const Processor&) = delete;

    // Opens the emulator with memoryBytes of memory from address 0, of which
    // the first megabyte is there from the start and the rest is mapped a
    // chunk at a time as the code touches it, up to touchableBytes; the
    // library's error code, 0 when it is ready.
    int open(uint32_t memoryBytes, uint64_t touchableBytes);
    uc_struct* engine() { return uc_; }
    // The code touched more memory than it may: the run stopped there.
    bool touchLimitReached() const { return touchLimitReached_; }

    static uint32_t linear(uint16_t segment, uint32_t offset) { return ((uint32_t)segment << 4) + offset; }
    bool read(uint32_t address, void* bytes, size_t count);
    // A write from outside the processor (the BIOS): drops the code translated
    // from those bytes and counts them as filled. False past the memory, or
    // past what the code may touch.
    bool write(uint32_t address, const void* bytes, size_t count);
    // Whether the page of address holds anything the BIOS put there.
    bool filledFromOutside(uint32_t address) const { return pageHas(address, filledPage); }
    // Whether code that was not all zeros ran in the page of address.
    bool ranCodeIn(uint32_t address) const { return pageHas(address, codeRanPage); }
    void noteCodeRanIn(uint32_t address) { markPages(address, 1, codeRanPage); }

    uint32_t reg(Reg id);
    void setReg(Reg id, uint32_t value);
    void readState(uint64_t state[stateRegisterCount]);
    bool inProtectedMode() { return reg(Reg::cr0) & 1; }

    // Runs from CS:IP until stop() or a fault; the library's error code, or
    // cannotResume: the run cannot go on from where it stopped.
    int run();
    enum { cannotResume = -1 };
    // The library starts code only at an IP of 16 bits: code in a 32-bit
    // segment above that is started through a jump placed for the moment at
    // that IP's low 16 bits. The block hook asks first whether the block about
    // to run is that jump, which is not the code's own and must not be
    // counted; at the next block the bytes under it are put back.
    bool passTrampoline(uint64_t address);
    void stop();

    // What is known of a translated block: its instructions, the work of
    // running it once (cpu/work_cost.h), and whether the checks that hold for good
    // once passed (its pages noted as holding code, its memory not empty)
    // were made, and whether it reads the time-stamp counter, once looked
    // for. Kept by address and size, and made anew whenever the emulator
    // translates code there again.
    struct Block {
        uint64_t address;
        uint32_t size;
        uint32_t instructions;
        uint64_t work;
        bool checked;
        bool timeStampReadsLooked;
        bool readsTimeStamp;
    };
    // The block at address that is about to run.
    Block& block(uint64_t address, uint32_t size);
    // The emulator translated (again) the block at address.
    void noteTranslated(uint64_t address, uint32_t size, uint32_t instructions);
    // The memory the emulator's translations take, as far as it can be
    // told: about a kilobyte for each block and some tens of bytes for each
    // of its instructions. The library keeps them all, again and again for
    // code that rewrites itself (dropping them makes its whole 1 GiB buffer
    // resident).
    uint64_t translationBytes() const { return translationBytes_; }

    // RDRAND's and RDSEED's numbers: the same for every trace.
    uint32_t nextRandomNumber();

private:
    enum : uint8_t { filledPage = 1, translatedPage = 2, codeRanPage = 4 };

    bool pageHas(uint32_t address, uint8_t flag) const
    {
        return address < memoryBytes_ && (pages_[address >> 12] & flag);
    }
    void markPages(uint32_t address, size_t count, uint8_t flag);
    // Maps the chunks of [address, address + count) that are not yet mapped.
    bool mapChunks(uint64_t address, uint64_t count);
    static bool onUnmapped(uc_struct* uc, int type, uint64_t address, int size, int64_t value, void* self);
    Block describe(uint64_t address, uint32_t size, uint32_t instructions);
    // false when the jump cannot be placed: the segment's base is not known
    bool placeTrampoline(uint16_t cs, uint32_t ip);
    // Writes code bytes of the trace's own and drops their translations.
    void patch(uint32_t address, const uint8_t* bytes, size_t count);

    struct Trampoline {
        bool active = false;
        uint32_t at = 0;
        unsigned length = 0;
        uint8_t saved[6] = {};
    };
    Trampoline trampoline_;

    uc_struct* uc_ = nullptr;
    uint8_t* memory_ = nullptr;  // the emulated memory, which the library runs in place
    uint32_t memoryBytes_ = 0;
    uint64_t touchableChunks_ = 0;
    uint64_t touchedChunks_ = 0;
    bool touchLimitReached_ = false;
    std::vector<bool> mappedChunks_;
    std::vector<uint8_t> pages_;  // flags per 4 KiB page
    std::vector<Block> blocks_;
    uint32_t randomState_ = 0x2545F491u;
    uint64_t translationBytes_ = 0;
};

#endif
