#pragma once

namespace hv::dialogs {

// Sizes and places the message box, all measures in twips (1/1440 inch).
struct MsgboxInput {
    int style = 1;
    int lineWidths[3] = {0, 0, 0}; // each line measured as one line of text
    bool line2Empty = true;
    bool line3Empty = true;
    int buttonWidth = 1215;
    int screenWidth = 0; // the available area of the screen; 0 = unknown, no limit
    int screenHeight = 0;
};

struct MsgboxButton {
    bool visible = false;
    int left = 0;
};

struct MsgboxLayout {
    int textWidth = 0; // the width of the three line labels
    int formWidth = 0;
    int formHeight = 0;
    bool wraps = false; // a line is wider than the labels and must wrap
    MsgboxButton ok, yes, no, help;
    int left = 0;
    int top = 0;
};

inline constexpr int MsgboxMinTextWidth = 3610;
inline constexpr int MsgboxSideSpace = 1040;
inline constexpr int MsgboxButtonMargin = 240;
inline constexpr int MsgboxHeightOneLine = 1695;
inline constexpr int MsgboxHeightTwoLines = 2180;
inline constexpr int MsgboxHeightThreeLines = 2455;

// The box's geometry for a message. A line too wide for the screen does not widen the box
// beyond it: the labels keep the screen's width and wrap (the form then grows in height by
// whatever the wrapped lines need, which only the window can measure).
MsgboxLayout layoutMsgbox(const MsgboxInput& in);

// Centres a box of the given size on a screen, never above or left of its edge.
void centreMsgbox(MsgboxLayout& layout, int screenWidth, int screenHeight);

} // namespace hv::dialogs
