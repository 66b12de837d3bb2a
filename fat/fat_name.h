// Names in a FAT directory as UEFI firmware reads and compares them: long
// names in UTF-16, 8.3 names with their case flags, and a comparison that
// ignores case as the firmware's English collation does.
#ifndef MBRTOOLS_FAT_NAME_H
#define MBRTOOLS_FAT_NAME_H

#include <stdint.h>

#include <string>

using FatString = std::u16string;

// The checksum of an 8.3 name that each of its long-name pieces carries.
uint8_t shortNameChecksum(const uint8_t name[11]);

// The name an entry has when it has no long name: the base, then "." and the
// extension when there is one, each without its blanks and in lower case
// when the entry's case flags say so.
FatString shortNameText(const uint8_t name[11], uint8_t caseFlags);

// Upper case as the firmware's collation makes it: a to z and the Latin-1
// letters; every other character as it is.
char16_t firmwareUpperCase(char16_t c);

bool sameNameIgnoringCase(const FatString& a, const FatString& b);

// The 11 bytes of the 8.3 entry that a name stands for, when it can stand
// for one (at most 8 and 3 characters that 8.3 names allow, one dot): a
// directory entry whose 8.3 name holds them matches the name whatever its
// long name says.
bool shortNameKey(const FatString& name, uint8_t key[11]);

FatString fatString(const char* ascii);

// The name in UTF-8 for a message, each character that could forge or hide
// text on a terminal (controls, bidirectional controls, a lone surrogate) as
// "?".
std::string displayName(const FatString& name);

#endif
