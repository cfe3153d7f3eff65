/*
 * Builds the three nested editors over LISTSERV.LST. ShowMailingLists checks the spool directory
 * and opens the list of lines from mailListEditor; that editor opens makeMailListForm for one
 * line, which opens zelkinetmaillistedit for one subscriber. Each level gets its own LineFile from
 * listServFile, so each re-reads and rewrites the file itself. The free line functions do the word
 * editing, and all of them keep name and owner as the first two words. The line number travels in
 * the global RecordNumber and the subscriber position in DialogParameter. Both must be set before
 * the subscriber dialog is constructed, because its constructor loads at once.
 */
#include "server/networks/MailingLists.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <stdexcept>

#include "platform/DosPath.h"
#include "server/core/ServerGlobals.h"
#include "server/forms/KeyFilter.h"
#include "shared/FileSearch.h"
#include "server/networks/NetListEditor.h"
#include "shared/CommonFunctions.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"
#include "shared/NetLookup.h"
#include "shared/ui/Ui.h"

namespace net {
namespace {

const QString kCaption = QStringLiteral("ZELK - Mailing List Editor");
const QString kTitle = QStringLiteral("Mailing List Entries");
// The frame of both lists and of the subscriber's dialog.
const QString kFrame = QStringLiteral("fraMailList");

// An empty name or owner is stored as "-" so the subscribers stay at word three and later; undash
// turns "-" back into an empty string when reading.
QString dash(const QString& word) { return word.isEmpty() ? QStringLiteral("-") : word; }
QString undash(const QString& word) { return word == QLatin1String("-") ? QString() : word; }

// Splits on blanks only, and runs of blanks give no empty words: " A  b " gives ["A", "b"].
QStringList wordsOf(const QString& line) { return line.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts); }

// The subscribers of one line of LISTSERV.LST as the entries of a list.
class SubscriberStore : public forms::ListStore {
public:
    // Keeps the 1-based line number, not the line's text, so every operation re-reads the file and
    // sees changes made by another window in the meantime.
    SubscriberStore(const QString& spoolDir, int lineNumber) : file_(listServFile(spoolDir)), line_(lineNumber) {}

    bool prepare(forms::StoreError& error) override {
        error.procedure = QStringLiteral("Form_Load");
        return file_->prepare(error.description);
    }
    bool load(QStringList& lines, forms::StoreError& error) override {
        QStringList entries;
        if (!file_->read(entries, error.description)) return false;
        // A line number outside the file (for example, the line was deleted meanwhile) loads as an
        // empty line with no subscribers rather than failing; current_ keeps the text for the
        // form's afterLoad.
        current_ = line_ >= 1 && line_ <= entries.size() ? entries[line_ - 1] : QString();
        lines = parseMailingList(current_).subscribers;
        return true;
    }
    bool insert(forms::StoreError& error) override {
        return change(error, [](const QString& l) { return withNewSubscriber(l); });
    }
    bool remove(int index, forms::StoreError& error) override {
        // The list row is 0-based and withoutSubscriber takes a 1-based position, so row 0 removes
        // the first subscriber, which is word three of the line.
        return change(error, [index](const QString& l) { return withoutSubscriber(l, index + 1); });
    }
    // Always refused with a message; the form setup also sets move to false.
    bool swapWithNext(int, forms::StoreError& error) override {
        error.description = QStringLiteral("Subscribers are not moved");
        return false;
    }
    // Nothing is left to flush here, because each change has already written the whole file.
    void finish() override {}

    // Save: the typed name and owner over the stored ones.
    bool save(const QString& name, const QString& owner, forms::StoreError& error) {
        // Only name and owner come from the boxes; the subscribers are taken from the line as
        // re-read inside change, not from current_, so subscribers edited elsewhere are kept.
        return change(error, [&](const QString& l) { return savedMailList(l, name, owner); });
    }
    // The line as last loaded.
    const QString& line() const { return current_; }

private:
    // Read-modify-write of this one line. It re-reads every held line and refuses to write when
    // the line number is now past the end, so it never writes over a different list. It replaces
    // only that entry and writes them all back. error.procedure names the step that failed,
    // ReadEntries or WriteEntries.
    template <class F>
    bool change(forms::StoreError& error, F&& step) {
        QStringList entries;
        error.procedure = QStringLiteral("ReadEntries");
        if (!file_->read(entries, error.description)) return false;
        if (line_ < 1 || line_ > entries.size()) {
            error.description = QStringLiteral("Mailing list %1 is no longer in LISTSERV.LST").arg(line_);
            return false;
        }
        entries[line_ - 1] = step(entries[line_ - 1]);
        error.procedure = QStringLiteral("WriteEntries");
        return file_->write(entries, error.description);
    }

