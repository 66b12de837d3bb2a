// The processor's whole state, read in one call of the library.
#include "cpu/processor_state.h"

#include <unicorn/unicorn.h>

#include "le.h"

namespace {

constexpr int registerIds[ProcessorState::registerCount] = {
    UC_X86_REG_EAX, UC_X86_REG_EBX, UC_X86_REG_ECX, UC_X86_REG_EDX,    UC_X86_REG_ESI, UC_X86_REG_EDI,
    UC_X86_REG_EBP, UC_X86_REG_ESP, UC_X86_REG_EIP, UC_X86_REG_EFLAGS, UC_X86_REG_CS,  UC_X86_REG_DS,
    UC_X86_REG_ES,  UC_X86_REG_SS,  UC_X86_REG_FS,  UC_X86_REG_GS,     UC_X86_REG_CR0, UC_X86_REG_MXCSR,
};
constexpr bool namedWhereKept()
{
    using S = ProcessorState;
    return registerIds[S::eaxAt] == UC_X86_REG_EAX && registerIds[S::ecxAt] == UC_X86_REG_ECX &&
           registerIds[S::edxAt] == UC_X86_REG_EDX && registerIds[S::espAt] == UC_X86_REG_ESP &&
           registerIds[S::eipAt] == UC_X86_REG_EIP && registerIds[S::eflagsAt] == UC_X86_REG_EFLAGS &&
           registerIds[S::csAt] == UC_X86_REG_CS && registerIds[S::ssAt] == UC_X86_REG_SS &&
           registerIds[S::cr0At] == UC_X86_REG_CR0;
}
static_assert(namedWhereKept(), "the named registers are where the state keeps them");

const int smallIds[ProcessorState::smallCount] = {UC_X86_REG_FPSW, UC_X86_REG_FPCW, UC_X86_REG_FPTAG};

enum { idCount = ProcessorState::registerCount + ProcessorState::wideCount + ProcessorState::smallCount };

}  // namespace

void ProcessorState::forgetTimeStampRead()
{
    registers[eaxAt] = registers[ecxAt] = registers[edxAt] = 0;
    registers[eflagsAt] &= ~(parityFlag | auxiliaryFlag);
}

void ProcessorState::returnFromInterrupt(const uint8_t frame[6])
{
    registers[eipAt] = le16(frame);
    registers[csAt] = le16(frame + 2);
    registers[eflagsAt] = (registers[eflagsAt] & ~0xFFFFu) | le16(frame + 4);
    registers[espAt] = (registers[espAt] & ~0xFFFFu) | (uint16_t)(registers[espAt] + 6);
}

void readProcessorState(Processor& cpu, ProcessorState& state)
{
    memset(&state, 0, sizeof state);
    int ids[idCount];
    void* values[idCount];
    int n = 0;
    for (int k = 0; k < ProcessorState::registerCount; ++k, ++n) {
        ids[n] = registerIds[k];
        values[n] = &state.registers[k];
    }
    for (int k = 0; k < 8; ++k, ++n) {
        ids[n] = UC_X86_REG_XMM0 + k;
        values[n] = state.wide[k];
    }
    for (int k = 0; k < 8; ++k, ++n) {
        ids[n] = UC_X86_REG_FP0 + k;
        values[n] = state.wide[8 + k];
    }
    for (int k = 0; k < ProcessorState::smallCount; ++k, ++n) {
        ids[n] = smallIds[k];
        values[n] = &state.small[k];
    }
    static_assert(8 + 8 == ProcessorState::wideCount, "XMM0 to XMM7 and ST0 to ST7");
    uc_reg_read_batch(cpu.engine(), ids, values, n);
}
