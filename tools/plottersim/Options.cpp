/*
 * Turns the command line into machine settings and faults, and carries out single-line commands
 * while the simulator runs. Both routes go through ApplyFault, so a fault is spelled and checked
 * in one place. ParseOptions tries the bare switches first, then the faults, then the flags that
 * take a value, and stops at the first error. ApplyControl splits its line with SplitWords, acts
 * on the machine or the server, and answers with a line of text.
 */
#include "Options.h"

#include "TcpServer.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vantrel::sim {

namespace {

// The whole text must be one number: "12x" fails although out then already holds 12, and "", "+5"
// and " 5" fail with out unchanged. Callers must go by the result, not by out.
bool ToInt(std::string_view text, int& out)
{
    const auto* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, out);
    return r.ec == std::errc() && r.ptr == end;
}

// "K" or "K:Q"
bool ToPair(std::string_view text, int& first, int& second)
{
    // Without a colon, second keeps the caller's default. "2:1" gives 2 and 1, while "2:" fails on
    // its empty second part.
    const auto colon = text.find(':');
    if (colon == std::string_view::npos)
        return ToInt(text, first);
    return ToInt(text.substr(0, colon), first) && ToInt(text.substr(colon + 1), second);
}

std::string Number(double value)
{
    // %g leaves off trailing zeros, so 0.5 prints as "0.5" and not "0.500000".
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

bool ToDouble(const std::string& text, double& out)
{
    char* end = nullptr;
    // strtod skips leading white space and also takes "inf" and "nan", so callers check the range
    // themselves. Comparing end with the text's end refuses trailing characters, as in "2x".
    out = std::strtod(text.c_str(), &end);
    return !text.empty() && end == text.c_str() + text.size();
}

// The faults, named alike on the command line (with "--") and on the control input.
// Returns false for a name that is not a fault; error is set when the value is bad.
bool ApplyFault(std::string_view name, std::string_view value, Faults& f, bool& usesValue, std::string& error)
{
    usesValue = true;
    bool ok = true;
    int n = 0;
    if (name == "drop-at-block") {
        ok = ToInt(value, f.dropAtBlock);
    } else if (name == "refuse-block") {
        // Reset first, so that "refuse-block 2" means quarter 0 even when an earlier command had
        // set another quarter.
        f.refuseQuarter = 0;
        ok = ToPair(value, f.refuseBlock, f.refuseQuarter);
    } else if (name == "garble-every") {
        f.garbleDelta = 1;
        ok = ToPair(value, f.garbleEvery, f.garbleDelta);
    } else if (name == "delay-ms") {
        ok = ToInt(value, n) && n >= 0;
        f.replyDelay = std::chrono::milliseconds(n);
    } else if (name == "quarter-delay-ms") {
        ok = ToInt(value, n) && n >= 0;
        f.quarterDelay = std::chrono::milliseconds(n);

    } else {
        // These names are switches that can only be turned on here; "clear-faults" in ApplyControl
        // replaces the whole set with a default Faults.
        usesValue = false;
        if (name == "drop-at-header")
            f.dropAtHeader = true;
        else if (name == "reset-on-drop")
            f.resetOnDrop = true;
        else if (name == "down-after-drop")
            f.downAfterDrop = true;
        else if (name == "restart-after-page")
            f.restartAfterPage = true;
        else if (name == "refuse-head-reads")
            f.refuseHeadReads = true;
        else if (name == "split-replies")
            f.splitReplies = true;
        else if (name == "silent")
            f.silent = true;
        else if (name == "flood")
            f.flood = true;
        else
            return false;
    }
    // A known name with a bad value still returns true, so callers must look at error as well.
    if (!ok)
        error = "bad value for " + std::string(name) + ": " + std::string(value);
    return true;
}

bool ParseMachineFlag(const std::string& flag, const std::string& value, SimOptions& o, std::string& error)
{
    int n = 0;
    if (flag == "--bind") {
        o.bind = value;
    } else if (flag == "--port") {
        if (!ToInt(value, n) || n < 0 || n > UINT16_MAX)
            error = "bad port: " + value;
        o.port = static_cast<uint16_t>(n);
    } else if (flag == "--params") {
        o.machine.paramsFile = value;
    } else if (flag == "--out") {
        o.machine.outDir = value;
    } else if (flag == "--speed") {
        // Written as !(x > 0.0) because a NaN fails every ordering comparison; a test for x <= 0.0
        // would let it through.
        if (!ToDouble(value, o.machine.speed) || !(o.machine.speed > 0.0))
            error = "bad speed factor: " + value;
    } else if (flag == "--acceleration") {
        if (!ToDouble(value, o.machine.motion.acceleration) || !(o.machine.motion.acceleration > 0.0) ||
            !std::isfinite(o.machine.motion.acceleration))
            error = "bad acceleration: " + value;
    } else if (flag == "--junction-deviation") {
        if (!ToDouble(value, o.machine.motion.junctionDeviation) || !(o.machine.motion.junctionDeviation >= 0.0) ||
            !std::isfinite(o.machine.motion.junctionDeviation))
            error = "bad junction deviation: " + value;
    } else if (flag == "--boot-ms") {
        if (!ToInt(value, n) || n < 0)
            error = "bad boot time: " + value;
        o.machine.bootTime = std::chrono::milliseconds(n);
    } else {
        return false;
    }
    return true;
}

} // namespace

