// countStores: a length decoder for the x86 instructions of real and
// protected mode, which knows of each instruction only its length and whether
// it stores to memory.
#include "cpu/store_count.h"

namespace {

// What an opcode's bytes after it are, and what it stores.
enum : uint16_t {
    modrm = 1 << 0,      // a ModR/M byte follows
    writesRm = 1 << 1,   // stores to its memory operand
    byGroup = 1 << 2,    // the ModR/M reg field decides what it stores
    imm8 = 1 << 3,
    imm16 = 1 << 4,
    immZ = 1 << 5,       // 16 or 32 bits by operand size
    farPointer = 1 << 6, // a 16-bit selector after an offset of operand size
    moffs = 1 << 7,      // an offset of address size
    prefix = 1 << 8,
    escape = 1 << 9,     // 0Fh: the two-byte map
    unknown = 1 << 10,   // stop decoding: count every instruction as a store
    stores1 = 1 << 11,   // stores once besides any operand (a push, a call, a string store)
    stores2 = 1 << 12,   // twice (a far call)
    stores3 = 1 << 13,   // three times (an interrupt: flags, CS, IP)
    stores8 = 1 << 14,   // eight times (PUSHA)
};

struct Range {
    uint8_t first, last;
    uint16_t flags;
};

// The one-byte map.
constexpr Range oneByte[] = {
    // ADD, OR, ADC, SBB, AND, SUB, XOR, CMP: r/m,r stores (but CMP); r,r/m; AL,imm8; eAX,immZ.
    {0x00, 0x01, modrm | writesRm}, {0x02, 0x03, modrm}, {0x04, 0x04, imm8}, {0x05, 0x05, immZ},
    {0x06, 0x06, stores1}, {0x07, 0x07, 0}, {0x08, 0x09, modrm | writesRm}, {0x0A, 0x0B, modrm},
    {0x0C, 0x0C, imm8}, {0x0D, 0x0D, immZ}, {0x0E, 0x0E, stores1}, {0x0F, 0x0F, escape},
    {0x10, 0x11, modrm | writesRm}, {0x12, 0x13, modrm}, {0x14, 0x14, imm8}, {0x15, 0x15, immZ},
    {0x16, 0x16, stores1}, {0x17, 0x17, 0}, {0x18, 0x19, modrm | writesRm}, {0x1A, 0x1B, modrm},
    {0x1C, 0x1C, imm8}, {0x1D, 0x1D, immZ}, {0x1E, 0x1E, stores1}, {0x1F, 0x1F, 0},
    {0x20, 0x21, modrm | writesRm}, {0x22, 0x23, modrm}, {0x24, 0x24, imm8}, {0x25, 0x25, immZ},
    {0x26, 0x26, prefix}, {0x27, 0x27, 0}, {0x28, 0x29, modrm | writesRm}, {0x2A, 0x2B, modrm},
    {0x2C, 0x2C, imm8}, {0x2D, 0x2D, immZ}, {0x2E, 0x2E, prefix}, {0x2F, 0x2F, 0},
    {0x30, 0x31, modrm | writesRm}, {0x32, 0x33, modrm}, {0x34, 0x34, imm8}, {0x35, 0x35, immZ},
    {0x36, 0x36, prefix}, {0x37, 0x37, 0}, {0x38, 0x3B, modrm}, {0x3C, 0x3C, imm8}, {0x3D, 0x3D, immZ},
    {0x3E, 0x3E, prefix}, {0x3F, 0x3F, 0},
    {0x40, 0x4F, 0},                                   // INC, DEC r
    {0x50, 0x57, stores1}, {0x58, 0x5F, 0},            // PUSH, POP r
    {0x60, 0x60, stores8}, {0x61, 0x61, 0},            // PUSHA, POPA
    {0x62, 0x62, modrm},                               // BOUND (EVEX when mod is 3: unknown)
    {0x63, 0x63, modrm | writesRm},                    // ARPL
    {0x64, 0x67, prefix},                              // FS, GS, operand and address size
    {0x68, 0x68, immZ | stores1}, {0x69, 0x69, modrm | immZ}, {0x6A, 0x6A, imm8 | stores1},
    {0x6B, 0x6B, modrm | imm8}, {0x6C, 0x6D, stores1}, {0x6E, 0x6F, 0},  // INS stores, OUTS
    {0x70, 0x7F, imm8},                                // Jcc rel8
    {0x80, 0x80, modrm | byGroup | imm8}, {0x81, 0x81, modrm | byGroup | immZ},
    {0x82, 0x83, modrm | byGroup | imm8},
    {0x84, 0x85, modrm}, {0x86, 0x89, modrm | writesRm}, {0x8A, 0x8B, modrm},  // TEST, XCHG, MOV
    {0x8C, 0x8C, modrm | writesRm}, {0x8D, 0x8E, modrm}, {0x8F, 0x8F, modrm | writesRm},  // MOV sreg, LEA, POP r/m
    {0x90, 0x99, 0}, {0x9A, 0x9A, farPointer | stores2}, {0x9B, 0x9B, 0}, {0x9C, 0x9C, stores1},
    {0x9D, 0x9F, 0},
    {0xA0, 0xA1, moffs}, {0xA2, 0xA3, moffs | stores1},  // MOV to moffs stores
    {0xA4, 0xA5, stores1}, {0xA6, 0xA7, 0}, {0xA8, 0xA8, imm8}, {0xA9, 0xA9, immZ},  // MOVS, CMPS, TEST
    {0xAA, 0xAB, stores1}, {0xAC, 0xAF, 0},            // STOS stores; LODS, SCAS
    {0xB0, 0xB7, imm8}, {0xB8, 0xBF, immZ},            // MOV r,imm
    {0xC0, 0xC1, modrm | writesRm | imm8}, {0xC2, 0xC2, imm16}, {0xC3, 0xC3, 0},
    {0xC4, 0xC5, modrm},                               // LES, LDS (VEX when mod is 3: unknown)
    {0xC6, 0xC6, modrm | writesRm | imm8}, {0xC7, 0xC7, modrm | writesRm | immZ},
    {0xC8, 0xC8, imm16 | imm8 | stores1}, {0xC9, 0xC9, 0}, {0xCA, 0xCA, imm16}, {0xCB, 0xCB, 0},
    {0xCC, 0xCC, stores3}, {0xCD, 0xCD, imm8 | stores3}, {0xCE, 0xCE, stores3}, {0xCF, 0xCF, 0},
    {0xD0, 0xD3, modrm | writesRm}, {0xD4, 0xD5, imm8}, {0xD6, 0xD7, 0},  // shifts, AAM, AAD
    {0xD8, 0xDF, modrm | byGroup},                     // x87
    {0xE0, 0xE3, imm8}, {0xE4, 0xE4, imm8}, {0xE5, 0xE5, imm8}, {0xE6, 0xE7, imm8},  // LOOP, JCXZ, IN, OUT
    {0xE8, 0xE8, immZ | stores1}, {0xE9, 0xE9, immZ}, {0xEA, 0xEA, farPointer}, {0xEB, 0xEB, imm8},
    {0xEC, 0xEF, 0},
    {0xF0, 0xF0, prefix}, {0xF1, 0xF1, stores3}, {0xF2, 0xF3, prefix}, {0xF4, 0xF5, 0},
    {0xF6, 0xF7, modrm | byGroup}, {0xF8, 0xFD, 0}, {0xFE, 0xFF, modrm | byGroup},
};

// The two-byte map, 0Fh xx.
constexpr Range twoByte[] = {
    {0x00, 0x01, modrm | byGroup}, {0x02, 0x03, modrm}, {0x05, 0x09, 0}, {0x0B, 0x0B, 0},
    {0x0D, 0x0D, modrm},
    {0x10, 0x10, modrm}, {0x11, 0x11, modrm | writesRm}, {0x12, 0x12, modrm}, {0x13, 0x13, modrm | writesRm},
    {0x14, 0x16, modrm}, {0x17, 0x17, modrm | writesRm}, {0x18, 0x1F, modrm},  // hints, NOP r/m
    {0x20, 0x23, modrm},                               // MOV to and from control and debug registers
    {0x28, 0x28, modrm}, {0x29, 0x29, modrm | writesRm}, {0x2A, 0x2A, modrm}, {0x2B, 0x2B, modrm | writesRm},
    {0x2C, 0x2F, modrm},
    {0x30, 0x35, 0},                                   // WRMSR, RDTSC, RDMSR, RDPMC, SYSENTER, SYSEXIT
    {0x40, 0x4F, modrm},                               // CMOVcc
    {0x50, 0x6F, modrm}, {0x70, 0x73, modrm | imm8}, {0x74, 0x76, modrm}, {0x77, 0x77, 0},
    {0x7C, 0x7D, modrm}, {0x7E, 0x7F, modrm | writesRm},
    {0x80, 0x8F, immZ},                                // Jcc relZ
    {0x90, 0x9F, modrm | writesRm},                    // SETcc
    {0xA0, 0xA0, stores1}, {0xA1, 0xA2, 0}, {0xA3, 0xA3, modrm},  // PUSH FS, POP FS, CPUID, BT
    {0xA4, 0xA4, modrm | writesRm | imm8}, {0xA5, 0xA5, modrm | writesRm},  // SHLD
    {0xA8, 0xA8, stores1}, {0xA9, 0xAA, 0}, {0xAB, 0xAB, modrm | writesRm},  // PUSH GS, POP GS, RSM, BTS
    {0xAC, 0xAC, modrm | writesRm | imm8}, {0xAD, 0xAD, modrm | writesRm},  // SHRD
    {0xAE, 0xAE, modrm | byGroup}, {0xAF, 0xAF, modrm},  // FXSAVE and the like, IMUL
    {0xB0, 0xB1, modrm | writesRm}, {0xB2, 0xB2, modrm}, {0xB3, 0xB3, modrm | writesRm},  // CMPXCHG, LSS, BTR
    {0xB4, 0xB9, modrm},                               // LFS, LGS, MOVZX, POPCNT, UD1
    {0xBA, 0xBA, modrm | byGroup | imm8}, {0xBB, 0xBB, modrm | writesRm}, {0xBC, 0xBF, modrm},
    {0xC0, 0xC1, modrm | writesRm}, {0xC2, 0xC2, modrm | imm8}, {0xC3, 0xC3, modrm | writesRm},  // XADD, MOVNTI
    {0xC4, 0xC6, modrm | imm8}, {0xC7, 0xC7, modrm | byGroup}, {0xC8, 0xCF, 0},  // CMPXCHG8B, RDRAND; BSWAP
    {0xD0, 0xD5, modrm}, {0xD6, 0xD6, modrm | writesRm}, {0xD7, 0xE6, modrm}, {0xE7, 0xE7, modrm | writesRm},
    {0xE8, 0xFE, modrm},
};

struct OpcodeMap {
    uint16_t flags[256];
};

constexpr OpcodeMap mapOf(const Range* ranges, size_t count)
{
    OpcodeMap map = {};
    for (int k = 0; k < 256; ++k)
        map.flags[k] = unknown;
    for (size_t r = 0; r < count; ++r)
        for (int k = ranges[r].first; k <= ranges[r].last; ++k)
            map.flags[k] = ranges[r].flags;
    return map;
}

constexpr OpcodeMap oneByteMap = mapOf(oneByte, sizeof oneByte / sizeof oneByte[0]);
constexpr OpcodeMap twoByteMap = mapOf(twoByte, sizeof twoByte / sizeof twoByte[0]);

// x87 escapes D8h to DFh with a memory operand: which reg fields store
// (FST, FSTP, FIST, FISTP, FISTTP, FBSTP, FNSTENV, FNSTCW, FNSAVE, FNSTSW).
bool x87Stores(uint8_t opcode, unsigned reg)
{
    switch (opcode) {
    case 0xD9:
        return reg == 2 || reg == 3 || reg == 6 || reg == 7;
    case 0xDB:
        return (reg >= 1 && reg <= 3) || reg == 7;
    case 0xDD:
    case 0xDF:
        return (reg >= 1 && reg <= 3) || reg >= 6;
    default:
        return false;
    }
}

// The stores of a group opcode whose ModR/M reg field picks the operation;
// immediate bytes beyond those in the table (F6h and F7h's TEST) are added.
unsigned groupStores(bool twoBytes, uint8_t opcode, uint8_t modrmByte, bool memory, bool operand32,
                     unsigned* extraImmediate)
{
    const unsigned reg = modrmByte >> 3 & 7;
    if (!twoBytes) {
        switch (opcode) {
        case 0x80:
        case 0x81:
        case 0x82:
        case 0x83:
            return memory && reg != 7;  // all but CMP
        case 0xF6:
        case 0xF7:
            if (reg <= 1)
                *extraImmediate = opcode == 0xF6 ? 1 : operand32 ? 4 : 2;  // TEST r/m, imm
            return memory && (reg == 2 || reg == 3);  // NOT, NEG
        case 0xFE:
            return memory && reg <= 1;  // INC, DEC
        case 0xFF:
            if (reg == 2 || reg == 6)
                return 1;  // CALL r/m and PUSH r/m push
            if (reg == 3)
                return 2;  // CALL far
            return memory && reg <= 1;
        default:
            return memory && x87Stores(opcode, reg);
        }
    }
    switch (opcode) {
    case 0x00:
        return memory && reg <= 1;  // SLDT, STR
    case 0x01:
        return memory && (reg <= 1 || reg == 4);  // SGDT, SIDT, SMSW
    case 0xAE:
        return memory && (reg == 0 || reg == 3 || reg == 4 || reg == 6);  // FXSAVE, STMXCSR, XSAVE, XSAVEOPT
    case 0xBA:
        return memory && reg >= 5;  // BTS, BTR, BTC
    default:
        return memory && reg == 1;  // 0FC7h: CMPXCHG8B
    }
}

// The bytes a ModR/M byte brings after it: SIB and displacement.
unsigned modrmTail(const uint8_t* code, size_t left, bool address32)
{
    if (left == 0)
        return 0;
    const uint8_t byte = code[0];
    const unsigned mod = byte >> 6, rm = byte & 7;
    if (mod == 3)
        return 0;
    if (!address32) {
        if (mod == 0)
            return rm == 6 ? 2 : 0;
        return mod == 1 ? 1 : 2;
    }
    unsigned tail = 0;
    if (rm == 4) {
        tail = 1;  // SIB
        if (mod == 0 && left > 1 && (code[1] & 7) == 5)
            return tail + 4;
    }
    if (mod == 0)
        return tail + (rm == 5 ? 4 : 0);
    return tail + (mod == 1 ? 1 : 4);
}

// Decodes one instruction at code; its length, or 0 when it cannot tell.
size_t decodeOne(const uint8_t* code, size_t left, bool code32, unsigned* stores)
{
    bool operand32 = code32, address32 = code32;
    size_t at = 0;
    while (at < left && at < longestInstruction && isInstructionPrefix(code[at])) {
        if (code[at] == 0x66)
            operand32 = !code32;
        else if (code[at] == 0x67)
            address32 = !code32;
        ++at;
    }
    if (at >= left)
        return 0;
    uint8_t opcode = code[at++];
    uint16_t flags = oneByteMap.flags[opcode];
    bool twoBytes = false;
    if (flags & escape) {
        if (at >= left)
            return 0;
        opcode = code[at++];
        twoBytes = true;
        if (opcode == 0x38 || opcode == 0x3A) {
            // Three-byte maps: MOVBE (0F38F1h) and the SSE 4 extracts (0F3A14h to 17h) store.
            if (at >= left)
                return 0;
            const uint8_t third = code[at++];
            flags = modrm | (opcode == 0x3A ? imm8 : 0);
            if ((opcode == 0x38 && third == 0xF1) || (opcode == 0x3A && third >= 0x14 && third <= 0x17))
                flags |= writesRm;
        } else {
            flags = twoByteMap.flags[opcode];
        }
    }
    if (flags & unknown)
        return 0;
    unsigned count = 0, extraImmediate = 0;
    if (flags & modrm) {
        if (at >= left)
            return 0;
        const uint8_t byte = code[at];
        const bool memory = byte >> 6 != 3;
        // VEX and EVEX prefixes reuse LES, LDS and BOUND with a register operand.
        if (!twoBytes && !memory && (opcode == 0xC4 || opcode == 0xC5 || opcode == 0x62))
            return 0;
        if (flags & byGroup)
            count = groupStores(twoBytes, opcode, byte, memory, operand32, &extraImmediate);
        else if ((flags & writesRm) && memory)
            count = 1;
        at += 1 + modrmTail(code + at, left - at, address32);
    }
    if (flags & imm8)
        at += 1;
    if (flags & imm16)
        at += 2;
    if (flags & immZ)
        at += operand32 ? 4 : 2;
    if (flags & farPointer)
        at += (operand32 ? 4 : 2) + 2;
    if (flags & moffs)
        at += address32 ? 4 : 2;
    at += extraImmediate;
    count += (flags & stores1) ? 1 : (flags & stores2) ? 2 : (flags & stores3) ? 3 : (flags & stores8) ? 8 : 0;
    if (at > left)
        return 0;
    *stores += count;
    return at;
}

}  // namespace

unsigned countStores(const uint8_t* code, size_t size, unsigned instructions, bool code32)
{
    unsigned stores = 0, decoded = 0;
    size_t at = 0;
    while (at < size && decoded < instructions) {
        const size_t length = decodeOne(code + at, size - at, code32, &stores);
        if (length == 0)
            return instructions;
        at += length;
        ++decoded;
    }
    return at == size && decoded == instructions ? stores : instructions;
}

bool isInstructionPrefix(uint8_t byte) { return oneByteMap.flags[byte] & prefix; }
