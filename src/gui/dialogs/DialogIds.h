/*
 * Gives the dialogs and their controls fixed numbers, which serve as objectName and, in the
 * machine settings dialog, also as the key under which an edit is kept and found again. No two
 * constants here share a number, and a new one has to keep that within its dialog, or two widgets
 * would answer to one name. Changing a number changes the widget's objectName.
 */
#pragma once

// The controls of the start, software settings, display settings and machine settings dialogs.
// Each widget carries its number as objectName ("id1015").
namespace vantrel::ids {

inline constexpr int kCancelButton = 2;

// Start dialog.
inline constexpr int kStartDialog = 201;
inline constexpr int kStartNewFile = 1015;
inline constexpr int kRepeatTask = 1016;
inline constexpr int kContinueTask = 1017;
inline constexpr int kNextPageText = 1019; // the view menu's estimate: the page a start will cut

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
// The fields from here to kTravelSpeed are integers of the machine's parameter block, except the
// pulses, which are decimal numbers, and kYStartPlotPos and kMachineIp, which belong to the
// program's settings.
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
// Also an integer of the parameter block, though its number lies outside the run above.
inline constexpr int kSquareness = 563;
// A combo box: its index, not its text, goes into the parameter block.
inline constexpr int kHeadStopPlace = 400;
// From here on the controls serve the program's own settings and stay usable when no parameter
// block has been read.
inline constexpr int kAutoStartWork = 217;
inline constexpr int kChooseDataDir = 260;
inline constexpr int kDataDirLink = 1004;

} // namespace vantrel::ids
