// JSON strings on standard output, for the programs' --json forms.
#ifndef MBRTOOLS_JSON_STRING_H
#define MBRTOOLS_JSON_STRING_H

// Prints text as a quoted JSON string: quotes, backslashes and control
// characters escaped, and each piece that is not a whole UTF-8 character (as
// RFC 3629 defines it) as the replacement character.
void putJsonString(const char* text);

// A system id as the string sfdisk --json gives a type: "83", "6", "ee"
// (hexadecimal, lower case, without leading zeros), quotes included.
void putHexId(unsigned systemId);

#endif
