#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace hv::filter {

struct BlockedWord {
    QString Text;          // as stored, in its stored case
    bool RootWord = false; // matched only as a whole word
    friend bool operator==(const BlockedWord&, const BlockedWord&) = default;
};

// The three tables built at logon; they never change during a session. Duplicates are kept.
struct SessionFilter {
    QList<BlockedWord> BlockedWords;
    QStringList BlockedSites; // every entry holds "://"
    QStringList BlockedGroups;
    friend bool operator==(const SessionFilter&, const SessionFilter&) = default;
};

// Counts and indexes of the tables are 16-bit signed.
inline constexpr int TableLimit = 32767;

// Words that would make masking or the group-list filter endless; they are never loaded.
bool isUsableWord(const QString& text);
// An empty group would block every group and never leave the group-list filter.
bool isUsableGroup(const QString& name);

} // namespace hv::filter
