#include "server/networks/NetworkList.h"

#include <algorithm>
#include <cmath>

#include "server/networks/NetText.h"
#include "shared/CommonFunctions.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"
#include "shared/ReadableFiles.h"
#include "shared/TextLines.h"

namespace net {
namespace {

const QString kInstalled = QStringLiteral("Installed");
const QString kNotInstalled = QStringLiteral("Not Installed");

// The eight fields of a line, each trimmed.
QStringList fieldsOf(const QString& line) {
    QStringList f = Explode(QStringLiteral(","), line.trimmed(), 8, 8);
    for (QString& s : f) s = s.trimmed();
    return f;
}

QString numberText(double v) {
    if (qAbs(v) < 1e15 && v == double(qint64(v))) return QString::number(qint64(v));
    return QString::number(v, 'g', 15);
}

QString noneIfEmpty(const QString& name) {
    const QString t = name.trimmed();
    return t.isEmpty() ? QStringLiteral("NONE") : upperAscii(t);
}

QString emptyIfNone(const QString& field) {
    return field.compare(QLatin1String("NONE"), Qt::CaseInsensitive) == 0 ? QString() : field;
}

QString installedText(const QString& number) { return networkInstalled(number) ? kInstalled : kNotInstalled; }

const char* typeName(int code) {
    for (const NetworkType& t : kNetworkTypes)
        if (t.code == code) return t.name;
    return kNetworkTypes[0].name;
}

}  // namespace

int networkTypeRow(int code) {
    for (int i = 0; i < int(kNetworkTypes.size()); ++i)
        if (kNetworkTypes[i].code == code) return i;
    return 0;
}

QString normaliseNetworkNumber(const QString& text) { return numberText(ValNumber(text)); }

NetworkEntry parseNetworkLine(const QString& line) {
    const QStringList f = fieldsOf(line);
    NetworkEntry e;
    e.number = normaliseNetworkNumber(f[0]);
    const double type = ValNumber(f[1]);
    e.type = kNetworkTypes[networkTypeRow(type == double(int(type)) ? int(type) : 0)].code;
    e.name = f[2];
    const QString flag = f[3].toUpper();
    if (flag.size() == 1 && flag[0] >= QLatin1Char('A') && flag[0] <= QLatin1Char('Z')) e.flag = flag[0];
    e.zone = f[4];
    e.nodelist = emptyIfNone(f[5]);
    e.nodediff = emptyIfNone(f[6]);
    e.realNames = ValNumber(f[7]) == 1;
    return e;
}

QString formatNetworkLine(const NetworkEntry& entry) {
    const int type = kNetworkTypes[networkTypeRow(entry.type)].code;
    QString line = entry.number.trimmed() + QLatin1Char(',') + QString::number(type) + QLatin1Char(',') +
                   entry.name.trimmed() + QLatin1Char(',') +
                   (entry.flag.isNull() ? QStringLiteral("-") : QString(entry.flag));
    if (type == kFidoType)
        line += QLatin1Char(',') + entry.zone.trimmed() + QLatin1Char(',') + noneIfEmpty(entry.nodelist) +
                QLatin1Char(',') + noneIfEmpty(entry.nodediff) + QLatin1Char(',') +
                (entry.realNames ? QLatin1Char('1') : QLatin1Char('0'));
    return line;
}


std::shared_ptr<forms::LineFile> networkListFile() {
    return std::make_shared<forms::LineFile>(networkListPath(), kNetworkListHeld);
}

bool readAllNetworkLines(QStringList& lines, QString& error) {
    QStringList all;
    bool exists = false;
    lines.clear();
    if (!readTextLines(networkListPath(), all, exists, error)) {
        ErrorLog(QStringLiteral("ReadEntries"), ProgramVersion, kNetModule, error);
        return false;
    }
    for (const QString& l : all)
        if (!l.trimmed().isEmpty()) lines << l;
    return true;
}

// A settings file that is there but cannot be read is installed all the same:
// shown as not installed, it would be set up anew over the one there.
bool networkInstalled(const QString& number) {
    QString ignored;
    return boardFileState(netFilePath(number), ignored) != BoardFile::Missing;
}

QStringList networkRows(const QStringList& entries) {
    int width = 1;
    for (const QString& e : entries) width = std::max<int>(width, e.section(QLatin1Char(','), 0, 0).trimmed().size());
    QStringList rows;
    for (const QString& e : entries) {
        const QStringList f = fieldsOf(e);
        const QString number = normaliseNetworkNumber(f[0]);
        rows << StrPad(number, width, QStringLiteral(" "), QStringLiteral("PAD_LEFT")) + QStringLiteral(": [") +
                    numberText(ValNumber(f[1])) + QStringLiteral("] ") + StrPad(f[2], 16) + QStringLiteral(" - ") +
                    installedText(number);
    }
    return rows;
}

NumberRefusal checkNetworkNumber(const QString& typed, const QStringList& entries, int ownIndex) {
    const QString t = typed.trimmed();
    if (t.isEmpty()) return NumberRefusal::Empty;
    if (!std::all_of(t.begin(), t.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }))
        return NumberRefusal::NotWhole;
    const double value = ValNumber(t);
    if (value == 0) return NumberRefusal::Zero;
    if (!networkNumberValue(t)) return NumberRefusal::TooLarge;
    for (int i = 0; i < entries.size(); ++i) {
        if (i == ownIndex || entries[i].trimmed().isEmpty()) continue;
        if (ValNumber(fieldsOf(entries[i])[0]) == value) return NumberRefusal::InUse;
    }
    return NumberRefusal::None;
}

