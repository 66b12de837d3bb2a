// JSON strings on standard output, for the programs' --json forms.
#ifndef MBRTOOLS_JSON_STRING_H
#define MBRTOOLS_JSON_STRING_H

// Prints text as a quoted JSON string: quotes, backslashes and control
// characters escaped, and any byte that does not start a whole UTF-8
// character as the replacement character.
void putJsonString(const char* text);

#endif
