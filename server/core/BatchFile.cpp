#include "server/core/BatchFile.h"

#include <QLocale>
#include <QRegularExpression>

#include "platform/AtomicFile.h"
#include "platform/DosPath.h"
#include "platform/FolderValue.h"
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

QString batchPathEscaped(const QString& path) {
    if (!path.contains(QLatin1Char(' ')) && !path.contains(QLatin1Char('\t'))) return batchEscaped(path);
    if (path.contains(QLatin1Char('"'))) return batchEscaped(path);
    return QLatin1Char('"') + QString(path).replace(QLatin1Char('%'), QStringLiteral("%%")) + QLatin1Char('"');
}

QString BatchText::refusalOf(const QString& value, bool path) {
    // A folder that was blank where the line was made: with a name behind
    // it, the line would act on a root folder.
    if (plat::isFromBlankDirectory(value)) return plat::resolveDosPath(value).error;
    // The interpreter ends a word at a control character, and a line at CR
    // or LF: the value would become more words, or a command of its own. A
    // tab between the words of a command line is a blank to it; in a path
    // it is not.
    if (const int c = plat::controlCharIn(path ? value : QString(value).remove(QLatin1Char('\t'))); c >= 0)
        return plat::shownControls(value) + QStringLiteral(" holds ") + plat::controlCharName(c) +
               QStringLiteral(": the command interpreter cannot read it as written.");
    if (path && value.contains(QLatin1Char('"')))
        return value + QStringLiteral(" holds a double quote: the command interpreter cannot read such a path.");
    return {};
}

BatchText::BatchText(const QDateTime& now) {
    const QLocale c = QLocale::c();
    lines_ << QStringLiteral("@ECHO OFF")
           << QStringLiteral("REM This file created by ZELK32 v") + ProgramVersion + QStringLiteral(" @ ") +
                  c.toString(now.time(), QStringLiteral("HH:mm:ss")) + QStringLiteral(" on ") +
                  c.toString(now.date(), QStringLiteral("MM-dd-yyyy"));
}

BatchText& BatchText::line(QStringView pattern, std::initializer_list<QString> values) {
    static const QRegularExpression placeholder(QStringLiteral("\\{(path)?\\}"));
    QString out;
    auto value = values.begin();
    qsizetype from = 0;
    const QString p = pattern.toString();
    for (QRegularExpressionMatch m = placeholder.match(p); m.hasMatch() && value != values.end();
         m = placeholder.match(p, from)) {
        out += pattern.mid(from, m.capturedStart() - from);
        const bool path = m.capturedLength(1) > 0;
        if (refusal_.isEmpty()) refusal_ = refusalOf(*value, path);
        out += path ? batchPathEscaped(*value) : batchEscaped(*value);
        ++value;
        from = m.capturedEnd();
    }
    Q_ASSERT(value == values.end() && !placeholder.match(p, from).hasMatch());
    out += pattern.mid(from);
    lines_ << out;
    return *this;
}

bool writeBatchFile(const QString& dosPath, const BatchText& text, QString& error, BatchReaders readers) {
    if (!text.refusal().isEmpty()) {
        error = text.refusal();
        return false;
    }
    // A batch the programs generate is theirs: a link at its name is
    // replaced, never written through.
    plat::AtomicWriteOptions options = plat::sysopsOnly(readers == BatchReaders::SysopsOnly);
    options.ownName = true;
    return writeTextLines(dosPath, text.lines(), error, options);
}

}  // namespace jobs
