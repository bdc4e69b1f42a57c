/*
 * Builds Screen Three: a start page prefilled from DefaultStartingPage, a news server box, and
 * POP3, SMTP and NNTP port boxes prefilled with the standard ports 110, 25 and 119. mayGoOn passes
 * the news server, the ports and the prompts to checkServers, which may ask or inform on its own.
 * It then focuses whichever port the outcome names and returns whether to go on. The accessors
 * return the raw texts; nothing here parses the ports as numbers.
 */
#include "wizard/forms/frmsetupnews.h"

#include "wizard/addresscheck.h"
#include "wizard/initialdata.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

namespace hv::wizard {

frmSetupNews::frmSetupNews(WizardContext& context, QWidget* parent)
    : WizardScreen(context, QStringLiteral("frmSetupNews"), QStringLiteral("Screen Three"), 60,
                   Help | Back | Next | Cancel, true, parent) {
    auto* frame = new QGroupBox(QStringLiteral("Internet Servers"), this);
    frame->setObjectName(QStringLiteral("fraInternetServers"));
    auto* column = new QVBoxLayout(frame);
    auto* servers = new QGridLayout;
    column->addLayout(servers);
    www_ = addTextBox(servers, 0, QStringLiteral("1. WWW Start Page"), QStringLiteral("txtWWW"));
    // The default page constant is held as UTF-16 text and converted here.
    www_->setText(QString::fromUtf16(DefaultStartingPage));
    news_ =
        addTextBox(servers, 1, QStringLiteral("2. News Server"), QStringLiteral("txtNewsServer"));
    addText(
        column,
        QStringLiteral("Do not change the numbers listed below unless instructed by your Internet "
                       "Service Provider."),
        QStringLiteral("lblPorts"));
    auto* ports = new QGridLayout;
    column->addLayout(ports);
    pop3_ = addTextBox(ports, 0, QStringLiteral("3. POP3 Port"), QStringLiteral("txtPOP3"));
    smtp_ = addTextBox(ports, 1, QStringLiteral("4. SMTP Port"), QStringLiteral("txtSMTP"));
    nntp_ = addTextBox(ports, 2, QStringLiteral("5. NNTP Port"), QStringLiteral("txtNNTP"));
    pop3_->setText(QStringLiteral("110"));
    smtp_->setText(QStringLiteral("25"));
    nntp_->setText(QStringLiteral("119"));
    // Right alignment sets the port boxes apart as numeric fields.
    for (QLineEdit* port : {pop3_, smtp_, nntp_})
        port->setAlignment(Qt::AlignRight);
    body()->addWidget(frame);
    body()->addStretch(1);
}

bool frmSetupNews::mayGoOn() {
    const ServersOutcome outcome = checkServers(
        {news_->text(), pop3_->text(), smtp_->text(), nntp_->text()}, context().prompts);
    // Only the three port boxes can take focus here. An outcome naming any other field, or none,
    // leaves the focus unchanged.
    switch (outcome.focus) {
    case Field::Pop3:
        pop3_->setFocus();
        break;
    case Field::Smtp:
        smtp_->setFocus();
        break;
    case Field::Nntp:
        nntp_->setFocus();
        break;
    default:
        break;
    }
    // goOn alone decides the move; the focus step above runs whether or not the check passed.
    return outcome.goOn;
}

QString frmSetupNews::startingPage() const {
    return www_->text();
}
QString frmSetupNews::newsServer() const {
    return news_->text();
}
QString frmSetupNews::pop3() const {
    return pop3_->text();
}
QString frmSetupNews::smtp() const {
    return smtp_->text();
}
QString frmSetupNews::nntp() const {
    return nntp_->text();
}

} // namespace hv::wizard
