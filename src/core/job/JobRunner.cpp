#include "job/JobRunner.h"

#include "hpgl/HpglFile.h"
#include "doc/VantrelDoc.h"
#include "link/CMyCommu.h"
#include "link/LinkState.h"
#include "link/MachineRules.h"
#include "settings/SetDisp.h"
#include "settings/Settings.h"

#include <filesystem>
#include <new>
#include <string>
#include <system_error>

namespace vantrel {

namespace {

// A file of the data folder that failed for a reason of ours stays there; the operator is told
// once. The reader's own text follows.
constexpr std::string_view kFileKeptText = "Plot file left in the data folder: ";
constexpr std::string_view kFileNotDeletedText = "Plot file read but not deleted, it is not read again: ";
constexpr std::string_view kOutOfMemoryText = "out of memory";

constexpr std::string_view kSendFailedChinese = "发送命令失败,错误码 ";
constexpr std::string_view kSendFailedEnglish = "Send Command failed ";

} // namespace

JobRunner::JobRunner(CVantrelDoc& doc, CSettings& settings, const CSetDisp& display, CMyCommu& link,
                     LinkState& state, FramePort& frame, JobRunnerOptions options)
    : m_doc(doc), m_settings(settings), m_display(display), m_link(link), m_state(state), m_frame(frame),
      m_pace(options.pace),
      m_sender(link, state, {.announcePause = options.pace.announcePause, .stopRequested = [this] { return StopRequested(); }}),
      m_dropFolder(std::move(options.fileClock), options.settledFileAge)
{
}

JobRunner::~JobRunner()
{
    Stop();
}

void JobRunner::OnStartPage(StartRequest request)
{
    if (m_jobBusy)
        return;
    const uint8_t state = m_state.MachineState;
    const bool allowed =
        request == StartRequest::Automatic ? rules::AllowsAutomaticStart(state) : rules::AllowsStart(state);
    if (allowed)
        StartNextPage();
}

// When the machine's start point cannot be read the start is refused like a start with the link
// down: no message, the list as it was; the next cycle or the operator tries again.
int JobRunner::StartNextPage()
{
    if (!m_state.ParaLoaded || m_doc.m_Pages.empty())
        return -1;
    m_workPage.RemoveAll();
    m_pointList.clear();
    m_workPage.CopyFrom(m_doc.m_Pages.front());
    if (m_workPage.m_Curves.empty()) {
        m_doc.DeletePage(0);
        m_frame.refreshPageList();
        m_frame.redrawView();
        return -1;
    }
    const MachinePara para = m_state.MachineParaCopy.Get();
    PrepareWorkPage(m_workPage, PrepareInputsFor(m_settings, para));
    HeadPosition start;
    if (ReadStartPoint(m_link, start) != kLinkOk)
        return -1;
    if (const PageCheck check = BuildAndCheck(m_workPage, para, start, m_pointList, m_extents);
        check != PageCheck::Ok) {
        FailStart(check);
        return -1;
    }
    if (m_jobThread.joinable())
        m_jobThread.join(); // the last job thread has handled its last call and is ending
    m_jobBusy = true;
    m_jobEnded = false;
    m_jobThread = std::thread([this] { JobThreadProc(); });
    return 0;
}

// The whole list is given up, not only the page that did not fit.
void JobRunner::FailStart(PageCheck check)
{
    m_frame.showMessage(std::string(PageCheckText(check)));
    m_workPage.RemoveAll();
    m_pointList.clear();
    m_doc.DeleteAllPages();
    m_frame.redrawView();
    m_frame.refreshPageList();
}

void JobRunner::OnPageDone()
{
    if (!m_doc.m_Pages.empty() && m_doc.m_Pages.front().m_nCopies > 0)
        --m_doc.m_Pages.front().m_nCopies;
    m_frame.refreshPageList();
    m_frame.showPage(0);
    m_frame.redrawView();
    if (!m_doc.m_Pages.empty() && m_settings.AutoStartWork != 0)
        m_state.ConfirmNextPage = 1;
    m_jobBusy = false;
}

void JobRunner::OnCheckDataDir()
{
    for (const auto& file : m_dropFolder.CompleteFiles(m_settings.DataDir))
        AddDroppedFile(file.string());
}

void JobRunner::AddDroppedFile(const std::string& path)
{
    const AddFileResult result = AddPltFile(path, true);
    if (result.removeFailed)
        m_dropFolder.HoldBack(path);
    if ((result.ours || result.removeFailed) && m_dropFolder.FirstReport(path))
        m_frame.showMessage(std::string(result.ours ? kFileKeptText : kFileNotDeletedText) + path + ": " +
                            result.error);
}

// A file rejected for its content is deleted; one that did not open, or failed for a reason of
// ours (fonts missing, out of memory), stays where it is.
AddFileResult JobRunner::AddPltFile(const std::string& path, bool deleteAfter)
{
    AddFileResult result;
    try {
        result.load = m_doc.ImportPltFile(path);
    } catch (const std::bad_alloc&) {
        result.load = kHpglCannotOpen;
        result.ours = true;
        result.error = std::string(kOutOfMemoryText);
        return result;
    }
    if (result.load != kHpglLoaded)
        result.error = m_doc.LastImportError();
    result.ours = result.load == kHpglFontsFailed;
    const bool rejected = result.load < 0 && !result.ours;
    if (deleteAfter && (rejected || result.load == kHpglLoaded)) {
        std::error_code error;
        std::filesystem::remove(path, error);
        if (error) {
            result.removeFailed = true;
            result.error = error.message();
        }
    }
    if (result.load == kHpglLoaded) {
        m_frame.refreshPageList();
        m_frame.showPage(0);
    }
    return result;
}

void JobRunner::Pause()
{
    if (rules::AllowsPause(m_state.MachineState))
        m_link.Command(cmd::Pause);
}

void JobRunner::Cancel()
{
    if (rules::AllowsCancel(m_state.MachineState))
        m_link.Command(cmd::Cancel);
}

std::string JobRunner::SendFailedText(int code) const
{
    return std::string(m_display.IsEnglish() ? kSendFailedEnglish : kSendFailedChinese) +
           std::to_string(code);
}

} // namespace vantrel
