// The boot code's rule, measured: our own nasm codes, one per rule, and every
// boot code Debian ships, each with the rule it must show and the name the
// table of known codes must give it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string.h>
#include <unistd.h>

#include "boot_code_disk.h"
#include "guid_disk.h"
#include "process.h"
#include "rule/boot_rule.h"
#include "rule/known_boot_codes.h"
#include "sector.h"

namespace {

const std::string codeDir = TRACE_CODE_DIR;
const std::string syslinux = "/usr/lib/syslinux/mbr/";
const std::string isolinux = "/usr/lib/ISOLINUX/";
const std::string grubDir = "/usr/lib/grub/i386-pc/";

enum class DiskKind {
    twoEntries,   // our codes: partition 1 bootable (06h, sector 63), partition 2 not (83h)
    oneEntry,     // bootCodeDisk: one bootable partition of the given id at sector 63
    altmbr,       // oneEntry, altmbr's partition byte set to 1
    installMbr,   // oneEntry with install-mbr's code, written by install-mbr
    guid,         // makeGuidDisk: a GUID partition table behind the protective entry
    grubCore,     // oneEntry with a next stage of our own where GRUB's core image goes
};

struct RuleCase {
    const char* name;  // the test's name
    DiskKind disk;
    std::string code;  // the code's file
    uint8_t systemId;  // oneEntry's
    BootRule rule;
    const char* knownAs;  // nullptr: unknown
};

// The boot sector of our own codes' disk: the code, two entries, the signature.
std::string twoEntryDisk(const TempDir& dir, const std::string& code)
{
    BootRecord sector = sectorWith({{0x80, 1, 1, 0, 0x06, 15, 63, 15, 63, 1000},
                                    {0x00, 14, 63, 16, 0x83, 15, 63, 32, 1063, 1000}});
    const std::string bytes = readFile(code);
    memcpy(&sector, bytes.data(), bytes.size() < 440 ? bytes.size() : 440);
    std::string image(4096 * 512, '\0');
    memcpy(&image[0], &sector, 512);
    for (uint32_t start : {63u, 1063u}) {
        image[start * 512] = '\xEB';  // JMP $
        image[start * 512 + 1] = '\xFE';
        image[start * 512 + 510] = '\x55';
        image[start * 512 + 511] = '\xAA';
    }
    image.replace(5 * 512, 512, readFile(codeDir + "/next_stage_code.bin").append(512, '\0').substr(0, 512));
    const std::string path = dir.path("disk.img");
    writeFile(path, image);
    return path;
}

std::string makeDisk(const TempDir& dir, const RuleCase& c)
{
    switch (c.disk) {
    case DiskKind::twoEntries:
        return twoEntryDisk(dir, c.code);
    case DiskKind::guid: {
        const std::string path = dir.path("gpt.img");
        makeGuidDisk(path, c.code);
        return path;
    }
    case DiskKind::installMbr: {
        const std::string path = bootCodeDisk(dir, c.systemId, "");
        EXPECT_EQ(runProgram("/sbin/install-mbr", {path}).status, 0);
        return path;
    }
    default: {
        const std::string path = bootCodeDisk(dir, c.systemId, c.code);
        std::string image = readFile(path);
        if (c.disk == DiskKind::altmbr)
            image[439] = 1;
        if (c.disk == DiskKind::grubCore)  // boot.img reads its core image from sector 1
            image.replace(512, 512, readFile(codeDir + "/next_stage_code.bin").append(512, '\0').substr(0, 512));
        writeFile(path, image);
        return path;
    }
    }
}

BootRuleReport measure(const std::string& path)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    uint8_t sector[512] = {};
    EXPECT_EQ(pread(fd, sector, sizeof sector, 0), 512);
    const BootTrace plain = traceBootCode(fd, sector);
    const BootRuleReport report = measureBootRule(fd, sector, plain);
    close(fd);
    return report;
}

std::string trialsOf(const BootRuleReport& report)
{
    std::string all;
    for (int i = 0; i < report.entryCount; ++i) {
        char line[300];
        describeEntryTrial(report.entries[i], line, sizeof line);
        all += std::string(line) + "\n";
    }
    return all;
}