    std::shared_ptr<forms::LineFile> file_;
    int line_;
    QString current_;
};

// An address is one word of the line: a blank would make it two, however
// it got into the box.
template <class R>
forms::FieldRow<R> addressRow(const QString& member, QString R::*m, const QString& caption, const QString& tip) {
    return forms::textRow(member, m, caption, tip, 80).separatedBy(QStringLiteral(" ")).takenAsTyped(m);
}

}  // namespace

QString mailSpoolDir() {
    // The result is trimmed, so an all-blank NETDIR counts as empty, and ShowMailingLists reports
    // that as not configured.
    qint16 flag = 0;
    return trimBlanks(GetNetEntry(netfiles::kInternetNetFile, QStringLiteral("NETDIR"), flag));
}

QString listServPath(const QString& spoolDir) {
    // Trailing backslashes are dropped first, so "C:\NET\" and "C:\NET" both give
    // "C:\NET\LISTSERV.LST".
    return withoutTrailingBackslashes(spoolDir) + QStringLiteral("\\LISTSERV.LST");
}

std::shared_ptr<forms::LineFile> listServFile(const QString& spoolDir) {
    // Returns a fresh LineFile on each call, holding at most kMailListsHeld lines; the windows do
    // not share one.
    return std::make_shared<forms::LineFile>(listServPath(spoolDir), kMailListsHeld);
}

// Missing words become empty strings through value(), so an empty line gives no name, no owner and
// no subscribers, and "LIST - a@b c@d" gives name LIST, an empty owner and two subscribers.
MailingList parseMailingList(const QString& line) {
    const QStringList words = wordsOf(line);
    MailingList m;
    m.name = undash(words.value(0));
    m.owner = undash(words.value(1));
    m.subscribers = words.mid(2);
    return m;
}

QStringList mailListRows(const QStringList& lines) {
    // The number column is as wide as the digit count of the number of lines: with 12 lines, row 3
    // starts " 3: ". Names longer than 15 characters are cut because truncate is true.
    const int width = int(QString::number(lines.size()).size());
    QStringList rows;
    for (qsizetype k = 0; k < lines.size(); ++k) {
        const MailingList m = parseMailingList(lines[k]);
        rows << QString::number(k + 1).rightJustified(width, QLatin1Char(' ')) + QStringLiteral(": ") +
                    m.name.toUpper().leftJustified(15, QLatin1Char(' '), true) + QStringLiteral(" - ") + m.owner;
    }
    return rows;
}

QString savedMailList(const QString& line, const QString& typedName, const QString& typedOwner) {
    // Blanks inside the name become "_" so the name stays one word: " my list " becomes "MY_LIST",
    // and an empty owner becomes "-". The subscribers come from the stored line, so Save never
    // changes them.
    QStringList words{dash(trimBlanks(typedName).replace(QLatin1Char(' '), QLatin1Char('_')).toUpper()),
                      dash(trimBlanks(typedOwner).toLower())};
    words << parseMailingList(line).subscribers;
    return words.join(QLatin1Char(' '));
}

QString withNewSubscriber(const QString& line) {
    QStringList words = wordsOf(line);
    if (words.size() == 1) words[0] = words[0].toUpper();
    while (words.size() < 2) words << QStringLiteral("-");
    words << kNewSubscriber;
    return words.join(QLatin1Char(' '));
}

QString withoutSubscriber(const QString& line, int position) {
    QStringList words = wordsOf(line);
    // Subscriber p is word p + 1 counting from 0. An out-of-range position removes nothing, but
    // the line still comes back re-joined with single blanks. For example, "L o a b" at position 2
    // gives "L o a".
    if (position >= 1 && position + 1 < words.size()) words.removeAt(position + 1);
    return words.join(QLatin1Char(' '));
}

QString withSubscriber(const QString& line, int position, const QString& typed) {
    QStringList words = wordsOf(line);
    while (words.size() < 2) words << QString();
    words[0] = dash(undash(words[0]).toUpper());
    words[1] = dash(undash(words[1]).toLower());
    const QString address = trimBlanks(typed).toLower();
    // An empty typed address leaves an empty word here, and the filter below drops it; that is how
    // clearing the box removes the subscriber.
    if (position >= 1 && position + 1 < words.size())
        words[position + 1] = address;
    else
        words << address;  // the subscriber went meanwhile: the address is not lost
    // Only an emptied address can be dropped here, because the name and owner were dashed above.
    QStringList out;
    for (const QString& w : words)
        if (!w.isEmpty()) out << w;
    return out.join(QLatin1Char(' '));
}

