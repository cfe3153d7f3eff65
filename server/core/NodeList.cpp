#include "platform/DosPath.h"
#include "platform/FileFault.h"
#include "server/core/NodeList.h"

#include <QListWidget>

#include "shared/CommonFunctions.h"
#include "shared/ErrorLog.h"
#include "shared/FaultOnce.h"
#include "shared/Globals.h"
#include "shared/ReadableFiles.h"
#include "shared/RecordFile.h"
#include "shared/RecordsBoard.h"
#include "shared/RecordsStatus.h"

namespace {

const QString kModule = QStringLiteral("modZELK32");

}  // namespace

bool nodeRowIdle(const Node& r) {
    const QString status = r.status.trimmed();
    return status.isEmpty() || status.toLower().contains(QLatin1String("waiting..."));
}

QString nodeRowText(int node, const Node& r, int maxchannelno) {
    const QString label = node == 0 ? QStringLiteral("Local") : QStringLiteral("Node ");
    const int width = maxchannelno < 100 ? 2 : 3;
    const QString head = label + StrPad(QString::number(node), width, QStringLiteral(" "), QStringLiteral("PAD_LEFT"));
    if (nodeRowIdle(r)) return head + QStringLiteral(" - Waiting...");
    const QString sep = QStringLiteral(" - ");
    return head + sep + QString::number(r.usernumber) + sep + r.handle.trimmed() + sep + r.status.trimmed() + sep +
           r.activity.trimmed();
}

void PutNodesInList(QListWidget* list) {
    const QString control = controlDatLayout().dosPath();
    const int last = MainConfig.maxchannelno;
    qint64 top = -1;
    // A missing file is written anew, record by record; one that is there
    // but cannot be looked at is not written over. The list is rebuilt at
    // the watcher's ticks: the file's failure is one, with the reads and
    // writes of its records, told once until the file works again.
    QString unreadable;
    const BoardFile state = boardFileState(control, unreadable);
    bool readable = state != BoardFile::Unreadable;
    if (state == BoardFile::Present) {
        const rec::RecordCount count = rec::recordCount(control, Node::kLength);
        readable = !count.unreadable();
        if (readable)
            top = count.orNone() - 1;
        else
            unreadable = count.error;
    }
    // Unreadable: nothing is written over it. (Mended by the reads of its
    // records that go through.)
    if (!readable) {
        tellFileOnce(false, QStringLiteral("read"), control, QStringLiteral("PutNodesInList"), kModule, unreadable);
        return;
    }
    // A record that cannot be written or read is told by the record's own
    // writer and reader, with the file and the reason.
    for (qint64 n = top + 1; n <= last; ++n) {
        qint16 flag = 0;
        qint32 rate = 0;
        if (n > 0) rate = GetChannelXCfg(qint16(n), flag).baudrate;
        flag = 0;
        PutControlDat(qint16(n), idleNode(rate), flag);
        if (flag != 0) return;
    }
    for (int n = 0; n <= last; ++n) {
        qint16 flag = 0;
        const Node r = GetNode(qint16(n), flag);
        if (flag != 0) return;
        const QString text = nodeRowText(n, r, last);
        if (!list) continue;
        if (n < list->count()) {
            if (list->item(n)->text() != text) list->item(n)->setText(text);
        } else {
            list->addItem(text);
        }
    }
}