const RuleCase ruleCases[] = {
    // One of our own codes per rule.
    {"exactly80", DiskKind::twoEntries, codeDir + "/exact80_mbr.bin", 0, BootRule::exactly80, nullptr},
    {"signedByte", DiskKind::twoEntries, codeDir + "/signed_mbr.bin", 0, BootRule::bit7, nullptr},
    {"nonZero", DiskKind::twoEntries, codeDir + "/rule_non_zero.bin", 0, BootRule::nonZero, nullptr},
    {"ignores", DiskKind::twoEntries, codeDir + "/rule_ignores.bin", 0, BootRule::ignoresIndicator, nullptr},
    {"nextStage", DiskKind::twoEntries, codeDir + "/next_stage.bin", 0, BootRule::nextStage, nullptr},
    {"givesUp", DiskKind::twoEntries, codeDir + "/give_up.bin", 0, BootRule::startsNothing, nullptr},
    {"only81h", DiskKind::twoEntries, codeDir + "/rule_only_81h.bin", 0, BootRule::noneOfThese, nullptr},
    {"unserved", DiskKind::twoEntries, codeDir + "/unserved.bin", 0, BootRule::undecided, nullptr},
    // Every boot code Debian ships.
    {"syslinuxMbr", DiskKind::oneEntry, syslinux + "mbr.bin", 0x07, BootRule::bit7, "syslinux mbr.bin"},
    {"syslinuxMbrC", DiskKind::oneEntry, syslinux + "extra/mbr_c.bin", 0x83, BootRule::bit7, "syslinux mbr_c.bin"},
    {"syslinuxMbrF", DiskKind::oneEntry, syslinux + "extra/mbr_f.bin", 0x07, BootRule::bit7, "syslinux mbr_f.bin"},
    {"syslinuxAltmbr", DiskKind::altmbr, syslinux + "altmbr.bin", 0x07, BootRule::ignoresIndicator,
     "syslinux altmbr.bin"},
    {"syslinuxAltmbrC", DiskKind::altmbr, syslinux + "extra/altmbr_c.bin", 0x83, BootRule::ignoresIndicator,
     "syslinux altmbr_c.bin"},
    {"syslinuxAltmbrF", DiskKind::altmbr, syslinux + "extra/altmbr_f.bin", 0x07, BootRule::ignoresIndicator,
     "syslinux altmbr_f.bin"},
    {"syslinuxGptmbr", DiskKind::guid, syslinux + "gptmbr.bin", 0, BootRule::ignoresIndicator, "syslinux gptmbr.bin"},
    {"syslinuxGptmbrC", DiskKind::guid, syslinux + "extra/gptmbr_c.bin", 0, BootRule::ignoresIndicator,
     "syslinux gptmbr_c.bin"},
    {"syslinuxGptmbrF", DiskKind::guid, syslinux + "extra/gptmbr_f.bin", 0, BootRule::ignoresIndicator,
     "syslinux gptmbr_f.bin"},
    {"isohdpfx", DiskKind::oneEntry, isolinux + "isohdpfx.bin", 0x83, BootRule::startsNothing, "isolinux isohdpfx.bin"},
    {"isohdppx", DiskKind::oneEntry, isolinux + "isohdppx.bin", 0x83, BootRule::startsNothing, "isolinux isohdppx.bin"},
    {"isohdpfxC", DiskKind::oneEntry, isolinux + "extra/isohdpfx_c.bin", 0x07, BootRule::startsNothing,
     "isolinux isohdpfx_c.bin"},
    {"isohdpfxF", DiskKind::oneEntry, isolinux + "extra/isohdpfx_f.bin", 0x07, BootRule::startsNothing,
     "isolinux isohdpfx_f.bin"},
    {"isohdppxC", DiskKind::oneEntry, isolinux + "extra/isohdppx_c.bin", 0x07, BootRule::startsNothing,
     "isolinux isohdppx_c.bin"},
    {"isohdppxF", DiskKind::oneEntry, isolinux + "extra/isohdppx_f.bin", 0x07, BootRule::startsNothing,
     "isolinux isohdppx_f.bin"},
    {"installMbr", DiskKind::installMbr, "", 0x83, BootRule::nonZero, "install-mbr (mbr package)"},
    {"grubBootImg", DiskKind::grubCore, grubDir + "boot.img", 0x83, BootRule::nextStage, "GRUB 2 boot.img"},
    {"grubBootHybridImg", DiskKind::grubCore, grubDir + "boot_hybrid.img", 0x07, BootRule::nextStage,
     "GRUB 2 boot_hybrid.img"},
    {"zeros", DiskKind::oneEntry, "", 0x07, BootRule::startsNothing, "all zeros (no boot code)"},
};

