/*
 * Judges a text field's value against its FieldRule and turns a picked host path into the form the
 * field stores. refusalOf checks in a fixed order (separators, then control characters and double
 * quotes in paths, then the extension-less name limits, then the width) and returns the first
 * refusal's text, empty when none applies. The rule lives in the box's KeyFilter, so fieldRule,
 * setFieldRule and the box overload of refusalOf share that one copy, and pickedPath ends in the
 * same refusalOf.
 */
#include "server/forms/FieldRule.h"

#include <QDir>
#include <QLineEdit>

#include "platform/DosPath.h"
#include "platform/FolderValue.h"
#include "server/forms/KeyFilter.h"
#include "shared/CommonFunctions.h"

namespace forms {

namespace {

// How a refusal names a separator.
QString separatorName(QChar c) {
    // Four separators get a spoken name; any other character is shown between double quotes.
    switch (c.unicode()) {
    case ' ': return QStringLiteral("a blank");
    case ',': return QStringLiteral("a comma");
    case ';': return QStringLiteral("a semicolon");
    case '=': return QStringLiteral("an equals sign");
    default: return QLatin1Char('"') + QString(c) + QLatin1Char('"');
    }
}

}  // namespace

QString fieldName(const QString& caption) {
    // "&Security Level:" loses its "&" and ":" to become "Security Level"; "- Max Time:" becomes
    // "Max Time" once the leading dash is dropped.
    QString name = caption.trimmed();
    name.remove(QLatin1Char('&'));
    if (name.endsWith(QLatin1Char(':'))) name.chop(1);
    // The dash before the caption of an indented row is no part of its name.
    if (name.startsWith(QLatin1String("- "))) name.remove(0, 2);
    return name.trimmed();
}

QString refusalOf(const FieldRule& rule, const QString& value) {
    // Judged trimmed, as stored, so leading or trailing blanks neither count towards the width nor
    // trip a blank separator.
    const QString v = trimBlanks(value);
    const QString noun = rule.pick == Pick::None ? QStringLiteral("text") : QStringLiteral("path");
    // Separators come first, in the rule's order, so the first separator the value holds names the
    // refusal.
    for (const QChar c : rule.separators)
        if (v.contains(c))
            return QStringLiteral("The %1 in \"%2\" cannot hold %3: it separates the entries of the line.")
                .arg(noun, rule.name, separatorName(c));
    // No path holds a control character: the interpreter ends a word or a
    // line there, and the line files end their entry at CR or LF.
    if (const int c = plat::controlCharIn(v); rule.pick != Pick::None && c >= 0)
        return QStringLiteral("The path in \"%1\" cannot hold %2: the command interpreter cannot read %3 as one "
                              "name.")
            .arg(rule.name, plat::controlCharName(c), plat::shownControls(v));
    // No board path holds a double quote: the command interpreter that runs
    // the board's batch files cannot read such a name.
    if (rule.pick != Pick::None && rule.form != PathForm::Host && v.contains(QLatin1Char('"')))
        return QStringLiteral("The path in \"%1\" cannot hold a double quote: the command interpreter cannot read %2.")
            .arg(rule.name, v);
    // With nameChars 8, "README.TXT" is refused for its dot before its length is looked at, and
    // "LONGNAME1" (9 characters) as too long.
    if (rule.nameChars > 0) {
        if (v.contains(QLatin1Char('.')))
            return QStringLiteral("The name in \"%1\" cannot have an extension: the field holds the file's name "
                                  "without one.")
                .arg(rule.name);
        if (v.size() > rule.nameChars)
            return QStringLiteral("The name in \"%1\" is too long: a file name holds at most %2 characters before "
                                  "its extension, the name has %3.")
                .arg(rule.name)
                .arg(rule.nameChars)
                .arg(v.size());
    }
    if (rule.width > 0 && v.size() > rule.width)
        return QStringLiteral("The %1 in \"%2\" is too long: the field holds at most %3 characters, the %1 has %4.")
            .arg(noun, rule.name)
            .arg(rule.width)
            .arg(v.size());
    return {};
}

// A box whose validator is no KeyFilter gets the default rule: no separators, no pick, no widths,
// so refusalOf never refuses its text.
FieldRule fieldRule(const QLineEdit* box) {
    const auto* f = qobject_cast<const KeyFilter*>(box->validator());
    return f ? f->fieldRule() : FieldRule{};
}

// keyFilterOf installs an any-key filter first when the box has none, so the rule always has a
// filter to live in.
void setFieldRule(QLineEdit* box, const FieldRule& rule) { keyFilterOf(box)->setFieldRule(rule); }

QString refusalOf(const QLineEdit* box) { return refusalOf(fieldRule(box), box->text()); }

QString pickedPath(const FieldRule& rule, const QString& host, QString& why) {
    // cleanPath folds doubled and trailing separators, so "C:/bbs//txt/" is judged as
    // "C:/bbs/txt".
    const QString chosen = QDir::cleanPath(trimBlanks(host));
    QString stored = chosen;
    if (rule.form != PathForm::Host) {
        const QString board = plat::boardPath(chosen);
        // boardPath hands back its input unchanged for a path outside every mapped drive; a Board
        // field refuses that, while BoardOrHost keeps the host path, upper-cased as well.
        if (board == chosen && rule.form == PathForm::Board) {
            why = QStringLiteral("\"%1\" cannot hold %2: it lies outside every mapped drive (ZELK_DRIVE_<letter>), "
                                 "where the board cannot reach it.")
                      .arg(rule.name, chosen);
            return {};
        }
        stored = board.toUpper();
    }
    // A picked path still passes refusalOf on its stored form, so the width and quote rules judge
    // the upper-cased board text, not the host path.
    why = refusalOf(rule, stored);
    return why.isEmpty() ? stored : QString();
}

}  // namespace forms
