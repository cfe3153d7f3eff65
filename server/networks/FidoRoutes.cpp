#include "server/networks/FidoRoutes.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "server/forms/KeyFilter.h"
#include "server/networks/FidoSettings.h"
#include "server/networks/KeyedList.h"

namespace net {
namespace {

const QString kCaption = QStringLiteral("ZELK - Network Configuration - FIDOnet - Netmail Routing");

QString routeAddress(const QString& typed) { return upperAscii(typed.trimmed().replace(QLatin1Char(' '), QLatin1Char('_'))); }

QLineEdit* addBox(QGridLayout* grid, QWidget* owner, const QString& labelName, const QString& labelText,
                  const QString& name, const QString& tip) {
    auto* box = new QLineEdit(owner);
    box->setObjectName(name);
    box->setToolTip(tip);
    auto* label = new QLabel(labelText, owner);
    label->setObjectName(labelName);
    label->setBuddy(box);
    const int row = grid->rowCount();
    grid->addWidget(label, row, 0);
    grid->addWidget(box, row, 1);
    return box;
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

TextLineEditor routingEditor() {
    TextLineEditor d;
    d.lines.source = std::make_shared<KeyedList>(netFilePath(QStringLiteral("4")), QStringLiteral("route"), kFidoListHeld);
    d.lines.createOnOpen = true;  // NETWORKS.LST, when it is missing
    d.lines.newLine = QStringLiteral("route=");
    d.lines.loadName = QStringLiteral("ReadEntries");
    d.lines.saveName = QStringLiteral("WriteEntries");
    d.form.formName = QStringLiteral("zelknetfidorouting");
    d.form.caption = kCaption;
    d.form.frameName = QStringLiteral("fraRouting");
    d.form.listName = QStringLiteral("lstRouting");
    d.form.title = QStringLiteral("Netmail Routing");
    d.form.loaderName = QStringLiteral("FillList");
    d.form.itemWord = QStringLiteral("entry");
    d.form.limit = kFidoListInsertBelow;
    d.form.rows = &routeRows;
    d.form.onFailure = ListFailure::ReportAndReload;
    d.form.failureText = QStringLiteral("NET.4 could not be saved; the list shows the file as it is.");
    d.form.openEditor = editWith<zelknetfidoroutingedit>();
    return d;
}

zelknetfidoroutingedit::zelknetfidoroutingedit(QWidget* parent)
    : TextLineEditDialog({QStringLiteral("zelknetfidoroutingedit"), kCaption, QStringLiteral("fraRouting"),
                          QStringLiteral("Netmail Routing "), QStringLiteral("route")},
                         routingEditor().lines, parent) {
    auto* grid = new QGridLayout(frame());
    SystemId = addBox(grid, this, QStringLiteral("lblSystemId"), QStringLiteral("System Address:"),
                      QStringLiteral("SystemId"),
                      QStringLiteral("The system address to route to. This system must be configured in your dial list."));
    forms::setKeyFilter(SystemId, forms::Keys::Any, 0, forms::Case::Upper);
    Destination = addBox(grid, this, QStringLiteral("lblDestination"), QStringLiteral("Netmail Destination:"),
                         QStringLiteral("Destination"),
                         QStringLiteral("The destination address of the netmail. Wildcards are valid (*:*/*)"));
    forms::setKeyFilter(Destination, forms::Keys::Any, 24, forms::Case::Upper);
    setInputs({SystemId, Destination});
    formLoad();
}

bool zelknetfidoroutingedit::showLine(const QString& line, QString&) {
    const Route r = splitRoute(line);
    SystemId->setText(r.via);
    Destination->setText(r.destination);
    return true;
}

bool zelknetfidoroutingedit::collectLine(QString& line) {
    line = routeLine(SystemId->text(), Destination->text());
    return true;
}

void ShowFidoRouting(QWidget* owner) {
    std::unique_ptr<ListEditForm> form = makeListForm(routingEditor(), owner);
    form->exec();
}

}  // namespace net
