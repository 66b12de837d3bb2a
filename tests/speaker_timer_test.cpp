// Port 61h's bit 5, the output of the timer's counter 2, read through the
// emulated PC's ports with its clock moved on by exact waits: before and
// after the counter runs out, by the timer chip's rules. Mode 0's output
// rises when the count has run down (N clocks after it starts), mode 3's is
// high for the first (N + 1) / 2 clocks of each N, mode 2's stays high; a shut
// gate holds mode 0's count and output and holds mode 3's output high. The
// timer counts floor(t x 1,193,182 / 10^6) clocks in t microseconds. (QEMU's
// timer goes on counting in mode 0 with the gate shut, which the chip does
// not; tests/trace/speaker_timer_output.asm shows what both agree on.)
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "bios/pc_state.h"
#include "bios/ports.h"

namespace {

// The emulated PC's parts that the ports reach, with no code run: its clock
// starts at 0.
struct PortBench {
    Processor cpu;
    TraceEnding ending{cpu};
    Watchdog watchdog{cpu, ending, TraceLimits()};
    uint8_t sector0[512] = {};
    TraceDisk disk{-1, sector0, 0};
    TraceReport report = TraceReport();
    BootDetector detector{cpu, disk, ending, report};
    PcState pc{cpu, disk, watchdog, detector, ending};
    uint64_t microseconds = 0;

