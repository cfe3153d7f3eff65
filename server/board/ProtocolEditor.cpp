#include "server/board/ProtocolEditor.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>

#include "server/core/ServerGlobals.h"
#include <QLabel>

#include "server/forms/KeyFilter.h"
#include "shared/CommonFunctions.h"

namespace board {

namespace {

RecordFileLayout listFile(const ProtocolList& l) {
    return mainList(l.stem + QStringLiteral(".CFG"), &ProtocolCfg::cmd, l.routine);
}

}  // namespace

const ProtocolList& downloadProtocols() {
    static const ProtocolList l{QStringLiteral("DOWNLOAD"),           QStringLiteral("DownloadCfg"),
                                QStringLiteral("zelkdownload"),       QStringLiteral("ZELK - Download Protocols"),
                                QStringLiteral("fraDownload"),        QStringLiteral("lstDownload"),
                                QStringLiteral("Download Protocols"), QStringLiteral("Download Protocol "),
                                true};
    return l;
}

const ProtocolList& uploadProtocols() {
    static const ProtocolList l{QStringLiteral("UPLOAD"),           QStringLiteral("UploadCfg"),
                                QStringLiteral("zelkupload"),       QStringLiteral("ZELK - Upload Protocols"),
                                QStringLiteral("fraUpload"),        QStringLiteral("lstUpload"),
                                QStringLiteral("Upload Protocols"), QStringLiteral("Upload Protocol "),
                                false};
    return l;
}

ProtocolEdit::ProtocolEdit(const ProtocolList& l, QWidget* parent)
    : TypedRecordEditDialog<ProtocolCfg>(boardDialog(l.formName + QStringLiteral("edit"), l.caption, l.frameName,
                                                     l.frameWord, QStringLiteral("protocol"), listFile(l)),
                                         parent) {
    setStayOpenOnSaveError(true);
    QGroupBox* f = frame();
    hotkey = new QLineEdit(f);
    hotkey->setObjectName(QStringLiteral("hotkey"));
    hotkey->setToolTip(QStringLiteral("The key to represent this protocol."));
    forms::setKeyFilter(hotkey, forms::Keys::Any, 1, forms::Case::Upper);
    desc = new QLineEdit(f);
    desc->setObjectName(QStringLiteral("desc"));
    desc->setToolTip(QStringLiteral("The protocol description."));
    forms::setKeyFilter(desc, forms::Keys::Any, 23);
    cmd = new QLineEdit(f);
    cmd->setObjectName(QStringLiteral("cmd"));
    cmd->setToolTip(QStringLiteral("The protocol's command line."));
    forms::setKeyFilter(cmd, forms::Keys::Any, 48, l.upperCaseWhileTyping ? forms::Case::Upper : forms::Case::AsTyped);
    batch = new QCheckBox(QStringLiteral("Batch Only"), f);
    batch->setObjectName(QStringLiteral("batch"));
    batch->setToolTip(QStringLiteral("Check this if the protocol supports batch downloads."));

    auto* g = new QGridLayout(f);
    addRow(g, 0, QStringLiteral("lblHotKey"), QStringLiteral("Select Key:"), hotkey);
    addRow(g, 1, QStringLiteral("lblDesc"), QStringLiteral("Descriptive Name:"), desc);
    addRow(g, 2, QStringLiteral("command"), QStringLiteral("Command Line:"), cmd);
    g->addWidget(batch, 3, 1);
    setTabOrder(hotkey, desc);
    setTabOrder(desc, cmd);
    setTabOrder(cmd, batch);
    setTabOrder(batch, cmdOk());
    setTabOrder(cmdOk(), cmdCancel());
    resize(460, 190);

    formLoad();
    hotkey->setFocus();
}

bool ProtocolEdit::display(const ProtocolCfg& r, QString&) {
    hotkey->setText(trimBlanks(r.hotkey));
    desc->setText(trimBlanks(r.desc));
    cmd->setText(trimBlanks(r.cmd));
    batch->setChecked(ValCheck(r.batch) != 0);
    return true;
}

bool ProtocolEdit::collect(ProtocolCfg& r) {
    r.hotkey = trimBlanks(hotkey->text()).toUpper();
    r.desc = trimBlanks(desc->text());
    r.cmd = trimBlanks(cmd->text()).toUpper();
    r.batch = batch->isChecked() ? 1 : 0;
    return true;
}

RecordEditor protocolEditor(const ProtocolList& l) {
    RecordEditor d = boardEditor(listFile(l), l.formName, l.caption, l.frameName, l.listName, l.title,
                                 QStringLiteral("LoadProtocols"), QStringLiteral("protocol"), 49);
    d.records.newRecord = recordMaker<ProtocolCfg>([] {
        ProtocolCfg r = rec::freshRecord<ProtocolCfg>();
        r.desc = QStringLiteral("New");
        return r;
    });
    d.records.lineText = recordLine<ProtocolCfg>([](const ProtocolCfg& r) {
        QString line = trimBlanks(r.hotkey).leftJustified(1, QLatin1Char(' '), true) + QStringLiteral(" - ") +
                       trimBlanks(r.desc).leftJustified(23, QLatin1Char(' '), true);
        if (r.batch == 1) line += QStringLiteral(" - Batch");
        return line;
    });
    d.form.openEditor = [&l](QWidget* owner) {
        ProtocolEdit e(l, owner);
        e.exec();
    };
    return d;
}

void ShowDownloadProtocols(QWidget* owner) { showListEditor(protocolEditor(downloadProtocols()), owner); }
void ShowUploadProtocols(QWidget* owner) { showListEditor(protocolEditor(uploadProtocols()), owner); }

}  // namespace board