class MeasuredRule : public testing::TestWithParam<RuleCase> {};

TEST_P(MeasuredRule, IsTheCodesOwnAndNamesIt)
{
    const RuleCase& c = GetParam();
    TempDir dir;
    const std::string path = makeDisk(dir, c);
    const std::string before = readFile(path);
    const BootRuleReport report = measure(path);
    EXPECT_EQ(bootRuleName(report.rule), std::string(bootRuleName(c.rule))) << trialsOf(report);
    if (c.knownAs) {
        ASSERT_NE(report.knownCode, nullptr);
        EXPECT_STREQ(report.knownCode->name, c.knownAs);
        EXPECT_TRUE(report.knownCodeAgrees);
    } else {
        EXPECT_EQ(report.knownCode, nullptr) << report.knownCode->name;
    }
    EXPECT_EQ(readFile(path), before) << "measuring never writes the disk";
}

INSTANTIATE_TEST_SUITE_P(Rule, MeasuredRule, testing::ValuesIn(ruleCases),
                         [](const testing::TestParamInfo<RuleCase>& param) { return param.param.name; });

// Each used entry gets the seven values; the value an entry holds already is
// the sector itself, and an entry that never starts while another partition
// does is not counted against the rule.
TEST(Rule, EveryUsedEntryGetsEveryValueAndTheLinesSayWhatEachDid)
{
    TempDir dir;
    const BootRuleReport report = measure(twoEntryDisk(dir, codeDir + "/rule_non_zero.bin"));
    ASSERT_EQ(report.entryCount, 2);
    EXPECT_EQ(trialsOf(report),
              "partition 1 (system id 06h): 00h stops, 01h boots, 7Fh boots, 80h boots, 81h boots, "
              "FFh boots, 06h boots\n"
              "partition 2 (system id 83h): 00h boots partition 1, 01h boots partition 1, 7Fh boots "
              "partition 1, 80h boots partition 1, 81h boots partition 1, FFh boots partition 1, 83h "
              "boots partition 1\n");
    char line[300];
    describeBootRule(report, line, sizeof line);
    EXPECT_STREQ(line, "boot code unknown: it takes any non-zero boot indicator as bootable");
}

// Outcomes as the trials give them, one letter per tried value in the order
// 00h 01h 7Fh 80h 81h FFh id: b boots the entry, o boots another, s stops,
// u undecided.
EntryTrial entryFrom(int number, const char* letters)
{
    EntryTrial entry = {};
    entry.number = number;
    entry.systemId = 0x83;
    for (int k = 0; k < triedPerEntry; ++k) {
        entry.tried[k].value = k < triedFixedCount ? triedIndicators[k] : 0x83;
        entry.tried[k].outcome = letters[k] == 'b'   ? TriedOutcome::startsIt
                                 : letters[k] == 'o' ? TriedOutcome::startsOther
                                 : letters[k] == 'u' ? TriedOutcome::undecided
                                                     : TriedOutcome::stops;
    }
    return entry;
}

struct ClassifyCase {
    const char* name;
    std::vector<const char*> entries;
    bool nextStage;
    BootRule rule;
};

