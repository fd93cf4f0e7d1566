/*
 * Turns a failure code, a failed check against the table or an unanswered address into advice for
 * the operator. It keeps no state: the caller's flag picks the language of a text pair, and sizes,
 * limits or the address are formatted in where the text has places for them. An empty string
 * stands for no advice, and joining it to a failure's text leaves that text unchanged.
 */
#include "job/RunnerMessages.h"

#include "job/JobTexts.h"

#include <cmath>
#include <cstdio>

namespace vantrel {

namespace {

constexpr JobText kTransferFailed = {
    "页面数据没有全部送到机器。请检查网线或USB线以及机器是否开着并就绪，然后按“开始”重新发送此页。",
    "The page did not reach the machine completely. Check the cable and that the machine is on and "
    "ready, then press Start to send this page again."};
constexpr JobText kHeaderFailed = {
    "页面已送到机器，但开始指令没有送到。请检查连接，然后按“开始”重新发送此页。",
    "The page reached the machine but the command that starts it did not. Check the connection, then "
    "press Start to send this page again."};
// The room the page takes (its margin and the knife offsets included), then the table left from
// the start point, both whole mm as the check's own text gives them.
constexpr JobText kTooWide = {"页面连同边距和刀偏宽 %lld mm，从起点算起机台只剩 %lld mm。请把起点移向原点，或缩小、分割页面，再重新添加文件。",
                           "With its margin and the knife offsets the page is %lld mm wide; from the start point "
                           "the table has %lld mm left. Move the start point toward the origin, or make the page "
                           "smaller or split it, then add the file again."};
// One argument list serves both languages, so a reworded text must keep its two %lld places in
// this order: page size, then room.
constexpr JobText kTooTall = {"页面连同边距和刀偏高 %lld mm，从起点算起机台只剩 %lld mm。请把起点移向原点，或缩小、分割页面，再重新添加文件。",
                           "With its margin and the knife offsets the page is %lld mm high; from the start point "
                           "the table has %lld mm left. Move the start point toward the origin, or make the page "
                           "smaller or split it, then add the file again."};
// %d the machine's point limit.
constexpr JobText kTooManyPoints = {"页面超过机器一次能接收的 %d 个点。请把页面分成几页，或打开“曲线平滑”减少点数，再重新添加文件。",
                                 "The page has more points than the machine takes at once (%d). Split it into "
                                 "several pages or smooth its curves, then add the file again."};
constexpr JobText kMemoryError = {"机器报告内存错误。请关闭机器电源再打开，等它就绪后重新发送页面。",
                               "The machine reports a memory error. Switch the machine off and on again, wait "
                               "until it is ready, then send the page again."};
constexpr JobText kLinkLost = {"无法连接机器（%s）。请检查线缆和机器电源，并在“软件设置”中核对连接方式和IP地址。",
                            "The machine does not answer at %s. Check the cable and the machine's power, and the "
                            "link and IP address in the software settings."};

// Whole mm, truncated, as the list and the check's text give sizes.
long long UnitsToMm(int32_t units)
{
    // The fraction is dropped, not rounded: 120.9 mm is told as 120. The long long matches the
    // texts' %lld.
    return static_cast<long long>(std::trunc(static_cast<double>(units) / kUnitsPerMm));
}

// The table from the start point on, as the check counts it: the length in pulses less the start.
long long RoomMm(uint16_t lengthMm, int32_t start, double pulsesPerMm)
{
    // The negated comparison also catches a NaN scale, which `<= 0.0` would let through to the
    // division.
    if (!(pulsesPerMm > 0.0))
        return 0;
    // Truncation comes last, after the subtraction: 1300 mm with the start at 4100 pulses and 40
    // pulses per mm leaves 1300 - 102.5 = 1197.5, told as 1197. A start a millimetre or more past
    // the table's end gives a negative number.
    return static_cast<long long>(std::trunc(static_cast<double>(lengthMm) - static_cast<double>(start) / pulsesPerMm));
}

} // namespace

std::string SendFailedAdvice(int code, bool english)
{
    if (code == kPageTransferFailed)
        return kTransferFailed.In(english);
    if (code == kPageHeaderFailed)
        return kHeaderFailed.In(english);
    // Any other code has no advice, so WithAdvice shows the failure's text alone.
    return {};
}

std::string PageCheckAdvice(const PageFit& fit, bool english)
{
    switch (fit.check) {
    case PageCheck::OutofSizeX:
        // The extent is in page units but the start is in pulses, so each has its own conversion,
        // and the start needs the scale of its own axis.
        return Format(kTooWide.In(english), UnitsToMm(fit.extents.PageMaxX),
                      RoomMm(fit.tableMmX, fit.start.x, fit.pulsesPerMmX));
    case PageCheck::OutofSizeY:
        return Format(kTooTall.In(english), UnitsToMm(fit.extents.PageMaxY),
                      RoomMm(fit.tableMmY, fit.start.y, fit.pulsesPerMmY));
    case PageCheck::DataOverflow:
        return Format(kTooManyPoints.In(english), kMaxPagePoints);
    case PageCheck::Ok:
        break;
    }
    return {};
}

std::string MemoryErrorAdvice(bool english)
{
    return kMemoryError.In(english);
}

std::string LinkLostAdvice(const std::string& address, bool english)
{
    return Format(kLinkLost.In(english), address.c_str());
}

std::string WithAdvice(const std::string& text, const std::string& advice)
{
    return advice.empty() ? text : text + "\n\n" + advice;
}

} // namespace vantrel
