#include "platform/DosPath.h"
#include "platform/FileFault.h"
#include "server/core/NodeList.h"

#include <QListWidget>

#include "shared/CommonFunctions.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"
#include "shared/ReadableFiles.h"
#include "shared/RecordFile.h"
#include "shared/RecordsBoard.h"
#include "shared/RecordsStatus.h"

namespace {

const ModuleLog logError{QStringLiteral("modZELK32"), QStringLiteral("PutNodesInList")};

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
    // A blank control entry is told as such, never joined with the file's name.
    const auto recordFault = [&control](const QString& what, qint64 record) {
        return plat::isFromBlankDirectory(control)
                   ? plat::shownPath(control) + QStringLiteral("; record %1 not %2").arg(record).arg(what)
                   : QStringLiteral("Record %1 of %2 not %3").arg(record).arg(control, what);
    };
    const int last = MainConfig.maxchannelno;
    qint64 top = -1;
    // A missing file is written anew, record by record; one that is there
    // but cannot be looked at is not written over.
    QString unreadable;
    const BoardFile state = boardFileState(control, unreadable);
    if (state == BoardFile::Unreadable) {
        logError(unreadable);
        return;
    }
    if (state == BoardFile::Present) {
        const rec::RecordCount count = rec::recordCount(control, Node::kLength);
        if (count.unreadable()) {
            // Unreadable: nothing is written over it.
            logError(count.error);
            return;
        }
        top = count.orNone() - 1;
    }
    for (qint64 n = top + 1; n <= last; ++n) {
        qint16 flag = 0;
        qint32 rate = 0;
        if (n > 0) rate = GetChannelXCfg(qint16(n), flag).baudrate;
        flag = 0;
        PutControlDat(qint16(n), idleNode(rate), flag);
        if (flag != 0) {
            logError(recordFault(QStringLiteral("written"), n + 1));
            return;
        }
    }
    for (int n = 0; n <= last; ++n) {
        qint16 flag = 0;
        const Node r = GetNode(qint16(n), flag);
        if (flag != 0) {
            logError(recordFault(QStringLiteral("read"), n + 1));
            return;
        }
        const QString text = nodeRowText(n, r, last);
        if (!list) continue;
        if (n < list->count()) {
            if (list->item(n)->text() != text) list->item(n)->setText(text);
        } else {
            list->addItem(text);
        }
    }
}
