// The I/O ports boot code touches: the A20 gates (port 92h and the keyboard
// controller), the timer and speaker, and the first serial port.
#ifndef MBRTOOLS_TRACE_BIOS_PORTS_H
#define MBRTOOLS_TRACE_BIOS_PORTS_H

#include <stdint.h>

#include "bios/pc_state.h"

uint32_t readPort(PcState& pc, uint16_t port, int size);
void writePort(PcState& pc, uint16_t port, int size, uint32_t value);

#endif
