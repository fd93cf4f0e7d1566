#pragma once

#include "link/PointRecord.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace vantrel {

class CMyCommu;
class LinkState;

// The machine needs this long after each block announcement, and after the end mark, before it
// takes the next transfer.
inline constexpr std::chrono::milliseconds kBlockAnnouncePause{80};
// Immediate retries of a failed announcement while the machine stays ready, and resends of a
// block the machine did not take, each counted in a row.
inline constexpr int kMaxRetriesInRow = 50;
// Announcements are retried for no longer than this after the first of them failed: the state
// stays "ready" when the machine stops answering, and fifty reply time-outs would hold the page
// for minutes.
inline constexpr std::chrono::milliseconds kAnnounceRetryPeriod{3000};

struct PageSendOptions {
    std::chrono::milliseconds announcePause = kBlockAnnouncePause;
    // Asked before every exchange of a transfer; true gives the transfer up (it fails) so that a
    // program that is closing does not wait for a long page to finish.
    std::function<bool()> stopRequested{};
    // Told after each block the machine took, with the blocks taken so far and the page's count;
    // on the sending thread, so it must return at once.
    std::function<void(int sent, int blocks)> blockSent{};
};

// Moves one page to the machine:
//
//   for each block i: BlockIndex i, pause, SendBlock i
//       a failed BlockIndex is tried again at once while the machine reports ready (2), else the
//       transfer fails; a block the machine did not take, or that found the connection gone, is
//       announced again (a lost connection is made anew by the announcement) and sent again
//   BlockIndex B (the block count) marks the end, pause
//   StartWithConfirm or StartNow with the record count and the page's largest x
//
// The records of the whole page are laid out in one buffer, kept by the sender between pages,
// before the first block is announced.
class PageSender {
public:
    PageSender(CMyCommu& link, LinkState& state, PageSendOptions options = {});

    // The block transfer and its end mark: 0, or -1 when it failed (also for a page above the
    // machine's 524,286 points, before anything is sent). `shift` as EncodeRecord takes it.
    int TransferPoints(std::span<const PlotPoint> points, const PulsesPerMm& scale, HeadPosition shift = {});

    // 0; -2 when the transfer failed (no header is sent and ConfirmNextPage stays as it was);
    // -3 when the header failed. The header asks for confirmation on the machine's panel when
    // ConfirmNextPage is set or the setting firstPageConfirm is on as the header goes out, and
    // ConfirmNextPage is cleared. The header goes only on the connection that carried the blocks.
    int SendPage(std::span<const PlotPoint> points, const PulsesPerMm& scale,
                 const std::atomic<int32_t>& firstPageConfirm, HeadPosition shift = {});
    // The same for moves the operator asked for at the machine (the frame of a page): started at
    // once, ConfirmNextPage left as it is.
    int SendMoves(std::span<const PlotPoint> points, const PulsesPerMm& scale);

private:
    bool Stopping() const;
    int WriteBlockIndex(int32_t index);
    int WriteHeader(std::span<const PlotPoint> points, bool confirm);

    CMyCommu& m_link;
    LinkState& m_state;
    PageSendOptions m_options;
    std::vector<uint8_t> m_wire;
};

} // namespace vantrel
