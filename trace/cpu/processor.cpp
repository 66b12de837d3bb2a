// The processor on Unicorn: every call of the library goes through here.
#include "cpu/processor.h"

#include <string.h>
#include <sys/mman.h>
#include <unicorn/unicorn.h>

#include "cpu/store_count.h"
#include "cpu/work_cost.h"
#include "le.h"

namespace {

constexpr unsigned pageShift = 12;
constexpr size_t blockSlots = 65536;  // a power of two
// The memory above the first megabyte is mapped this much at a time, the
// first time the code or the BIOS touches it.
constexpr unsigned chunkShift = 16;
constexpr uint32_t alwaysMapped = 1u << 20;
// What a translation takes in the library's memory, measured on code that
// rewrites itself: its block's host code, descriptor and entries in tables.
constexpr uint64_t bytesPerTranslation = 1024;
constexpr uint64_t bytesPerTranslatedInstruction = 64;

// Unicorn 2.1.0 and 2.1.1 stop checking a page's writes for changed code
// after the first write to it that changes no code: code patched after data
// beside it was written runs as it was before. They keep checking every write
// while a memory hook exists, as 2.0 and 2.1.2 on do anyway; this one covers
// the first address past the memory, which no write reaches.
bool dropsChecksOfWrittenPages()
{
    // 2.1 on: major, minor, patch and extra, a byte each; 2.0: major << 8 | minor.
    const unsigned version = uc_version(nullptr, nullptr);
    return version >> 24 == 2 && (version >> 16 & 0xFF) == 1 && (version >> 8 & 0xFF) < 2;
}

void noWrite(uc_engine*, uc_mem_type, uint64_t, int, int64_t, void*) {}

// MOV CR0, r32 (0F 22 /0 with a register operand) at the end of the code.
bool endsWritingControlRegister0(const uint8_t* code, size_t size)
{
    return size >= 3 && code[size - 3] == 0x0F && code[size - 2] == 0x22 && (code[size - 1] & 0xF8) == 0xC0;
}

int unicornId(Reg id)
{
    static const int ids[] = {UC_X86_REG_EAX, UC_X86_REG_EBX, UC_X86_REG_ECX,    UC_X86_REG_EDX,
                              UC_X86_REG_ESI, UC_X86_REG_EDI, UC_X86_REG_EBP,    UC_X86_REG_ESP,
                              UC_X86_REG_EIP, UC_X86_REG_EFLAGS, UC_X86_REG_CS,  UC_X86_REG_DS,
                              UC_X86_REG_ES,  UC_X86_REG_SS,  UC_X86_REG_CR0};
    static_assert(sizeof ids / sizeof ids[0] == (size_t)Reg::cr0 + 1, "one id per register");
    return ids[(int)id];
}

}  // namespace

Processor::~Processor()
{
    if (uc_)
        uc_close(uc_);
    if (memory_)
        munmap(memory_, memoryBytes_);
}

