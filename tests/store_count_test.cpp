// The stores a translated block makes, as its work counts them: the count of
// each kind of instruction worked out from what the processor does with it,
// not from the decoder's table. Each case is the instruction and two NOPs,
// so that a wrong length (which makes every instruction count as a store)
// gives 3, never the expected count.
#include <gtest/gtest.h>

#include <vector>

#include "cpu/store_count.h"

namespace {

struct StoreCase {
    const char* name;
    std::vector<uint8_t> instruction;
    bool code32;
    unsigned stores;
};

const StoreCase storeCases[] = {
    {"movToMemory", {0x88, 0x00}, false, 1},                          // mov [bx+si], al
    {"movFromMemory", {0x8A, 0x00}, false, 0},                        // mov al, [bx+si]
    {"movToDisplacement16", {0x89, 0x80, 0x34, 0x12}, false, 1},      // mov [bx+si+1234h], ax
    {"movToDirect16", {0x89, 0x06, 0x34, 0x12}, false, 1},            // mov [1234h], ax (mod 0, rm 6)
    {"movToOffset", {0xA3, 0x34, 0x12}, false, 1},                    // mov [1234h], ax (A3h)
    {"movFromOffset", {0xA1, 0x34, 0x12}, false, 0},                  // mov ax, [1234h]
    {"addToMemory", {0x01, 0x07}, false, 1},                          // add [bx], ax
    {"compareWithMemory", {0x39, 0x07}, false, 0},                    // cmp [bx], ax
    {"addBetweenRegisters", {0x01, 0xC3}, false, 0},                  // add bx, ax
    {"pushRegister", {0x50}, false, 1},                               // push ax
    {"popRegister", {0x58}, false, 0},                                // pop ax
    {"pushAll", {0x60}, false, 8},                                    // pusha
    {"popAll", {0x61}, false, 0},                                     // popa
    {"pushImmediate8", {0x6A, 0x05}, false, 1},                       // push 5
    {"pushImmediate16", {0x68, 0x34, 0x12}, false, 1},                // push 1234h
    {"pushFlags", {0x9C}, false, 1},                                  // pushf
    {"callNear", {0xE8, 0x00, 0x00}, false, 1},                       // call: the return address
    {"callFar", {0x9A, 0x00, 0x00, 0x00, 0x00}, false, 2},            // call 0:0: CS and IP
    {"callFar32", {0x66, 0x9A, 0, 0, 0, 0, 0, 0}, false, 2},          // call dword 0:0
    {"interrupt", {0xCD, 0x10}, false, 3},                            // int 10h: flags, CS, IP
    {"breakpoint", {0xCC}, false, 3},                                 // int3
    {"storeString", {0xF3, 0xAA}, false, 1},                          // rep stosb
    {"moveString", {0xF3, 0xA5}, false, 1},                           // rep movsw
    {"loadString", {0xAC}, false, 0},                                 // lodsb
    {"compareStrings", {0xA6}, false, 0},                             // cmpsb
    {"groupAddToMemory", {0x80, 0x07, 0x05}, false, 1},               // add byte [bx], 5
    {"groupCompareWithMemory", {0x80, 0x3F, 0x05}, false, 0},         // cmp byte [bx], 5
    {"groupAddToRegister", {0x80, 0xC0, 0x05}, false, 0},             // add al, 5
    {"testByteImmediate", {0xF6, 0x07, 0x05}, false, 0},              // test byte [bx], 5
    {"notMemory", {0xF6, 0x17}, false, 1},                            // not byte [bx]
    {"negateMemory", {0xF7, 0x1F}, false, 1},                         // neg word [bx]
    {"multiplyByMemory", {0xF7, 0x27}, false, 0},                     // mul word [bx]
    {"testWordImmediate", {0xF7, 0x07, 0x34, 0x12}, false, 0},        // test word [bx], 1234h
    {"testDwordImmediate", {0x66, 0xF7, 0x07, 0x78, 0x56, 0x34, 0x12}, false, 0},  // test dword [bx], ...
    {"incrementByte", {0xFE, 0x07}, false, 1},                        // inc byte [bx]
    {"incrementWord", {0xFF, 0x07}, false, 1},                        // inc word [bx]
    {"incrementRegister", {0xFF, 0xC0}, false, 0},                    // inc ax (FFh /0)
    {"callIndirect", {0xFF, 0x17}, false, 1},                         // call [bx]
    {"callFarIndirect", {0xFF, 0x1F}, false, 2},                      // call far [bx]
    {"jumpIndirect", {0xFF, 0x27}, false, 0},                         // jmp [bx]
    {"pushMemory", {0xFF, 0x37}, false, 1},                           // push word [bx]
    {"movImmediateByte", {0xC6, 0x07, 0x05}, false, 1},               // mov byte [bx], 5
    {"movImmediateWord", {0xC7, 0x07, 0x34, 0x12}, false, 1},         // mov word [bx], 1234h
    {"shiftMemory", {0xC1, 0x27, 0x03}, false, 1},                    // shl word [bx], 3
    {"shiftRegister", {0xD1, 0xE0}, false, 0},                        // shl ax, 1
    {"exchangeWithMemory", {0x87, 0x07}, false, 1},                   // xchg [bx], ax
    {"movSegmentToMemory", {0x8C, 0x07}, false, 1},                   // mov [bx], es
    {"movSegmentFromMemory", {0x8E, 0x07}, false, 0},                 // mov es, [bx]
    {"popToMemory", {0x8F, 0x07}, false, 1},                          // pop word [bx]
    {"enter", {0xC8, 0x10, 0x00, 0x00}, false, 1},                    // enter 16, 0
    {"returnImmediate", {0xC2, 0x04, 0x00}, false, 0},                // ret 4
    {"loadFarPointer", {0xC4, 0x07}, false, 0},                       // les ax, [bx]
    {"floatStore", {0xD9, 0x1F}, false, 1},                           // fstp dword [bx]
    {"floatLoad", {0xD9, 0x07}, false, 0},                            // fld dword [bx]
    {"integerStore", {0xDF, 0x1F}, false, 1},                         // fistp word [bx]
    {"integerStoreTruncating", {0xDF, 0x0F}, false, 1},               // fisttp word [bx]
    {"storeStatus", {0xDD, 0x3F}, false, 1},                          // fnstsw [bx]
    {"setOnCondition", {0x0F, 0x94, 0x07}, false, 1},                 // setz [bx]
    {"zeroExtend", {0x0F, 0xB6, 0x07}, false, 0},                     // movzx ax, byte [bx]
    {"bitTestAndSet", {0x0F, 0xAB, 0x07}, false, 1},                  // bts [bx], ax
    {"bitTest", {0x0F, 0xA3, 0x07}, false, 0},                        // bt [bx], ax
    {"bitTestAndSetImmediate", {0x0F, 0xBA, 0x2F, 0x03}, false, 1},   // bts word [bx], 3
    {"bitTestImmediate", {0x0F, 0xBA, 0x27, 0x03}, false, 0},         // bt word [bx], 3
    {"compareExchange", {0x0F, 0xB1, 0x07}, false, 1},                // cmpxchg [bx], ax
    {"compareExchange8", {0x0F, 0xC7, 0x0F}, false, 1},               // cmpxchg8b [bx]
    {"storeGdt", {0x0F, 0x01, 0x07}, false, 1},                       // sgdt [bx]
    {"loadGdt", {0x0F, 0x01, 0x17}, false, 0},                        // lgdt [bx]
    {"storeMachineStatus", {0x0F, 0x01, 0x27}, false, 1},             // smsw [bx]
    {"pushFs", {0x0F, 0xA0}, false, 1},                               // push fs
    {"readTimeStamp", {0x0F, 0x31}, false, 0},                        // rdtsc
    {"jumpNear16", {0x0F, 0x84, 0x00, 0x00}, false, 0},               // jz near
    {"moveBigEndian", {0x0F, 0x38, 0xF1, 0x07}, false, 1},            // movbe [bx], ax
    {"shiftDouble", {0x0F, 0xA4, 0x07, 0x03}, false, 1},              // shld [bx], ax, 3
    {"segmentPrefix", {0x26, 0x88, 0x07}, false, 1},                  // mov [es:bx], al
    {"lockPrefix", {0xF0, 0x01, 0x07}, false, 1},                     // lock add [bx], ax
    {"addressSizePrefix", {0x67, 0x89, 0x04, 0x24}, false, 1},        // mov [esp], ax
    {"scaledIndex32", {0x89, 0x8C, 0x98, 0x78, 0x56, 0x34, 0x12}, true, 1},  // mov [eax+ebx*4+12345678h], ecx
    {"indexWithoutBase32", {0x89, 0x04, 0x6D, 0x78, 0x56, 0x34, 0x12}, true, 1},  // mov [ebp*2+12345678h], eax
    {"direct32", {0x89, 0x05, 0x78, 0x56, 0x34, 0x12}, true, 1},      // mov [12345678h], eax
    {"stackDisplacement32", {0x8B, 0x44, 0x24, 0x08}, true, 0},       // mov eax, [esp+8]
    {"offset32", {0xA3, 0x78, 0x56, 0x34, 0x12}, true, 1},            // mov [12345678h], eax
    {"offset16In32", {0x67, 0xA3, 0x34, 0x12}, true, 1},              // a16 mov [1234h], eax
    {"pushImmediate32", {0x68, 0x78, 0x56, 0x34, 0x12}, true, 1},     // push 12345678h
    {"callNear32", {0xE8, 0x00, 0x00, 0x00, 0x00}, true, 1},          // call rel32
};

class StoresOf : public testing::TestWithParam<StoreCase> {};

TEST_P(StoresOf, AreWhatTheProcessorStores)
{
    const StoreCase& c = GetParam();
    std::vector<uint8_t> block = c.instruction;
    block.push_back(0x90);
    block.push_back(0x90);
    EXPECT_EQ(countStores(block.data(), block.size(), 3, c.code32), c.stores);
}

INSTANTIATE_TEST_SUITE_P(Trace, StoresOf, testing::ValuesIn(storeCases),
                         [](const testing::TestParamInfo<StoreCase>& param) { return param.param.name; });

// Bytes the decoder cannot follow, or that are not the block the library
// translated, count every instruction as a store: never fewer than it made.
TEST(StoresOf, ABlockThatDoesNotDecodeCountsEachInstruction)
{
    const uint8_t unknown[] = {0x0F, 0x0F, 0xC0, 0x00, 0x90};  // 3DNow!, then NOP
    EXPECT_EQ(countStores(unknown, sizeof unknown, 2, false), 2u);
    const uint8_t vex[] = {0xC4, 0xE2, 0x79, 0x18, 0x90};      // VEX, not LES with a register
    EXPECT_EQ(countStores(vex, sizeof vex, 2, false), 2u);
    const uint8_t three[] = {0x58, 0x58, 0x58};                // three pops, two instructions said
    EXPECT_EQ(countStores(three, sizeof three, 2, false), 2u);
    const uint8_t cut[] = {0x90, 0x89, 0x80, 0x34};            // NOP, mov [bx+si+disp16], ax cut short
    EXPECT_EQ(countStores(cut, sizeof cut, 2, false), 2u);
}

}  // namespace
