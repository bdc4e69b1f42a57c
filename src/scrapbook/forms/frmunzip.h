#pragma once

#include "scrapbook/forms/scrapbookports.h"
#include "scrapbook/ziparchive.h"

#include <QDialog>
#include <QWidget>

#include <optional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace hv::scrapbook {

// The archive window: the members of a zip item copied out of the stored-files file, with View
// of one member and extraction through frmUnZipFiles.
class frmUnZip : public QWidget {
    Q_OBJECT
public:
    static constexpr int HelpContext = 1200;

    frmUnZip(ScrapbookPorts ports, QString archivePath, QWidget* parent = nullptr);

    // Lists the archive; false (after telling the user) when it cannot be opened or is empty,
    // and the window is not to be shown.
    bool Load();

    QPushButton* cmdExtract = nullptr;
    QPushButton* cmdView = nullptr;
    QPushButton* cmdHelp = nullptr;
    QPushButton* cmdExit = nullptr;
    QTableWidget* grdZip = nullptr;

    const QString& archivePath() const { return archive_; }
    // The names of the selected rows in the order they were selected.
    QStringList selectedMembers() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ViewClick();
    void ExtractClick();
    void trackSelection();

    ScrapbookPorts ports_;
    QString archive_;
    QList<int> selectionOrder_;
};

// The extraction dialog: where to, which members, and whether to overwrite and keep folders.
class frmUnZipFiles : public QDialog {
    Q_OBJECT
public:
    static constexpr int HelpContext = 1140;

    frmUnZipFiles(ScrapbookPorts ports, QString archivePath, QStringList selected,
                  QWidget* parent = nullptr);

    QLineEdit* Dir1 = nullptr;
    QPushButton* cmdFolder = nullptr;
    std::array<QRadioButton*, 2> opWhich{};
    QCheckBox* chkOverwrite = nullptr;
    QCheckBox* chkDir = nullptr;
    QPushButton* cmdExtract = nullptr;
    QPushButton* cmdMakeDir = nullptr;
    QPushButton* cmdHelp = nullptr;
    QPushButton* cmdCancel = nullptr;

    void setFolder(const QString& folder);
    QString folder() const;

Q_SIGNALS:
    // The extraction has ended and its message has been shown.
    void extractionEnded();

public Q_SLOTS:
    void reject() override;

private:
    void ExtractClick();
    void ExtractDone();
    void MakeDirClick();
    void FolderClick();

    ScrapbookPorts ports_;
    QString archive_;
    QStringList selected_;
    bool running_ = false;
    std::optional<Result<ExtractReport>> result_;
};

} // namespace hv::scrapbook
