/*
 * Wires the job classes to the command line: the connection to the machine, the production record
 * and the frame that reports progress. CliMachine takes its address from session.peer, which
 * FindMachine fills, so FindMachine has to run first.
 */
#include "CliJob.h"

#include "doc/VantrelDoc.h"
#include "record/PageEndRecord.h"

namespace vantrel {

namespace {

// The tool reaches the machine over TCP only.
const CSettings& OverTheNetwork(CSettings& settings)
{
    settings.ConnectViaNet = 1;
    return settings;
}

} // namespace

Result FindMachine(CliSession& session)
{
    return ResolveHost(session.host, session.port, session.peer);
}

// The session's own settings are switched to the network here, not a copy. The member order in the
// struct matters: state and connectError must exist before machine, and link refers into machine.
CliMachine::CliMachine(CliSession& session)
    : machine(state, OverTheNetwork(session.settings),
              {.port = session.port,
               .showMessage = [](std::string_view text) { Complain(text); },
               .peer = session.peer,
               .connectFailed = [this](int error) { connectError = error; }}),
      link(machine.Link())
{
}

CliRecorder::CliRecorder(const CliSession& cli)
    : session(cli), recorder({.path = cli.db})
{
}

// Both callbacks hold references to this recorder, and pageEnded also to the link, so both must
// outlive the options and whatever queue uses them.
PageQueueOptions CliRecorder::QueueOptions(const CMyCommu& link)
{
    PageQueueOptions options;
    options.pageEnded = [this, &link](const PageEnd& end) { RecordPageEnd(recorder, end, link.Address()); };
    options.fileLeft = [this](const ClaimedFile& claim, const PageSource& source) {
        RecordFileLeft(recorder, claim, source);
    };
    return options;
}

CliFrame::CliFrame(const CVantrelDoc& doc, bool dropFolder)
    : LockedFrame({.dropFolder = dropFolder,
                   .message =
                       [this](const std::string& text) {
                           ++m_messages;
                           Complain(text);
                       },
                   .status = [](const std::string& text) { Complain(text); }}),
      m_doc(doc)
{
}

void CliFrame::pageDone()
{
    LockedFrame::pageDone();
    Complain("page done");
}

// Called under the frame's lock, so the list may be read.
void CliFrame::refreshPageList()
{
    // Tells the count only when it differs from the last one, as a refresh need not change it.
    if (m_doc.Pages().size() != m_listed)
        Complain("pages in the list: " + std::to_string(m_doc.Pages().size()));
    m_listed = m_doc.Pages().size();
}

} // namespace vantrel
