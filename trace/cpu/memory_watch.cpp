// The memory watch's hooks: each store's bytes kept as they were before it,
// each load of the bytes that time changes noted.
#include "cpu/memory_watch.h"

#include <string.h>
#include <unicorn/unicorn.h>

#include "cpu/processor.h"

namespace {

// The widest load the processor makes at once; a load that begins this far
// before the watched bytes may cover them.
constexpr uint32_t widestLoad = 32;

}  // namespace

bool MemoryWatch::start(uint32_t timeFirst, uint32_t timeLast)
{
    if (on_)
        return true;
    timeFirst_ = timeFirst;
    timeLast_ = timeLast;
    uc_hook write = 0, read = 0;
    const uint32_t from = timeFirst >= widestLoad ? timeFirst - (widestLoad - 1) : 0;
    if (uc_hook_add(cpu_.engine(), &write, UC_HOOK_MEM_WRITE, (void*)onWrite, this, 0, cpu_.memorySize() - 1) !=
        UC_ERR_OK)
        return false;
    if (uc_hook_add(cpu_.engine(), &read, UC_HOOK_MEM_READ, (void*)onRead, this, from, timeLast) != UC_ERR_OK) {
        uc_hook_del(cpu_.engine(), write);
        return false;
    }
    writeHook_ = write;
    readHook_ = read;
    on_ = true;
    forget();
    cpu_.dropTranslations();
    return true;
}

void MemoryWatch::end()
{
    if (!on_)
        return;
    uc_hook_del(cpu_.engine(), writeHook_);
    uc_hook_del(cpu_.engine(), readHook_);
    on_ = false;
    // Code translated while the hooks were there sends every load and store
    // through them; without them, it runs at the library's own pace again.
    cpu_.dropTranslations();
}

void MemoryWatch::forget()
{
    kept_.clear();
    changed_ = timeRead_ = false;
}

bool MemoryWatch::memoryChanged(uint32_t freeFirst, uint32_t freeEnd)
{
    for (const auto& kept : kept_) {
        if (changed_)
            break;
        uint8_t now = 0;
        if (kept.first >= freeFirst && kept.first < freeEnd)
            continue;
        changed_ = !cpu_.read(kept.first, &now, 1) || now != kept.second;
    }
    return changed_;
}

void MemoryWatch::noteStore(uint64_t address, size_t count)
{
    if (kept_.size() + count > keptLimit || address + count > cpu_.memorySize()) {
        changed_ = true;
        return;
    }
    uint8_t bytes[16];
    for (size_t k = 0; k < count; k += sizeof bytes) {
        const size_t step = count - k < sizeof bytes ? count - k : sizeof bytes;
        cpu_.read((uint32_t)(address + k), bytes, step);
        for (size_t b = 0; b < step; ++b)
            kept_.emplace((uint32_t)(address + k + b), bytes[b]);
    }
}

void MemoryWatch::noteOutsideWrite(uint32_t address, const void*, size_t count)
{
    if (!on_ || changed_)
        return;
    // The tick count is time's to change, and the code's reads of it are
    // what tells whether time can end the loop.
    if (address >= timeFirst_ && (uint64_t)address + count <= (uint64_t)timeLast_ + 1)
        return;
    noteStore(address, count);
}

void MemoryWatch::onWrite(uc_engine*, int, uint64_t address, int size, int64_t, void* self)
{
    MemoryWatch& watch = *static_cast<MemoryWatch*>(self);
    if (!watch.changed_)
        watch.noteStore(address, size > 0 ? (size_t)size : 1);
}

void MemoryWatch::onRead(uc_engine*, int, uint64_t address, int size, int64_t, void* self)
{
    MemoryWatch& watch = *static_cast<MemoryWatch*>(self);
    if (address + (uint64_t)(size > 0 ? size : 1) > watch.timeFirst_ && address <= watch.timeLast_)
        watch.timeRead_ = true;
}
