// Whether this machine was started by UEFI from the disk in hand, on
// made-up sysfs trees: the firmware's folder, LoaderDevicePartUUID, and the
// boot entry that BootCurrent names.
#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>

#include "case_names.h"
#include "machine_start.h"
#include "process.h"
#include "sector.h"

namespace {

// Variable files are named as the variable's name, a hyphen and the vendor's GUID. This one goes
// with BootCurrent and the Boot#### entries, the next with LoaderDevicePartUUID.
const char globalVendor[] = "8be4df61-93ca-11d2-aa0d-00e098032b8c";
const char loaderVendor[] = "4a67b082-0a4c-41cf-b6c7-440b29bb8c4f";

// GUID partition 1's unique GUID as sfdisk would print it, and on disk.
const char partitionGuidText[] = "0FC63DAF-8483-4772-8E79-3D8477DE4709";
// The first three groups of a GUID are stored little-endian and the last eight bytes in the order
// written: 0FC63DAF becomes AF 3D C6 0F, 8483 becomes 83 84, and 8E79 stays 8E 79.
const uint8_t partitionGuid[16] = {0xAF, 0x3D, 0xC6, 0x0F, 0x83, 0x84, 0x72, 0x47,
                                   0x8E, 0x79, 0x3D, 0x84, 0x77, 0xDE, 0x47, 0x09};
// Copied by memcpy into both the boot record and mbrNode, so the two hold the same bytes.
const uint32_t diskSignature = 0x12345678;

// Sectors 2048 to 10239 are 8192 sectors, the same range as the boot record entry in the test
// below. Only the kind of node in the boot entry then decides whether the answer is "GUID
// partition 1" or "partition 1".
FirmwareDisk guidDisk()
{
    FirmwareDisk disk;
    GuidPartition partition = {1, 2048, 10239, {}, true};
    memcpy(partition.uniqueGuid, partitionGuid, 16);
    disk.guidPartitions.push_back(partition);
    return disk;
}

// Puts a zero byte after each character, which is correct UTF-16LE for ASCII text only, and ends
// with a two-byte terminator.
std::string utf16(const std::string& text)
{
    std::string bytes;
    for (char c : text) {
        bytes += c;
        bytes += '\0';
    }
    return bytes + std::string(2, '\0');
}

// An efivars file starts with four bytes of attributes before the value. The length is given
// because the literal contains zero bytes and would otherwise end at the first one.
const std::string attributes("\x07\0\0\0", 4);

// Lays out a 42-byte hard disk device path node. The signature is 16 bytes for kind 2 and 4 bytes
// for kind 1, with the rest left zero. Bytes 8 to 23, the partition's start and size, also stay
// zero, and the cases still expect a match without them.
std::string hardDiskNode(uint32_t number, const std::string& signature, uint8_t kind)
{
    std::string node(42, '\0');
    node[0] = 4;  // media
    node[1] = 1;  // hard disk
    node[2] = 42;
    memcpy(&node[4], &number, 4);
    memcpy(&node[24], signature.data(), signature.size());
    node[40] = kind == 2 ? 2 : 1;  // GPT or MBR
    node[41] = (char)kind;
    return node;
}

// A load option: attributes, the path's length, a description, the path.
std::string loadOption(const std::string& path)
{
    std::string option("\x01\0\0\0", 4);
    // The length covers the path alone. With the description "debian" taking 14 bytes, the path
    // starts at offset 4 + 2 + 14 = 20.
    const uint16_t length = (uint16_t)path.size();
    option += std::string(reinterpret_cast<const char*>(&length), 2);
    return option + utf16("debian") + path;
}

// A node that is not a disk, so the search has to step over it by its length of 6 to reach the
// node behind it.
const std::string pciNode("\x01\x01\x06\0\0\x1F", 6);
const std::string endNode("\x7F\xFF\x04\0", 4);
// startCases copies these node strings when it is initialised, in order of definition, so they
// must stay above it.
const std::string gptNode = hardDiskNode(1, std::string(reinterpret_cast<const char*>(partitionGuid), 16), 2);
const std::string mbrNode = hardDiskNode(1, std::string(reinterpret_cast<const char*>(&diskSignature), 4), 1);

struct StartCase {
    const char* what;
    bool efiFolder;
    std::vector<std::pair<std::string, std::string>> variables;  // name, value after the attributes
    bool fromThisDisk;
    const char* partition;
};

// BootCurrent 0Ah selects Boot000A, a number in four upper-case hex digits. When the loader's
// variable names another disk, it outweighs a matching boot entry. The cut option keeps 40 of its
// 68 bytes: 20 before the path, the 6-byte PCI node and 14 of the 42-byte disk node. A node of
// length zero gives no way forward, so the good node behind it must not count.
const StartCase startCases[] = {
    {"started by a BIOS", false, {}, false, ""},
    {"UEFI with no variables to go by", true, {}, false, ""},
    {"the loader's partition is on this disk", true,
     {{std::string("LoaderDevicePartUUID-") + loaderVendor, utf16(partitionGuidText)}}, true, "GUID partition 1"},
    {"the loader's partition in lower case", true,
     {{std::string("LoaderDevicePartUUID-") + loaderVendor, utf16("0fc63daf-8483-4772-8e79-3d8477de4709")}}, true,
     "GUID partition 1"},
    {"the loader's partition is elsewhere, whatever the boot entry", true,
     {{std::string("LoaderDevicePartUUID-") + loaderVendor, utf16("11111111-2222-3333-4444-555555555555")},
      {std::string("BootCurrent-") + globalVendor, std::string("\x03\0", 2)},
      {std::string("Boot0003-") + globalVendor, loadOption(pciNode + gptNode + endNode)}},
     false, ""},
    {"the boot entry names a GUID partition of this disk", true,
     {{std::string("BootCurrent-") + globalVendor, std::string("\x03\0", 2)},
      {std::string("Boot0003-") + globalVendor, loadOption(pciNode + gptNode + endNode)}},
     true, "GUID partition 1"},
    {"the boot entry names this disk's boot record", true,
     {{std::string("BootCurrent-") + globalVendor, std::string("\x0A\0", 2)},
      {std::string("Boot000A-") + globalVendor, loadOption(mbrNode + endNode)}},
     true, "partition 1"},
    {"the boot entry names the whole disk only", true,
     {{std::string("BootCurrent-") + globalVendor, std::string("\x03\0", 2)},
      {std::string("Boot0003-") + globalVendor, loadOption(pciNode + endNode)}},
     false, ""},
    {"the boot entry's path is cut short", true,
     {{std::string("BootCurrent-") + globalVendor, std::string("\x03\0", 2)},
      {std::string("Boot0003-") + globalVendor, loadOption(pciNode + gptNode).substr(0, 40)}},
     false, ""},
    {"a node of length zero", true,
     {{std::string("BootCurrent-") + globalVendor, std::string("\x03\0", 2)},
      {std::string("Boot0003-") + globalVendor, loadOption(std::string("\x04\x01\0\0", 4) + gptNode)}},
     false, ""},
};

class MachineStartOn : public testing::TestWithParam<StartCase> {};

TEST_P(MachineStartOn, AMadeUpSysfs)
{
    const StartCase& c = GetParam();
    TempDir sys;
    // mkdir makes one level at a time, so parents come first. A case without the folder must list
    // no variables, as there would be nowhere to write them.
    if (c.efiFolder) {
        ASSERT_EQ(mkdir(sys.path("firmware").c_str(), 0755), 0);
        ASSERT_EQ(mkdir(sys.path("firmware/efi").c_str(), 0755), 0);
        ASSERT_EQ(mkdir(sys.path("firmware/efi/efivars").c_str(), 0755), 0);
    }
    for (const auto& variable : c.variables)
        writeFile(sys.path("firmware/efi/efivars/" + variable.first), attributes + variable.second);
    BootRecord sector = sectorWith({{0x80, 0, 1, 0, 0x83, 0, 1, 0, 2048, 8192}});
    memcpy(reinterpret_cast<uint8_t*>(&sector) + diskIdOffset, &diskSignature, 4);
    // The GUID partitions and the boot record are passed in all cases, including those that expect
    // no match.
    const MachineStart start = machineStart(sys.path().c_str(), guidDisk(), reinterpret_cast<const uint8_t*>(&sector));
    // The folder alone decides this, even when no variable can be read.
    EXPECT_EQ(start.byUefi, c.efiFolder);
    EXPECT_EQ(start.fromThisDisk, c.fromThisDisk);
    EXPECT_STREQ(start.partition, c.partition);
}

INSTANTIATE_TEST_SUITE_P(Uefi, MachineStartOn, testing::ValuesIn(startCases), NamedByWhat());

}  // namespace
