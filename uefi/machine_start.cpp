// The firmware's own record of where it started this machine from.
#include "machine_start.h"

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "bootio.h"
#include "le.h"

namespace {

// Finds out whether the running machine was started by UEFI, and whether from the given disk, by
// reading EFI variables below sysRoot. machineStart first takes the partition GUID that a loader
// recorded; without a readable one it goes from BootCurrent to that boot entry and searches its
// device path for a hard-disk node. Either way the result is compared with the disk's GUID
// partitions or, for a boot record's disk, with its disk id.
const char globalVariables[] = "8be4df61-93ca-11d2-aa0d-00e098032b8c";
const char loaderVariables[] = "4a67b082-0a4c-41cf-b6c7-440b29bb8c4f";

// An EFI variable's value without its four bytes of attributes; empty when
// there is none. A boot entry is far smaller than the bound.
std::vector<uint8_t> readVariable(const char* sysRoot, const char* name, const char* vendor)
{
    char path[4096];
    snprintf(path, sizeof path, "%s/firmware/efi/efivars/%s-%s", sysRoot, name, vendor);
    std::vector<uint8_t> value;
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return value;
    uint8_t bytes[8192];
    size_t have = 0;
    for (;;) {
        // A read may return less than was asked for, so the parts are joined until the file ends,
        // an error comes or the buffer is full. An error keeps the bytes already read.
        const ssize_t got = read(fd, bytes + have, sizeof bytes - have);
        if (got <= 0)
            break;
        have += (size_t)got;
        if (have == sizeof bytes)
            break;
    }
    close(fd);
    // A file of four bytes or fewer holds no value, and gives the same empty result as a missing
    // one.
    if (have > 4)
        value.assign(bytes + 4, bytes + have);
    return value;
}

// Takes a whole UTF-16 unit, so a character above 00FFh cannot pass for a digit by its low byte.
int hexDigit(uint16_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A GUID written out in UTF-16 ("1B4E28BA-2FA1-11D2-883F-0016D3CCA427") as
// its 16 bytes on disk: the first three groups little-endian.
bool guidFromText(const std::vector<uint8_t>& text, uint8_t guid[16])
{
    // order[k] is the place on disk of the k-th byte as written. "1B4E28BA" is read as 1B 4E 28 BA
    // and stored as BA 28 4E 1B.
    static const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    // 36 characters of two bytes each; whatever follows, such as a closing NUL, is ignored.
    if (text.size() < 72)
        return false;
    uint8_t bytes[16];
    int digits = 0;
    for (size_t k = 0; k < 36; ++k) {
        const uint16_t c = le16(&text[2 * k]);
        if (k == 8 || k == 13 || k == 18 || k == 23) {
            if (c != '-')
                return false;
            continue;
        }
        const int value = hexDigit(c);
        if (value < 0)
            return false;
        // digits counts hex digits without the dashes. An even one sets the high half and clears
        // the low half, which the next one fills in; the 32 digits thus set all 16 bytes.
        if (digits % 2 == 0)
            bytes[digits / 2] = (uint8_t)(value << 4);
        else
            bytes[digits / 2] = (uint8_t)(bytes[digits / 2] | value);
        ++digits;
    }
    for (int k = 0; k < 16; ++k)
        guid[order[k]] = bytes[k];
    return true;
}

bool guidPartitionNamed(const FirmwareDisk& disk, const uint8_t guid[16], MachineStart& start)
{
    for (const GuidPartition& partition : disk.guidPartitions)
        if (memcmp(partition.uniqueGuid, guid, 16) == 0) {
            snprintf(start.partition, sizeof start.partition, "GUID partition %d", partition.number);
            return true;
        }
    return false;
}

// A device path's hard-disk node (media type 4, subtype 1): the partition's
// number, then at byte 24 its signature and at byte 41 the signature's kind.
enum : unsigned {
    hardDiskNodeBytes = 42,
    hardDiskNumber = 4,
    hardDiskSignature = 24,
    hardDiskSignatureKind = 41,
    signatureMbr = 1,
    signatureGuid = 2,
};

bool bootEntryNamesDisk(const std::vector<uint8_t>& option, const FirmwareDisk& disk, const uint8_t sector0[512],
                        MachineStart& start)
{
    // Attributes (4 bytes), the path's length (2), a description ended by
    // a UTF-16 NUL, then the path.
    if (option.size() < 6)
        return false;
    const size_t pathBytes = le16(&option[4]);
    size_t at = 6;
    while (at + 1 < option.size() && le16(&option[at]) != 0)
        at += 2;
    // Steps over the NUL. If the description never ends, at now lies at or past the end of option,
    // so the loop below does not run.
    at += 2;
    // The stated path length comes from the variable, so it is cut to the bytes that are there.
    const size_t end = at + pathBytes < option.size() ? at + pathBytes : option.size();
    while (at + 4 <= end) {
        const uint8_t type = option[at], subtype = option[at + 1];
        const size_t length = le16(&option[at + 2]);
        // A length below 4 could not cover the node's own header, and 0 would keep the loop in
        // place for ever. Type 7Fh ends the path.
        if (length < 4 || type == 0x7F || at + length > end)
            return false;
        if (type == 4 && subtype == 1 && length >= hardDiskNodeBytes) {
            const uint8_t* node = &option[at];
            // The first hard-disk node decides: both kinds of signature return from here, and
            // later nodes are not looked at.
            if (node[hardDiskSignatureKind] == signatureGuid)
                return guidPartitionNamed(disk, node + hardDiskSignature, start);
            const uint32_t signature = le32(node + hardDiskSignature);
            const uint32_t number = le32(node + hardDiskNumber);
            // A signature of 0 is refused, as it would match any disk whose id is 0. The number
            // must be one of the boot record's four entries.
            if (node[hardDiskSignatureKind] == signatureMbr && signature != 0 && signature == diskIdOf(sector0) &&
                number >= 1 && number <= 4) {
                snprintf(start.partition, sizeof start.partition, "partition %u", (unsigned)number);
                return true;
            }
            return false;
        }
        at += length;
    }
    return false;
}

}  // namespace

MachineStart machineStart(const char* sysRoot, const FirmwareDisk& disk, const uint8_t sector0[512])
{
    MachineStart start;
    char path[4096];
    snprintf(path, sizeof path, "%s/firmware/efi", sysRoot);
    struct stat status;
    start.byUefi = stat(path, &status) == 0 && S_ISDIR(status.st_mode);
    if (!start.byUefi)
        return start;
    uint8_t guid[16];
    const std::vector<uint8_t> loaderPartition = readVariable(sysRoot, "LoaderDevicePartUUID", loaderVariables);
    // A readable GUID is final: if it matches no partition of this disk, BootCurrent is not
    // consulted.
    if (guidFromText(loaderPartition, guid)) {
        start.fromThisDisk = guidPartitionNamed(disk, guid, start);
        return start;
    }
    const std::vector<uint8_t> current = readVariable(sysRoot, "BootCurrent", globalVariables);
    if (current.size() != 2)
        return start;
    char name[16];
    // The number is written as four capital hex digits: the bytes 0A 00 give "Boot000A". If that
    // variable is missing, the empty value is refused by the length check in bootEntryNamesDisk.
    snprintf(name, sizeof name, "Boot%04X", (unsigned)le16(current.data()));
    start.fromThisDisk = bootEntryNamesDisk(readVariable(sysRoot, name, globalVariables), disk, sector0, start);
    return start;
}
