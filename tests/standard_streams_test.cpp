// The programs' standard streams: a closed one is never taken by the disk,
// and standard output and standard error on one pipe read in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <memory>
#include <vector>

#include "case_names.h"
#include "devices.h"
#include "host_programs.h"
#include "messages.h"
#include "sector.h"

namespace {

const BootRecord active = sectorWith({{0x80, 1, 1, 0, 0x06, 15, 63, 99, 63, 100737}});
const BootRecord invalid = sectorWith({{0x06, 1, 1, 0, 0x80, 15, 63, 99, 63, 100737}});

// A sector that each program acts on: the writers write, and mbrvalid warns
// that the boot code (zeros) still starts nothing.
const BootRecord& startingSector(const std::string& program)
{
    return program == mbrvalid ? invalid : active;
}

struct StreamCase {
    std::string program;
    int closed;  // the standard stream the program starts without
    bool locked;  // another program holds the disk's lock at the start
    std::string disk;
};

// Where two images first differ, or npos when they are the same, so that a
// failure names a byte instead of printing both images.
size_t firstDifference(const std::string& a, const std::string& b)
{
    auto at = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    return at.first == a.end() && at.second == b.end() ? std::string::npos
                                                        : (size_t)(at.first - a.begin());
}

std::string describe(const StreamCase& c)
{
    static const char* const names[] = {"standard input", "standard output", "standard error"};
    return nameOf(c.program) + " with " + names[c.closed] + " closed" +
           (c.locked ? ", the disk locked by another program" : "");
}

// With a descriptor of 0 to 2 closed, the disk would be opened as that
// descriptor, and a message meant for the stream would go into the disk.
// Each run must end as a run with every stream open does: the same status,
// the same disk byte for byte, and the same messages on the streams left.
TEST(ClosedStandardStreams, NothingMeantForThemReachesTheDisk)
{
    TempDir dir;
    const std::vector<std::string> programs = {mbrlist, mbrinval, mbrvalid, mbrtrace};
    std::vector<ProcessResult> reference;
    std::vector<std::string> referenceImage;
    for (const std::string& program : programs) {
        std::string disk = dir.path(nameOf(program) + "-reference.img");
        writeImage(disk, startingSector(program), 4096);
        reference.push_back(runOn(program, disk));
        referenceImage.push_back(readFile(disk));
        // The same disk under another name must give the same messages.
        for (std::string* text : {&reference.back().output, &reference.back().errors})
            for (size_t at; (at = text->find(disk)) != std::string::npos;)
                text->replace(at, disk.size(), "DISK");
    }

    std::vector<StreamCase> cases;
    for (size_t p = 0; p < programs.size(); ++p)
        for (int closed = 0; closed <= 2; ++closed)
            for (bool locked : {false, true}) {
                std::string disk = dir.path(nameOf(programs[p]) + "-" + std::to_string(closed) +
                                            (locked ? "-locked.img" : ".img"));
                writeImage(disk, startingSector(programs[p]), 4096);
                cases.push_back({programs[p], closed, locked, disk});
            }
    // The locks are held for a few seconds, past the program's notice after
    // one second of waiting, and then given up so that the run goes on.
    std::vector<std::unique_ptr<HeldLock>> locks;
    for (const StreamCase& c : cases)
        if (c.locked)
            locks.push_back(std::make_unique<HeldLock>(c.disk, 3));
    std::vector<std::future<ProcessResult>> runs;
    for (const StreamCase& c : cases)
        runs.push_back(std::async(std::launch::async, [&c] {
            return runProgram(c.program, {c.disk}, StreamSetup{c.closed});
        }));

    for (size_t i = 0; i < cases.size(); ++i) {
        const StreamCase& c = cases[i];
        SCOPED_TRACE(describe(c));
        const size_t p = (size_t)(std::find(programs.begin(), programs.end(), c.program) -
                                  programs.begin());
        ProcessResult result = runs[i].get();
        EXPECT_EQ(firstDifference(readFile(c.disk), referenceImage[p]), std::string::npos)
            << "the disk is not as a run leaves it, from that byte on";
        EXPECT_EQ(result.status, reference[p].status);
        auto named = [&](std::string text) {
            for (size_t at; (at = text.find("DISK")) != std::string::npos;)
                text.replace(at, 4, c.disk);
            return text;
        };
        if (c.closed != 1) {
            EXPECT_EQ(result.output, named(reference[p].output));
        }
        if (c.closed != 2) {
            std::string notice = c.locked ? nameOf(c.program) + ": " + c.disk +
                                                ": locked by another program, waiting up to 10 "
                                                "seconds\n"
                                          : "";
            EXPECT_EQ(result.errors, notice + named(reference[p].errors));
        }
    }
}

BootRecord withoutSignature(BootRecord sector)
{
    sector.signature[0] = 0x00;
    return sector;
}

struct OrderCase {
    const char* what;
    std::string program;
    BootRecord sector;
    Arguments options;
    std::string stdoutLine;      // what the program prints on standard output
    std::string stderrLineStart;  // the start of what follows on standard error, DISK for the disk
};

void PrintTo(const OrderCase& c, std::ostream* out) { *out << c.what; }

class SharedPipe : public testing::TestWithParam<OrderCase> {};

// A log of both streams reads in the order things happened: the message of
// standard output first, then what the program says of it on standard error.
TEST_P(SharedPipe, ReadsInTheOrderThingsHappened)
{
    const OrderCase& c = GetParam();
    TempDir dir;
    std::string disk = dir.path("disk.img");
    writeImage(disk, c.sector, 4096);
    Arguments arguments = c.options;
    arguments.push_back(disk);
    ProcessResult result = runProgram(c.program, arguments, StreamSetup{-1, true});
    std::string errorStart = c.stderrLineStart;
    errorStart.replace(errorStart.find("DISK"), 4, disk);
    EXPECT_EQ(result.output.substr(0, c.stdoutLine.size() + errorStart.size()),
              c.stdoutLine + errorStart);
}

INSTANTIATE_TEST_SUITE_P(
    Order, SharedPipe,
    testing::Values(
        OrderCase{"a warning after the write", mbrvalid, invalid, {}, revalidatedMessage,
                  "mbrvalid: warning: DISK: its boot code still starts no partition after the "
                  "change: "},
        OrderCase{"a refusal's reason", mbrinval,
                  sectorWith({{0x80, 1, 1, 0, 0x00, 15, 63, 99, 63, 100737}}), {},
                  "Partition 1 cannot be invalidated - system id 00h\n",
                  "mbrinval: DISK: partition 1 is bootable with system id 00h, which reads as a "
                  "normal entry once swapped: nothing written\n"},
        OrderCase{"a missing signature's reason", mbrinval, withoutSignature(active), {},
                  noSignature,
                  "mbrinval: DISK: no boot signature 55AAh in bytes 510 and 511: not a partition "
                  "table\n"}),
    NamedByWhat());

}  // namespace
