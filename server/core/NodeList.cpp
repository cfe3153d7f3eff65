#include "server/core/NodeList.h"

#include <QListWidget>

#include "shared/ErrorLog.h"
#include "shared/Globals.h"
#include "shared/RecordFile.h"
#include "shared/RecordsBoard.h"
#include "shared/RecordsStatus.h"

void PutNodesInList(QListWidget* list) {
    const QString control = dataFile(BoardDir::Control, QStringLiteral("CONTROL.DAT"));
    const int last = MainConfig.maxchannelno;
    qint64 count = rec::recordCount(control, Node::kLength);
    if (count < 0) count = 0;  // a missing file is written anew
    for (qint64 n = count; n <= last; ++n) {
        qint32 rate = 0;
        qint16 flag = 0;
        if (n > 0) rate = GetChannelXCfg(qint16(n), flag).baudrate;
        PutControlDat(qint16(n), idleNode(rate), flag);
        if (flag != 0) return;  // logged by the writer
    }
    for (int n = 0; n <= last; ++n) {
        qint16 flag = 0;
        const Node r = GetNode(qint16(n), flag);
        const QString status = flag != 0 ? QStringLiteral("?") : r.status.trimmed();
        const QString label = n == 0 ? QStringLiteral("Local ") : QStringLiteral("Node ");
        const QString text = label + QString::number(n) + QStringLiteral(" - ") + status;
        if (!list) continue;
        if (n < list->count()) {
            if (list->item(n)->text() != text) list->item(n)->setText(text);
        } else {
            list->addItem(text);
        }
    }
}
