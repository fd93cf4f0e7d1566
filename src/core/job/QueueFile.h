#pragma once

#include "model/Page.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The saved page queue: every page of the list with its copies, its mark, where its last start
// stopped, the claimed file it came from and its source, and the claimed files the queue still
// holds. Layout beside the reader in
// QueueFile.cpp.
namespace vantrel {

// No real queue comes near this; a larger file is not read into memory.
inline constexpr uint64_t kMaxQueueFileBytes = uint64_t{1} << 30;

struct SavedQueue {
    // Every claimed file the queue holds: those its pages came from, and those whose pages have
    // all left the queue but which are not removed yet.
    std::vector<ClaimedFile> claims;
    // In queue order, each with m_nCopies, m_queue.mark and .claim and m_source as saved (ids are
    // not saved: a run numbers its pages afresh).
    std::vector<COnePage> pages;
};

struct QueueReadResult {
    bool ok = true;
    std::string error; // what is damaged, and at which byte
};

// One page as the saved queue holds it: what changes while it is worked, and its geometry (box
// and curves) as bytes, which change only when the page is edited. A saver keeps the geometry
// bytes of each page, so that saving a list of large pages after every start and every end costs
// no more than copying them.
struct QueueEntry {
    std::string name;
    int pageNo = 0;
    int copies = 0;
    PageResult mark;
    ClaimedFile claim;
    PageSource source;
    std::optional<StopPoint> stop;
    std::shared_ptr<const std::string> geometry; // PageGeometry of the page
};

// The geometry part of a page's record: its box and curves.
std::string PageGeometry(const COnePage& page);
// Reads what PageGeometry wrote into the page's box and curves, leaving the rest of the page as it
// is. On failure the page is left alone and the error says where the damage is. The same bounds
// as ReadQueue.
QueueReadResult ReadPageGeometry(std::span<const uint8_t> bytes, COnePage& page);
// The entry of a page; its geometry made now unless given.
QueueEntry EntryOf(const COnePage& page, std::shared_ptr<const std::string> geometry = nullptr);

// The bytes of the saved queue for these pages; `released` are claimed files no page refers to
// any more that are still to be removed.
std::string WriteQueue(const std::vector<QueueEntry>& entries, const std::vector<ClaimedFile>& released);
std::string WriteQueue(const std::vector<COnePage>& pages, const std::vector<ClaimedFile>& released);

// Reads a saved queue. On failure `queue` is left empty and the error says where the damage is;
// a damaged file never yields part of a page.
QueueReadResult ReadQueue(std::span<const uint8_t> bytes, SavedQueue& queue);

} // namespace vantrel
