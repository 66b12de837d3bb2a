// The JSON object of a run that failed before it had anything else to
// report, so that a script reading standard output always gets one object.
#ifndef MBRTOOLS_JSON_FAILURE_H
#define MBRTOOLS_JSON_FAILURE_H

// {"disk": ..., "reason": ..., "status": N} and a line feed; the disk null
// when none was chosen, the reason as said on standard error.
void printJsonFailure(const char* disk, const char* reason, int status);

#endif