// ---- The lists ------------------------------------------------------------------

forms::TextLineEditor mailListEditor(const QString& spoolDir) {
    // netLineEditor supplies the file handling and the failure text; the settings below only name
    // this form's controls and behaviour.
    forms::TextLineEditor d = netLineEditor(listServFile(spoolDir));
    d.lines.newLine = kNewMailList;
    d.form.formName = QStringLiteral("zelkinetmaillist");
    d.form.caption = kCaption;
    d.form.frameName = kFrame;
    d.form.listName = QStringLiteral("lstMailList");
    d.form.title = kTitle;
    d.form.loaderName = QStringLiteral("FillList");
    d.form.itemWord = QStringLiteral("entry");
    d.form.limit = kMailListInsertBelow;
    d.form.move = false;
    d.form.rows = [](const QStringList& lines) { return mailListRows(lines); };
    d.form.openEditor = [](QWidget* owner) {
        // The second window reads the spool directory again and takes RecordNumber as its line,
        // not the spoolDir given to this function.
        auto form = makeMailListForm(mailSpoolDir(), RecordNumber, owner);
        form->exec();
    };
    return d;
}

// ---- One list ---------------------------------------------------------------------

std::unique_ptr<forms::ListEditForm> makeMailListForm(const QString& spoolDir, int lineNumber, QWidget* parent) {
    // netLineForm gives the failure message and reload behaviour. The store passed at the end is a
    // SubscriberStore, so the rows are the subscribers of one line, not lines of the file.
    forms::ListFormSetup s = netLineForm(listServPath(spoolDir));
    s.formName = QStringLiteral("zelkinetmaillistlist");
    s.caption = kCaption;
    s.frameName = kFrame;
    s.listName = QStringLiteral("lstMailList");
    s.title = kTitle;
    s.loaderName = QStringLiteral("FillList");
    s.itemWord = QStringLiteral("entry");
    s.limit = kSubscriberInsertBelow;
    s.move = false;
    s.selectLastAfterEdit = true;  // an emptied address took the subscriber away
    s.header = [](forms::ListEditForm& form) {
        // The header widget is parented to the form, which owns it. afterLoad and cmdSave find the
        // boxes by the names ListName and ListOwner given below, so a rename must change all three
        // places.
        auto* header = new QWidget(&form);
        auto* grid = new QGridLayout(header);
        grid->setContentsMargins(0, 0, 0, 0);
        // Shown and saved through the store (afterLoad, cmdSave).
        forms::FieldForm<MailingList>({
                                          forms::textRow(QStringLiteral("ListName"), &MailingList::name,
                                                         QStringLiteral("List Name:"),
                                                         QStringLiteral("The name of the mailing list. For read-only "
                                                                        "lists, end the name with \"-R\"."),
                                                         20, forms::Keys::Any, forms::Case::Upper),
                                          addressRow(QStringLiteral("ListOwner"), &MailingList::owner,
                                                     QStringLiteral("Owner:"),
                                                     QStringLiteral("The email address of the owner of the list.")),
                                      })
            .build(header, grid);
        return header;
    };
    // Name and owner are shown as the file holds them each time the list is
    // read: what was typed but not saved goes.
    s.afterLoad = [](forms::ListEditForm& form) {
        // Any other store type gives an empty line, which clears both boxes.
        const auto* store = dynamic_cast<const SubscriberStore*>(&form.store());
        const MailingList m = parseMailingList(store ? store->line() : QString());
        // The name is upper-cased for display; the owner is shown exactly as stored.
        form.findChild<QLineEdit*>(QStringLiteral("ListName"))->setText(m.name.toUpper());
        form.findChild<QLineEdit*>(QStringLiteral("ListOwner"))->setText(m.owner);
    };
    s.buttons.push_back(forms::ListButton{QStringLiteral("cmdSave"), QStringLiteral("Save"), QString(), {},
                                   [](forms::ListEditForm& form) {
                                       // Save goes through SubscriberStore::change, so it re-reads
                                       // the file and rewrites only this list's line.
                                       auto* store = dynamic_cast<SubscriberStore*>(&form.store());
                                       if (!store) return;
                                       forms::StoreError error;
                                       const QString name = form.findChild<QLineEdit*>(QStringLiteral("ListName"))->text();
                                       const QString owner =
                                           form.findChild<QLineEdit*>(QStringLiteral("ListOwner"))->text();
                                       // The form's failure path reports and logs it.
                                       if (!store->save(name, owner, error))
                                           throw std::runtime_error(error.description.toStdString());
                                   }});
    // The list's line stays in RecordNumber; the subscriber goes along in
    // DialogParameter. The form puts both back afterwards.
    s.openEditor = [lineNumber](QWidget* owner) {
        // The order matters: RecordNumber still holds the selected subscriber's row when it is
        // copied into DialogParameter, and only then is it overwritten with the list's line.
        // Swapping the two lines would lose the subscriber.
        DialogParameter = QString::number(RecordNumber);
        RecordNumber = qint16(lineNumber);
        // The constructor already loads, so both globals must be set before this line.
        zelkinetmaillistedit d(owner);
        d.exec();
    };
    // The form takes ownership of the store, which reads only line lineNumber of the file.
    return std::make_unique<forms::ListEditForm>(std::move(s), std::make_unique<SubscriberStore>(spoolDir, lineNumber),
                                          parent);
}

