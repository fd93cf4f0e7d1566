/*
 * Sends a page as a strict sequence: the records are encoded into one buffer, each block is
 * announced by its index and then sent, an index equal to the block count closes the transfer, and
 * a header starts the work. SendPage and SendMoves share this path and differ in how they choose
 * the confirmation. A failed transfer returns before any header is written.
 */
#include "link/PageTransfer.h"

#include "base/ByteOrder.h"
#include "link/CMyCommu.h"
#include "link/LinkState.h"

#include <array>
#include <thread>

namespace vantrel {

PageSender::PageSender(CMyCommu& link, LinkState& state, PageSendOptions options)
    : m_link(link), m_state(state), m_options(options)
{
}

bool PageSender::Stopping() const
{
    return m_options.stopRequested && m_options.stopRequested();
}

int PageSender::WriteBlockIndex(int32_t index)
{
    std::array<uint8_t, kBlockIndexSize> payload;
    PutLeI32(payload.data(), index);
    return m_link.Write(cmd::BlockIndex, payload);
}

int PageSender::TransferPoints(std::span<const PlotPoint> points, const PulsesPerMm& scale, HeadPosition shift)
{
    if (points.size() > static_cast<size_t>(kMaxPagePoints))
        return kLinkFailed;
    EncodePage(points, scale, m_wire, shift);
    const int blocks = BlockCount(points.size());
    const std::span<const uint8_t> wire(m_wire);

    int i = 0;
    int indexFailures = 0;
    int blockFailures = 0;
    std::chrono::steady_clock::time_point firstIndexFailure;
    while (i < blocks) {
        if (Stopping())
            return kLinkFailed;
        if (WriteBlockIndex(i) != kLinkOk) {
            const auto now = std::chrono::steady_clock::now();
            if (indexFailures++ == 0)
                firstIndexFailure = now;
            // The count already includes this failure, so the 51st in a row gives up, or an
            // earlier one once the period has passed.
            if (m_state.MachineState != mstate::Ready || indexFailures > kMaxRetriesInRow ||
                now - firstIndexFailure >= kAnnounceRetryPeriod)
                return kLinkFailed;
            continue;
        }
        indexFailures = 0;
        std::this_thread::sleep_for(m_options.announcePause);
        // The buffer holds whole blocks, so a full block can be taken even at the end: 300 points
        // fill 8192 bytes, and block 1 starts at 4096.
        const auto block = wire.subspan(static_cast<size_t>(i) * kBlockSize, kBlockSize);
        if (m_link.SendBlock(block) == kBlockSize) {
            ++i;
            blockFailures = 0;
            if (m_options.blockSent)
                m_options.blockSent(i, blocks);
        } else if (++blockFailures > kMaxRetriesInRow) {
            return kLinkFailed;
        }
    }
    if (Stopping())
        return kLinkFailed;
    // Unlike a block's announcement, the end mark is tried once, and its result is returned after
    // the pause.
    const int end = WriteBlockIndex(blocks);
    std::this_thread::sleep_for(m_options.announcePause);
    return end;
}

int PageSender::WriteHeader(std::span<const PlotPoint> points, bool confirm)
{
    std::array<uint8_t, kPageHeaderSize> header;
    PutLeI32(header.data(), static_cast<int32_t>(points.size()));
    // This stays in plotter units without the shift, while the records carry shifted pulses.
    PutLeI32(header.data() + 4, LargestX(points));
    const int r = m_link.Write(confirm ? cmd::StartWithConfirm : cmd::StartNow, header, Connection::MustBeOpen);
    return r == kLinkOk ? kPageOk : kPageHeaderFailed;
}

int PageSender::SendPage(std::span<const PlotPoint> points, const PulsesPerMm& scale,
                         const std::atomic<int32_t>& firstPageConfirm, HeadPosition shift)
{
    if (TransferPoints(points, scale, shift) != kLinkOk)
        return kPageTransferFailed;
    // The exchange stands first so that the request is cleared even when firstPageConfirm alone
    // would ask for confirmation.
    const bool confirm = m_state.ConfirmNextPage.exchange(0) != 0 || firstPageConfirm != 0;
    return WriteHeader(points, confirm);
}

int PageSender::SendMoves(std::span<const PlotPoint> points, const PulsesPerMm& scale)
{
    if (TransferPoints(points, scale) != kLinkOk)
        return kPageTransferFailed;
    return WriteHeader(points, false);
}

} // namespace vantrel
