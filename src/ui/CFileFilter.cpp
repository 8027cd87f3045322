/*
 * Rewrites a "Name|patterns|" filter string into Qt's form, widening each pattern list on the way.
 */
#include "ui/CFileFilter.h"

#include <QStringList>

namespace {
QStringList Widen(const QString& patterns) {
    QStringList out;
    auto add = [&out](const QString& p) {
        if (!out.contains(p)) out << p;
    };
    for (const QString& p : patterns.split(';', Qt::SkipEmptyParts)) {
        if (p == QStringLiteral("*.*")) {
            add(QStringLiteral("*"));
            continue;
        }
        add(p);
        if (p == QStringLiteral("*.jpg")) add(QStringLiteral("*.jpeg"));
    }
    // Iterates over a copy because add appends to out; a pattern without letters, such as "*", is
    // not doubled.
    for (const QString& p : QStringList(out)) add(p.toUpper());
    return out;
}
}  // namespace

QString CFileFilter::ToQt(const std::string& filter) {
    const QStringList parts = QString::fromStdString(filter).split('|');
    QStringList out;
    // "JPEG (*.jpg)|*.jpg||" becomes "JPEG (*.jpg *.jpeg *.JPG *.JPEG)"; the empty name after it
    // ends the loop.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty()) break;
        // The name's own pattern list would be the one Qt reads: it is rebuilt.
        QString name = parts[i];
        const int paren = name.indexOf('(');
        if (paren > 0) name = name.left(paren).trimmed();
        out << name + " (" + Widen(parts[i + 1]).join(' ') + ")";
    }
    return out.join(";;");
}