TEST(Rule, OutcomesClassifyAsTheRuleTheyFit)
{
    const ClassifyCase cases[] = {
        {"exact", {"sssbsss"}, false, BootRule::exactly80},
        {"bit7", {"sssbbbb"}, false, BootRule::bit7},
        {"nonZero", {"sbbbbbb"}, false, BootRule::nonZero},
        {"ignores", {"bbbbbbb"}, false, BootRule::ignoresIndicator},
        {"nothing", {"sssssss", "sssssss"}, false, BootRule::startsNothing},
        {"odd", {"sssssbs"}, false, BootRule::noneOfThese},
        // The second entry never starts while the first does: it does not count.
        {"shadowed", {"sssbbbb", "ooossss"}, false, BootRule::bit7},
        {"onlyShadowed", {"ooooooo"}, false, BootRule::noneOfThese},
        {"entriesDisagree", {"sssbbbb", "sbbbbbb"}, false, BootRule::noneOfThese},
        {"nextStageFirst", {"bssbsss"}, true, BootRule::nextStage},
        {"undecided", {"sssbbbu"}, false, BootRule::undecided},
        {"noEntry", {}, false, BootRule::noEntry},
    };
    for (const ClassifyCase& c : cases) {
        EntryTrial entries[4];
        bool undecided = false;
        for (size_t i = 0; i < c.entries.size(); ++i) {
            entries[i] = entryFrom((int)i + 1, c.entries[i]);
            undecided = undecided || strchr(c.entries[i], 'u') != nullptr;
        }
        EXPECT_STREQ(bootRuleName(classifyBootRule(entries, (int)c.entries.size(), c.nextStage, undecided)),
                     bootRuleName(c.rule))
            << c.name;
    }
}

// The entry's own system id is tried as mbrinval writes it: swapped with 80h.
TEST(Rule, TheSystemIdIsTriedInTheInvalidatedLayout)
{
    uint8_t sector[512] = {};
    sector[446] = 0x80;
    sector[450] = 0x83;
    uint8_t tried[512];
    makeTriedSector(sector, 0, 0x83, true, tried);
    EXPECT_EQ(tried[446], 0x83);
    EXPECT_EQ(tried[450], 0x80);
    makeTriedSector(sector, 0, 0x7F, false, tried);
    EXPECT_EQ(tried[446], 0x7F);
    EXPECT_EQ(tried[450], 0x83);
    EXPECT_EQ(memcmp(tried + 451, sector + 451, 512 - 451), 0);
}

TEST(Rule, TheWarningNamesTheBitOrTheZero)
{
    BootRuleReport report = {};
    char text[300];
    report.rule = BootRule::bit7;
    explainStillStarts(report, 0x83, text, sizeof text);
    EXPECT_STREQ(text, "it tests only bit 7 of the boot indicator, and system id 83h has it set");
    report.rule = BootRule::nonZero;
    explainStillStarts(report, 0x07, text, sizeof text);
    EXPECT_STREQ(text, "it takes any non-zero boot indicator as bootable, and system id 07h is not zero");
    report.rule = BootRule::ignoresIndicator;
    explainStillStarts(report, 0x07, text, sizeof text);
    EXPECT_STREQ(text, "it ignores the boot indicator");
}

void expectSameTrace(const BootTrace& a, const BootTrace& b, const char* what)
{
    EXPECT_EQ(outcomeName(a.outcome), std::string(outcomeName(b.outcome))) << what;
    EXPECT_STREQ(a.how, b.how) << what;
    EXPECT_STREQ(a.screen, b.screen) << what;
    EXPECT_EQ(a.partition, b.partition) << what;
    EXPECT_EQ(a.hasNextStage, b.hasNextStage) << what;
    EXPECT_EQ(a.instructions, b.instructions) << what;
    EXPECT_EQ(a.work, b.work) << what;
}

// Several sectors in one child end as each would alone, in their order; the
// one that times a delay by the time-stamp counter and takes a number from
// RDRAND, twice in one child, alone, and after the others, alike.
TEST(Batch, EachSectorEndsAsItsOwnTraceWould)
{
    TempDir dir;
    const std::string path = twoEntryDisk(dir, codeDir + "/give_up.bin");
    const char* codes[] = {"tsc_delay", "give_up", "rule_non_zero", "next_stage", "halt", "rule_only_81h", "tsc_delay"};
    constexpr int count = sizeof codes / sizeof codes[0];
    uint8_t sectors[count][512];
    const std::string image = readFile(path);
    for (int i = 0; i < count; ++i) {
        memcpy(sectors[i], image.data(), 512);
        const std::string code = readFile(codeDir + "/" + codes[i] + ".bin");
        memcpy(sectors[i], code.data(), code.size() < 440 ? code.size() : 440);
    }
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    BootTrace batch[count];
    traceBootCodes(fd, sectors, count, batch, {runWorkBudget(), runWorkBudget(), false});
    for (int i = 0; i < count; ++i)
        expectSameTrace(batch[i], traceBootCode(fd, sectors[i]), codes[i]);
    expectSameTrace(batch[0], batch[count - 1], "the same sector first and last in one child");
    close(fd);
    EXPECT_EQ(outcomeName(batch[2].outcome), std::string("boots")) << "the cases differ";
    EXPECT_EQ(outcomeName(batch[1].outcome), std::string("stops"));
}

