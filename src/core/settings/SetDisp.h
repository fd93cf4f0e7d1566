#pragma once

#include "model/ViewMap.h"

#include <atomic>
#include <cstdint>

namespace vantrel {

// A colour as the program keeps it: red in the lowest byte, then green, then blue.
constexpr int32_t RgbColor(uint8_t red, uint8_t green, uint8_t blue)
{
    return red | green << 8 | blue << 16;
}

// The values of the Language setting.
inline constexpr int32_t kLanguageChinese = 0;
inline constexpr int32_t kLanguageEnglish = 1;

// The display record: drawing colours, the size of the display area, the interface language,
// the view menu's additions and the plot view's current mapping. The colours, sizes and language are filled from
// setting.ini at start-up and saved at exit (settings/SettingsStore.h holds their keys and
// defaults); the mapping is set by the plot view and never saved, so every drawing and hit test
// uses the same numbers.
//
// The user-interface thread owns the record; only `Language` is also read by the worker threads
// when they choose the language of a message, hence atomic.
class CSetDisp {
public:
    int32_t BGColor = 0;
    int32_t FRColor = 0;
    int32_t PenColor = 0;
    int32_t FcColor = 0;
    int32_t HcColor = 0;

    int32_t ViewWidth = 0; // pixels
    ViewMap View;          // height, offsets and scale of the plot view

    int32_t DispSizeX = 0; // mm
    int32_t DispSizeY = 0; // mm
    std::atomic<int32_t> Language{0}; // 0 Chinese, 1 English

    // What the view menu adds to the program's look, each 1 when shown, saved in a section of
    // their own; all off by default but the page state, which tells of work that did not go
    // through, and following the work, without which the page being cut may be out of sight.
    // ExplainMessages is read by the worker threads too.
    std::atomic<int32_t> ShowPlacement{0};   // the table, and the page where it will be cut
    std::atomic<int32_t> ShowKnifePath{0};   // the prepared page over the page, with its slider
    std::atomic<int32_t> ShowEstimate{0};    // the time of each page and of the queue
    std::atomic<int32_t> ShowProgress{0};    // blocks sent, the cut followed, time left
    std::atomic<int32_t> ExplainMessages{0}; // failure messages say what to do
    std::atomic<int32_t> ShowPageState{1};   // the page list's column of what became of each page
    std::atomic<int32_t> FollowWork{1};      // the plot view shows the page being cut, and its head

    // English is chosen by 1 alone; any other value, from a hand-edited setting.ini, reads as
    // Chinese everywhere, as it does for the interface resources.
    bool IsEnglish() const { return Language == kLanguageEnglish; }
};

} // namespace vantrel
