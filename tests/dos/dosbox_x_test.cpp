// The DOS programs under DOSBox-X on emulated 8086, 80186, 80286 and 80386
// processors: before the 386 each program refuses and leaves the disk alone;
// on a 386 it fails cleanly with no fixed disk, and with one it does what the
// host programs do. Each test starts DOSBox-X once, through run_batch.js.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "dos_text.h"
#include "messages.h"
#include "process.h"
#include "sector.h"

namespace {

namespace fs = std::filesystem;

// 8 cylinders, 16 heads, 63 sectors: a smaller image would be taken for a floppy.
const int cylinders = 8;
const uint64_t imageSize = uint64_t(cylinders) * 16 * 63 * 512;
const char* const imageName = "HD.IMG";

struct Step {
    std::string output;
    int status;
};

struct SessionResult {
    std::vector<Step> steps;  // one for each program, in order
    std::string image;        // the image after the last program
};

// The console text of this DOSBox-X build leaves out every byte from 80h up,
// the table's box characters among them.
std::string asciiOnly(const std::string& text)
{
    std::string kept;
    for (char c : text)
        if ((unsigned char)c < 0x80)
            kept += c;
    return kept;
}

std::string stepMarker(size_t step) { return "[[step " + std::to_string(step) + "]]\r\n"; }

// Each program's exit status, told by IF ERRORLEVEL (%ERRORLEVEL% is not
// expanded in a batch file here). Whether or not ECHO resets the level, one
// line answers.
std::string statusLines()
{
    return "IF NOT ERRORLEVEL 1 ECHO [[status 0]]\r\n"
           "IF ERRORLEVEL 1 IF NOT ERRORLEVEL 2 ECHO [[status 1]]\r\n"
           "IF ERRORLEVEL 2 ECHO [[status 2 or more]]\r\n";
}

// Runs the programs under DOSBox-X on the processor cpuType, through the
// console: a program's output redirected to a file sometimes crashes this
// build when the program ends. The programs of withoutDisk run before any
// disk is attached, those of withDisk after the image starting with sector is
// attached as the first fixed disk.
SessionResult runUnderDosboxX(const std::string& cpuType, const std::vector<std::string>& withoutDisk,
                    const std::vector<std::string>& withDisk, const BootRecord& sector)
{
    TempDir dir;
    fs::path drive = dir.path("c");
    fs::create_directory(drive);
    for (const char* program : {"MBRLIST", "MBRINVAL", "MBRVALID"})
        fs::copy_file(std::string(DOS_PROGRAM_DIR) + "/" + program + ".COM",
                      drive / (std::string(program) + ".COM"));
    writeImage((drive / imageName).string(), sector, imageSize);

    std::ofstream batch(drive / "RUN.BAT", std::ios::binary);
    batch << "@ECHO OFF\r\n";
    size_t step = 0;
    auto runPrograms = [&](const std::vector<std::string>& programs) {
        for (const std::string& program : programs)
            batch << "ECHO " << stepMarker(step++) << program << "\r\n" << statusLines();
    };
    runPrograms(withoutDisk);
    if (!withDisk.empty())
        batch << "IMGMOUNT 2 C:\\" << imageName << " -size 512,63,16," << cylinders
              << " -t hdd -fs none\r\n";
    runPrograms(withDisk);
    batch << "ECHO [[end of batch]]\r\n";
    batch.close();

    std::string command = std::string(NODE_PATH) + " " + DOSBOX_X_RUNNER + " " + cpuType + " " +
                          drive.string() + " > " + dir.path("dosbox-x.log") + " 2>&1";
    int status = system(command.c_str());
    std::string console = fs::exists(drive / "console.txt") ? readFile((drive / "console.txt").string())
                                                            : "";
    EXPECT_EQ(status, 0) << readFile(dir.path("dosbox-x.log")) << console;

    SessionResult run;
    for (size_t index = 0; index < step; ++index) {
        size_t begin = console.find(stepMarker(index));
        if (begin == std::string::npos) {
            run.steps.push_back({"(step " + std::to_string(index) + " did not run)", -1});
            continue;
        }
        begin += stepMarker(index).size();
        size_t end = console.find("[[status ", begin);
        if (end == std::string::npos) {
            run.steps.push_back({"(step " + std::to_string(index) + " has no status)", -1});
            continue;
        }
        size_t close = console.find("]]", end) + 2;
        std::string statusLine = console.substr(end, close - end);
        size_t after = console.find("[[", close);
        EXPECT_TRUE(after == std::string::npos || console.compare(after, 9, "[[status ") != 0)
            << "more than one status for step " << index;
        run.steps.push_back({console.substr(begin, end - begin),
                             statusLine == "[[status 0]]"   ? 0
                             : statusLine == "[[status 1]]" ? 1
                                                            : 2});
    }
    run.image = readFile((drive / imageName).string());
    return run;
}

EntryBytes entry(uint8_t byte0, uint8_t byte4, uint32_t rel, uint32_t count)
{
    return EntryBytes{byte0, 1, 0xC1, 0x2A, byte4, 15, 0xFF, 200, rel, count};
}

BootRecord activeSector()
{
    return sectorWith({entry(0x80, 0x06, 63, 100737), entry(0x00, 0x05, 100800, 4000000),
                       entry(0x80, 0x07, 4100800, 99999999)});
}

std::string untouchedImage(const BootRecord& sector)
{
    std::string image(imageSize, '\0');
    image.replace(0, sizeof sector, bytesOf(sector));
    return image;
}

const std::vector<std::string> allPrograms = {"MBRLIST", "MBRINVAL", "MBRVALID"};

class OnAnOlderProcessor : public testing::TestWithParam<const char*> {};

TEST_P(OnAnOlderProcessor, EveryProgramRefusesAndLeavesTheDiskAlone)
{
    BootRecord sector = activeSector();
    SessionResult run = runUnderDosboxX(GetParam(), {}, allPrograms, sector);
    ASSERT_EQ(run.steps.size(), allPrograms.size());
    for (size_t step = 0; step < allPrograms.size(); ++step) {
        SCOPED_TRACE(allPrograms[step]);
        EXPECT_EQ(run.steps[step].output, "This program needs an 80386 or later processor\r\n");
        EXPECT_EQ(run.steps[step].status, 1);
    }
    EXPECT_TRUE(run.image == untouchedImage(sector)) << "the disk was touched";
}

// DOSBox-X's names of the processors before the 386 that it models.
INSTANTIATE_TEST_SUITE_P(DosboxX, OnAnOlderProcessor, testing::Values("8086", "80186", "286"),
                         [](const testing::TestParamInfo<const char*>& param) {
                             return std::string("cpu_") + param.param;
                         });

// With no hard disk attached, a read of drive 80h is reported as done under
// DOSBox-X though no sector arrives; the programs must not list or change
// what their buffer held.
TEST(DosboxX, On386WithNoFixedDiskEveryProgramFailsTheRead)
{
    SessionResult run = runUnderDosboxX("386", allPrograms, {}, activeSector());
    ASSERT_EQ(run.steps.size(), allPrograms.size());
    for (size_t step = 0; step < allPrograms.size(); ++step) {
        SCOPED_TRACE(allPrograms[step]);
        EXPECT_EQ(run.steps[step].output, crlf(readError));
        EXPECT_EQ(run.steps[step].status, 1);
    }
}

TEST(DosboxX, On386TheProgramsDoWhatTheHostProgramsDo)
{
    const std::vector<std::string> cycle = {"MBRLIST", "MBRINVAL", "MBRLIST", "MBRVALID",
                                            "MBRVALID"};
    BootRecord sector = activeSector();
    SessionResult dos = runUnderDosboxX("386", {}, cycle, sector);

    TempDir dir;
    std::string image = dir.path("disk.img");
    writeImage(image, sector, imageSize);
    const std::map<std::string, std::string> hostPaths = {
        {"MBRLIST", MBRLIST_PATH}, {"MBRINVAL", MBRINVAL_PATH}, {"MBRVALID", MBRVALID_PATH}};
    ASSERT_EQ(dos.steps.size(), cycle.size());
    for (size_t step = 0; step < cycle.size(); ++step) {
        SCOPED_TRACE(cycle[step] + ", step " + std::to_string(step));
        // The lister's DOS bytes are its --raw form on Linux.
        Arguments arguments;
        if (cycle[step] == "MBRLIST")
            arguments.push_back("--raw");
        ProcessResult host = runProgram(hostPaths.at(cycle[step]), arguments, {{"MBR_DISK", image}});
        EXPECT_EQ(dos.steps[step].output, asciiOnly(crlf(host.output)));
        EXPECT_EQ(dos.steps[step].status, host.status);
    }
    EXPECT_NE(dos.steps[0].output.find("BIGDOS YES YES"), std::string::npos) << "no table listed";
    EXPECT_NE(dos.steps[2].output.find("BIGDOS YES  NO"), std::string::npos) << "not invalidated";
    EXPECT_TRUE(dos.image == readFile(image)) << "the images differ";
}

}  // namespace