// A second partition with no boot sector never starts, whatever its boot
// indicator: it tells nothing of the rule, which the first decides.
TEST(Rule, AnEntryWithoutABootSectorDoesNotDecideTheRule)
{
    TempDir dir;
    const std::string path = bootCodeDisk(dir, 0x07, syslinux + "mbr.bin");
    std::string image = readFile(path);
    BootRecord sector;
    memcpy(&sector, image.data(), 512);
    const BootRecord second = sectorWith({{0x80, 1, 1, 0, 0x07, 15, 63, 15, 63, 1000},
                                          {0x00, 0, 1, 16, 0x83, 15, 63, 31, 1008, 1000}});
    memcpy(sector.bootInfo.partEntry, second.bootInfo.partEntry, sizeof sector.bootInfo.partEntry);
    memcpy(&image[0], &sector, 512);
    writeFile(path, image);
    const BootRuleReport report = measure(path);
    EXPECT_STREQ(bootRuleName(report.rule), "bit_7") << trialsOf(report);
    ASSERT_NE(report.knownCode, nullptr);
    EXPECT_TRUE(report.knownCodeAgrees);
    char line[300];
    describeBootRule(report, line, sizeof line);
    EXPECT_STREQ(line, "boot code syslinux mbr.bin: it tests only bit 7 of the boot indicator");
}

// Code that reads by cylinder, head and sector and, on the BIOS's geometry of
// a small disk, cannot reach its partition starts nothing: the line says why.
TEST(Rule, StartingNothingForWantOfReachByChsIsSaid)
{
    TempDir dir;
    // A table written for 255 heads: the partition at 2048 is head 32, which
    // the BIOS's 16 heads of this 4 MiB disk do not have.
    BootRecord sector = sectorWith({{0x80, 32, 33, 0, 0x06, 97, 33, 0, 2048, 4096}});
    const std::string code = readFile(codeDir + "/chs_mbr.bin");
    memcpy(&sector, code.data(), code.size() < 440 ? code.size() : 440);
    std::string image(8192 * 512, '\0');
    memcpy(&image[0], &sector, 512);
    image[2048 * 512] = '\xEB';
    image[2048 * 512 + 1] = '\xFE';
    image[2048 * 512 + 510] = '\x55';
    image[2048 * 512 + 511] = '\xAA';
    const std::string path = dir.path("disk.img");
    writeFile(path, image);
    const BootRuleReport report = measure(path);
    EXPECT_STREQ(bootRuleName(report.rule), "starts_nothing") << trialsOf(report);
    char line[400];
    describeBootRule(report, line, sizeof line);
    EXPECT_STREQ(line, "boot code unknown: it starts no partition whatever the boot indicator, as it reads by "
                       "cylinder, head and sector and on the BIOS's geometry 8/16/63 those reads do not reach the "
                       "partitions");
}

// A known code whose measured rule differs is named with both rules.
TEST(Rule, AKnownCodeThatActsOtherwiseSaysSo)
{
    TempDir dir;
    const std::string path = bootCodeDisk(dir, 0x83, syslinux + "gptmbr.bin");  // no GUID table
    const BootRuleReport report = measure(path);
    ASSERT_NE(report.knownCode, nullptr);
    EXPECT_FALSE(report.knownCodeAgrees);
    char line[300];
    describeBootRule(report, line, sizeof line);
    EXPECT_STREQ(line, "boot code syslinux gptmbr.bin, which ignores the boot indicator, but here it "
                       "starts no partition whatever the boot indicator");
}

