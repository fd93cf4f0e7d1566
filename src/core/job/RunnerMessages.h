#pragma once

#include "job/PointList.h"
#include "link/MachinePara.h"
#include "link/Protocol.h"

#include <string>

// What the operator should do after a failure, in the language of the moment alone. Each is added
// after the failure's own text (kept as it always was) while the view menu's choice to explain
// messages is on; empty when there is nothing to add.
namespace vantrel {

// After "发送命令失败,错误码 N": the transfer (-2) or the page header (-3) failed.
std::string SendFailedAdvice(int code, bool english);

// After a check against the table that the page failed: the page's size against the table left
// from the start point the check assumed, both in mm, or the machine's point limit.
std::string PageCheckAdvice(const PageFit& fit, bool english);

// For the machine's memory error and a link counted as lost; `address` names what was tried
// ("192.168.1.218:5737", or "USB").
std::string MemoryErrorAdvice(bool english);
std::string LinkLostAdvice(const std::string& address, bool english);

// The failure's text and the advice, a blank line apart; the text alone without advice.
std::string WithAdvice(const std::string& text, const std::string& advice);

} // namespace vantrel
