/*
 * Works out the message box geometry in twips. The text width is the widest line, kept within the
 * screen, and the buttons are placed across the form. The height depends on which lines are
 * filled, and the form is then centred.
 */
#include "dialogs/msgboxlayout.h"

#include "dialogs/messagebox.h"

#include <algorithm>

namespace hv::dialogs {

MsgboxLayout layoutMsgbox(const MsgboxInput& in) {
    MsgboxLayout out;
    int w = std::max({in.lineWidths[0], in.lineWidths[1], in.lineWidths[2], MsgboxMinTextWidth});
    if (in.screenWidth > 0) {
        // For example, a 9000-wide screen allows 7960, so an 8500 line is cut and wraps. Any
        // screen narrower than 4650 still keeps 3610.
        const int widest = std::max(MsgboxMinTextWidth, in.screenWidth - MsgboxSideSpace);
        if (w > widest) {
            w = widest;
            out.wraps = true;
        }
    }
    out.textWidth = w;
    out.formWidth = w + MsgboxSideSpace;

    if (in.style == StyleYesNo) {
        out.yes = {true, MsgboxButtonMargin};
        // Help is placed at the right edge for every style.
        out.no = {true, (out.formWidth - in.buttonWidth) / 2};
    } else {
        out.ok = {true, MsgboxButtonMargin};
    }
    out.help = {true, out.formWidth - in.buttonWidth - MsgboxButtonMargin};

    out.formHeight = MsgboxHeightOneLine;
    if (!in.line2Empty)
        out.formHeight = MsgboxHeightTwoLines;
    if (!in.line3Empty)
        out.formHeight = MsgboxHeightThreeLines;

    centreMsgbox(out, in.screenWidth, in.screenHeight);
    return out;
}

void centreMsgbox(MsgboxLayout& layout, int screenWidth, int screenHeight) {
    layout.left = std::max(0, (screenWidth - layout.formWidth) / 2);
    layout.top = std::max(0, (screenHeight - layout.formHeight) / 2);
}

} // namespace hv::dialogs
