#pragma once

#include "job/FramePort.h"
#include "job/PageEnd.h"
#include "model/Page.h"

#include <optional>

namespace vantrel {

// Pages that come to the queue from elsewhere, one at a time: a station of a cutting room takes
// them from the room when its own list has none to start (room/RoomFeed.h).
//
// The queue holds at most one fed page. It starts before every other page, is never saved with the
// queue (after a stop the room, not the saved queue, knows what became of it), and leaves the list
// at its end, whatever the end, since each start of it is a claim of its own. The feed is told of
// its start and its end in place of PageQueueOptions::pageEnded, and of its removal by the operator.
//
// Every call is made on the user-interface thread, and none may wait for the feed's work: Next
// answers with what is in hand and asks for more.
class PageFeed {
public:
    virtual ~PageFeed() = default;

    // The page to start, when the list has none; nullopt when none is in hand yet (the feed may
    // then ask for one, for a later call).
    virtual std::optional<COnePage> Next(StartRequest request) = 0;
    // The fed page is marked as being worked and goes to the machine.
    virtual void Started(const COnePage& page) = 0;
    // The fed page ended: carried out, failed, cancelled, interrupted or refused by the check
    // against the table. It leaves the list after this call.
    virtual void Ended(const PageEnd& end) = 0;
    // The operator removed the fed page from the list before it was started.
    virtual void Removed() = 0;
};

} // namespace vantrel
