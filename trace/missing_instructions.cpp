// Decodes and runs the few instructions the emulator lacks, in real mode, with
// 16-bit addressing; anything else, including 32-bit addressing, is left to
// the processor's verdict.
#include "missing_instructions.h"

#include "le.h"

namespace {

enum : uint32_t {
    overflowFlag = 0x0800,
    signFlag = 0x0080,
    auxiliaryFlag = 0x0010,
    parityFlag = 0x0004,
    arithmeticFlags = carryFlag | parityFlag | auxiliaryFlag | zeroFlag | signFlag | overflowFlag,
};

struct Decoded {
    uint8_t bytes[16];
    unsigned at = 0;  // next byte
    bool operand32 = false, repz = false, repnz = false;
    int segmentOverride = -1;  // Reg::es and so on, -1 for none
    bool address32 = false;

    uint8_t next() { return at < sizeof bytes ? bytes[at++] : 0; }
    uint16_t next16()
    {
        const uint8_t low = next();
        return (uint16_t)(low | next() << 8);
    }
};

const Reg generalRegisters[8] = {Reg::eax, Reg::ecx, Reg::edx, Reg::ebx, Reg::esp, Reg::ebp, Reg::esi, Reg::edi};

uint32_t readGeneral(Processor& cpu, unsigned index, bool operand32)
{
    const uint32_t value = cpu.reg(generalRegisters[index & 7]);
    return operand32 ? value : (value & 0xFFFF);
}

void writeGeneral(Processor& cpu, unsigned index, bool operand32, uint32_t value)
{
    const Reg reg = generalRegisters[index & 7];
    cpu.setReg(reg, operand32 ? value : ((cpu.reg(reg) & 0xFFFF0000u) | (value & 0xFFFF)));
}

void setArithmeticFlags(Processor& cpu, uint32_t flags, uint32_t mask)
{
    cpu.setReg(Reg::eflags, (cpu.reg(Reg::eflags) & ~mask) | (flags & mask));
}

// The linear address of a 16-bit ModR/M memory operand; false for a register
// operand or 32-bit addressing.
bool memoryOperand(Processor& cpu, Decoded& d, uint8_t modrm, uint32_t* linear)
{
    const unsigned mod = modrm >> 6, rm = modrm & 7;
    if (mod == 3 || d.address32)
        return false;
    static const Reg bases[8][2] = {{Reg::ebx, Reg::esi}, {Reg::ebx, Reg::edi}, {Reg::ebp, Reg::esi},
                                    {Reg::ebp, Reg::edi}, {Reg::esi, Reg::esi}, {Reg::edi, Reg::edi},
                                    {Reg::ebp, Reg::ebp}, {Reg::ebx, Reg::ebx}};
    uint16_t offset = 0;
    bool stackSegment = false;
    if (mod == 0 && rm == 6) {
        offset = d.next16();
    } else {
        offset = (uint16_t)cpu.reg(bases[rm][0]);
        if (rm < 4)
            offset = (uint16_t)(offset + cpu.reg(bases[rm][1]));
        stackSegment = bases[rm][0] == Reg::ebp;
        if (mod == 1)
            offset = (uint16_t)(offset + (int8_t)d.next());
        else if (mod == 2)
            offset = (uint16_t)(offset + d.next16());
    }
    const Reg segment = d.segmentOverride >= 0 ? (Reg)d.segmentOverride : stackSegment ? Reg::ss : Reg::ds;
    *linear = Processor::linear((uint16_t)cpu.reg(segment), offset);
    return true;
}

uint32_t byteSwapped(uint32_t value, bool operand32)
{
    if (!operand32)
        return (uint16_t)(value << 8 | (value >> 8 & 0xFF));
    return value << 24 | (value << 8 & 0xFF0000u) | (value >> 8 & 0xFF00u) | value >> 24;
}

// A new number each time, as RDRAND and RDSEED give; no one's secret.
uint32_t randomNumber()
{
    static uint32_t state = 0x2545F491u;
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

MissingInstruction finish(Processor& cpu, const Decoded& d, MissingInstruction result)
{
    cpu.setReg(Reg::eip, (uint16_t)(cpu.reg(Reg::eip) + d.at));
    return result;
}

}  // namespace

MissingInstruction runMissingInstruction(Processor& cpu)
{
    if (cpu.inProtectedMode())
        return MissingInstruction::none;
    Decoded d;
    const uint16_t cs = (uint16_t)cpu.reg(Reg::cs);
    const uint16_t ip = (uint16_t)cpu.reg(Reg::eip);
    if (!cpu.read(Processor::linear(cs, ip), d.bytes, sizeof d.bytes))
        return MissingInstruction::none;
    uint8_t op = d.next();
    for (;; op = d.next()) {
        if (op == 0x66)
            d.operand32 = true;
        else if (op == 0x67)
            d.address32 = true;
        else if (op == 0xF3)
            d.repz = true;
        else if (op == 0xF2)
            d.repnz = true;
        else if (op == 0x26 || op == 0x2E || op == 0x36 || op == 0x3E)
            d.segmentOverride = (int)(op == 0x26 ? Reg::es : op == 0x2E ? Reg::cs : op == 0x36 ? Reg::ss : Reg::ds);
        else if (op == 0x64 || op == 0x65)
            return MissingInstruction::none;  // FS and GS are not among the registers kept
        else
            break;
        if (d.at >= 8)
            return MissingInstruction::none;
    }
    if (op == 0xF1 && d.at == 1)
        return finish(cpu, d, MissingInstruction::raisesInt1);
    if (op != 0x0F)
        return MissingInstruction::none;
    const uint8_t op2 = d.next();
    if (op2 == 0x01) {
        const uint8_t modrm = d.next();
        if (modrm == 0xC8 || modrm == 0xC9)  // MONITOR, MWAIT: nothing to wait for
            return finish(cpu, d, MissingInstruction::ran);
        return MissingInstruction::none;
    }
    if (op2 == 0xC7 && !d.repz && !d.repnz) {
        const uint8_t modrm = d.next();
        const unsigned kind = modrm >> 3 & 7;
        if (modrm >> 6 != 3 || (kind != 6 && kind != 7))
            return MissingInstruction::none;
        writeGeneral(cpu, modrm & 7, d.operand32, randomNumber());  // RDRAND, RDSEED
        setArithmeticFlags(cpu, carryFlag, arithmeticFlags);
        return finish(cpu, d, MissingInstruction::ran);
    }
    if (op2 == 0xB8 && d.repz) {  // POPCNT
        const uint8_t modrm = d.next();
        uint32_t source = 0;
        uint32_t at = 0;
        if (modrm >> 6 == 3) {
            source = readGeneral(cpu, modrm & 7, d.operand32);
        } else {
            uint8_t bytes[4] = {};
            if (!memoryOperand(cpu, d, modrm, &at) || !cpu.read(at, bytes, d.operand32 ? 4 : 2))
                return MissingInstruction::none;
            source = d.operand32 ? le32(bytes) : le16(bytes);
        }
        writeGeneral(cpu, modrm >> 3 & 7, d.operand32, (uint32_t)__builtin_popcount(source));
        setArithmeticFlags(cpu, source == 0 ? (uint32_t)zeroFlag : 0u, arithmeticFlags);
        return finish(cpu, d, MissingInstruction::ran);
    }
    if (op2 != 0x38)
        return MissingInstruction::none;
    const uint8_t op3 = d.next();
    if ((op3 == 0xF0 || op3 == 0xF1) && !d.repnz && !d.repz) {  // MOVBE
        const uint8_t modrm = d.next();
        uint32_t at = 0;
        if (!memoryOperand(cpu, d, modrm, &at))
            return MissingInstruction::none;
        uint8_t bytes[4] = {};
        const size_t size = d.operand32 ? 4 : 2;
        if (op3 == 0xF0) {
            if (!cpu.read(at, bytes, size))
                return MissingInstruction::none;
            writeGeneral(cpu, modrm >> 3 & 7, d.operand32, byteSwapped(d.operand32 ? le32(bytes) : le16(bytes), d.operand32));
        } else {
            const uint32_t value = byteSwapped(readGeneral(cpu, modrm >> 3 & 7, d.operand32), d.operand32);
            putLe32(bytes, value);
            if (!cpu.write(at, bytes, size))
                return MissingInstruction::none;
        }
        return finish(cpu, d, MissingInstruction::ran);
    }
    if (op3 == 0xF6 && (d.operand32 != d.repz)) {  // ADCX (66h), ADOX (F3h): 32 bits
        const uint8_t modrm = d.next();
        if (modrm >> 6 != 3)
            return MissingInstruction::none;
        const uint32_t flag = d.repz ? (uint32_t)overflowFlag : (uint32_t)carryFlag;
        const uint64_t sum = (uint64_t)readGeneral(cpu, modrm >> 3 & 7, true) + readGeneral(cpu, modrm & 7, true) +
                             ((cpu.reg(Reg::eflags) & flag) ? 1 : 0);
        writeGeneral(cpu, modrm >> 3 & 7, true, (uint32_t)sum);
        setArithmeticFlags(cpu, (sum >> 32) ? flag : 0, flag);
        return finish(cpu, d, MissingInstruction::ran);
    }
    return MissingInstruction::none;
}
