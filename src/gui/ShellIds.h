#pragma once

#include <QString>

// The numbers of the shell's commands, windows and controls. Actions and widgets carry their
// number as objectName ("id1102"), so the tests find them by the same number.
namespace vantrel::ids {

// File menu, help menu and the open shortcut.
inline constexpr int kAppExit = 57665;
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

// The view menu: what the program shows beyond the page (numbers of our own, past the others).
inline constexpr int kShowPlacement = 1131;
inline constexpr int kShowKnifePath = 1132;
inline constexpr int kShowEstimate = 1133;
inline constexpr int kShowProgress = 1134;
inline constexpr int kExplainMessages = 1135;
inline constexpr int kShowPageState = 1142;
// The knife path's bar with its slider, the status bar's progress and estimate.
inline constexpr int kKnifePathBar = 1136;
inline constexpr int kKnifePathSlider = 1137;
inline constexpr int kProgressBar = 1138;
inline constexpr int kQueueTime = 1139;
inline constexpr int kMachineAdvice = 1141; // what to do about the machine's state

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

inline QString IdName(int id)
{
    return QStringLiteral("id%1").arg(id);
}

} // namespace vantrel::ids
