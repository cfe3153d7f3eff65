#include "server/networks/FidoAkas.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QPointer>
#include <QSet>
#include <optional>

#include "server/core/ServerGlobals.h"
#include "server/forms/ConfigDialog.h"
#include "server/forms/KeyFilter.h"
#include "server/forms/ListEditForm.h"
#include "server/networks/NetFile.h"
#include "server/networks/NetListEditor.h"
#include "server/networks/NetText.h"
#include "server/networks/NetworkList.h"
#include "shared/CommonFunctions.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"
#include "shared/TextLines.h"
#include "shared/ui/Ui.h"

namespace net {
namespace {

const QString kAkaKey = QStringLiteral("ouralias");
const QString kListForm = QStringLiteral("zelknetfidoaka");
const QString kCaption = QStringLiteral("ZELK - Network Configuration - FIDOnet - AKA");

const ModuleLog logError{kListForm};

}  // namespace

QStringList akaSlots(const QString& value) {
    QStringList held;
    const QString v = collapseBlanks(value).trimmed();
    if (!v.isEmpty()) {
        const QStringList parts = v.split(QLatin1Char(' '));
        held = parts.mid(0, kAkaSlots - 1);
        if (parts.size() >= kAkaSlots) held << parts.mid(kAkaSlots - 1).join(QLatin1Char(' '));
    }
    while (held.size() < kAkaSlots) held << QString();
    return held;
}

QString joinAkas(const QStringList& held) {
    QStringList trimmed;
    for (const QString& s : held) trimmed << s.trimmed();
    return collapseBlanks(trimmed.join(QLatin1Char(' '))).trimmed();
}

bool AkaSource::read(QStringList& entries, QString& error) const {
    entries.clear();
    QStringList lines;
    bool exists = false;
    if (!readTextLines(path_, lines, exists, error)) return false;
    for (const QString& l : lines) {
        const std::optional<KeyedLine> k = parseKeyedLine(l);
        if (!k || k->key != kAkaKey) continue;
        // The first line counts.
        for (const QString& s : akaSlots(k->value)) {
            if (s.trimmed().isEmpty()) break;
            entries << s;
        }
        break;
    }
    return true;
}

bool AkaSource::prepare(QString& error) { return networkListFile()->prepare(error); }

bool AkaSource::write(const QStringList& entries, QString& error) const {
    QStringList lines;
    bool exists = false;
    if (!readTextLines(path_, lines, exists, error)) return false;
    QStringList out;
    for (const QString& l : lines) {
        const std::optional<KeyedLine> k = parseKeyedLine(l);
        if (k && k->key != kAkaKey) out << l;
    }
    out << kAkaKey + QLatin1Char('=') + joinAkas(entries);
    return writeNetLines(path_, out, error);
}

// ---- Zones -----------------------------------------------------------------

ZoneRange zoneRange(const QString& field) {
    ZoneRange r;
    const qsizetype dash = field.indexOf(QLatin1Char('-'));
    if (dash < 0) {
        r.low = r.high = RoundHalfEven(ValNumber(field));
        return r;
    }
    r.low = RoundHalfEven(ValNumber(field.left(dash)));
    r.high = RoundHalfEven(ValNumber(field.mid(dash + 1)));
    if (r.low < 1 && r.high > 0)
        r.low = r.high;
    else if (r.high < 1 && r.low > 0)
        r.high = r.low;
    return r;
}

double akaZone(const QString& aka) {
    const qsizetype colon = aka.indexOf(QLatin1Char(':'));
    return ValNumber(colon < 0 ? aka : aka.left(colon));
}

QList<ZoneFile> zoneFiles(const QStringList& akas, const QStringList& networkLines) {
    struct Considered {
        QString number;
        ZoneRange zones;
    };
    QList<Considered> considered;
    QList<ZoneFile> files;
    QSet<QString> numbers;
    for (const QString& l : networkLines) {
        if (l.trimmed().isEmpty()) continue;
        const NetworkEntry e = parseNetworkLine(l);
        if (e.type != kFidoType || e.number == QString::number(kFidoNetFile) || !networkNumberValue(e.number) ||
            !fidoOwnsNetFile(e.number, networkLines))
            continue;
        considered << Considered{e.number, zoneRange(e.zone)};
        if (!numbers.contains(e.number)) {
            numbers.insert(e.number);
            files << ZoneFile{e.number, QString()};
        }
    }
    // In slot order: the first network covering an AKA's zone takes it, and a
    // network keeps the first AKA it took (the lowest slot).
    for (const QString& raw : akas) {
        const QString aka = raw.trimmed();
        if (aka.isEmpty() || aka == kAkaPlaceholder) continue;
        const double zone = akaZone(aka);
        for (const Considered& c : considered) {
            if (!c.zones.holds(zone)) continue;
            for (ZoneFile& f : files)
                if (f.number == c.number && f.aka.isEmpty()) f.aka = aka;
            break;
        }
    }
    return files;
}

bool closeAkaList(QString& error) {
    AkaSource source(fidoNetFilePath());
    QStringList entries;
    if (!source.read(entries, error)) {
        logError(QStringLiteral("ReadEntries"), error);
        return false;
    }
    QStringList akas;
    for (const QString& e : entries)
        if (e.trimmed() != kAkaPlaceholder) akas << e;

    bool ok = true;
    QStringList lines;
    QString why;
    if (!readAllNetworkLines(lines, why)) {
        logError(QStringLiteral("Form_Unload"), why);
        ok = false;
        error = why;
    } else {
        for (const ZoneFile& f : zoneFiles(akas, lines)) {
            const QString path = netFilePath(f.number);
            const bool done = f.aka.isEmpty() ? deleteNetFiles({path}, why, kListForm, QStringLiteral("Form_Unload"))
                                              : writeNetFileWhole(path, f.aka, why, kListForm);
            if (!done) {
                ok = false;
                error = why;
            }
        }
    }
    if (!source.write(akas, why)) {
        logError(QStringLiteral("WriteEntries"), why);
        ok = false;
        error = why;
    }
    return ok;
}

// ---- The windows -----------------------------------------------------------

namespace {

// The list's store: closing the form writes the zone files.
class AkaStore : public forms::TextLineStore {
public:
    using forms::TextLineStore::TextLineStore;
    void setOwner(QWidget* owner) { owner_ = owner; }

