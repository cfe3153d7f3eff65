#include "server/networks/FidoRoutes.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "server/forms/KeyFilter.h"
#include "server/networks/KeyedList.h"
#include "server/networks/NetFile.h"
#include "server/networks/NetListEditor.h"
#include "server/networks/NetText.h"
#include "shared/CommonFunctions.h"

namespace net {
namespace {

const QString kCaption = QStringLiteral("ZELK - Network Configuration - FIDOnet - Netmail Routing");

QString routeAddress(const QString& typed) { return upperAscii(lineWord(typed)); }

// The edit dialog's setup; the list shares its caption and frame name.
forms::EditDialogSetup routeDialog() {
    return {.formName = QStringLiteral("zelknetfidoroutingedit"),
            .caption = kCaption,
            .frameName = QStringLiteral("fraRouting"),
            .frameWord = QStringLiteral("Netmail Routing "),
            .itemWord = QStringLiteral("route")};
}

}  // namespace

Route splitRoute(const QString& line) {
    const QString value = collapsedValue(line);
    const qsizetype blank = value.indexOf(QLatin1Char(' '));
    if (blank < 0) return {value, QString()};
    return {value.left(blank), value.mid(blank + 1)};
}

QString routeLine(const QString& viaTyped, const QString& destinationTyped) {
    QString via = routeAddress(viaTyped);
    if (via.isEmpty()) via = QStringLiteral("0:0/0");
    return QStringLiteral("route=") + via + QLatin1Char(' ') + routeAddress(destinationTyped);
}

QString rowNumber(int k, int count) {
    return QString::number(k).rightJustified(QString::number(count).size(), QLatin1Char(' '));
}

QStringList routeRows(const QStringList& lines) {
    QStringList rows;
    const int n = int(lines.size());
    for (int k = 1; k <= n; ++k) {
        const Route r = splitRoute(lines[k - 1]);
        rows << rowNumber(k, n) + QStringLiteral(": ") + r.via + QLatin1Char(' ') + r.destination;
    }
    return rows;
}

forms::TextLineEditor routingEditor() {
    forms::TextLineEditor d =
        netLineEditor(std::make_shared<KeyedList>(fidoNetFilePath(), QStringLiteral("route"), kFidoListHeld));
    d.lines.newLine = QStringLiteral("route=");
    d.form.formName = QStringLiteral("zelknetfidorouting");
    forms::shareNames(d.form, routeDialog());
    // The list's tool tips speak of entries, the dialog's of a route.
    d.form.itemWord = QStringLiteral("entry");
    d.form.listName = QStringLiteral("lstRouting");
    d.form.title = QStringLiteral("Netmail Routing");
    d.form.loaderName = QStringLiteral("FillList");
    d.form.limit = kFidoListInsertBelow;
    d.form.rows = &routeRows;
    d.form.openEditor = forms::editWith<zelknetfidoroutingedit>();
    return d;
}

namespace {

// The line's own rule (routeLine) trims and converts the addresses.
std::vector<forms::FieldRow<Route>> routeFields() {
    return {
        forms::textRow(QStringLiteral("SystemId"), &Route::via, QStringLiteral("System Address:"),
                       QStringLiteral("The system address to route to. This system must be configured in your dial "
                                      "list."),
                       kRouteAddressChars, forms::Keys::Any, forms::Case::Upper)
            .takenAsTyped(&Route::via),
        forms::textRow(QStringLiteral("Destination"), &Route::destination, QStringLiteral("Netmail Destination:"),
                       QStringLiteral("The destination address of the netmail. Wildcards are valid (*:*/*)"),
                       kRouteAddressChars,
                       forms::Keys::Any, forms::Case::Upper)
            .takenAsTyped(&Route::destination),
    };
}

}  // namespace

zelknetfidoroutingedit::zelknetfidoroutingedit(QWidget* parent)
    : TableLineDialog(routeDialog(), routingEditor().lines, routeFields(), parent, 0) {
    formLoad();
}

Route zelknetfidoroutingedit::parse(const QString& line) const { return splitRoute(line); }

bool zelknetfidoroutingedit::compose(const Route& fields, QString& line) {
    line = routeLine(fields.via, fields.destination);
    return true;
}

void ShowFidoRouting(QWidget* owner) {
    std::unique_ptr<forms::ListEditForm> form = forms::makeListForm(routingEditor(), owner);
    form->exec();
}

}  // namespace net
