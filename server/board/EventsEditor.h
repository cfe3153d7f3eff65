#pragma once
// The timed events editor: zelkevents / zelkeventsedit over EVENTS.CFG, at
// most 48 events. The server's event runner stamps an event's last-run date
// into its record, also while the edit dialog is open; OK keeps that stamp
// unless the sysop changed the date box, so an event never runs twice in
// its minute.
#include <QComboBox>
#include <QLineEdit>

#include "server/board/BoardPair.h"
#include "shared/RecordsBoard.h"

namespace board {

class zelkeventsedit : public forms::TableRecordDialog<EventsCfg> {
public:
    explicit zelkeventsedit(QWidget* parent = nullptr, int entry = 0);

protected:
    bool display(const EventsCfg& r, QString& error) override;
    bool check(EventsCfg& r) override;

private:
    QString shownDate_;  // the date as the dialog showed it
};

forms::RecordEditor eventsEditor();

// The Settings menu's "&Events Configuration".
void ShowEvents(QWidget* owner);

}  // namespace board
