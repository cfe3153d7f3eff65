#include "server/board/DoorsEditor.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>

#include "server/core/ServerGlobals.h"

#include "server/forms/FieldKit.h"
#include "server/forms/KeyFilter.h"
#include "shared/CommonFunctions.h"
#include "shared/Globals.h"

namespace board {

namespace {

const QString kCaption = QStringLiteral("ZELK - Doors Configuration");

RecordFileLayout listFile() { return mainList(QStringLiteral("DOORS.CFG"), &DoorsCfg::doorcommand, QStringLiteral("DoorsCfg")); }



}  // namespace

zelkdoorsedit::zelkdoorsedit(QWidget* parent)
    : TypedRecordEditDialog<DoorsCfg>(boardDialog(QStringLiteral("zelkdoorsedit"), kCaption, QStringLiteral("fraDoors"),
                                                  QStringLiteral("Door "), QStringLiteral("door"), listFile()),
                                      parent) {
    setStayOpenOnSaveError(true);
    QGroupBox* f = frame();
    doordesc = namedBox(f, "doordesc", "");
    forms::setKeyFilter(doordesc, forms::Keys::Any, 32);
    doorcommand = namedBox(f, "doorcommand", "The command line needed to execute the door.");
    forms::setKeyFilter(doorcommand, forms::Keys::Any, 32, forms::Case::Upper);
    doorminsl = namedBox(f, "doorminsl", "The minimum security level to access the door.");
    forms::setKeyFilter(doorminsl, forms::Keys::Digits, 3);
    dooraccflag = new QComboBox(f);
    dooraccflag->setObjectName(QStringLiteral("dooraccflag"));
    dooraccflag->setToolTip(QStringLiteral("The user access flag needed to access the door."));
    doorsingleuser = new QCheckBox(QStringLiteral("Single User"), f);
    doorsingleuser->setObjectName(QStringLiteral("doorsingleuser"));
    doorsingleuser->setToolTip(QStringLiteral("Check if the door does not allow multiple users to play at once."));
    doorcredits = namedBox(f, "doorcredits", "The number of credits needed to access the door.");
    forms::setKeyFilter(doorcredits, forms::Keys::Digits, 4);

    auto* g = new QGridLayout(f);
    addRow(g, 0, QStringLiteral("lblDesc"), QStringLiteral("Program Name:"), doordesc);
    addRow(g, 1, QStringLiteral("lblCommand"), QStringLiteral("Command Line:"), doorcommand);
    addRow(g, 2, QStringLiteral("lblMinsl"), QStringLiteral("Security Level:"), doorminsl);
    addRow(g, 3, QStringLiteral("lblAccflag"), QStringLiteral("Access Flag:"), dooraccflag);
    g->addWidget(doorsingleuser, 4, 1);
    addRow(g, 5, QStringLiteral("lblCredits"), QStringLiteral("Credit Cost:"), doorcredits);
    setTabOrder(doordesc, doorcommand);
    setTabOrder(doorcommand, doorminsl);
    setTabOrder(doorminsl, dooraccflag);
    setTabOrder(dooraccflag, doorsingleuser);
    setTabOrder(doorsingleuser, doorcredits);
    setTabOrder(doorcredits, cmdOk());
    setTabOrder(cmdOk(), cmdCancel());
    resize(460, 250);

    formLoad();
    doordesc->setFocus();
}

void zelkdoorsedit::fillCombos() { dooraccflag->addItems(forms::flagChoices()); }

bool zelkdoorsedit::display(const DoorsCfg& r, QString&) {
    doordesc->setText(trimBlanks(r.doordesc));
    doorcommand->setText(trimBlanks(r.doorcommand));
    doorminsl->setText(QString::number(r.doorminsl));
    doorcredits->setText(QString::number(r.doorcredits));
    storedFlag_ = showFlag(dooraccflag, r.dooraccflag, dialogSetup().formName, RecordNumber);
    doorsingleuser->setChecked(ValCheck(r.doorsingleuser) != 0);
    return true;
}

bool zelkdoorsedit::collect(DoorsCfg& r) {
    if (!forms::takeWholeNumber(this, kCaption, QStringLiteral("Security Level:"), doorminsl, forms::Bits::B16,
                                r.doorminsl) ||
        !forms::takeWholeNumber(this, kCaption, QStringLiteral("Credit Cost:"), doorcredits, forms::Bits::B16,
                                r.doorcredits))
        return false;
    r.doordesc = trimBlanks(doordesc->text());
    r.doorcommand = trimBlanks(doorcommand->text()).toUpper();
    r.dooraccflag = flagToStore(dooraccflag, storedFlag_);
    r.doorsingleuser = doorsingleuser->isChecked() ? 1 : 0;
    return true;
}

RecordEditor doorsEditor() {
    RecordEditor d = boardEditor(listFile(), QStringLiteral("zelkdoors"), kCaption, QStringLiteral("fraDoors"),
                                 QStringLiteral("lstDoors"), QStringLiteral("Doors Configuration"),
                                 QStringLiteral("LoadDoors"), QStringLiteral("door"), 200);
    d.records.newRecord = recordMaker<DoorsCfg>([] {
        DoorsCfg r = rec::freshRecord<DoorsCfg>();
        r.doordesc = QStringLiteral("New Game");
        r.doorsingleuser = 1;
        return r;
    });
    d.records.lineText = recordLine<DoorsCfg>([](const DoorsCfg& r) {
        return trimBlanks(r.doordesc).leftJustified(32) + QStringLiteral(" - ") +
               QString::number(r.doorminsl).rightJustified(3, QLatin1Char(' '), true) + QLatin1Char(' ') +
               trimBlanks(r.dooraccflag);
    });
    d.form.openEditor = editWith<zelkdoorsedit>();
    return d;
}

void ShowDoors(QWidget* owner) { showListEditor(doorsEditor(), owner); }

}  // namespace board
