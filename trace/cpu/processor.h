// The emulated processor and its memory: Unicorn in real mode (and in
// protected mode when a next stage switches to it), behind a few calls.
#ifndef MBRTOOLS_TRACE_CPU_PROCESSOR_H
#define MBRTOOLS_TRACE_CPU_PROCESSOR_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "cpu/memory_watch.h"

struct uc_struct;

enum class Reg { eax, ebx, ecx, edx, esi, edi, ebp, esp, eip, eflags, cs, ds, es, ss, cr0 };

enum : uint32_t {
    carryFlag = 0x0001,
    parityFlag = 0x0004,
    auxiliaryFlag = 0x0010,
    zeroFlag = 0x0040,
    trapFlag = 0x0100,
    interruptFlag = 0x0200,
};

class Processor {
public:
    Processor() : watch_(*this) {}
    ~Processor();
    Processor(const Processor&) = delete;
    Processor& operator=(const Processor&) = delete;

    // Opens the emulator with memoryBytes of memory from address 0, of which
    // the first megabyte is there from the start and the rest is mapped a
    // chunk at a time as the code touches it, up to touchableBytes; the
    // library's error code, 0 when it is ready.
    int open(uint32_t memoryBytes, uint64_t touchableBytes);
    uc_struct* engine() { return uc_; }
    uint32_t memorySize() const { return memoryBytes_; }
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
    bool inProtectedMode() { return reg(Reg::cr0) & 1; }

    // Runs from CS:IP until stop() or a fault; the library's error code, or
    // cannotResume: the run cannot go on from where it stopped. codeBase is
    // the base of the code segment as the processor holds it (in protected
    // mode the descriptor in memory may since have changed), or noCodeBase
    // when it is not known.
    int run(uint64_t codeBase);
    enum { cannotResume = -1 };
    static constexpr uint64_t noCodeBase = ~0ull;
    // The library starts code only at an IP of 16 bits: code in a segment
    // above that is started through jumps placed for the moment at that IP's
    // low 16 bits, which reach the IP in a 16-bit and in a 32-bit segment
    // alike. The block hook asks first whether the block about to run is one
    // of them, which are not the code's own and must not be counted; at the
    // next block the bytes under them are put back.
    bool passTrampoline(uint64_t address);
    void stop();
    // Drops every translation, or those of the size bytes at address, so
    // that the library translates the code again as it next runs.
    void dropTranslations();
    void dropTranslation(uint64_t address, uint32_t size);
    MemoryWatch& memoryWatch() { return watch_; }

    // What is known of a translated block: its instructions, the work of
    // running it once (cpu/work_cost.h), and whether the checks that hold for good
    // once passed (its pages noted as holding code, its memory not empty)
    // were made, and whether any of its instructions has a hook of the
    // trace's own (a read of the time-stamp counter, or the instruction after
    // one), once looked for: the library may run some of such a block after
    // a stop asked for at its start, skipping the hooks. Kept by address and
    // size, and made anew whenever the emulator translates code there again.
    // Its last instruction may write control register 0 (MOV CR0, r32, after
    // which the library ends a block), which is how code turns on paging.
    // Fresh: the library has just translated it, on its way from the last
    // block, and has not run it yet; it enters such a block with EIP written.
    struct Block {
        uint64_t address;
        uint32_t size;
        uint32_t instructions;
        uint64_t work;
        bool checked;
        bool timeStampReadsLooked;
        bool hasHooks;
        bool writesControlRegister0;
        bool fresh;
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
    // false when the jumps cannot be placed
    bool placeTrampoline(uint64_t codeBase, uint32_t ip);
    // Writes code bytes of the trace's own and drops their translations.
    void patch(uint32_t address, const uint8_t* bytes, size_t count);

    struct Trampoline {
        bool active = false;
        uint32_t at = 0;
        unsigned length = 0;
        uint8_t saved[18] = {};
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
    uint64_t lowestTranslated_ = ~0ull, translatedEnd_ = 0;
    MemoryWatch watch_;
};

#endif