int Processor::open(uint32_t memoryBytes, uint64_t touchableBytes)
{
    memoryBytes_ = memoryBytes;
    touchableChunks_ = touchableBytes >> chunkShift;
    mappedChunks_.assign(((uint64_t)memoryBytes >> chunkShift) + 1, false);
    pages_.assign((memoryBytes >> pageShift) + 1, 0);
    blocks_.assign(blockSlots, Block{~0ull, 0, 0, 0, false, false, false, false, false});
    uc_err error = uc_open(UC_ARCH_X86, UC_MODE_16, &uc_);
    // Unicorn 2.0 gives every model the same instructions, less some that PCs
    // have had for years; cpu/missing_instructions.cpp runs those. Unicorn 2.1
    // gives each model its own, and of those it runs MOVBE with a 16-bit
    // register wrong (the value lands in the upper half) and RDRAND from a
    // generator it seeds by opening a file. A model from before both, whose
    // processor has the rest that boot code uses (POPCNT, the time-stamp
    // counter), leaves them to cpu/missing_instructions.cpp on either version.
    if (error == UC_ERR_OK)
        error = uc_ctl_set_cpu_model(uc_, UC_CPU_X86_SANDYBRIDGE);
    if (error == UC_ERR_OK && dropsChecksOfWrittenPages()) {
        uc_hook unused;
        error = uc_hook_add(uc_, &unused, UC_HOOK_MEM_WRITE, (void*)noWrite, nullptr, memoryBytes,
                            memoryBytes);
    }
    if (error == UC_ERR_OK) {
        uc_hook unused;
        error = uc_hook_add(uc_, &unused, UC_HOOK_MEM_UNMAPPED, (void*)onUnmapped, this, 1, 0);
    }
    // Memory of our own, so that the BIOS reads and writes it directly; it
    // takes room only once written.
    if (error == UC_ERR_OK) {
        void* memory = mmap(nullptr, memoryBytes, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (memory == MAP_FAILED)
            return UC_ERR_NOMEM;
        memory_ = static_cast<uint8_t*>(memory);
        // A page at a time, as the code touches them, not two megabytes.
        madvise(memory_, memoryBytes, MADV_NOHUGEPAGE);
        error = uc_mem_map_ptr(uc_, 0, alwaysMapped, UC_PROT_ALL, memory_);
        for (uint32_t chunk = 0; chunk < alwaysMapped >> chunkShift; ++chunk)
            mappedChunks_[chunk] = true;
    }
    return error;
}

bool Processor::mapChunks(uint64_t address, uint64_t count)
{
    if (count == 0)
        return true;
    if (address + count > memoryBytes_)
        return false;
    for (uint64_t chunk = address >> chunkShift; chunk <= (address + count - 1) >> chunkShift; ++chunk) {
        if (mappedChunks_[chunk])
            continue;
        if (touchedChunks_ >= touchableChunks_) {
            touchLimitReached_ = true;
            return false;
        }
        const uint64_t start = chunk << chunkShift;
        if (uc_mem_map_ptr(uc_, start, 1u << chunkShift, UC_PROT_ALL, memory_ + start) != UC_ERR_OK)
            return false;
        mappedChunks_[chunk] = true;
        ++touchedChunks_;
    }
    return true;
}

bool Processor::onUnmapped(uc_engine*, int, uint64_t address, int size, int64_t, void* self)
{
    Processor& cpu = *static_cast<Processor*>(self);
    if (!cpu.mapChunks(address, size > 0 ? (uint64_t)size : 1))
        return false;
    return true;
}

bool Processor::read(uint32_t address, void* bytes, size_t count)
{
    if ((uint64_t)address + count > memoryBytes_)
        return false;
    memcpy(bytes, memory_ + address, count);
    return true;
}

bool Processor::write(uint32_t address, const void* bytes, size_t count)
{
    if ((uint64_t)address + count > memoryBytes_ || !mapChunks(address, count))
        return false;
    if (count == 0)
        return true;
    watch_.noteOutsideWrite(address, bytes, count);
    memcpy(memory_ + address, bytes, count);
    // The library keeps running code it translated before, even when a write
    // from outside the processor (a sector the BIOS read over it) changed it.
    // Dropping it costs more than most writes: only where code was translated.
    bool translated = false;
    for (uint32_t page = address >> pageShift; page <= (uint32_t)((address + count - 1) >> pageShift); ++page)
        translated = translated || (pages_[page] & translatedPage);
    if (translated)
        uc_ctl_remove_cache(uc_, (uint64_t)address, (uint64_t)address + count);
    markPages(address, count, filledPage);
    return true;
}

void Processor::markPages(uint32_t address, size_t count, uint8_t flag)
{
    if (count == 0 || address >= memoryBytes_)
        return;
    uint64_t last = (uint64_t)address + count - 1;
    if (last >= memoryBytes_)
        last = memoryBytes_ - 1;
    for (uint64_t page = address >> pageShift; page <= last >> pageShift; ++page)
        pages_[page] |= flag;
}

uint32_t Processor::reg(Reg id)
{
    uint32_t value = 0;
    uc_reg_read(uc_, unicornId(id), &value);
    return value;
}

void Processor::setReg(Reg id, uint32_t value) { uc_reg_write(uc_, unicornId(id), &value); }

int Processor::run(uint64_t codeBase)
{
    const uint16_t cs = (uint16_t)reg(Reg::cs);
    const uint32_t ip = reg(Reg::eip);
    if (ip > 0xFFFF && !placeTrampoline(codeBase, ip))
        return cannotResume;
    // In 16-bit mode the library takes the start as linear and sets IP to it
    // less CS times 16, with CS read as a signed 16-bit number: the start that
    // gives back this IP under this CS, but only its low 16 bits.
    const uint64_t begin = (uint64_t)ip + (uint64_t)((int64_t)(int16_t)cs * 16);
    return uc_emu_start(uc_, begin, ~0ull, 0, 0);
}

// At the IP's low 16 bits, S, a multi-byte NOP whose memory operand takes
// 16 bits of displacement in a 16-bit segment and 32 in a 32-bit one, so
// that each kind of segment goes on at a jump of its own to the IP:
//   S+0   0F 1F 80 00 00 EB 05   NOP [BX+SI+0]; JMP SHORT S+12   (16-bit)
//                                NOP [EAX+050EB0000h]           (32-bit)
//   S+7   E9 rel32               JMP IP                          (32-bit)
//   S+12  66 E9 rel32            JMP IP                          (16-bit)
// The descriptor in the GDT is never read: the code may have changed the
// table since it loaded CS.
bool Processor::placeTrampoline(uint64_t codeBase, uint32_t ip)
{
    if (codeBase == noCodeBase || !inProtectedMode() || (reg(Reg::cr0) & 0x80000000u) || trampoline_.active)
        return false;
    const uint32_t start = ip & 0xFFFF;  // where the library will start
    uint8_t jumps[sizeof trampoline_.saved] = {0x0F, 0x1F, 0x80, 0x00, 0x00, 0xEB, 0x05, 0xE9};
    putLe32(jumps + 8, ip - (start + 12));
    jumps[12] = 0x66;
    jumps[13] = 0xE9;
    putLe32(jumps + 14, ip - (start + 18));
    Trampoline& t = trampoline_;
    t.at = (uint32_t)(codeBase + start);
    t.length = sizeof jumps;
    if ((uint64_t)t.at + t.length > memoryBytes_ || !mapChunks(t.at, t.length) || !read(t.at, t.saved, t.length))
        return false;
    patch(t.at, jumps, t.length);
    t.active = true;
    return true;
}

bool Processor::passTrampoline(uint64_t address)
{
    if (!trampoline_.active)
        return false;
    if (address >= trampoline_.at && address < (uint64_t)trampoline_.at + trampoline_.length)
        return true;
    patch(trampoline_.at, trampoline_.saved, trampoline_.length);
    trampoline_.active = false;
    return false;
}

void Processor::patch(uint32_t address, const uint8_t* bytes, size_t count)
{
    memcpy(memory_ + address, bytes, count);
    uc_ctl_remove_cache(uc_, address, address + count);
}

void Processor::stop() { uc_emu_stop(uc_); }

void Processor::dropTranslation(uint64_t address, uint32_t size)
{
    uc_ctl_remove_cache(uc_, address, address + (size ? size : (uint32_t)longestInstruction));
}

void Processor::dropTranslations()
{
    if (translatedEnd_ > lowestTranslated_)
        uc_ctl_remove_cache(uc_, lowestTranslated_, translatedEnd_);
}

Processor::Block Processor::describe(uint64_t address, uint32_t size, uint32_t instructions)
{
    // A block may end in the next page; 15 bytes is the longest instruction.
    const uint32_t start = (uint32_t)address;
    const uint32_t bytes = size ? size : (uint32_t)longestInstruction;
    markPages(start, bytes, translatedPage);
    if (address < lowestTranslated_)
        lowestTranslated_ = address;
    if (address + bytes > translatedEnd_)
        translatedEnd_ = address + bytes;
    uint8_t code[maxCountedBlock];
    const uint32_t counted = bytes < sizeof code ? bytes : (uint32_t)sizeof code;
    unsigned stores = instructions;
    const bool readable = size <= sizeof code && read(start, code, counted);
    if (readable)
        stores = countStores(code, counted, instructions, inProtectedMode());
    return Block{address, size, instructions, workOfBlock(instructions, stores), false, false, false,
                 readable && endsWritingControlRegister0(code, counted), false};
}

Processor::Block& Processor::block(uint64_t address, uint32_t size)
{
    Block& slot = blocks_[(address ^ address >> 12) & (blockSlots - 1)];
    if (slot.address == address && slot.size == size)
        return slot;
    uc_tb translated;
    memset(&translated, 0, sizeof translated);
    unsigned instructions = 1;
    if (uc_ctl_request_cache(uc_, address, &translated) == UC_ERR_OK && translated.icount > 0)
        instructions = translated.icount;
    slot = describe(address, size, instructions);
    return slot;
}

void Processor::noteTranslated(uint64_t address, uint32_t size, uint32_t instructions)
{
    translationBytes_ += bytesPerTranslation + bytesPerTranslatedInstruction * instructions;
    Block& slot = blocks_[(address ^ address >> 12) & (blockSlots - 1)];
    slot = describe(address, size, instructions ? instructions : 1);
    slot.fresh = true;
}

uint32_t Processor::nextRandomNumber()
{
    randomState_ ^= randomState_ << 13;
    randomState_ ^= randomState_ >> 17;
    randomState_ ^= randomState_ << 5;
    return randomState_;
}
