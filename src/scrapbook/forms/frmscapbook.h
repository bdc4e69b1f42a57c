#pragma once

#include "scrapbook/downloads.h"
#include "scrapbook/forms/scrapbookports.h"
#include "scrapbook/scrapbooklists.h"

#include <QPointer>
#include <QWidget>

#include <array>

class QFrame;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;

namespace hv::scrapbook {

class frmUnZip;

// The scrapbook: the user's e-mail addresses, favourite sites, stored files and scratchpad. It
// is loaded once in a session and then only hidden and shown; the lists reach the user file at
// the exit, the stored files change at once.
class frmScapbook : public QWidget {
    Q_OBJECT
public:
    enum Tab { TabAddresses = 0, TabFavourites = 1, TabDownloads = 2, TabScratchpad = 3 };
    static constexpr std::array<int, 4> HelpContexts{1110, 1120, 1130, 1140};

    explicit frmScapbook(ScrapbookPorts ports, QWidget* parent = nullptr);
    ~frmScapbook() override;

    QTabWidget* Scapbook = nullptr;
    std::array<QFrame*, 4> C{};
    QTableWidget* grdEmail = nullptr;
    QTableWidget* grdWeb = nullptr;
    QTableWidget* grdDownloads = nullptr;
    QPlainTextEdit* txtNotePad = nullptr;
    std::array<QPushButton*, 6> cmdScap1{}; // To, CC, Add, Change, Remove, Exit
    std::array<QPushButton*, 6> cmdScap2{}; // Go, Add, Change, Remove, Help, Exit
    std::array<QPushButton*, 5> cmdScap3{}; // View, Save, Remove, Help, Exit
    std::array<QPushButton*, 4> cmdScap4{}; // Clear, Print, Help, Exit

    // The notebook setting other windows give: the tab to show.
    void setNotebookTab(int tab);
    // Opened by the compose window: To and CC append to its address lines.
    void showForCompose(QLineEdit* toLine, QLineEdit* ccLine);
    // Opened by the browser: Go is shown.
    void showForBrowser();
    // Rows added by other windows (the browser's Add, the mail window's addresses).
    void addFavourite(const QString& address, const QString& description);
    void addAddress(const QString& name, const QString& address);

    // The lists as they are now.
    ScrapbookLists lists() const;
    // Writes the lists back to the user file; called at the exit. Does nothing when they could
    // not be read at load, so a file that was busy is never overwritten with empty lists.
    Status SaveScrapbook();

    int helpContext() const;
    // The program is ending: closing unloads instead of hiding.
    void setEnding() { ending_ = true; }

Q_SIGNALS:
    // Save has ended (its messages, if any, have been shown).
    void saveEnded();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildTabs();
    void Load();
    void SetBalloons();
    void TabChanged(int tab);
    void RebuildDownloads();
    void SortColumn(QTableWidget* grid, int column);

    void AppendToMessage(bool cc, bool quiet);
    void AddEmail();
    void ChangeEmail();
    void RemoveRow(QTableWidget* grid);
    void Go();
    void AddWeb();
    void ChangeWeb();
    void View();
    void Save();
    void SaveDone(const CopyResult& copied);
    void RemoveFiles();
    void Clear();
    void Print();
    void Help();
    void EmailDoubleClick();
    void WebDoubleClick();

    void setRow(QTableWidget* grid, int row, const QStringList& fields);
    template <class Dialog> void editRow(QTableWidget* grid, bool change);
    int selectedRow(QTableWidget* grid) const;
    QString userFilesPath() const;
    QString copyToWorkFolder(const QString& itemName);
    void showStoreError(const Error& error);

    ScrapbookPorts ports_;
    QPointer<QLineEdit> toLine_;
    QPointer<QLineEdit> ccLine_;
    QList<DownloadRow> downloads_;
    bool saving_ = false;
    bool loaded_ = false;
    bool ending_ = false;
};

} // namespace hv::scrapbook
