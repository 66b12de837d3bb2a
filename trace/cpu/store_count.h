// How many of a translated block's instructions store to memory, counted from
// the block's bytes: each store costs the emulator far more than a plain
// instruction (cpu/work_cost.h), and the trace's work budget must count it.
#ifndef MBRTOOLS_TRACE_CPU_STORE_COUNT_H
#define MBRTOOLS_TRACE_CPU_STORE_COUNT_H

#include <stddef.h>
#include <stdint.h>

// The longest block whose stores are counted; a longer one counts each of its
// instructions as a store.
enum { maxCountedBlock = 4112 };

// The stores of the `instructions` instructions in code[0, size), decoded
// with 32-bit operands and addresses by default when code32, else 16-bit.
// An instruction that pushes or stores a string counts as one store; one
// that writes its memory operand, as one; PUSHA as eight. When the bytes do
// not decode to exactly that many instructions ending at size, every
// instruction counts as one store.
unsigned countStores(const uint8_t* code, size_t size, unsigned instructions, bool code32);

// The longest instruction, prefixes and all.
enum { longestInstruction = 15 };

// Whether byte is one of the prefixes an instruction may begin with (segment,
// operand and address size, LOCK, REP).
bool isInstructionPrefix(uint8_t byte);

#endif