std::string Usage()
{
    // The motion defaults are printed from their constants; the other defaults are plain text and
    // must be changed by hand along with the values they describe.
    return std::string("usage: plottersim [options]\n"
           "  --bind ADDRESS          listen here, IPv4 or IPv6 (default 127.0.0.1)\n"
           "  --port N                TCP port, 0 for any free one (default 5737)\n"
           "  --params FILE           the parameter block, made with defaults if missing\n"
           "  --out DIR               write page-NNNN.json and .svg for every page taken\n"
           "  --speed X               machine time runs X times faster (default 1)\n") +
           "  --acceleration A        the head's acceleration, mm/s² (default " +
           Number(kDefaultAcceleration) +
           ")\n"
           "  --junction-deviation D  how far a corner is rounded, mm, for its speed (default " +
           Number(kDefaultJunctionDeviation) +
           ")\n"
           "  --boot-ms N             machine time from power-on to ready (default 3000)\n"
           "  --auto-confirm          start pages sent with confirmation at once\n"
           "  --clear-finished        back to ready once a state query has reported a page finished\n"
           "  -v                      log every frame received on stderr\n"
           "  --version               print the version and exit\n"
           "faults:\n"
           "  --drop-at-block N       drop the link when block N is announced\n"
           "  --drop-at-header        drop the link at the page header\n"
           "  --reset-on-drop         a dropped link is reset, not closed in order\n"
           "  --down-after-drop       after a drop, refuse connections until the faults are cleared\n"
           "  --refuse-block K[:Q]    mis-acknowledge quarter Q of block K once (USB: fail it)\n"
           "  --garble-every N[:D]    every Nth reply has a wrong length (reads: D bytes more)\n"
           "  --delay-ms M            delay every reply by M ms\n"
           "  --quarter-delay-ms M    delay every block quarter's acknowledgement by M ms more\n"
           "  --restart-after-page    restart (back to 0 and 1) when the next page ends\n"
           "  --refuse-head-reads     answer head position reads with the status byte alone\n"
           "  --split-replies         send replies of two bytes or more in two segments, 5 ms apart\n"
           "  --silent                take every frame and answer none\n"
           "  --flood                 from the next frame on, stream garbage back and read nothing\n"
           "control input, one command a line: confirm, state N, restart, status, clear-faults,\n"
           "  close-link, reset-link (drop the client's connection), quit, and the faults above\n"
           "  without the dashes\n";
}

