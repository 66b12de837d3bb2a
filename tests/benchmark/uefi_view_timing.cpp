// Times the UEFI view of disk images in the process, as mbrtrace makes it
// after its trace: the mean of many views of each image (its sectors in the
// page cache after the first), and the sectors each view reads. Not a test:
// it prints figures, for scripts/benchmark.
// Usage: uefi_view_timing IMAGE...
#include <fcntl.h>
#include <stdio.h>
#include <time.h>
#include <unistd.h>

#include "uefi_view.h"
#include "uefi_words.h"

namespace {

double secondsNow()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

}  // namespace

int main(int argc, char** argv)
{
    enum { runs = 500 };
    for (int k = 1; k < argc; ++k) {
        const int fd = open(argv[k], O_RDONLY | O_CLOEXEC);
        uint8_t sector0[512];
        if (fd < 0 || pread(fd, sector0, sizeof sector0, 0) != (ssize_t)sizeof sector0) {
            fprintf(stderr, "uefi_view_timing: cannot read %s\n", argv[k]);
            return 1;
        }
        const uint64_t bytes = (uint64_t)lseek(fd, 0, SEEK_END);
        const double first = secondsNow();
        UefiView view = viewUnderUefi(fd, sector0, bytes);
        const double once = secondsNow() - first;
        const double start = secondsNow();
        for (int run = 0; run < runs; ++run)
            view = viewUnderUefi(fd, sector0, bytes);
        const double each = (secondsNow() - start) / runs;
        char words[8192];
        describeUefiView(view, words, sizeof words);
        printf("%s: %.3f ms a view (the first %.3f ms), %u sectors read from %u places: %s\n", argv[k], each * 1e3,
               once * 1e3, (unsigned)view.sectorsRead, (unsigned)view.jumps, uefiEndName(view.end));
        close(fd);
    }
    return 0;
}
