#include "dialogs/filedialogrequest.h"

#include <QRegularExpression>

namespace hv::dialogs {

QString nameFilterFor(const QString& description, const QString& fileSpec) {
    QStringList patterns;
    for (const QString& p : fileSpec.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString pattern = p.trimmed();
        if (pattern.isEmpty())
            continue;
        patterns.append(pattern == QLatin1String("*.*") ? QStringLiteral("*") : pattern);
    }
    if (patterns.isEmpty())
        patterns.append(QStringLiteral("*"));
    // "Text Files (*.txt)" already names its patterns; the dialog reads them from the last
    // parentheses, so they are rebuilt rather than repeated.
    static const QRegularExpression trailingList(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
    QString text = description;
    text.remove(trailingList);
    text = text.trimmed();
    if (text.isEmpty())
        text = patterns.join(QLatin1Char(' '));
    return text + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

QStringList nameFiltersFor(const QString& filterText) {
    QStringList parts = filterText.split(QLatin1Char('|'));
    if (!parts.isEmpty() && parts.last().isEmpty())
        parts.removeLast();
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        filters.append(nameFilterFor(parts[i], parts[i + 1]));
    // A description left without its pattern still gets a filter of its own.
    if (parts.size() % 2 == 1 && !parts.last().isEmpty())
        filters.append(nameFilterFor(parts.last(), QString()));
    return filters;
}

} // namespace hv::dialogs
