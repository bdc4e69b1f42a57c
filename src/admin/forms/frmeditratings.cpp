/*
 * Edits one custom rating's criteria in three grids chosen by tab: sites, newsgroups, and words
 * with a root-word flag. It also holds the dialog that adds or updates a predefined site. The
 * constructor loads the stored criteria into the grids. Add, Change and Remove edit only the
 * grids, through the context's input box and message box. done() collects the rows with criteria()
 * and writes them with saveCustomCriteria. The tab index decides both the page shown and the grid
 * that every button acts on.
 */
#include "admin/forms/frmeditratings.h"

#include "admin/accounts.h"
#include "admin/forms/frmratings.h"
#include "admin/ratingsadmin.h"
#include "session/forms/centerform.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace hv::admin {

using filter::Criterion;

namespace {

// Help context numbers, indexed by tab: Web Sites, Newsgroups, Words and Phrases. The Help button
// clamps the tab index to 0..2 before it reads this table.
constexpr int HelpByTab[3] = {110, 120, 130};

// Makes a read-only grid where one row is selected at a time. Its column count follows the
// headers, so the words grid has two columns and the others have one.
QTableWidget* criteriaGrid(QWidget* parent, const QString& name, const QStringList& headers) {
    auto* grid = new QTableWidget(0, int(headers.size()), parent);
    grid->setObjectName(name);
    grid->setHorizontalHeaderLabels(headers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    return grid;
}

// currentRow can be set while nothing is selected, so the selection model is checked first and -1
// means no row.
int selected(QTableWidget* grid) {
    return grid->selectionModel()->hasSelection() ? grid->currentRow() : -1;
}

} // namespace

// number_ picks the custom rating that is loaded and saved. name only fills the name field.
frmEditRatings::frmEditRatings(AdminContext& context, int number, const QString& name,
                               QWidget* parent)
    : QDialog(parent), context_(context), number_(number) {
    setObjectName(QStringLiteral("frmEditRatings"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowTitle(adminCaption(QStringLiteral("Custom Rating Details")));
    setWindowIcon(session::suiteIcon());

    auto* column = new QVBoxLayout(this);
    auto* nameRow = new QHBoxLayout;
    lbDetails = new QLabel(QStringLiteral("Details for Custom Rating:"), this);
    QFont bold = lbDetails->font();
    bold.setBold(true);
    lbDetails->setFont(bold);
    txtRatingName = new QLineEdit(name, this);
    txtRatingName->setObjectName(QStringLiteral("txtRatingName"));
    txtRatingName->setAccessibleName(lbDetails->text());
    txtRatingName->setMaxLength(filter::CustomRatingNameLimit);
    // These characters would make odd stream and file names elsewhere.
    txtRatingName->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[^!./:\\\\]*")), txtRatingName));
    lbDetails->setBuddy(txtRatingName);
    nameRow->addWidget(lbDetails);
    nameRow->addWidget(txtRatingName, 1);
    column->addLayout(nameRow);

    tbEdit = new QTabBar(this);
    tbEdit->setObjectName(QStringLiteral("tbEdit"));
    tbEdit->setAccessibleName(QStringLiteral("Criteria"));
    tbEdit->addTab(QStringLiteral("Web Sites"));
    tbEdit->addTab(QStringLiteral("Newsgroups"));
    tbEdit->addTab(QStringLiteral("Words and Phrases"));
    column->addWidget(tbEdit);
    pages_ = new QStackedWidget(this);
    grdWeb = criteriaGrid(pages_, QStringLiteral("grdWeb"), {QStringLiteral("Site")});
    grdNews = criteriaGrid(pages_, QStringLiteral("grdNews"), {QStringLiteral("Newsgroup")});
    grdWords = criteriaGrid(pages_, QStringLiteral("grdWords"),
                            {QStringLiteral("Word or Phrase"), QStringLiteral("Root Word")});
    grdWeb->setAccessibleName(QStringLiteral("Web Sites"));
    grdNews->setAccessibleName(QStringLiteral("Newsgroups"));
    grdWords->setAccessibleName(QStringLiteral("Words and Phrases"));
    pages_->addWidget(grdWeb);
    pages_->addWidget(grdNews);
    pages_->addWidget(grdWords);
    column->addWidget(pages_);
    // Tab index and page index match because the tabs and the pages are added in the same order.
    connect(tbEdit, &QTabBar::currentChanged, pages_, &QStackedWidget::setCurrentIndex);

    auto* row = new QHBoxLayout;
    cmdAdd = pictureButton(this, QStringLiteral("Add"), QStringLiteral("cmdAdd"));
    cmdEdit = pictureButton(this, QStringLiteral("Change"), QStringLiteral("cmdEdit"));
    cmdDelete = pictureButton(this, QStringLiteral("Remove"), QStringLiteral("cmdDelete"));
    cmdHelp = pictureButton(this, QStringLiteral("Help"), QStringLiteral("cmdHelp"));
    cmdExit = pictureButton(this, QStringLiteral("Exit"), QStringLiteral("cmdExit"));
    for (QPushButton* b : {cmdAdd, cmdEdit, cmdDelete, cmdHelp, cmdExit})
        row->addWidget(b);
    column->addLayout(row);
    // The balloon setting is read once, here. cmdHelp gets no balloon, so its tooltip stays its
    // caption.
    const bool on = context_.balloonsOn();
    setBalloon(cmdAdd,
               QStringLiteral("Click to add a Web Page, Newsgroup, word or phrase to be blocked "
                              "under the selected Custom Rating."),
               on);
    setBalloon(cmdEdit,
               QStringLiteral("Click to change a Web Page, Newsgroup, word or phrase under the "
                              "selected Custom Rating."),
               on);
    setBalloon(cmdDelete,
               QStringLiteral("Click to remove a Web Page, Newsgroup, word or phrase under the "
                              "selected Custom Rating."),
               on);
    setBalloon(cmdExit, QStringLiteral("Click to exit."), on);
    connect(cmdAdd, &QPushButton::clicked, this, &frmEditRatings::cmdAddClick);
    connect(cmdEdit, &QPushButton::clicked, this, &frmEditRatings::cmdEditClick);
    connect(cmdDelete, &QPushButton::clicked, this, &frmEditRatings::cmdDeleteClick);
    connect(cmdHelp, &QPushButton::clicked, this,
            [this] { context_.openHelp(HelpByTab[qBound(0, tbEdit->currentIndex(), 2)]); });
    connect(cmdExit, &QPushButton::clicked, this, &frmEditRatings::close);
    // A double-click edits the row through currentGrid, which is the grid of the tab shown.
    for (QTableWidget* g : {grdWeb, grdNews, grdWords})
        connect(g, &QTableWidget::cellDoubleClicked, this, &frmEditRatings::cmdEditClick);

    // A failed read is only logged. valueOr({}) then leaves all three grids empty, and the dialog
    // opens anyway.
    auto criteria = readCustomCriteria(context_.layout, number_);
    if (!criteria)
        qCWarning(lcAdmin) << "custom rating" << number_
                           << "could not be read:" << criteria.error().display();
    for (const Criterion& c : criteria.valueOr({})) {
        switch (c.kind) {
        case Criterion::Kind::Site:
            addRow(grdWeb, c.text, false);
            break;
        case Criterion::Kind::Group:
            addRow(grdNews, c.text, false);
            break;
        case Criterion::Kind::Word:
            addRow(grdWords, c.text, c.rootWord);
            break;
        }
    }
    resize(460, 360);
    session::CenterForm(this);
}

// In the words grid the root flag is stored as the text "-1" for yes and "0" for no, which
// criteria() reads back. The other grids fill column 0 only.
void frmEditRatings::addRow(QTableWidget* grid, const QString& text, bool rootWord) {
    const int at = grid->rowCount();
    grid->insertRow(at);
    grid->setItem(at, 0, new QTableWidgetItem(text));
    if (grid == grdWords)
        grid->setItem(at, 1,
                      new QTableWidgetItem(rootWord ? QStringLiteral("-1") : QStringLiteral("0")));
}

// Any index other than 1 or 2, including -1 when there are no tabs, falls to the web grid.
QTableWidget* frmEditRatings::currentGrid() const {
    switch (tbEdit->currentIndex()) {
    case 1:
        return grdNews;
    case 2:
        return grdWords;
    default:
        return grdWeb;
    }
}

// criterionRefusal gives a message when the text cannot be kept as that kind. The message is shown
// and false keeps the caller from changing the grid. Sites never come through here.
bool frmEditRatings::acceptable(Criterion::Kind kind, const QString& text) {
    if (const auto refusal = criterionRefusal(kind, text)) {
        context_.messages.showMessage(dialogs::StyleOk, *refusal, {}, {}, QStringLiteral("2045"));
        return false;
    }
    return true;
}

// Only Yes gives true. Any other answer makes the word a non-root word.
bool frmEditRatings::askRootWord(const QString& question) {
    return context_.messages.showMessage(dialogs::StyleYesNo, question, {}, {},
                                         QStringLiteral("2040")) == dialogs::AnswerYes;
}

// Only the grid changes here; nothing is stored until done(). A cancelled or empty answer adds
// nothing.
void frmEditRatings::cmdAddClick() {
    QTableWidget* grid = currentGrid();
    if (grid == grdWeb) {
        auto site = context_.inputBox(this, QStringLiteral("Enter the site to block."), {});
        if (site && !site->isEmpty())
            addRow(grid, *site, false);
    } else if (grid == grdNews) {
        auto group = context_.inputBox(this, QStringLiteral("Enter the news groups to block."), {});
        if (group && !group->isEmpty() && acceptable(Criterion::Kind::Group, *group))
            addRow(grid, *group, false);
    } else {
        auto word =
            context_.inputBox(this, QStringLiteral("Enter the word or phrase to block."), {});
        if (!word || word->isEmpty() || !acceptable(Criterion::Kind::Word, *word))
            return;
        const bool root =
            askRootWord(QStringLiteral("Do you want to block just the root word of ") + *word +
                        QLatin1Char('.'));
        addRow(grid, *word, root);
    }
}

// The selected row is rewritten in place. For words the root question is asked again and its
// answer replaces the old flag, even when only the text changed.
void frmEditRatings::cmdEditClick() {
    QTableWidget* grid = currentGrid();
    const int row = selected(grid);
    if (row < 0)
        return;
    const QString current = grid->item(row, 0)->text();
    if (grid == grdWeb) {
        auto site = context_.inputBox(this, QStringLiteral("Change the Web Site below."), current);
        if (site && !site->isEmpty())
            grid->item(row, 0)->setText(*site);
    } else if (grid == grdNews) {
        auto group =
            context_.inputBox(this, QStringLiteral("Modify the News Group below."), current);
        if (group && !group->isEmpty() && acceptable(Criterion::Kind::Group, *group))
            grid->item(row, 0)->setText(*group);
    } else {
        auto word =
            context_.inputBox(this, QStringLiteral("Modify the Word or Phrase below."), current);
        if (!word || word->isEmpty() || !acceptable(Criterion::Kind::Word, *word))
            return;
        const bool root =
            askRootWord(QStringLiteral("Do you want to block just the root word ") + *word);
        grid->item(row, 0)->setText(*word);
        grid->item(row, 1)->setText(root ? QStringLiteral("-1") : QStringLiteral("0"));
    }
}

// Only the web-site question shows the row's text. The row is removed only on Yes.
void frmEditRatings::cmdDeleteClick() {
    QTableWidget* grid = currentGrid();
    const int row = selected(grid);
    if (row < 0)
        return;
    int answer = dialogs::AnswerNo;
    if (grid == grdWeb)
        answer = context_.messages.showMessage(
            dialogs::StyleYesNo, QStringLiteral("Are you sure you want to remove this Web Site:"),
            grid->item(row, 0)->text(), {}, QStringLiteral("2041"));
    else if (grid == grdNews)
        answer = context_.messages.showMessage(
            dialogs::StyleYesNo, QStringLiteral("Are you sure you want to remove this Newsgroup."),
            {}, {}, QStringLiteral("2042"));
    else
        answer = context_.messages.showMessage(
            dialogs::StyleYesNo,
            QStringLiteral("Are you sure you want to remove this Word or Phrase."), {}, {},
            QStringLiteral("2043"));
    if (answer == dialogs::AnswerYes)
        grid->removeRow(row);
}

// Rows come out in grid order: all sites, then all groups, then all words. A flag that is missing,
// empty or "0" gives a non-root word, and any other text, such as "-1", gives a root word.
QList<Criterion> frmEditRatings::criteria() const {
    QList<Criterion> out;
    for (int r = 0; r < grdWeb->rowCount(); ++r)
        out.append(Criterion::site(grdWeb->item(r, 0)->text()));
    for (int r = 0; r < grdNews->rowCount(); ++r)
        out.append(Criterion::group(grdNews->item(r, 0)->text()));
    for (int r = 0; r < grdWords->rowCount(); ++r) {
        const QString flag = grdWords->item(r, 1) ? grdWords->item(r, 1)->text() : QString();
        out.append(Criterion::word(grdWords->item(r, 0)->text(),
                                   !(flag.isEmpty() || flag == QLatin1String("0"))));
    }
    return out;
}

// accept() and reject() both end here, and so do Exit and the close button through reject(). So
// every way out saves, or stays open when the name is empty or the save fails.
void frmEditRatings::done(int result) {
    if (txtRatingName->text().isEmpty()) {
        context_.messages.showMessage(dialogs::StyleOk,
                                      QStringLiteral("A name for the Rating must be entered."), {},
                                      {}, QStringLiteral("2044"));
        txtRatingName->setFocus();
        return;
    }
    if (Status s = saveCustomCriteria(context_.layout, number_, criteria()); !s) {
        // Stays open with what was typed; closing again tries again.
        qCWarning(lcAdmin) << "custom rating" << number_
                           << "could not be saved:" << s.error().display();
        context_.messages.showMessage(dialogs::StyleOk, s.error().display(), {}, {},
                                      QStringLiteral("2999"));
        return;
    }
    // The name is not saved here; it is handed on through saved(), which is emitted only after the
    // criteria were written.
    Q_EMIT saved(txtRatingName->text());
    QDialog::done(result);
}

// ratings_ is kept by reference, so the frmRatings passed in must outlive this dialog. update
// chooses the caption that cmdAddClick later reads.
frmAddPre::frmAddPre(AdminContext& context, frmRatings& ratings, bool update, QWidget* parent)
    : QDialog(parent), context_(context), ratings_(ratings) {
    setObjectName(QStringLiteral("frmAddPre"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Add Predefined Site"));
    setWindowIcon(session::suiteIcon());
    setModal(true);
    auto* form = new QFormLayout(this);
    txtPre = new QLineEdit(this);
    txtPre->setObjectName(QStringLiteral("txtPre"));
    txtPre->setAccessibleName(QStringLiteral("Predefined Site"));
    txtPre->setPlaceholderText(QStringLiteral("http://www.example.org/"));
    txtDesc = new QLineEdit(this);
    txtDesc->setObjectName(QStringLiteral("txtDesc"));
    txtDesc->setAccessibleName(QStringLiteral("Description"));
    auto* l1 = new QLabel(QStringLiteral("Predefined Site"), this);
    auto* l2 = new QLabel(QStringLiteral("Description"), this);
    l1->setBuddy(txtPre);
    l2->setBuddy(txtDesc);
    form->addRow(l1, txtPre);
    form->addRow(l2, txtDesc);
    auto* row = new QHBoxLayout;
    cmdAdd = new QPushButton(update ? QStringLiteral("Update") : QStringLiteral("Add"), this);
    cmdAdd->setObjectName(QStringLiteral("cmdAdd"));
    cmdAdd->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    row->addWidget(cmdAdd);
    row->addWidget(cmdCancel);
    form->addRow(row);
    connect(cmdAdd, &QPushButton::clicked, this, &frmAddPre::cmdAddClick);
    connect(cmdCancel, &QPushButton::clicked, this, &frmAddPre::reject);
    session::CenterForm(this);
}

void frmAddPre::cmdAddClick() {
    if (txtPre->text().isEmpty()) {
        context_.messages.showMessage(dialogs::StyleOk,
                                      QStringLiteral("Cannot add or update a blank site."), {}, {},
                                      QStringLiteral("3044"));
        return;
    }
    // The mode is read back from the caption the constructor set, so the caption and the mode must
    // stay in step.
    if (cmdAdd->text() == QLatin1String("Update")) {
        ratings_.updateCurrentSite(txtPre->text(), txtDesc->text());
    } else if (!ratings_.addSite(txtPre->text(), txtDesc->text())) {
        return;
    }
    accept();
}

} // namespace hv::admin
