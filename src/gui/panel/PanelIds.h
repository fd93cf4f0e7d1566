#pragma once

// The control panel's controls. Each widget carries its number as objectName ("id265").
namespace vantrel::ids {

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

} // namespace vantrel::ids
