// Where the parts of the emulated PC record that the trace has ended: the
// first end recorded is the one, and it stops the processor.
#ifndef MBRTOOLS_TRACE_VERDICT_ENDING_H
#define MBRTOOLS_TRACE_VERDICT_ENDING_H

#include "cpu/processor.h"
#include "verdict/result.h"

class TraceEnding {
public:
    explicit TraceEnding(Processor& cpu) : cpu_(cpu) {}
    void end(TraceEnd end, const TraceEndDetail& detail = TraceEndDetail())
    {
        if (ended_)
            return;
        ended_ = true;
        end_ = end;
        detail_ = detail;
        cpu_.stop();
    }
    bool ended() const { return ended_; }
    TraceEnd which() const { return end_; }
    const TraceEndDetail& detail() const { return detail_; }

private:
    Processor& cpu_;
    bool ended_ = false;
    TraceEnd end_ = TraceEnd::emulatorFailed;
    TraceEndDetail detail_ = TraceEndDetail();
};

#endif
