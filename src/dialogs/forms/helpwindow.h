#pragma once

#include "dialogs/helpindex.h"

#include <QWidget>

#include <optional>

class QLineEdit;
class QListWidget;
class QPushButton;
class QTextBrowser;

namespace hv::dialogs {

// The help viewer: one help file's HTML topics, opened at a context number, with a keyword
// search over the topics.
class HelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget* parent = nullptr);

    // Switches to a help file of a program folder; false (and a notice in the window) when the
    // file is not installed.
    bool openFile(const QString& programFolder, HelpFile file);

    void showContext(int context);
    void showContents();
    // Focuses the keyword box; with words, lists the topics that hold them.
    void showSearch(const QString& words = {});

    // The topic on show.
    const HelpLocation& current() const { return current_; }
    const std::optional<HelpIndex>& index() const { return index_; }

    QPushButton* cmdContents;
    QPushButton* cmdBack;
    QPushButton* cmdForward;
    QPushButton* cmdGlossary;
    QPushButton* cmdClose;
    QLineEdit* txtSearch;
    QListWidget* lstTopics;
    QTextBrowser* txtTopic;

private:
    void showLocation(const HelpLocation& location);
    void listTopics();
    void openListed();

    QString programFolder_;
    std::optional<HelpIndex> index_;
    HelpLocation current_;
};

} // namespace hv::dialogs