std::vector<std::string> SplitWords(std::string_view text)
{
    std::vector<std::string> words;
    size_t at = 0;
    while (at < text.size()) {
        const size_t start = text.find_first_not_of(" \t\r\n", at);
        if (start == std::string_view::npos)
            break;
        // The last word may have no white space after it, so npos is cut to the text's size.
        // "state 8" gives words at 0 to 5 and 6 to 7.
        const size_t end = std::min(text.find_first_of(" \t\r\n", start), text.size());
        words.emplace_back(text.substr(start, end - start));
        at = end;
    }
    return words;
}

bool ParseOptions(const std::vector<std::string>& args, SimOptions& out, std::string& error)
{
    // Stops at the first error; what earlier flags set stays in out, so it should not be used
    // after a failure.
    for (size_t k = 0; k < args.size() && error.empty(); ++k) {
        const std::string& flag = args[k];
        if (flag == "--auto-confirm") {
            out.machine.autoConfirm = true;
            continue;
        }
        if (flag == "--clear-finished") {
            out.machine.clearFinished = true;
            continue;
        }
        if (flag == "-v") {
            out.machine.verbose = true;
            continue;
        }
        const bool hasValue = k + 1 < args.size();
        // Taken before it is known whether the flag wants a value; k moves past it only if it
        // does.
        const std::string value = hasValue ? args[k + 1] : std::string();
        bool usesValue = false;
        // An argument without leading dashes becomes an empty name, which matches no fault, so
        // "silent" is refused here though the control input takes it.
        const std::string_view name = std::string_view(flag).substr(flag.starts_with("--") ? 2 : flag.size());
        if (ApplyFault(name, value, out.faults, usesValue, error)) {
            // Replaces the "bad value" error that the empty value has caused with the real reason.
            if (usesValue && !hasValue)
                error = flag + " needs a value";
            k += usesValue ? 1 : 0;
            continue;
        }
        if (!ParseMachineFlag(flag, value, out, error)) {
            error = "unknown option: " + flag;
        } else if (!hasValue) {
            error = flag + " needs a value";
        }
        // Skips the value; the loop's own ++k then reaches the next flag, so for "--port 80 -v" k
        // goes from 0 to 2.
        ++k;
    }
    return error.empty();
}

std::string ApplyControl(Machine& machine, TcpServer& server, std::string_view line, bool& quit)
{
    const auto words = SplitWords(line);
    if (words.empty())
        return "";
    const std::string& word = words[0];
    const std::string value = words.size() > 1 ? words[1] : std::string();
    int n = 0;
    if (word == "quit") {
        quit = true;
        return "bye";
    }
    // A "state" whose number is missing or outside 0 to 255 falls through to the fault names and
    // is answered as an unknown command.
    if (word == "confirm") {
        machine.Confirm();
    } else if (word == "state" && ToInt(value, n) && n >= 0 && n <= UINT8_MAX) {
        machine.ForceState(static_cast<uint8_t>(n));
    } else if (word == "restart") {
        machine.Restart();
    } else if (word == "clear-faults") {
        machine.SetFaults({});
    } else if (word == "close-link" || word == "reset-link") {
        // Waits until the server's thread has dropped the client, so the status below is read
        // after the link's reset.
        server.CloseClient(word == "reset-link");
    } else if (word != "status") {
        // Works on a copy, so the other faults stay as they are and a bad value changes nothing in
        // the machine.
        Faults faults = machine.CurrentFaults();
        std::string error;
        bool usesValue = false;
        if (!ApplyFault(word, value, faults, usesValue, error))
            return "unknown command: " + word;
        if (!error.empty())
            return error;
        machine.SetFaults(faults);
    }
    const Status s = machine.CurrentStatus();
    return "state " + std::to_string(s.state) + " head " + std::to_string(s.head.x) + " " +
           std::to_string(s.head.y) + " pages " + std::to_string(s.pagesTaken);
}

} // namespace vantrel::sim
