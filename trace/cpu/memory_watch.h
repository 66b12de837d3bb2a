// The emulated memory watched while the trace makes sure that a loop repeats
// exactly (verdict/stillness.h): whether the stores of a pass, the
// processor's and the BIOS's, left memory as it was (an interrupt's frame
// written and written over, the BIOS's answer put in the caller's flags and
// the next call's flags put back, leave it so), and whether the code read the
// bytes that time changes (the BIOS's tick count). The library routes loads and stores to
// these hooks only in code it translates while they exist, so they are added
// and removed only between runs, and the translations are dropped each time.
#ifndef MBRTOOLS_TRACE_CPU_MEMORY_WATCH_H
#define MBRTOOLS_TRACE_CPU_MEMORY_WATCH_H

#include <stddef.h>
#include <stdint.h>

#include <unordered_map>

class Processor;
struct uc_struct;

class MemoryWatch {
public:
    explicit MemoryWatch(Processor& cpu) : cpu_(cpu) {}
    MemoryWatch(const MemoryWatch&) = delete;
    MemoryWatch& operator=(const MemoryWatch&) = delete;

    // Starts or ends the watch; timeFirst to timeLast are the bytes that time
    // changes. False when the library refuses a hook.
    bool start(uint32_t timeFirst, uint32_t timeLast);
    void end();
    bool on() const { return on_; }

    // What happened since the last forget(): whether memory differs from
    // what it was then, but for the free bytes in [freeFirst, freeEnd), and
    // whether the code read the bytes of time.
    bool memoryChanged(uint32_t freeFirst, uint32_t freeEnd);
    bool timeBytesRead() const { return timeRead_; }
    void forget();

    // The BIOS is about to write count bytes at address.
    void noteOutsideWrite(uint32_t address, const void* bytes, size_t count);

private:
    static void onWrite(uc_struct* uc, int type, uint64_t address, int size, int64_t value, void* self);
    static void onRead(uc_struct* uc, int type, uint64_t address, int size, int64_t value, void* self);
    // Notes what count bytes at address held before a store.
    void noteStore(uint64_t address, size_t count);

    // Each byte the pass stored to, as it was before the pass first did.
    std::unordered_map<uint32_t, uint8_t> kept_;
    // More bytes than a pass of a waiting loop stores to: memory counts as
    // changed.
    enum { keptLimit = 16384 };

    Processor& cpu_;
    size_t writeHook_ = 0, readHook_ = 0;
    uint32_t timeFirst_ = 0, timeLast_ = 0;
    bool on_ = false;
    bool changed_ = false;
    bool timeRead_ = false;
};

#endif