// What the installing tools write into the code does not change its name.
TEST(KnownCodes, MaskedFieldsDoNotChangeTheName)
{
    std::string code = readFile(syslinux + "altmbr.bin");
    code.resize(512, '\0');
    code[439] = 3;
    const KnownBootCode* known = identifyBootCode(reinterpret_cast<const uint8_t*>(code.data()));
    ASSERT_NE(known, nullptr);
    EXPECT_STREQ(known->name, "syslinux altmbr.bin");

    code = readFile(grubDir + "boot.img");
    code[0x5C] = 0x22;  // another core image sector, boot drive and BPB
    code[0x64] = (char)0xFF;
    code[0x10] = 0x42;
    known = identifyBootCode(reinterpret_cast<const uint8_t*>(code.data()));
    ASSERT_NE(known, nullptr);
    EXPECT_STREQ(known->name, "GRUB 2 boot.img");

    code = readFile(grubDir + "boot_hybrid.img");
    code[432] = (char)0xCC;  // the core image's sector, as grub-mkrescue has xorriso write it
    code[433] = 0x15;
    known = identifyBootCode(reinterpret_cast<const uint8_t*>(code.data()));
    ASSERT_NE(known, nullptr);
    EXPECT_STREQ(known->name, "GRUB 2 boot_hybrid.img");

    code = readFile(isolinux + "isohdpfx.bin");
    code.resize(512, '\0');
    code[432] = (char)0x88;  // isolinux.bin's sector, as xorriso and isohybrid write it
    known = identifyBootCode(reinterpret_cast<const uint8_t*>(code.data()));
    ASSERT_NE(known, nullptr);
    EXPECT_STREQ(known->name, "isolinux isohdpfx.bin");

    code = readFile(syslinux + "mbr.bin");
    code.resize(512, '\0');
    code[100] ^= 1;  // the code itself changed
    EXPECT_EQ(identifyBootCode(reinterpret_cast<const uint8_t*>(code.data())), nullptr);
}

// Other systems' codes are known by their published signatures alone.
TEST(KnownCodes, PublishedSignaturesNameOtherSystems)
{
    struct Signature {
        std::vector<std::pair<int, std::vector<uint8_t>>> bytes;
        const char* name;
        BootRule rule;
    };
    const Signature signatures[] = {
        {{{0, {0x33, 0xC0, 0x8E, 0xD0, 0xBC, 0x00, 0x7C, 0xFB}}}, "Windows NT 5 MBR (2000, XP, 2003)", BootRule::bit7},
        {{{0, {0x33, 0xC0, 0x8E, 0xD0, 0xBC, 0x00, 0x7C, 0x8E}}, {0xF0, {0x43, 0x50}}},
         "Windows NT 6.1 and later MBR (7 to 11)", BootRule::bit7},
        {{{0, {0x33, 0xC0, 0x8E, 0xD0, 0xBC, 0x00, 0x7C, 0x8E}}, {0xF0, {0xFB, 0x54}}},
         "Windows NT 6.0 MBR (Vista)", BootRule::bit7},
        {{{0, {0xFA, 0x33, 0xC0, 0x8E, 0xD0, 0xBC, 0x00, 0x7C}}, {0x22, {0x80, 0x3C, 0x80, 0x74, 0x0E, 0x80, 0x3C, 0x00}}},
         "MS-DOS 3.30 to Windows 95A MBR", BootRule::exactly80},
        {{{0, {0xEB, 0x48}}}, "GRUB Legacy stage1", BootRule::nextStage},
        {{{0, {0xEB, 0x5E, 0x80}}}, "GRUB4DOS MBR", BootRule::nextStage},
    };
    for (const Signature& signature : signatures) {
        uint8_t sector[512];
        memset(sector, 0x90, sizeof sector);
        for (const auto& [offset, bytes] : signature.bytes)
            memcpy(sector + offset, bytes.data(), bytes.size());
        const KnownBootCode* known = identifyBootCode(sector);
        ASSERT_NE(known, nullptr) << signature.name;
        EXPECT_STREQ(known->name, signature.name);
        EXPECT_EQ(known->rule, signature.rule) << signature.name;
        sector[signature.bytes.back().first] ^= 0xFF;
        EXPECT_EQ(identifyBootCode(sector), nullptr) << signature.name << " without its signature";
    }
}

}  // namespace
