#pragma once

// What View may do with a file that came from outside. Nothing received is ever run: text,
// pictures and PDF are shown by the suite's own read-only viewer, other documents and media by
// the desktop's viewer for their type, and anything that could run (programs, scripts,
// installers, desktop entries) or that is not known can only be saved.

#include <QString>

namespace hv::scrapbook {

enum class ViewKind { Text, Picture, Pdf, Desktop, SaveOnly };

// Decided from the file's content, and from its name as well where the name alone would make
// the desktop run it ("notes.sh" holding plain text is still a script to the desktop).
ViewKind viewKindOf(const QString& path);

} // namespace hv::scrapbook
