#include "server/board/EventsEditor.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>

#include "server/core/ServerGlobals.h"

#include "server/forms/FieldKit.h"
#include "server/forms/KeyFilter.h"
#include "shared/CommonFunctions.h"
#include "shared/Globals.h"
#include "shared/RecordsCore.h"

namespace board {

namespace {

const QString kCaption = QStringLiteral("ZELK - Events Configuration");

RecordFileLayout listFile() {
    return mainList(QStringLiteral("EVENTS.CFG"), &EventsCfg::evtcommand, QStringLiteral("EventsCfg"));
}

QLineEdit* box(QWidget* parent, const char* name, const char* tip, int limit) {
    auto* b = new QLineEdit(parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(QLatin1String(tip));
    forms::setKeyFilter(b, forms::Keys::Any, limit);
    return b;
}

}  // namespace

zelkeventsedit::zelkeventsedit(QWidget* parent)
    : TypedRecordEditDialog<EventsCfg>(boardDialog(QStringLiteral("zelkeventsedit"), kCaption,
                                                   QStringLiteral("fraEvents"), QStringLiteral("Events "),
                                                   QStringLiteral("event"), listFile()),
                                       parent) {
    setStayOpenOnSaveError(true);
    QGroupBox* f = frame();
    evttime = box(f, "evttime", "The time to run the event at each day.", 5);
    forms::timeBox(evttime);
    evtdate = box(f, "evtdate", "The date of the last time the event was executed.", 6);
    evttype = new QComboBox(f);
    evttype->setObjectName(QStringLiteral("evttype"));
    evttype->setToolTip(QStringLiteral("Hard events logoff any users before running. Soft events will run while "
                                       "users are online. ZELK32 treats all events as soft events."));
    evtcommand = box(f, "evtcommand", "The full command line of the event to be executed.", 32);
    forms::setKeyFilter(evtcommand, forms::Keys::Any, 32, forms::Case::Upper);

    auto* g = new QGridLayout(f);
    addRow(g, 0, QStringLiteral("lblEvttime"), QStringLiteral("Event Time (hh:mm):"), evttime);
    addRow(g, 1, QStringLiteral("lblEvtdate"), QStringLiteral("Event Date (yymmdd):"), evtdate);
    addRow(g, 2, QStringLiteral("lblEvttype"), QStringLiteral("Hard/Soft Event:"), evttype);
    addRow(g, 3, QStringLiteral("lblEvtcommand"), QStringLiteral("Command Line:"), evtcommand);
    setTabOrder(evttime, evtdate);
    setTabOrder(evtdate, evttype);
    setTabOrder(evttype, evtcommand);
    setTabOrder(evtcommand, cmdOk());
    setTabOrder(cmdOk(), cmdCancel());
    resize(440, 200);

    formLoad();
    evttime->setFocus();
}

void zelkeventsedit::fillCombos() { evttype->addItems({QStringLiteral("Soft"), QStringLiteral("Hard")}); }

bool zelkeventsedit::display(const EventsCfg& r, QString&) {
    // The time as every reader of the file sees it.
    evttime->setText(NormaliseTime(r.evttime));
    shownDate_ = trimBlanks(r.evtdate);
    evtdate->setText(shownDate_);
    evtcommand->setText(trimBlanks(r.evtcommand));
    storedType_ = r.evttype;
    if (!forms::selectEntry(evttype, r.evttype)) warnUnlisted(dialogSetup().formName, QStringLiteral("type"), RecordNumber, QString::number(r.evttype));
    return true;
}

bool zelkeventsedit::collect(EventsCfg& r) {
    // Enter pressed in the time box saves a time the runner can match.
    forms::normaliseTimeBox(evttime);
    r.evttime = trimBlanks(evttime->text());
    r.evtdate = trimBlanks(evtdate->text());
    if (r.evtdate == shownDate_) {
        // The runner may have stamped the event since it was shown: the
        // stamp stays unless the sysop changed the date.
        QByteArray image;
        QString error;
        if (file().get(RecordNumber, image, error)) r.evtdate = trimBlanks(rec::decodeRecord<EventsCfg>(image).evtdate);
    }
    const int entry = evttype->currentIndex();
    r.evttype = entry < 0 ? storedType_ : qint16(entry);
    r.evtcommand = trimBlanks(evtcommand->text()).toUpper();
    return true;
}

RecordEditor eventsEditor() {
    RecordEditor d = boardEditor(listFile(), QStringLiteral("zelkevents"), kCaption, QStringLiteral("fraEvents"),
                                 QStringLiteral("lstEvents"), QStringLiteral("Events"), QStringLiteral("LoadEvents"),
                                 QStringLiteral("event"), 48);
    d.records.newRecord = recordMaker<EventsCfg>([] { return rec::freshRecord<EventsCfg>(); });
    d.records.lineText = recordLine<EventsCfg>([](const EventsCfg& r) {
        return trimBlanks(r.evttime).leftJustified(5) + QStringLiteral(" - ") + trimBlanks(r.evtdate).leftJustified(6) +
               QStringLiteral(" - ") + trimBlanks(r.evtcommand);
    });
    d.form.openEditor = editWith<zelkeventsedit>();
    return d;
}

void ShowEvents(QWidget* owner) { showListEditor(eventsEditor(), owner); }

}  // namespace board
