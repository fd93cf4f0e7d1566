#pragma once

#include <QString>

// The numbers of the shell's commands, windows, controls and dialogs, every one of them here.
// Actions and widgets carry their number as objectName ("id1102"), so the tests find them by the
// same number.
namespace vantrel::ids {

// File menu, help menu and the open shortcut.
inline constexpr int kAppExit = 57665;
// The Edit menu, with the framework's own numbers.
inline constexpr int kEditUndo = 57643;
inline constexpr int kEditRedo = 57644;
inline constexpr int kFileOpen = 57601;
inline constexpr int kAppAbout = 57664;

// Test plots, in the order of the menu (the third item has the lowest number).
inline constexpr int kTestPlot10 = 32701;
inline constexpr int kTestPlot20 = 32702;
inline constexpr int kTestPlot30 = 32700;
inline constexpr int kTestPlot40 = 32703;
inline constexpr int kTestPlot50 = 32704;

// Settings and language menus.
inline constexpr int kLinkUsb = 1120;
inline constexpr int kLinkNetwork = 1121;
inline constexpr int kSoftwareSettings = 1101;
inline constexpr int kDisplaySettings = 1100;
inline constexpr int kParameterGuide = 277;
// Ours, beside the settings menu's own entries: the tools of DXF layers and SVG colours.
inline constexpr int kImportTools = 1130;
inline constexpr int kLanguageChinese = 1117;
inline constexpr int kLanguageEnglish = 1118;
// The production record (our own menu, after the settings).
inline constexpr int kProductionRecord = 1140;
// The File menu's recent files (our own).
inline constexpr int kRecentFiles = 1143;
// The cutting room's view, in the same menu; only at a station of a room.
inline constexpr int kRoomView = 1150;

// Toolbar.
inline constexpr int kAddFile = 261;
inline constexpr int kDeletePage = 1102;
inline constexpr int kSaveList = 262;
inline constexpr int kMachineParameters = 263;
inline constexpr int kFitToWindow = 264;
inline constexpr int kTogglePanel = 275;
inline constexpr int kHideToTray = 270;

// Page list context menu (kDeletePage is its second item).
inline constexpr int kChangeCopies = 1105;
inline constexpr int kClearList = 1103;
inline constexpr int kMoveToFront = 1104;

// Plot view commands.
inline constexpr int kOptimiseDirection = 1123;
inline constexpr int kReverseSelected = 1110;
inline constexpr int kConvertToPen = 1106;
inline constexpr int kConvertToFullCut = 1107;
inline constexpr int kConvertToHalfCut = 1108;
inline constexpr int kDeleteSelected = 1109;
inline constexpr int kDeletePenCurves = 1111;
inline constexpr int kDeleteCutCurves = 1112;
inline constexpr int kMoveToCorner = 1113;
inline constexpr int kSmoothCurves = 1122;
inline constexpr int kSplitAtCorners = 1119;
// Ours: the selected curves cut as a page of their own.
inline constexpr int kCutSelected = 1162;

// The view menu: what the program shows beyond the page (numbers of our own, past the others).
inline constexpr int kShowPlacement = 1131;
inline constexpr int kShowKnifePath = 1132;
inline constexpr int kShowEstimate = 1133;
inline constexpr int kShowProgress = 1134;
inline constexpr int kExplainMessages = 1135;
inline constexpr int kShowPageState = 1142;
inline constexpr int kFollowWork = 1144;
// The view's zoom commands, in the view menu beside the fit (kFitToWindow).
inline constexpr int kZoomToPage = 1145;
inline constexpr int kZoomToSelection = 1146;
inline constexpr int kZoomIn = 1147;
inline constexpr int kZoomOut = 1148;
inline constexpr int kCursorPosition = 1149; // the status bar's read-out of the cursor on the table
// The knife path's bar with its slider, the status bar's progress and estimate.
inline constexpr int kKnifePathBar = 1136;
inline constexpr int kKnifePathSlider = 1137;
inline constexpr int kProgressBar = 1138;
inline constexpr int kQueueTime = 1139;
inline constexpr int kMachineAdvice = 1141; // what to do about the machine's state
// Ours: the box of failures told without waiting for an answer; automatic work armed, in the
// status bar and on the panel.
inline constexpr int kOperatorNote = 1160;
inline constexpr int kAutomaticWorkState = 1161;
inline constexpr int kPanelAutomaticWork = 1162;

// Windows: the main frame's menu, toolbar and icon; the control panel; the about box; the two
// context menus; the number input dialog with its controls.
inline constexpr int kMainFrame = 128;
inline constexpr int kControlPanel = 139;
inline constexpr int kAboutBox = 100;
inline constexpr int kPageListMenu = 151;
inline constexpr int kPlotViewMenu = 152;
inline constexpr int kInputDialog = 200;
inline constexpr int kInputValue = 568;
inline constexpr int kInputPrompt = 1224;
inline constexpr int kOkButton = 1;

// The control panel.
inline constexpr int kStateText = 1008;
inline constexpr int kPositionText = 1009;
inline constexpr int kStartWork = 265;
inline constexpr int kPauseWork = 266;
inline constexpr int kCancelWork = 267;
inline constexpr int kSetStartPoint = 268;
inline constexpr int kGoOrigin = 255;
inline constexpr int kJogUp = 271;
inline constexpr int kJogDown = 272;
inline constexpr int kJogLeft = 273;
inline constexpr int kJogRight = 274;
inline constexpr int kPenBox = 211;
inline constexpr int kFullKnifeBox = 212;
inline constexpr int kHalfKnifeBox = 213;
inline constexpr int kPumpBox = 210;
// Ours: how far one press of a jog button or an arrow key moves the head (or as long as held).
inline constexpr int kJogStep = 1020;
// Ours: the head around the shown page's outline with every tool up.
inline constexpr int kTraceFrame = 1163;

// The start, software settings, display settings, import tools and machine settings dialogs.
inline constexpr int kCancelButton = 2;

// Start dialog.
inline constexpr int kStartDialog = 201;
inline constexpr int kStartNewFile = 1015;
inline constexpr int kRepeatTask = 1016;
inline constexpr int kContinueTask = 1017;
inline constexpr int kNextPageText = 1019; // the view menu's estimate: the page a start will cut
// Ours, for a page that stopped part way: resume it from where it stopped (the start dialog and
// the page list), or cut it again from its start (the page list; the start dialog's 1015 then
// says so).
inline constexpr int kResumeStopped = 1160;
inline constexpr int kCutFromStart = 1161;

// Software settings.
inline constexpr int kSoftwareDialog = 135;
inline constexpr int kPltUnit = 557;
inline constexpr int kPageLength = 566;
inline constexpr int kFullCutPen = 554;
inline constexpr int kHalfCutPen = 553;
inline constexpr int kPenAnalysis = 1014;
inline constexpr int kMoveToLeft = 214;
inline constexpr int kMoveToBottom = 215;
inline constexpr int kFindOutline = 216;
inline constexpr int kDeleteAfterOpen = 207;
inline constexpr int kFirstPageConfirm = 206;
inline constexpr int kCutUpAtSharpAngle = 1018;
inline constexpr int kSharpAngleCompensation = 555;
inline constexpr int kStartEndCompensation = 552;
inline constexpr int kExportScaleX = 550;
inline constexpr int kExportScaleY = 551;

// Import tools (ours): the tables of DXF layers and SVG colours.
inline constexpr int kImportToolsDialog = 160;

// Display settings.
inline constexpr int kDisplayDialog = 131;
inline constexpr int kBackgroundColor = 253;
inline constexpr int kFrameColor = 254;
inline constexpr int kPenColor = 251;
inline constexpr int kFullCutColor = 278;
inline constexpr int kHalfCutColor = 279;
inline constexpr int kRestoreColors = 252;
inline constexpr int kShowStartAndDirection = 204;
inline constexpr int kShowSequence = 205;
inline constexpr int kDisplaySizeX = 561;
inline constexpr int kDisplaySizeY = 562;

// Machine settings.
inline constexpr int kMachineDialog = 134;
inline constexpr int kFullKnifeX = 600;
inline constexpr int kFullKnifeY = 601;
inline constexpr int kHalfKnifeX = 602;
inline constexpr int kHalfKnifeY = 603;
inline constexpr int kHeadStopX = 604;
inline constexpr int kHeadStopY = 605;
inline constexpr int kOutputPerMetreX = 606;
inline constexpr int kOutputPerMetreY = 607;
inline constexpr int kPulsesPerMmX = 608;
inline constexpr int kPulsesPerMmY = 609;
inline constexpr int kTableLengthX = 610;
inline constexpr int kTableLengthY = 611;
inline constexpr int kPaperCutStart = 612;
inline constexpr int kPaperCutEnd = 613;
inline constexpr int kPenPressure = 614;
inline constexpr int kFullKnifePressure = 615;
inline constexpr int kHalfKnifePressure = 616;
inline constexpr int kFullKnifeDelay = 617;
inline constexpr int kHalfKnifeDelay = 618;
inline constexpr int kPanelLanguage = 619;
inline constexpr int kYStartPlotPos = 620;
inline constexpr int kMachineIp = 621;
inline constexpr int kDrawSpeed = 622;
inline constexpr int kFullCutSpeed = 623;
inline constexpr int kHalfCutSpeed = 624;
inline constexpr int kTravelSpeed = 625;
// Ours: the TCP port beside the address, a setting of the PC like the address.
inline constexpr int kMachinePort = 626;
inline constexpr int kSquareness = 563;
inline constexpr int kHeadStopPlace = 400;
inline constexpr int kAutoStartWork = 217;
inline constexpr int kChooseDataDir = 260;
inline constexpr int kDataDirLink = 1004;

inline QString IdName(int id)
{
    return QStringLiteral("id%1").arg(id);
}

} // namespace vantrel::ids
