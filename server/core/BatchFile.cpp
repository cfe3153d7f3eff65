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

QString batchNameQuoted(const QString& name) {
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('%'), QStringLiteral("%%")) + QLatin1Char('"');
}

QString batchNameRefusal(const QString& name) {
    const QString shown = plat::shownControls(name);
    if (name.isEmpty()) return QStringLiteral("A file without a name cannot go into a batch file.");
    if (const int c = plat::controlCharIn(name); c >= 0)
        return shown + QStringLiteral(" holds ") + plat::controlCharName(c) +
               QStringLiteral(": the command interpreter cannot read it as written.");
    if (name.contains(QLatin1Char('"')))
        return shown + QStringLiteral(" holds a double quote: the command interpreter cannot read such a name.");
    for (const QChar c : name) {
        if (QStringLiteral("*?").contains(c))
            return shown + QStringLiteral(" holds a wildcard: the command interpreter would take every file it matches.");
        if (QStringLiteral("\\/:").contains(c))
            return shown + QStringLiteral(" holds \"") + c +
                   QStringLiteral("\": the command interpreter would take it for a folder or a drive.");
        // The batch file is written in Windows-1252 and read as Latin-1:
        // only the characters both give alike come back as written.
        if (c.unicode() >= 0x80 && (c.unicode() < 0xA0 || c.unicode() > 0xFF))
            return shown + QStringLiteral(" holds a character a batch file cannot carry.");
    }
    if (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
        return shown + QStringLiteral(" ends in a dot or a blank, which the command interpreter drops.");
    static const QRegularExpression device(QStringLiteral("^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])(\\..*)?$"),
                                           QRegularExpression::CaseInsensitiveOption);
    if (device.match(name).hasMatch())
        return shown + QStringLiteral(" is a device's name to the command interpreter.");
    return {};
}

QString BatchText::refusalOf(const QString& value, Kind kind) {
    if (kind == Kind::Name) return batchNameRefusal(value);
    const bool path = kind == Kind::Path;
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
    static const QRegularExpression placeholder(QStringLiteral("\\{(path|name)?\\}"));
    QString out;
    auto value = values.begin();
    qsizetype from = 0;
    const QString p = pattern.toString();
    for (QRegularExpressionMatch m = placeholder.match(p); m.hasMatch() && value != values.end();
         m = placeholder.match(p, from)) {
        out += pattern.mid(from, m.capturedStart() - from);
        const Kind kind = m.captured(1) == QLatin1String("path")   ? Kind::Path
                          : m.captured(1) == QLatin1String("name") ? Kind::Name
                                                                   : Kind::Text;
        if (refusal_.isEmpty()) refusal_ = refusalOf(*value, kind);
        out += kind == Kind::Path   ? batchPathEscaped(*value)
               : kind == Kind::Name ? batchNameQuoted(*value)
                                    : batchEscaped(*value);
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
