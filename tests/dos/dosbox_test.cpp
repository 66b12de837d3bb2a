// The DOS programs under DOSBox, each case compared with the host programs on
// the same image: the same output (but CR LF for each line feed), the same exit
// statuses and the same image afterwards. Every case runs in one DOSBox start.
// Where a read or write fails, the Linux writers say why on standard error
// only, and the DOS programs print their own line for it.
#include <gtest/gtest.h>

#include <string.h>

#include <filesystem>
#include <fstream>

#include "dos_text.h"
#include "messages.h"
#include "process.h"
#include "sector.h"

namespace {

namespace fs = std::filesystem;

// A fixed-disk geometry of 8 cylinders, 16 heads, 63 sectors: DOSBox takes an
// image of 2,880 KiB or less for a floppy.
const int cylinders = 8;
const uint64_t imageSize = uint64_t(cylinders) * 16 * 63 * 512;

enum class Phase {
    noFixedDisk, // no image attached yet
    normal,      // nothing in the way
    careless,    // interrupt 13h changes registers that a BIOS may change
    failWrites,  // ... and fails function 03h on drive 80h
    failReads,   // ... and function 02h too
    dos1,        // DOS reports version 1.0
};

struct Step {
    std::string output;
    int status;
    std::string errors = "";  // on Linux, standard error
};

struct DosCase {
    const char* name;  // also the image's DOS name, at most 8 characters
    BootRecord sector;
    std::vector<std::string> programs;  // command lines, each a program and its parameters
    Phase phase;
    // What DOS alone answers, for command lines that the Linux programs do not
    // take or a machine with no fixed disk; the image stays as it was. Empty:
    // the Linux programs' answers.
    std::vector<Step> expected = {};
};

void PrintTo(const DosCase& c, std::ostream* out) { *out << c.name; }

struct Outcome {
    std::vector<Step> steps;
    std::string image;
};

EntryBytes entry(uint8_t byte0, uint8_t byte4, uint32_t rel = 63, uint32_t count = 100737)
{
    return EntryBytes{byte0, 1, 0xC1, 0x2A, byte4, 15, 0xFF, 200, rel, count};
}

const std::vector<std::string> cycle = {"mbrlist", "mbrinval", "mbrlist", "mbrvalid", "mbrvalid"};
const std::vector<std::string> all = {"mbrlist", "mbrinval", "mbrvalid"};

std::vector<DosCase> dosCases()
{
    BootRecord active = sectorWith({entry(0x80, 0x06), entry(0x00, 0x05, 100800, 4000000),
                                    entry(0x80, 0x07, 4100800, 99999999)});
    BootRecord unsignedActive = active;
    unsignedActive.signature[0] = 0x00;
    BootRecord unsignedSwapped = sectorWith({entry(0x06, 0x80)});
    unsignedSwapped.signature[1] = 0x00;
    // A FAT boot sector whose boot code happens to hold, in bytes 446 to 509,
    // what reads as an active and an invalidated entry.
    BootRecord fatBootSector = sectorWith({entry(0x80, 0x06), entry(0x07, 0x80)});
    const uint8_t fatStart[] = {0xEB, 0x3C, 0x90, 'M', 'S', 'D', 'O', 'S', '5', '.', '0',
                                0x00, 0x02, 0x04, 0x01, 0x00, 0x02, 0x00, 0x02, 0x00, 0x00, 0xF8};
    memcpy(fatBootSector.bootCode, fatStart, sizeof fatStart);
    const std::string invalidParameter = "Invalid parameter - ";
    const Step readFailure = {crlf(readError), 1};
    return {
        // DOSBox reports a read of drive 80h as done when it has no hard disk.
        {"NODISK", active, all, Phase::noFixedDisk, {readFailure, readFailure, readFailure}},
        {"CYCLE", active, cycle, Phase::normal},
        {"EMPTY", sectorWith({}), all, Phase::normal},
        {"NAMES", sectorWith({entry(0x80, 0xDB), entry(0x00, 0x03), entry(0x00, 0xFF),
                              entry(0x00, 0x64)}),
         {"mbrlist"}, Phase::normal},
        {"WIDE", sectorWith({entry(0x80, 0x06, 100000000, 4294967295u)}), {"mbrlist"},
         Phase::normal},
        {"SWAPPED", sectorWith({entry(0x06, 0x80), entry(0x07, 0x00)}), cycle, Phase::normal},
        {"NOTBOOT", sectorWith({entry(0x00, 0x80), entry(0x00, 0x06)}), all, Phase::normal},
        {"REFUSE0", sectorWith({entry(0x80, 0x06), entry(0x80, 0x00)}), all, Phase::normal},
        {"REFUSE80", sectorWith({entry(0x00, 0x06), entry(0x80, 0x80)}), all, Phase::normal},
        {"NOSIG", unsignedActive, cycle, Phase::normal},
        {"NOSIGV", unsignedSwapped, all, Phase::normal},
        {"FATBOOT", fatBootSector, all, Phase::normal},
        {"BLANK", active, {"mbrinval   ", "mbrlist \t ", "mbrvalid \t"}, Phase::normal},
        {"USAGE", active, {"mbrlist /?", "mbrinval /?", "mbrvalid  /? ", "mbrinval /? /?"},
         Phase::normal,
         {{"Lists the partition table in the boot record of the first fixed disk.\r\n\r\n"
           "MBRLIST\r\n", 0},
          {"Invalidates the bootable partitions in the boot record of the first fixed "
           "disk.\r\n\r\nMBRINVAL\r\n", 0},
          {"Re-validates the bootable partitions in the boot record of the first fixed "
           "disk.\r\n\r\nMBRVALID\r\n", 0},
          {"Invalidates the bootable partitions in the boot record of the first fixed "
           "disk.\r\n\r\nMBRINVAL\r\n", 0}}},
        {"INVALID", active, {"mbrinval /X", "mbrvalid  foo bar", "mbrlist /? -l", "mbrinval /??"},
         Phase::normal,
         {{invalidParameter + "/X\r\n", 1}, {invalidParameter + "FOO\r\n", 1},
          {invalidParameter + "-L\r\n", 1}, {invalidParameter + "/??\r\n", 1}}},
        {"CARELESS", active, cycle, Phase::careless},
        {"WFAILI", active, {"mbrinval", "mbrlist"}, Phase::failWrites},
        {"WFAILV", sectorWith({entry(0x06, 0x80)}), {"mbrvalid", "mbrlist"}, Phase::failWrites},
        {"RFAIL", active, all, Phase::failReads},
        {"DOS1", active, {"mbrinval", "mbrlist", "mbrvalid"}, Phase::dos1},
    };
}

// The file that holds what step `step` of case number `index` left.
std::string dosName(size_t index, size_t step, const char* extension)
{
    return "C" + std::to_string(index) + "S" + std::to_string(step) + "." + extension;
}

// Runs every case in one DOSBox start: a batch file mounts each case's image as
// the first fixed disk in turn and records each program's output and status.
std::map<std::string, Outcome> runUnderDosbox(const std::vector<DosCase>& cases)
{
    TempDir dir;
    fs::path drive = dir.path("c");
    fs::create_directory(drive);
    for (const char* program : {"MBRLIST", "MBRINVAL", "MBRVALID", "FAIL13", "CLOB13"})
        fs::copy_file(std::string(DOS_PROGRAM_DIR) + "/" + program + ".COM",
                      drive / (std::string(program) + ".COM"));

    std::ofstream batch(drive / "RUN.BAT", std::ios::binary);
    Phase phase = Phase::noFixedDisk;
    for (size_t index = 0; index < cases.size(); ++index) {
        const DosCase& c = cases[index];
        if (c.phase != phase) {
            if (c.phase == Phase::careless)
                batch << "CLOB13\r\n";
            if (c.phase == Phase::failWrites)
                batch << "FAIL13 W\r\n";
            if (c.phase == Phase::failReads)
                batch << "FAIL13 R\r\n";
            if (c.phase == Phase::dos1)
                batch << "VER SET 1 0\r\n";
            phase = c.phase;
        }
        std::string image = std::string(c.name) + ".IMG";
        writeImage((drive / image).string(), c.sector, imageSize);
        if (c.phase != Phase::noFixedDisk)
            batch << "IMGMOUNT 2 C:\\" << image << " -size 512,63,16," << cylinders
                  << " -t hdd -fs none\r\n";
        for (size_t step = 0; step < c.programs.size(); ++step) {
            std::string program = c.programs[step];
            for (char& ch : program)
                ch = (char)toupper(ch);
            batch << program << " > " << dosName(index, step, "OUT") << "\r\n"
                  << "IF ERRORLEVEL 1 ECHO 1 > " << dosName(index, step, "RC1") << "\r\n"
                  << "IF ERRORLEVEL 2 ECHO 2 > " << dosName(index, step, "RC2") << "\r\n";
        }
    }
    batch.close();

    std::ofstream config(dir.path("dosbox.conf"));
    config << "[sdl]\noutput=surface\n[dosbox]\nmemsize=4\n[cpu]\ncycles=max\n"
           << "[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n"
           << "[autoexec]\nmount c " << drive.string() << "\nc:\ncall RUN.BAT\nexit\n";
    config.close();

    std::string command = "timeout 120 " + std::string(DOSBOX_PATH) + " -noconsole -conf " +
                          dir.path("dosbox.conf") + " > " + dir.path("dosbox.log") + " 2>&1";
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    int status = system(command.c_str());
    EXPECT_EQ(status, 0) << readFile(dir.path("dosbox.log"));

    // DOSBox flushes the images when it ends, so they are read only now.
    std::map<std::string, Outcome> outcomes;
    for (size_t index = 0; index < cases.size(); ++index) {
        const DosCase& c = cases[index];
        Outcome& outcome = outcomes[c.name];
        for (size_t step = 0; step < c.programs.size(); ++step) {
            auto held = [&](const char* extension) {
                fs::path file = drive / dosName(index, step, extension);
                return fs::exists(file) && !readFile(file.string()).empty();
            };
            fs::path out = drive / dosName(index, step, "OUT");
            outcome.steps.push_back(
                {fs::exists(out) ? readFile(out.string()) : "(no output file)",
                 held("RC2") ? 2 : held("RC1") ? 1 : 0});
        }
        outcome.image = readFile((drive / (std::string(c.name) + ".IMG")).string());
    }
    return outcomes;
}

// The same programs on Linux, with the same disk faults made by the
// fault-injecting library.
Outcome runOnHost(const DosCase& c)
{
    TempDir dir;
    std::string image = dir.path("disk.img");
    writeImage(image, c.sector, imageSize);
    Environment environment = {{"MBR_DISK", image}};
    if (c.phase == Phase::failWrites) {
        environment["LD_PRELOAD"] = FAULT_INJECT_PATH;
        environment["MBR_FAULT"] = "write-fails";
    }
    if (c.phase == Phase::failReads) {
        environment["LD_PRELOAD"] = FAULT_INJECT_PATH;
        environment["MBR_FAULT"] = "read-fails";
    }
    const std::map<std::string, std::string> paths = {
        {"mbrlist", MBRLIST_PATH}, {"mbrinval", MBRINVAL_PATH}, {"mbrvalid", MBRVALID_PATH}};
    Outcome outcome;
    for (const std::string& commandLine : c.programs) {
        // Blanks after the program's name are no parameters on DOS.
        std::string program = commandLine.substr(0, commandLine.find_first_of(" \t"));
        // The lister's DOS bytes are its --raw form on Linux.
        Arguments arguments;
        if (program == "mbrlist")
            arguments.push_back("--raw");
        ProcessResult result = runProgram(paths.at(program), arguments, environment);
        outcome.steps.push_back({crlf(result.output), result.status, result.errors});
    }
    outcome.image = readFile(image);
    return outcome;
}

class UnderDosbox : public testing::TestWithParam<DosCase> {
protected:
    static void SetUpTestSuite() { dosOutcomes = runUnderDosbox(dosCases()); }
    static std::map<std::string, Outcome> dosOutcomes;
};

std::map<std::string, Outcome> UnderDosbox::dosOutcomes;

TEST_P(UnderDosbox, MatchesTheHostPrograms)
{
    const DosCase& c = GetParam();
    const Outcome& dos = dosOutcomes[c.name];
    ASSERT_EQ(dos.steps.size(), c.programs.size());
    if (c.phase == Phase::dos1) {
        // Under DOS 1 each program ends at once: no output, nothing written.
        for (const Step& step : dos.steps) {
            EXPECT_EQ(step.output, "");
            EXPECT_EQ(step.status, 0);
        }
        std::string untouched(imageSize, '\0');
        untouched.replace(0, 512, bytesOf(c.sector));
        EXPECT_EQ(dos.image, untouched);
        return;
    }
    if (!c.expected.empty()) {
        for (size_t step = 0; step < c.programs.size(); ++step) {
            SCOPED_TRACE(c.programs[step] + ", step " + std::to_string(step));
            EXPECT_EQ(dos.steps[step].output, c.expected.at(step).output);
            EXPECT_EQ(dos.steps[step].status, c.expected.at(step).status);
        }
        std::string untouched(imageSize, '\0');
        untouched.replace(0, 512, bytesOf(c.sector));
        EXPECT_TRUE(dos.image == untouched) << "the disk was touched";
        return;
    }
    Outcome host = runOnHost(c);
    for (size_t step = 0; step < c.programs.size(); ++step) {
        SCOPED_TRACE(c.programs[step] + ", step " + std::to_string(step));
        // The lister's --raw keeps the DOS line of a failed read; a writer's
        // failure is its reason on standard error, and the DOS line is the one
        // the DOS program has for it.
        const bool writerFailed = c.programs[step].rfind("mbrlist", 0) != 0 && host.steps[step].status == 1 &&
                                  host.steps[step].output.empty() &&
                                  (c.phase == Phase::failReads || c.phase == Phase::failWrites);
        if (writerFailed)
            EXPECT_EQ(dos.steps[step].output, crlf(c.phase == Phase::failReads ? readError : updateError));
        else
            EXPECT_EQ(dos.steps[step].output, host.steps[step].output);
        EXPECT_EQ(dos.steps[step].status, host.steps[step].status);
    }
    EXPECT_EQ(dos.image.size(), imageSize);
    EXPECT_TRUE(dos.image == host.image) << "the images differ";
}

INSTANTIATE_TEST_SUITE_P(Cases, UnderDosbox, testing::ValuesIn(dosCases()),
                         [](const testing::TestParamInfo<DosCase>& param) {
                             return std::string(param.param.name);
                         });

// The failure phases really fail, so the comparison above means something:
// on Linux the lister's --raw prints the DOS line, and a writer its reason.
TEST(HostReference, FaultPhasesFail)
{
    for (const DosCase& c : dosCases()) {
        if (c.phase != Phase::failReads && c.phase != Phase::failWrites)
            continue;
        const Outcome host = runOnHost(c);
        for (size_t step = 0; step < c.programs.size(); ++step) {
            SCOPED_TRACE(std::string(c.name) + " " + c.programs[step]);
            const Step& run = host.steps.at(step);
            if (c.programs[step] == "mbrlist" && c.phase == Phase::failReads) {
                EXPECT_EQ(run.output, crlf(readError));
                EXPECT_EQ(run.status, 1);
            } else if (c.programs[step] != "mbrlist") {
                EXPECT_EQ(run.output, "");
                EXPECT_EQ(run.status, 1);
                EXPECT_NE(run.errors.find(c.phase == Phase::failReads ? ": cannot read: Input/output error\n"
                                                                     : ": cannot write: Input/output error\n"),
                          std::string::npos)
                    << run.errors;
            }
        }
    }
}

}  // namespace