// ---- One subscriber -------------------------------------------------------------------

zelkinetmaillistedit::zelkinetmaillistedit(QWidget* parent)
    : TableLineDialog({.formName = QStringLiteral("zelkinetmaillistedit"),
                       .caption = QStringLiteral("ZELK - Mailling List Editor"),
                       .frameName = kFrame,
                       .frameWord = QStringLiteral("Subscriber "),
                       .itemWord = QStringLiteral("subscriber")},
                      forms::entryLines(listServFile(mailSpoolDir())),
                      {addressRow(QStringLiteral("SubEmail"), &Subscriber::email, QStringLiteral("Email Address:"),
                                  QStringLiteral("The email address of the subscriber."))},
                      parent, 0) {
    // Loading in the constructor means parse reads DialogParameter as it is at construction time.
    formLoad();
}

Subscriber zelkinetmaillistedit::parse(const QString& line) const {
    // position_ and count_ are mutable because parse is const, and afterLoad and compose use them
    // later. A non-numeric parameter gives 0, and position 0 or any position past the count gives
    // an empty address through value().
    position_ = DialogParameter.trimmed().toInt();
    const MailingList m = parseMailingList(line);
    count_ = int(m.subscribers.size());
    return {trimBlanks(m.subscribers.value(position_ - 1)).toLower()};
}

void zelkinetmaillistedit::afterLoad() {
    // For example, the second of five subscribers shows the title "Subscriber 2 / 5".
    frame()->setTitle(QStringLiteral("Subscriber %1 / %2").arg(position_).arg(count_));
}

bool zelkinetmaillistedit::compose(const Subscriber& fields, QString& line) {
    // Rebuilds from the line at RecordNumber as re-read. A line that has gone reads as empty, and
    // withSubscriber then yields "- - address", so what was typed is still written.
    line = withSubscriber(entries().value(RecordNumber - 1), position_, fields.email);
    return true;
}

// ---- Menu entry -------------------------------------------------------------------

void ShowMailingLists(QWidget* owner) {
    DialogOpenScope open;
    const QString spool = mailSpoolDir();
    QString error;
    // A folder the board cannot map is no folder of the board's: as missing.
    const BoardFile state = spool.isEmpty() || !plat::resolveDosPath(spool).ok()
                                ? BoardFile::Missing
                                : boardFolderState(spool, error);
    // Unreadable: the message is shown and logged under Form_Load, and nothing opens.
    if (state == BoardFile::Unreadable) {
        ui::error(owner, QStringLiteral("ZELK32 - Error"), error);
        ErrorLog(QStringLiteral("Form_Load"), ProgramVersion, QStringLiteral("zelkinetmaillist"), error);
        return;
    }
    if (state == BoardFile::Missing) {
        ui::information(owner, QStringLiteral("ZELK32 - Error"),
                        QStringLiteral("The spool directory has not been configured or does not exist."));
        // The log says which of the two it is.
        const plat::ResolvedPath where = spool.isEmpty() ? plat::ResolvedPath{} : plat::resolveDosPath(spool);
        // The path is resolved again only to pick the log text among three causes: not set, not
        // mappable, or absent.
        const QString why = spool.isEmpty() ? QStringLiteral("The spool directory is not set")
                            : !where.ok()   ? plat::pathFault(QStringLiteral("Cannot find the spool directory"), spool)
                                            : QStringLiteral("The spool directory %1 does not exist").arg(plat::shownPath(spool));
        ErrorLog(QStringLiteral("Form_Load"), ProgramVersion, QStringLiteral("zelkinetmaillist"), why);
        return;
    }
    // Reached only when the folder exists and can be read.
    auto form = forms::makeListForm(mailListEditor(spool), owner);
    form->exec();
}

}  // namespace net
