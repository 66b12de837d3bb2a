// The kernel entry's checks: the signatures and registers each protocol
// hands over with, and the entered code found among the sectors read.
#include "verdict/kernel_entry.h"

#include <string.h>

#include "le.h"

namespace {

enum : uint32_t {
    multibootMagic = 0x2BADB002,
    multiboot2Magic = 0x36D76289,
    // In the setup's second sector, which the loader enters: the jump, the
    // signature and the protocol's version; in the header as loaded, the
    // 32-bit code's address.
    setupSignatureOffset = 2,
    setupVersionOffset = 6,
    headerSignatureOffset = 0x202,
    code32StartOffset = 0x214,
    shortJump = 0xEB,
    firstVersion = 0x0200,
};

constexpr uint8_t setupSignature[4] = {'H', 'd', 'r', 'S'};
// Sectors of setup remembered at most, and searches of the sectors read for
// the code entered at most in one trace: each reads them all again. A
// loader may hold the registers it hands over in a few blocks before its
// jump; a search of one 4 KiB page answers for them all.
constexpr size_t setupSectorLimit = 64;
constexpr size_t searchLimit = 16;
// The bytes of entered code looked for, within one sector read.
constexpr size_t codeBytes = 32;

bool beginsSetup(const uint8_t* bytes)
{
    return bytes[0] == shortJump && memcmp(bytes + setupSignatureOffset, setupSignature, 4) == 0 &&
           le16(bytes + setupVersionOffset) >= firstVersion;
}

}  // namespace

void KernelEntry::noteRead(uint64_t lba, const uint8_t bytes[TraceDisk::bytesPerSector])
{
    if (lba == 0 || !beginsSetup(bytes) || setupSectors_.size() >= setupSectorLimit)
        return;
    for (uint64_t known : setupSectors_)
        if (known == lba)
            return;
    setupSectors_.push_back(lba);
}

// The setup in memory at address is a sector read, but for the header's
// fields that the loader fills in (at most a quarter of it).
bool KernelEntry::setupRead(Processor& cpu, const TraceDisk& disk, uint32_t address, uint64_t* lba) const
{
    // The signature first: most blocks that run for the first time are not
    // a kernel's entry.
    uint8_t loaded[TraceDisk::bytesPerSector], read[TraceDisk::bytesPerSector];
    if (!cpu.read(address, loaded, setupVersionOffset + 2) || !beginsSetup(loaded) ||
        !cpu.read(address, loaded, sizeof loaded))
        return false;
    for (uint64_t sector : setupSectors_) {
        if (!disk.peek(sector, read))
            continue;
        size_t same = 0;
        for (size_t k = 0; k < sizeof read; ++k)
            same += loaded[k] == read[k];
        if (same * 4 >= sizeof read * 3) {
            *lba = sector;
            return true;
        }
    }
    return false;
}

bool KernelEntry::codeRead(Processor& cpu, const TraceDisk& disk, uint32_t address, uint64_t* lba)
{
    uint8_t code[codeBytes];
    const uint32_t page = address >> 12;
    for (uint32_t searched : searchedPages_)
        if (searched == page)
            return false;
    if (searchedPages_.size() >= searchLimit || !cpu.read(address, code, sizeof code))
        return false;
    searchedPages_.push_back(page);
    return disk.findReadHolding(code, sizeof code, lba);
}

bool KernelEntry::entered(Processor& cpu, const TraceDisk& disk, uint64_t address, KernelProtocol* protocol,
                          uint64_t* lba)
{
    const uint32_t at = (uint32_t)address;
    if (!cpu.inProtectedMode()) {
        if (setupSectors_.empty())
            return false;
        *protocol = KernelProtocol::linuxRealMode;
        return setupRead(cpu, disk, at, lba);
    }
    const uint32_t eax = cpu.reg(Reg::eax);
    if (eax == multibootMagic || eax == multiboot2Magic) {
        *protocol = eax == multibootMagic ? KernelProtocol::multiboot : KernelProtocol::multiboot2;
        return codeRead(cpu, disk, at, lba);
    }
    uint8_t header[code32StartOffset + 4 - headerSignatureOffset];
    const uint32_t esi = cpu.reg(Reg::esi);
    if (esi > UINT32_MAX - code32StartOffset || !cpu.read(esi + headerSignatureOffset, header, sizeof header) ||
        memcmp(header, setupSignature, 4) != 0 || le32(header + code32StartOffset - headerSignatureOffset) != at)
        return false;
    *protocol = KernelProtocol::linuxProtectedMode;
    return codeRead(cpu, disk, at, lba);
}
