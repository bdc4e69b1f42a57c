#pragma once

#include "core/error.h"

#include <QString>
#include <QStringList>

namespace hv::web {

// The addresses the user visited last, newest first when the list is full; kept in the user
// file's TravelLog\History, one plain line each.
class BrowserHistory {
public:
    static constexpr int Limit = 26;

    const QStringList& entries() const { return entries_; }

    // A completed page. An empty address, one beginning with "Web" and one already held are
    // left out; when the list is full the oldest entry drops off the end and the new one goes
    // in front.
    void AddToHistory(const QString& address);

    // Reads the stored list (up to 26 lines, empty lines skipped); a missing stream is an empty
    // list.
    Status LoadHistory(const QString& userFilePath);
    // Replaces the stored list with this one.
    Status SaveHistory(const QString& userFilePath) const;

private:
    QStringList entries_;
};

// The addresses of the predefined sites assigned to the user (site numbers as the record's
// blank-separated list), in the order of the system file's list.
Result<QStringList> LoadPredefinedSites(const QString& systemFilePath, const QString& siteKeys);

} // namespace hv::web
