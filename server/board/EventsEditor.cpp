/*
 * Edits the timed events as a list with a one-event dialog over the EventsCfg records.
 * zelkeventsedit binds four rows to EventsCfg members. Its display remembers the date it showed,
 * and its check compares the date being saved with that remembered text. When they match, check
 * takes the date from the record as it is stored now. eventsEditor sets up the list: at most 48
 * entries, blank new records, and one line per event.
 */
#include "server/board/EventsEditor.h"

#include "shared/CommonFunctions.h"
#include "shared/Globals.h"
#include "shared/RecordsCore.h"

namespace board {

namespace {

// Used by the dialog and, through shareNames, by the list, so both windows carry one title.
const QString kCaption = QStringLiteral("ZELK - Events Configuration");

// The edit dialog's setup; the list shares its caption, frame name and item
// word.
forms::EditDialogSetup eventsDialog() {
    return {.formName = QStringLiteral("zelkeventsedit"),
            .caption = kCaption,
            .frameName = QStringLiteral("fraEvents"),
            .frameWord = QStringLiteral("Events "),
            .itemWord = QStringLiteral("event")};
}

}  // namespace

// The type row is a list with Soft as its first entry and Hard as its second. The time row takes
// up to five characters, as in "02:30".
zelkeventsedit::zelkeventsedit(QWidget* parent, int entry)
    : forms::TableRecordDialog<EventsCfg>(
          boardDialog(eventsDialog(), eventsCfgLayout()),
          {
              forms::timeRow(QStringLiteral("evttime"), &EventsCfg::evttime, QStringLiteral("Event Time (hh:mm):"),
                             QStringLiteral("The time to run the event at each day."), 5)
                  .labelled(QStringLiteral("lblEvttime")),
              forms::textRow(QStringLiteral("evtdate"), &EventsCfg::evtdate, QStringLiteral("Event Date (yymmdd):"),
                             QStringLiteral("The date of the last time the event was executed."), 6)
                  .labelled(QStringLiteral("lblEvtdate")),
              forms::listRow(QStringLiteral("evttype"), &EventsCfg::evttype, QStringLiteral("Hard/Soft Event:"),
                             QStringLiteral("Hard events logoff any users before running. Soft events will run "
                                            "while users are online. ZELK32 treats all events as soft events."),
                             {QStringLiteral("Soft"), QStringLiteral("Hard")})
                  .labelled(QStringLiteral("lblEvttype")),
              forms::upperRow(QStringLiteral("evtcommand"), &EventsCfg::evtcommand, QStringLiteral("Command Line:"),
                              QStringLiteral("The full command line of the event to be executed."), 32)
                  .labelled(QStringLiteral("lblEvtcommand")),
          },
          parent, entry) {
    // Runs after the base class has built the rows. It fills them from the record through display
    // below.
    formLoad();
}

bool zelkeventsedit::display(const EventsCfg& r, QString& error) {
    // Taken before the base display fills the boxes. It is trimmed, so check compares it with the
    // trimmed text of the record.
    shownDate_ = trimBlanks(r.evtdate);
    return forms::TableRecordDialog<EventsCfg>::display(r, error);
}

bool zelkeventsedit::check(EventsCfg& r) {
    // Example: the dialog showed "250101", and the runner stamps "250102" while it is open. If the
    // box is left alone, the two dates match, the stored record is read again, and "250102" is
    // saved. If the sysop typed "250105", no reread happens and the typed date is saved.
    if (r.evtdate == shownDate_) {
        // The runner may have stamped the event since it was shown: the
        // stamp stays unless the sysop changed the date.
        QByteArray image;
        QString error;
        // If the reread fails, its error is dropped and the date from the box is saved.
        if (file().get(entryNumber(), image, error)) r.evtdate = trimBlanks(rec::decodeRecord<EventsCfg>(image).evtdate);
    }
    // Never refuses the record; it only decides which date gets saved.
    return true;
}

forms::RecordEditor eventsEditor() {
    forms::RecordEditor d = boardEditor(eventsCfgLayout());
    d.form.formName = QStringLiteral("zelkevents");
    forms::shareNames(d.form, eventsDialog());
    d.form.listName = QStringLiteral("lstEvents");
    d.form.title = QStringLiteral("Events");
    d.form.loaderName = QStringLiteral("LoadEvents");
    d.form.limit = 48;
    // A new event has no fields set beyond freshRecord.
    d.records.newRecord = forms::recordMaker<EventsCfg>([] { return rec::freshRecord<EventsCfg>(); });
    d.records.lineText = forms::recordLine<EventsCfg>([](const EventsCfg& r) {
        // For example "02:30 - 250101 - BACKUP.BAT". leftJustified without truncation keeps a
        // longer time or date whole and shifts the rest of the line.
        return trimBlanks(r.evttime).leftJustified(5) + QStringLiteral(" - ") + trimBlanks(r.evtdate).leftJustified(6) +
               QStringLiteral(" - ") + trimBlanks(r.evtcommand);
    });
    d.form.openEditor = forms::editWith<zelkeventsedit>();
    return d;
}

// Builds a fresh editor description on every call.
void ShowEvents(QWidget* owner) { forms::showListEditor(eventsEditor(), owner); }

}  // namespace board
