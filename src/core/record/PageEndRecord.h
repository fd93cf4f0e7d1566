#pragma once

#include "job/PageEnd.h"
#include "record/PageRecord.h"

#include <cstdint>
#include <string>

namespace vantrel {

// The record of one start as the page queue tells its end: lengths by tool and blocks from the
// points sent, the file from the page's source.
PageRecord RecordOfPageEnd(const PageEnd& end, std::string link);

class Recorder;

// The one way a start's end reaches the record, for the window and the command line alike.
void RecordPageEnd(Recorder& recorder, const PageEnd& end, std::string link);

// A dropped file has left the queue (PageQueueOptions::fileLeft): its result file is written from
// what the record holds of it. Nothing for a file whose source is unknown.
void RecordFileLeft(Recorder& recorder, const ClaimedFile& claim, const PageSource& source);

} // namespace vantrel