    void finish() override {
        forms::TextLineStore::finish();
        QString error;
        if (!closeAkaList(error))
            forms::showSaveFailed(owner_, error,
                                  QStringLiteral("The settings files of the FIDOnet networks could not all be written."),
                                  QString());
    }

private:
    QPointer<QWidget> owner_;
};

QStringList akaRows(const QStringList& held) {
    QStringList rows;
    for (qsizetype i = 0; i < held.size(); ++i)
        rows << QString::number(i + 1).rightJustified(3, QLatin1Char(' ')) + QStringLiteral(": ") + held[i];
    return rows;
}

}  // namespace

forms::TextLineEditor akaEditor() {
    forms::TextLineEditor d = netLineEditor(std::make_shared<AkaSource>(fidoNetFilePath()));
    d.lines.newLine = kAkaPlaceholder;
    d.form.formName = kListForm;
    d.form.caption = kCaption;
    d.form.frameName = QStringLiteral("fraAka");
    d.form.listName = QStringLiteral("lstAka");
    d.form.title = QStringLiteral("Aliases");
    d.form.loaderName = QStringLiteral("FillList");
    d.form.itemWord = QStringLiteral("entry");
    d.form.limit = kAkaSlots;
    d.form.move = false;
    d.form.rows = &akaRows;
    d.form.openEditor = forms::editWith<zelknetfidoakaedit>();
    return d;
}

std::unique_ptr<forms::ListEditForm> makeAkaList(QWidget* parent) {
    const forms::TextLineEditor d = akaEditor();
    auto store = std::make_unique<AkaStore>(d.lines);
    AkaStore* raw = store.get();
    auto form = std::make_unique<forms::ListEditForm>(d.form, std::move(store), parent);
    raw->setOwner(form.get());
    return form;
}

zelknetfidoakaedit::zelknetfidoakaedit(QWidget* parent)
    : TableLineDialog({.formName = QStringLiteral("zelknetfidoakaedit"),
                       .caption = kCaption,
                       .frameName = QStringLiteral("fraAlias"),
                       .frameWord = QStringLiteral("FIDOnet Alias Configuration "),
                       .itemWord = QStringLiteral("alias")},
                      akaEditor().lines,
                      {// The AKAs are separated by blanks in their line.
                       forms::textRow(QStringLiteral("Alias"), &AkaSlot::alias, QStringLiteral("System Alias:"),
                                      QStringLiteral("Enter the address for this alias."), 15, forms::Keys::Any,
                                      forms::Case::Upper)
                           .separatedBy(QStringLiteral(" "))
                           .takenAsTyped(&AkaSlot::alias)},
                      parent, 0) {
    Alias = form().control<QLineEdit>(QStringLiteral("Alias"));
    formLoad();
}

void zelknetfidoakaedit::afterLoad() {
    frame()->setTitle(QStringLiteral("FIDOnet Alias Configuration ") + QString::number(RecordNumber));
}

AkaSlot zelknetfidoakaedit::parse(const QString& line) const {
    const QString slot = line.trimmed();
    return {slot == kAkaPlaceholder ? QString() : slot};
}

bool zelknetfidoakaedit::compose(const AkaSlot& fields, QString& line) {
    const QString typed = fields.alias.trimmed();
    // Any other white space would part the line as well.
    for (const QChar c : typed)
        if (c.isSpace()) {
            ui::error(this, windowTitle(), QStringLiteral("An AKA may not contain a blank."));
            Alias->setFocus();
            return false;
        }
    line = typed.isEmpty() ? kAkaPlaceholder : upperAscii(typed);
    return true;
}

void ShowFidoAkas(QWidget* owner) {
    std::unique_ptr<forms::ListEditForm> form = makeAkaList(owner);
    form->exec();
}

}  // namespace net