    void waitUntil(uint64_t at)
    {
        ASSERT_GE(at, microseconds);
        pc.wait((at - microseconds) * 1000);
        microseconds = at;
    }
};

enum : uint16_t { timerCounter2 = 0x42, timerControl = 0x43, systemControlB = 0x61 };
enum : uint8_t { gateOpen = 0x01, gateShut = 0x00, output = 0x20 };

struct OutputCase {
    const char* name;
    uint8_t control;                // port 43h: counter 2, its access and mode
    std::vector<uint8_t> count;     // the bytes to port 42h
    uint8_t gate;                   // port 61h once the count is loaded
    std::vector<std::pair<uint64_t, uint8_t>> gateLater;  // port 61h at these microseconds
    uint64_t readAt;                // microseconds
    bool high;
};

const OutputCase outputCases[] = {
    // Mode 0 (B0h: low then high byte), 1,194 clocks: 1,193 in 1,000 us, 1,194 in 1,001.
    {"mode0AtOnce", 0xB0, {0xAA, 0x04}, gateOpen, {}, 0, false},
    {"mode0OneClockShort", 0xB0, {0xAA, 0x04}, gateOpen, {}, 1000, false},
    {"mode0RunOut", 0xB0, {0xAA, 0x04}, gateOpen, {}, 1001, true},
    {"mode0RunOutToTheClock", 0xB0, {0xA9, 0x04}, gateOpen, {}, 1000, true},  // 1,193 clocks
    // A count of 0 is 65,536: 65,535 clocks in 54,925 us, 65,536 in 54,926.
    {"mode0CountOfZero", 0xB0, {0x00, 0x00}, gateOpen, {}, 54925, false},
    {"mode0CountOfZeroRunOut", 0xB0, {0x00, 0x00}, gateOpen, {}, 54926, true},
    // The low byte only (90h): 250 clocks, 249 in 209 us, 250 in 210.
    {"lowByteOnly", 0x90, {0xFA}, gateOpen, {}, 209, false},
    {"lowByteOnlyRunOut", 0x90, {0xFA}, gateOpen, {}, 210, true},
    // The high byte only (A0h): 1,280 clocks, 1,279 in 1,072 us, 1,280 in 1,073.
    {"highByteOnly", 0xA0, {0x05}, gateOpen, {}, 1072, false},
    {"highByteOnlyRunOut", 0xA0, {0x05}, gateOpen, {}, 1073, true},
    // The gate shut: no counting.
    {"mode0GateShut", 0xB0, {0xAA, 0x04}, gateShut, {}, 5000, false},
    // Opened at 2,000 us (2,386 clocks): 1,193 clocks later at 3,000 us, 1,194 at 3,001.
    {"mode0GateOpenedLate", 0xB0, {0xAA, 0x04}, gateShut, {{2000, gateOpen}}, 3000, false},
    {"mode0GateOpenedLateRunOut", 0xB0, {0xAA, 0x04}, gateShut, {{2000, gateOpen}}, 3001, true},
    // Shut at 500 us after 596 clocks, 598 left; opened at 2,000 us (2,386):
    // 2,982 at 2,500 us, 2,984 at 2,501.
    {"mode0GateHeldTheCount", 0xB0, {0xAA, 0x04}, gateOpen, {{500, gateShut}, {2000, gateOpen}}, 2500, false},
    {"mode0GateHeldTheCountRunOut", 0xB0, {0xAA, 0x04}, gateOpen, {{500, gateShut}, {2000, gateOpen}}, 2501,
     true},
    // Port 61h written again with the gate still open: it counts on.
    {"mode0GateWrittenAgain", 0xB0, {0xAA, 0x04}, gateOpen, {{500, gateOpen}}, 1001, true},
    // Mode 3 (B6h), 1,002 clocks, high for 501: 499 clocks at 419 us, 501 at
    // 420; 1,102 (100 into the second period) at 924, 1,600 (598) at 1,341.
    {"mode3FirstHalf", 0xB6, {0xEA, 0x03}, gateOpen, {}, 419, true},
    {"mode3SecondHalf", 0xB6, {0xEA, 0x03}, gateOpen, {}, 420, false},
    {"mode3NextPeriod", 0xB6, {0xEA, 0x03}, gateOpen, {}, 924, true},
    {"mode3NextPeriodSecondHalf", 0xB6, {0xEA, 0x03}, gateOpen, {}, 1341, false},
    // 1,003 clocks, high for 502: still high at 501.
    {"mode3OddCount", 0xB6, {0xEB, 0x03}, gateOpen, {}, 420, true},
    // Mode 7 (BEh) is mode 3.
    {"mode7IsMode3", 0xBE, {0xEA, 0x03}, gateOpen, {}, 420, false},
    {"mode3GateShut", 0xB6, {0xEA, 0x03}, gateOpen, {{100, gateShut}}, 420, true},
    // Mode 2 (B4h): high between its pulses.
    {"mode2", 0xB4, {0xAA, 0x04}, gateOpen, {}, 500, true},
    // A written bit 5 is not the output: low while mode 0 counts.
    {"writtenBitIsNotTheOutput", 0xB0, {0xAA, 0x04}, gateOpen | output, {}, 500, false},
};

class SpeakerTimerOutput : public testing::TestWithParam<OutputCase> {};

TEST_P(SpeakerTimerOutput, RisesWhenTheCountRunsOut)
{
    const OutputCase& c = GetParam();
    PortBench bench;
    writePort(bench.pc, systemControlB, 1, gateShut);
    writePort(bench.pc, timerControl, 1, c.control);
    for (uint8_t byte : c.count)
        writePort(bench.pc, timerCounter2, 1, byte);
    writePort(bench.pc, systemControlB, 1, c.gate);
    for (const auto& change : c.gateLater) {
        bench.waitUntil(change.first);
        writePort(bench.pc, systemControlB, 1, change.second);
    }
    bench.waitUntil(c.readAt);
    const uint32_t port = readPort(bench.pc, systemControlB, 1);
    EXPECT_EQ((port & output) != 0, c.high) << std::hex << port;
    EXPECT_EQ(port & 0x03, (uint32_t)(c.gateLater.empty() ? c.gate : c.gateLater.back().second) & 0x03)
        << "the gate and speaker bits as written";
}

INSTANTIATE_TEST_SUITE_P(Trace, SpeakerTimerOutput, testing::ValuesIn(outputCases),
                         [](const testing::TestParamInfo<OutputCase>& param) { return param.param.name; });

}  // namespace
