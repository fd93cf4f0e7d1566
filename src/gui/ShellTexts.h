#pragma once

#include "settings/SetDisp.h"

#include <QString>

#include <array>
#include <cmath>

class QWidget;

// Texts that the program builds at run time. A text given in both languages follows the
// Language setting at the moment it is shown; a text given in one language is shown in that
// language whatever the setting. Menus, toolbar tips and dialogs are translated through the
// English catalog instead (tr), which is chosen once at start-up.
namespace vantrel::texts {

struct Bilingual {
    const char* chinese;
    const char* english;
};

inline QString Pick(const CSetDisp& display, Bilingual text)
{
    return QString::fromUtf8(display.IsEnglish() ? text.english : text.chinese);
}

// Message boxes in the language of the moment, their buttons included: Qt names its own buttons
// in the language of the catalog chosen at start-up, which the operator may have changed since.
inline constexpr Bilingual kOkButton = {"确定", "OK"};
inline constexpr Bilingual kCancelButton = {"取消", "Cancel"};
inline constexpr Bilingual kPromptCaption = {"提示", "Note"};
void Warn(QWidget* parent, const CSetDisp& display, const QString& text);
void Inform(QWidget* parent, const CSetDisp& display, const QString& text);
// Opens the box and returns at once: for a note from work that must not wait for the operator.
void Post(QWidget* parent, const CSetDisp& display, const QString& text, bool warning);
// True when the operator pressed `confirm` (the box's OK button); Cancel and closing say no.
bool Ask(QWidget* parent, const CSetDisp& display, const QString& text, Bilingual confirm = kOkButton,
         Bilingual caption = kPromptCaption);

// A position on the table: the panel's head, the plot view's cursor.
inline constexpr const char* kPositionFormat = "X %.1fmm  Y %.1fmm";

inline constexpr const char* kApplicationRunning = "Application running";
inline constexpr Bilingual kEnglishCatalogFailed = {"加载英文语言包失败!",
                                                   "The English catalog could not be loaded: menus and dialogs stay Chinese."};
inline constexpr Bilingual kTrayTip = {"计划任务提醒", "Task reminder"};
inline constexpr Bilingual kFileOpenFailed = {"文件打开失败!", "The file could not be opened!"};
inline constexpr Bilingual kForcedCloseQuestion = {"机器正在运行,强行关闭可能造成死机!\n是否继续?",
                                                   "The machine is working: closing now may leave it hanging!\n"
                                                   "Close anyway?"};
inline constexpr const char* kChineseChosen = "语言设置改变，重启程序生效";
inline constexpr const char* kEnglishChosen = "You Changed the language settings,please restart the Application";
inline constexpr Bilingual kReadParameterFailed = {"没有开机或者没有连接USB电缆，读取参数失败！",
                                                   "Read Parameter Failed!"};

inline constexpr Bilingual kCannotDeleteWorkedPage = {"不能删除正在加工的页！", "The page being worked cannot be deleted!"};
inline constexpr Bilingual kCannotClearWhileWorking = {"正在工作,不能清空!", "Can not remove file while working!"};
inline constexpr Bilingual kAskClearList = {"是否清空列表?", "Clear the list?"};
inline constexpr Bilingual kInputCopies = {"输入份数", "Input Copies"};

inline constexpr Bilingual kColumnNumber = {"序号", "No."};
inline constexpr Bilingual kColumnCopies = {"份数", "Copies"};
inline constexpr Bilingual kColumnSize = {"幅面(Xmm*Ymm)", "Size(Xmm*Ymm)"};
inline constexpr Bilingual kColumnName = {"原始文件名---页号", "File Name---Page No."};
inline constexpr Bilingual kColumnState = {"状态", "State"};
inline constexpr Bilingual kColumnTime = {"预计时间", "Time"};
// The list's file name column: the name, the separator, the page number (the same in both languages).
inline constexpr const char* kNameSeparator = "---";
inline constexpr const char* kPageNumber = "第%03d页";
inline constexpr Bilingual kMarkWorking = {"加工中", "Being worked"};
inline constexpr Bilingual kMarkFailed = {"失败", "Failed"};
inline constexpr Bilingual kMarkCancelled = {"已取消", "Cancelled"};
inline constexpr Bilingual kMarkRefused = {"无法加工", "Cannot be cut"};
inline constexpr Bilingual kMarkInterrupted = {"中断", "Interrupted"};
// Beside the mark of a page that stopped part way: how far it had certainly come.
inline constexpr Bilingual kStoppedAt = {"停于 %1%", "stopped at %1%"};
// "Cut selected" while the machine takes no page.
inline constexpr Bilingual kSelectedWaitFirst = {"所选曲线已作为单独一页排在队列最前",
                                                 "The selected curves wait first in the queue as a page of their own"};
// Whether automatic work (AutoStartWork) is armed: the status bar while it is, the panel always.
inline constexpr Bilingual kAutomaticWorkOn = {"自动工作: 开", "Automatic work: on"};
inline constexpr Bilingual kAutomaticWorkOff = {"自动工作: 关", "Automatic work: off"};

// Our own messages, for failures the operator must not miss.
inline constexpr Bilingual kArchiveOpenFailed = {"不是可以打开的页面存档:\n%1", "Not a page archive that can be opened:\n%1"};
inline constexpr Bilingual kSaveListFailed = {"保存文件失败:\n%1", "Saving the file failed:\n%1"};
inline constexpr Bilingual kSettingsSaveFailed = {"设置保存失败:\n%1", "The settings were not saved:\n%1"};
inline constexpr Bilingual kSettingsReadFailed = {"设置读取失败, 使用默认设置:\n%1",
                                                  "The settings could not be read, the defaults are used:\n%1"};
inline constexpr Bilingual kInstructionsIgnored = {"%1 中有未执行的指令: %2", "Instructions not carried out in %1: %2"};
inline constexpr Bilingual kElementsIgnored = {"%1 中有未绘制的元素: %2", "Elements not drawn in %1: %2"};
inline constexpr Bilingual kCsvExportFailed = {"导出CSV失败:\n%1", "The CSV file could not be written:\n%1"};
// The cutting room: a connection that cannot be used is set aside at start-up; what the station
// hears of the room goes to the status bar.
inline constexpr Bilingual kRoomNotUsed = {"机房设置无法使用, 本机独立工作:\n%1",
                                           "The room's setting cannot be used; this station works alone:\n%1"};
inline constexpr Bilingual kRoomNotice = {"机房: %1", "Room: %1"};
inline constexpr Bilingual kRecordFailed = {"生产记录无法写入, 切割照常进行:\n%1",
                                            "The production record cannot be written; cutting goes on:\n%1"};
inline constexpr Bilingual kRecordRecovered = {"生产记录又可写入: %1", "The production record is written again: %1"};
inline constexpr Bilingual kKnifeReminder = {"%1 自换刀后已走 %2 米, 超过设定的 %3 米。换刀后请在生产记录中点击“更换刀片”。",
                                             "The %1 has travelled %2 m since its blade was changed, past the limit of "
                                             "%3 m. After changing it, press \"Blade changed\" in the production record."};
inline constexpr Bilingual kToolNamesPen = {"笔", "pen"};
inline constexpr Bilingual kToolNamesHalfCut = {"半切刀", "half-cut knife"};
inline constexpr Bilingual kToolNamesFullCut = {"全切刀", "full-cut knife"};
// In the order of the production record's tools.
inline constexpr std::array<Bilingual, 3> kWearingToolNames = {kToolNamesPen, kToolNamesHalfCut, kToolNamesFullCut};
inline constexpr Bilingual kDataDirFailed = {"数据目录无法创建:\n%1", "The data folder cannot be created:\n%1"};
inline constexpr Bilingual kQueueNotRestored = {"页面队列:\n%1", "The page queue:\n%1"};
inline constexpr Bilingual kQueueInUse = {"页面队列无法保存, 数据目录不被监视:\n%1",
                                          "The page queue is not saved and the data folder is not watched:\n%1"};

// A time as the estimate and the progress show it: "45 s", "4 min 20 s", "1 h 05 min". A number
// and its unit never break apart at a line's end.
inline constexpr Bilingual kSecondsOnly = {"%1\u00A0秒", "%1\u00A0s"};
inline constexpr Bilingual kMinutesSeconds = {"%1\u00A0分 %2\u00A0秒", "%1\u00A0min %2\u00A0s"};
inline constexpr Bilingual kHoursMinutes = {"%1\u00A0小时 %2\u00A0分", "%1\u00A0h %2\u00A0min"};

// The clock time that many seconds from now: "14:05" today, with the date ("01-06 08:15") later.
QString ClockAfter(double seconds);

inline QString Duration(const CSetDisp& display, double seconds)
{
    const long long whole = std::isfinite(seconds) && seconds > 0 ? std::llround(seconds) : 0;
    if (whole < 60)
        return Pick(display, kSecondsOnly).arg(whole);
    if (whole < 3600)
        return Pick(display, kMinutesSeconds).arg(whole / 60).arg(whole % 60);
    return Pick(display, kHoursMinutes).arg(whole / 3600).arg(whole / 60 % 60, 2, 10, QLatin1Char('0'));
}

} // namespace vantrel::texts
