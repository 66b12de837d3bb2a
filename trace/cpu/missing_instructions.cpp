// Decodes and runs the few instructions the emulator lacks, in real mode, with
// 16-bit addressing; anything else, including 32-bit addressing, is left to
// the processor's verdict. One small function per instruction, chosen by its
// opcode bytes from a table.
#include "cpu/missing_instructions.h"

#include "le.h"

namespace {

enum : uint32_t {
    overflowFlag = 0x0800,
    signFlag = 0x0080,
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

// Each runs the instruction whose opcode bytes d has just passed and leaves
// d.at past the whole instruction, or answers none.
using Runner = MissingInstruction (*)(Processor& cpu, Decoded& d);

// INT1 (F1h): interrupt 1, with IP past the instruction.
MissingInstruction runInt1(Processor&, Decoded& d)
{
    return d.at == 1 ? MissingInstruction::raisesInt1 : MissingInstruction::none;
}

// MONITOR and MWAIT (0F 01 C8/C9): nothing to wait for.
MissingInstruction runMonitorOrMwait(Processor&, Decoded& d)
{
    const uint8_t modrm = d.next();
    return modrm == 0xC8 || modrm == 0xC9 ? MissingInstruction::ran : MissingInstruction::none;
}

// RDRAND and RDSEED (0F C7 /6, /7 with a register): a new number each time,
// the same ones in every trace; carry set, as for a number that is ready.
MissingInstruction runRandom(Processor& cpu, Decoded& d)
{
    const uint8_t modrm = d.next();
    const unsigned kind = modrm >> 3 & 7;
    if (d.repz || d.repnz || modrm >> 6 != 3 || (kind != 6 && kind != 7))
        return MissingInstruction::none;
    writeGeneral(cpu, modrm & 7, d.operand32, cpu.nextRandomNumber());
    setArithmeticFlags(cpu, carryFlag, arithmeticFlags);
    return MissingInstruction::ran;
}

// POPCNT (F3 0F B8).
MissingInstruction runPopcnt(Processor& cpu, Decoded& d)
{
    if (!d.repz)
        return MissingInstruction::none;
    const uint8_t modrm = d.next();
    uint32_t source = 0;
    if (modrm >> 6 == 3) {
        source = readGeneral(cpu, modrm & 7, d.operand32);
    } else {
        uint8_t bytes[4] = {};
        uint32_t at = 0;
        if (!memoryOperand(cpu, d, modrm, &at) || !cpu.read(at, bytes, d.operand32 ? 4 : 2))
            return MissingInstruction::none;
        source = d.operand32 ? le32(bytes) : le16(bytes);
    }
    writeGeneral(cpu, modrm >> 3 & 7, d.operand32, (uint32_t)__builtin_popcount(source));
    setArithmeticFlags(cpu, source == 0 ? (uint32_t)zeroFlag : 0u, arithmeticFlags);
    return MissingInstruction::ran;
}

// MOVBE r, m (0F 38 F0).
MissingInstruction runMovbeLoad(Processor& cpu, Decoded& d)
{
    const uint8_t modrm = d.next();
    uint32_t at = 0;
    uint8_t bytes[4] = {};
    if (d.repz || d.repnz || !memoryOperand(cpu, d, modrm, &at) || !cpu.read(at, bytes, d.operand32 ? 4 : 2))
        return MissingInstruction::none;
    writeGeneral(cpu, modrm >> 3 & 7, d.operand32, byteSwapped(d.operand32 ? le32(bytes) : le16(bytes), d.operand32));
    return MissingInstruction::ran;
}

// MOVBE m, r (0F 38 F1).
MissingInstruction runMovbeStore(Processor& cpu, Decoded& d)
{
    const uint8_t modrm = d.next();
    uint32_t at = 0;
    if (d.repz || d.repnz || !memoryOperand(cpu, d, modrm, &at))
        return MissingInstruction::none;
    uint8_t bytes[4] = {};
    putLe32(bytes, byteSwapped(readGeneral(cpu, modrm >> 3 & 7, d.operand32), d.operand32));
    return cpu.write(at, bytes, d.operand32 ? 4 : 2) ? MissingInstruction::ran : MissingInstruction::none;
}

// ADCX (66 0F 38 F6) and ADOX (F3 0F 38 F6), 32 bits, register operands.
MissingInstruction runAddWithFlag(Processor& cpu, Decoded& d)
{
    const uint8_t modrm = d.next();
    if (d.operand32 == d.repz || modrm >> 6 != 3)
        return MissingInstruction::none;
    const uint32_t flag = d.repz ? (uint32_t)overflowFlag : (uint32_t)carryFlag;
    const uint64_t sum = (uint64_t)readGeneral(cpu, modrm >> 3 & 7, true) + readGeneral(cpu, modrm & 7, true) +
                         ((cpu.reg(Reg::eflags) & flag) ? 1 : 0);
    writeGeneral(cpu, modrm >> 3 & 7, true, (uint32_t)sum);
    setArithmeticFlags(cpu, (sum >> 32) ? flag : 0, flag);
    return MissingInstruction::ran;
}

struct MissingOpcode {
    uint8_t bytes[3];
    uint8_t length;
    Runner run;
};

const MissingOpcode missingOpcodes[] = {
    {{0xF1}, 1, runInt1},
    {{0x0F, 0x01}, 2, runMonitorOrMwait},
    {{0x0F, 0xC7}, 2, runRandom},
    {{0x0F, 0xB8}, 2, runPopcnt},
    {{0x0F, 0x38, 0xF0}, 3, runMovbeLoad},
    {{0x0F, 0x38, 0xF1}, 3, runMovbeStore},
    {{0x0F, 0x38, 0xF6}, 3, runAddWithFlag},
};

// Reads the prefixes; false for those it does not keep (FS, GS) or too many.
bool readPrefixes(Decoded& d)
{
    for (;;) {
        const uint8_t byte = d.bytes[d.at];
        if (byte == 0x66)
            d.operand32 = true;
        else if (byte == 0x67)
            d.address32 = true;
        else if (byte == 0xF3)
            d.repz = true;
        else if (byte == 0xF2)
            d.repnz = true;
        else if (byte == 0x26)
            d.segmentOverride = (int)Reg::es;
        else if (byte == 0x2E)
            d.segmentOverride = (int)Reg::cs;
        else if (byte == 0x36)
            d.segmentOverride = (int)Reg::ss;
        else if (byte == 0x3E)
            d.segmentOverride = (int)Reg::ds;
        else if (byte == 0x64 || byte == 0x65)
            return false;  // FS and GS are not among the registers kept
        else
            return true;
        if (++d.at >= 8)
            return false;
    }
}

}  // namespace

MissingInstruction runMissingInstruction(Processor& cpu)
{
    if (cpu.inProtectedMode())
        return MissingInstruction::none;
    Decoded d;
    const uint16_t cs = (uint16_t)cpu.reg(Reg::cs);
    const uint16_t ip = (uint16_t)cpu.reg(Reg::eip);
    if (!cpu.read(Processor::linear(cs, ip), d.bytes, sizeof d.bytes) || !readPrefixes(d))
        return MissingInstruction::none;
    const unsigned opcodeAt = d.at;
    for (const MissingOpcode& opcode : missingOpcodes) {
        bool matches = true;
        for (unsigned k = 0; k < opcode.length; ++k)
            matches = matches && d.bytes[opcodeAt + k] == opcode.bytes[k];
        if (!matches)
            continue;
        d.at = opcodeAt + opcode.length;
        const MissingInstruction result = opcode.run(cpu, d);
        if (result != MissingInstruction::none)
            cpu.setReg(Reg::eip, (uint16_t)(ip + d.at));
        return result;
    }
    return MissingInstruction::none;
}
