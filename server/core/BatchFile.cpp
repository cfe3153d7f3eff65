#include "server/core/BatchFile.h"

#include <QLocale>

#include "shared/Globals.h"
#include "shared/TextLines.h"

namespace jobs {

QString batchEscaped(const QString& text) {
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        if (c == QLatin1Char('%'))
            out += QStringLiteral("%%");
        else if (QStringLiteral("&|<>^\"").contains(c))
            out += QLatin1Char('^') + c;
        else
            out += c;
    }
    return out;
}

BatchText::BatchText(const QDateTime& now) {
    const QLocale c = QLocale::c();
    lines_ << QStringLiteral("@ECHO OFF")
           << QStringLiteral("REM This file created by ZELK32 v") + ProgramVersion + QStringLiteral(" @ ") +
                  c.toString(now.time(), QStringLiteral("HH:mm:ss")) + QStringLiteral(" on ") +
                  c.toString(now.date(), QStringLiteral("MM-dd-yyyy"));
}

BatchText& BatchText::line(QStringView pattern, std::initializer_list<QString> values) {
    QString out;
    auto value = values.begin();
    qsizetype from = 0;
    for (qsizetype at = pattern.indexOf(u"{}"); at >= 0 && value != values.end();
         at = pattern.indexOf(u"{}", from)) {
        out += pattern.mid(from, at - from);
        out += batchEscaped(*value++);
        from = at + 2;
    }
    Q_ASSERT(value == values.end() && pattern.indexOf(u"{}", from) < 0);
    out += pattern.mid(from);
    lines_ << out;
    return *this;
}

bool writeBatchFile(const QString& dosPath, const BatchText& text, QString& error, BatchReaders readers) {
    return writeTextLines(dosPath, text.lines(), error, plat::ownerOnly(readers == BatchReaders::OwnerOnly));
}

}  // namespace jobs
