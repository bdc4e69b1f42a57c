/*
 * Builds the modeless window for one download and acts as the DownloadPorts through which its
 * Download reports and asks. The show methods write to the labels, check applies the filter and
 * the predefined-sites rule to addresses met on the way, and openFile, stored, showProblem and
 * finish act on the outcome. Stop and closing both go through Download::stop, which decides
 * whether the window may go; finish marks it finished so the close that follows is accepted.
 */
#include "web/forms/frmgetfromweb.h"

#include "store/travellog.h"
#include "store/usage.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace hv::web {

namespace {

QString text(const char* s) {
    return QString::fromUtf8(s);
}

// Value labels are selectable by mouse and keyboard so the host or name can be copied, and named
// so they can be found by object name.
QLabel* valueLabel(const char* name, const QString& initial, QWidget* parent) {
    auto* label = new QLabel(initial, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    return label;
}

} // namespace

frmGetFromWeb::frmGetFromWeb(session::SuiteContext& context, DownloadSpec spec, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      context_(context) {
    setObjectName(QStringLiteral("frmGetFromWeb"));
    setWindowTitle(text("Downloading . . ."));
    setModal(false);

    auto* top = new QVBoxLayout(this);
    auto* intro = new QLabel(text("You will be notified when Halvoran is finished."), this);
    top->addWidget(intro);

    auto* grid = new QGridLayout;
    lbHost = valueLabel("lbHost", spec.address.host, this);
    lbName = valueLabel("lbName", spec.address.fileName, this);
    lbStatus = valueLabel("lbStatus", text("Looking for Server . . ."), this);
    lbBytes = valueLabel("lbBytes", QString(), this);
    lbTotal = valueLabel("lbTotal", text("Unknown"), this);
    lbT = valueLabel("lbT", QString(), this);
    // Each caption becomes the buddy label and the accessible name of its value, and the pairs
    // fill the two-column grid in this order.
    const std::pair<const char*, QLabel*> rows[] = {
        {"From", lbHost},   {"Name", lbName}, {"Status", lbStatus}, {"KBytes Received", lbBytes},
        {"Total", lbTotal}, {"Kps/s", lbT},
    };
    int row = 0;
    for (const auto& [caption, value] : rows) {
        auto* label = new QLabel(text(caption), this);
        label->setBuddy(value);
        value->setAccessibleName(text(caption));
        grid->addWidget(label, row, 0);
        grid->addWidget(value, row, 1);
        ++row;
    }
    top->addLayout(grid);

    auto* buttons = new QHBoxLayout;
    cmdReturn = new QPushButton(text("&Back to Browser"), this);
    cmdReturn->setObjectName(QStringLiteral("cmdReturn"));
    cmdReturn->setAccessibleName(text("Back to Browser"));
    cmdCancel = new QPushButton(text("&Stop"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setAccessibleName(text("Stop"));
    // Enter therefore minimizes the window instead of stopping the transfer.
    cmdReturn->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(cmdReturn);
    buttons->addWidget(cmdCancel);
    top->addLayout(buttons);
    // At least 380 wide, height from the hint: a hint of 300x200 gives 380x200, so a short host or
    // name does not shrink the window.
    setFixedSize(sizeHint().expandedTo(QSize(380, 0)));

    // Back to Browser only minimizes; the transfer keeps running.
    connect(cmdReturn, &QPushButton::clicked, this, &QWidget::showMinimized);
    connect(cmdCancel, &QPushButton::clicked, this, &frmGetFromWeb::reject);

    // Created after the labels exist, since the Download reports through the show methods of this
    // window, its ports.
    download_ = std::make_unique<Download>(std::move(spec), static_cast<DownloadPorts&>(*this),
                                           context_.messages);
}

// download_ is destroyed before the QDialog base deletes the child labels, so the Download goes
// while the ports it calls still exist.
frmGetFromWeb::~frmGetFromWeb() = default;

// With download_ as the timer's context, the queued start is dropped if the Download is destroyed
// first.
void frmGetFromWeb::startDownload() {
    // After the window has been painted once.
    QTimer::singleShot(0, download_.get(), &Download::start);
}

void frmGetFromWeb::reject() {
    // Once finished the dialog closes at once without calling stop; otherwise a false from
    // Download::stop keeps the window open.
    if (finished_ || download_->stop())
        QDialog::reject();
}

void frmGetFromWeb::closeEvent(QCloseEvent* event) {
    // The same rule for the close box and for close(): an ignored event keeps the window.
    if (finished_ || download_->stop()) {
        event->accept();
        return;
    }
    event->ignore();
}

void frmGetFromWeb::showStatus(const QString& t) {
    lbStatus->setText(t);
}
void frmGetFromWeb::showTotal(const QString& t) {
    lbTotal->setText(t);
}
void frmGetFromWeb::showReceived(const QString& kilobytes) {
    lbBytes->setText(kilobytes);
    // The title repeats the count, e.g. "Downloading . . . 120", so progress shows while the
    // window is minimized.
    setWindowTitle(text("Downloading . . . ") + kilobytes);
}
void frmGetFromWeb::showRate(const QString& t) {
    lbT->setText(t);
}

AddressVerdict frmGetFromWeb::check(const QString& address) {
    const session::Session& s = context_.session;
    if (s.engine && ((!s.filter.BlockedWords.isEmpty() && s.engine->ContainsBlockedWord(address)) ||
                     (!s.filter.BlockedSites.isEmpty() && s.engine->IsSiteBlocked(address))))
        return AddressVerdict::Blocked;
    // A user kept to predefined sites is not led off the host the download began on.
    if (s.CurrentUser.PredefinedOnly == QLatin1String("1") &&
        QUrl(address).host().compare(QUrl(download_->spec().address.url).host(),
                                     Qt::CaseInsensitive) != 0)
        return AddressVerdict::NotPredefined;
    // Reached when no filter list matches and either the user is not kept to predefined sites or
    // the hosts match ignoring case: a start on files.example.org allows Files.Example.org but
    // gives NotPredefined for mirror.example.net.
    return AddressVerdict::Allowed;
}

void frmGetFromWeb::logRefused(const QString& address) {
    const session::Session& s = context_.session;
    (void)store::AppendTravelLog(s.layout.userFile(s.CurrentUser.Number),
                                 text("Web: ") + address + text(" was blocked on ") +
                                     store::TravelLine::dateTime(QDateTime::currentDateTime()));
}

bool frmGetFromWeb::openFile(const QString& path) {
    // The desktop's default application for the file's type, started with an argument list.
    return context_.launcher.start(QStringLiteral("xdg-open"), {path});
}

void frmGetFromWeb::showProblem() {
    // A plain alert titled Problem with the exclamation icon.
    context_.plain.show(text("Problem"), session::AlertIcon::Exclamation);
}

void frmGetFromWeb::stored(const QString& itemName) {
    // Passes the Download's report on as a signal, so windows listing the stored files need not
    // know the Download.
    Q_EMIT itemStored(itemName);
}

void frmGetFromWeb::finish() {
    // Set before close() so closeEvent accepts without asking Download::stop.
    finished_ = true;
    close();
}

} // namespace hv::web
