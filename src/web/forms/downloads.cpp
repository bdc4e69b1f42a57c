/*
 * Takes an address the browser has classed as a download, refuses it when the user may not
 * download or the filter catches it, and otherwise opens a frmGetFromWeb window for it.
 * openDownload picks what happens to the file: zip, exe and save-only names go straight to saving,
 * an unknown type is saved only after a Yes, and a known type is asked about through
 * frmHelperQuestion, whose finished signal starts the download later. specFor turns the session's
 * user, folders and proxy settings into the DownloadSpec, and StartDownload shows the window and
 * then starts it.
 */
#include "web/forms/downloads.h"

#include "session/forms/centerform.h"
#include "store/travellog.h"
#include "store/usage.h"
#include "web/forms/frmgetfromweb.h"
#include "web/forms/frmhelperquestion.h"

#include <QDateTime>
#include <QIcon>
#include <QWidget>

namespace hv::web {

namespace {

QString text(const char* s) {
    return QString::fromUtf8(s);
}

// The result of AppendTravelLog is dropped, so a failed log write does not stop the refusal or its
// message.
void logRefused(const session::Session& s, const QString& address) {
    (void)store::AppendTravelLog(s.layout.userFile(s.CurrentUser.Number),
                                 text("Web: ") + address + text(" was blocked on ") +
                                     store::TravelLine::dateTime(QDateTime::currentDateTime()));
}

// The browser tests addresses before it classes them; downloads the engine starts by itself
// come here too, so the same tests are made again.
bool refused(session::SuiteContext& context, const QString& address) {
    const session::Session& s = context.session;
    // Only the exact text "1" permits downloads; any other value, empty included, refuses before
    // any filter test runs.
    if (s.CurrentUser.DownloadsAllowed != QLatin1String("1")) {
        context.messages.showMessage(dialogs::StyleOk,
                                     text("Downloads are not permitted by the Administrator."), {},
                                     {}, QStringLiteral("3086"));
        return true;
    }
    // Without an engine no word or site test can be made, so the address passes.
    if (!s.engine)
        return false;
    // Each test runs only when its list has entries; words are tested before sites, and either hit
    // logs the address before the message is shown.
    if (!s.filter.BlockedWords.isEmpty() && s.engine->ContainsBlockedWord(address)) {
        logRefused(s, address);
        context.messages.showMessage(
            dialogs::StyleOk,
            text("The site or search you have requested has unsuitable material."), {}, {},
            QStringLiteral("3080"));
        return true;
    }
    if (!s.filter.BlockedSites.isEmpty() && s.engine->IsSiteBlocked(address)) {
        logRefused(s, address);
        context.messages.showMessage(dialogs::StyleOk,
                                     text("The site you have requested has unsuitable material."),
                                     {}, {}, QStringLiteral("3080"));
        return true;
    }
    return false;
}

DownloadSpec specFor(const session::SuiteContext& context, const QString& address,
                     DownloadChoice choice) {
    const session::Session& s = context.session;
    const QString& n = s.CurrentUser.Number;
    DownloadSpec spec;
    spec.address = parseDownloadAddress(address);
    spec.choice = choice;
    spec.workFolder = s.layout.userTmpFolder(n);
    spec.userNumber = n;
    spec.userFilesPath = s.layout.userFilesFile(n);
    if (s.state.ProxyOn) {
        const size_t which = spec.address.ftp ? 1 : 0;
        spec.proxyHost = s.state.ProxyHost[which];
        spec.proxyPort = s.state.ProxyPort[which];
        spec.proxyExceptions = session::ProxyExceptions(s.state.ProxyOverride);
    }
    // The user's e-mail address becomes the FTP password.
    spec.ftpPassword = s.CurrentUser.EmailAddress;
    return spec;
}

} // namespace

frmGetFromWeb* StartDownload(session::SuiteContext& context, const QString& address,
                             DownloadChoice choice) {
    // The window is made without a parent, so it is independent of the browser.
    auto* window = new frmGetFromWeb(context, specFor(context, address, choice));
    window->setAttribute(Qt::WA_DeleteOnClose);
    session::CenterForm(window);
    window->show();
    // startDownload only queues the start, so the window is shown and painted before the transfer
    // begins.
    window->startDownload();
    return window;
}

void openDownload(session::SuiteContext& context, const QString& address, QWidget* parent) {
    if (refused(context, address))
        return;
    const QString name = parseDownloadAddress(address).fileName;
    const QString ext = extensionOf(name);
    if (ext == QLatin1String("zip") || ext == QLatin1String("exe") || isSaveOnlyName(name)) {
        // {false, true}: no play, save only, the same pair frmHelperQuestion returns for Save.
        StartDownload(context, address, {false, true});
        return;
    }
    const FileType type = fileTypeOf(name);
    if (!type.known) {
        if (context.messages.showMessage(
                dialogs::StyleYesNo,
                text("The file you wish to download has no associated file type."),
                text("Do you wish to download this file to your scrapbook?")) == dialogs::AnswerYes)
            StartDownload(context, address, {false, true});
        return;
    }
    // The type's own theme icon, falling back to its generic one when the theme lacks it.
    const QIcon icon = QIcon::fromTheme(type.iconName, QIcon::fromTheme(type.genericIconName));
    auto* question = new frmHelperQuestion(type.description, icon, mayPlayName(name), parent);
    question->setAttribute(Qt::WA_DeleteOnClose);
    session::CenterForm(question);
    question->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    // open() returns at once, so openDownload ends before the answer arrives; the handler captures
    // context by reference, so it must outlive the question, while address is copied. Cancel
    // starts true and only OK clears it, so any other way of closing starts nothing.
    QObject::connect(question, &QDialog::finished, question, [&context, address, question] {
        if (!question->Cancel)
            StartDownload(context, address, question->downloadChoice());
    });
    question->open();
}

} // namespace hv::web