QString numberRefusalText(NumberRefusal refusal, const QString& typed) {
    switch (refusal) {
    case NumberRefusal::None:
        return {};
    case NumberRefusal::Empty:
        return QStringLiteral("Please enter a network number.");
    case NumberRefusal::Zero:
        return QStringLiteral("The network number may not be 0.");
    case NumberRefusal::NotWhole:
        return QStringLiteral("The network number must be a whole number.");
    case NumberRefusal::TooLarge:
        return QStringLiteral("The network number may not be larger than %1.").arg(kMaxNetworkNumber);
    case NumberRefusal::InUse:
        return QStringLiteral("Network number %1 is already used by another entry.")
            .arg(normaliseNetworkNumber(typed));
    }
    return {};
}

QString fixedFileWarning(const QString& number, int type) {
    const double n = ValNumber(number);
    int owner = 0;
    if (n == kSprigcastNetFile) owner = 2;
    if (n == kFidoNetFile) owner = kFidoType;
    if (n == kInternetNetFile) owner = 3;
    if (owner == 0 || type == owner) return {};
    const QString num = normaliseNetworkNumber(number);
    return QStringLiteral("NET.%1 is always the settings file of the %2 network. A %3 network numbered %1 would "
                          "share it: the two settings forms would rewrite and uninstall each other's settings.")
        .arg(num, QString::fromLatin1(typeName(owner)), QString::fromLatin1(typeName(type)));
}

QString nameRefusal(const QString& name) {
    if (name.contains(QLatin1Char(','))) return QStringLiteral("A network name may not contain a comma.");
    return {};
}

QList<PickedNetwork> networksOfType(const QStringList& lines, int type) {
    QList<PickedNetwork> out;
    for (const QString& l : lines) {
        if (l.trimmed().isEmpty()) continue;
        const QStringList f = fieldsOf(l);
        if (ValNumber(f[1]) != type || f[2].isEmpty()) continue;
        out << PickedNetwork{int(out.size()) + 1, normaliseNetworkNumber(f[0]), f[2]};
    }
    return out;
}

QString badNumberMessage(const QString& name, const QString& number) {
    return QStringLiteral("The network %1 has the number %2, which is not a whole number from 1 to %3.\r\n"
                          "Give it another number in Tools, Network Tools, Edit Available Networks first.")
        .arg(name, number)
        .arg(kMaxNetworkNumber);
}

QStringList pickRows(const QStringList& lines, int type) {
    int width = 1;
    for (const QString& l : lines) {
        if (l.trimmed().isEmpty()) continue;
        const QStringList f = fieldsOf(l);
        if (ValNumber(f[1]) == type) width = std::max<int>(width, f[0].size());
    }
    QStringList rows;
    for (const PickedNetwork& n : networksOfType(lines, type))
        rows << StrPad(n.number, width, QStringLiteral(" "), QStringLiteral("PAD_LEFT")) + QStringLiteral(": ") +
                    StrPad(n.name, 20) + QStringLiteral(" - ") + installedText(n.number);
    return rows;
}

std::optional<PickedNetwork> findPicked(const QStringList& lines, int type, const PickedNetwork& picked) {
    const QList<PickedNetwork> all = networksOfType(lines, type);
    if (picked.ordinal < 1 || picked.ordinal > all.size()) return std::nullopt;
    const PickedNetwork& now = all[picked.ordinal - 1];
    if (now.number != normaliseNetworkNumber(picked.number)) return std::nullopt;
    return now;
}

QString sprigcastSystemId(const QString& typed) { return upperAscii(typed.trimmed()); }

QString qwkSystemId(const QString& typed) {
    return upperAscii(lineWord(typed));
}

}  // namespace net
