#pragma once
// The netmail routes: the "route" lines of NET.4 in their order, each
// "route=<via> <destination pattern>", edited as a keyed list (at most 256
// held, Insert below 255 rows; lines past the limit are carried through
// every rewrite) with its edit dialog.
#include <QString>
#include <QStringList>

#include "server/forms/EditorDescription.h"
#include "server/forms/TextLineEditDialog.h"

class QLineEdit;

namespace net {

inline constexpr int kFidoListHeld = 256;         // lines held by the route and dial lists
inline constexpr int kFidoListInsertBelow = 255;  // Insert offered below this many rows
// Characters of a FidoNet address or address pattern in a route: the
// destination's box, and the via address, which names a system of the dial
// list, whose address holds as many.
inline constexpr int kRouteAddressChars = 24;

// A route line split as the list shows it: the value (blanks collapsed) at
// its first blank; the destination keeps any further blanks.
struct Route {
    QString via;
    QString destination;
};
Route splitRoute(const QString& line);

// The line the edit dialog writes: each address trimmed, blanks as "_",
// upper case; an empty via address is "0:0/0", an empty destination stays
// empty (the line then ends in the blank).
QString routeLine(const QString& viaTyped, const QString& destinationTyped);

// "k: <via> <destination>", k padded to the width of the count.
QStringList routeRows(const QStringList& lines);

// The number k padded on the left with blanks to the width of `count`.
QString rowNumber(int k, int count);

forms::TextLineEditor routingEditor();

class zelknetfidoroutingedit : public forms::TableLineDialog<Route> {
    Q_OBJECT
public:
    explicit zelknetfidoroutingedit(QWidget* parent = nullptr);

protected:
    Route parse(const QString& line) const override;
    bool compose(const Route& fields, QString& line) override;
};

// Opened from the FidoNet settings form (modal).
void ShowFidoRouting(QWidget* owner);

}  // namespace net
