#pragma once

// Where the browser hands over an address it has classed as a download.

#include "session/forms/suitecontext.h"
#include "web/download.h"

#include <QString>

class QWidget;

namespace hv::web {

class frmGetFromWeb;

// Takes an address the browser will not show because it names a file: checks that the user
// may download and that the address passes the filter, asks what to do with the file where
// its type calls for it (frmHelperQuestion, without waiting), and opens a download window.
void openDownload(session::SuiteContext& context, const QString& address, QWidget* parent);

// Opens and starts a download window with the choices already made. The window deletes
// itself when it closes; closing the browser leaves it running.
frmGetFromWeb* StartDownload(session::SuiteContext& context, const QString& address,
                             DownloadChoice choice);

} // namespace hv::web
