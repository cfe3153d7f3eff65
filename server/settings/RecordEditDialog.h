#pragma once
// The edit dialog of a list-and-edit pair over a record file: it shows
// record RecordNumber in controls named like the record's members and
// writes it back on OK; Cancel writes nothing.
//
// A record it cannot read or show makes it report "Error reading <item> n,
// closing configuration." and close as soon as it is shown (CloseRequested);
// a failed write reports "Error saving <item> n, closing configuration." and
// closes.
#include <QByteArray>
#include <QDialog>
#include <QString>

#include "server/settings/RecordListStore.h"
#include "shared/Record.h"

class QGroupBox;
class QPushButton;

struct RecordDialogSetup {
    QString formName;   // window name, the module of its error-log lines ("frmStartupEventsEdit")
    QString caption;    // window caption
    QString frameName;  // "fraEvents"
    QString frameWord;  // frame caption before "r / t" ("Events ")
    QString itemWord;   // word of the error messages ("event")
    RecordFileLayout file;
};

class RecordEditDialog : public QDialog {
    Q_OBJECT
public:
    RecordEditDialog(RecordDialogSetup setup, QWidget* parent = nullptr);

    bool closeRequested() const { return closeRequested_; }
    QGroupBox* frame() const { return frame_; }
    QPushButton* cmdOk() const { return cmdOk_; }
    QPushButton* cmdCancel() const { return cmdCancel_; }
    const RecordListFile& file() const { return file_; }

public slots:
    void cmdOk_Click();
    void cmdCancel_Click();

protected:
    // The dialog's opening; the final class calls it at the end of its
    // constructor, once its controls exist.
    void formLoad();
    // Shows record n (RecordNumber when n is below 1) in the controls.
    void loadRecord(int n);

    // Fixed choices of the drop-down lists.
    virtual void fillCombos() {}
    // Put the record into the controls; false (with a description) when it
    // cannot be shown.
    virtual bool showRecord(const QByteArray& image, QString& error) = 0;
    // Build the record from the controls. Returning false keeps the dialog
    // open and writes nothing (the sysop answered No to a question).
    virtual bool collectRecord(QByteArray& image) = 0;
    // After the record is shown at opening (box colours).
    virtual void afterLoad() {}

    void showEvent(QShowEvent* e) override;

private:
    RecordDialogSetup setup_;
    RecordListFile file_;
    bool closeRequested_ = false;
    QGroupBox* frame_ = nullptr;
    QPushButton* cmdOk_ = nullptr;
    QPushButton* cmdCancel_ = nullptr;
};

// The same in terms of the record structure R. `collect` gets a new record:
// numbers 0, texts blank, unnamed bytes zero. `display` fills the controls.
template <class R>
class TypedRecordEditDialog : public RecordEditDialog {
public:
    using RecordEditDialog::RecordEditDialog;

protected:
    virtual bool display(const R& r, QString& error) = 0;
    virtual bool collect(R& r) = 0;

    bool showRecord(const QByteArray& image, QString& error) override {
        return display(rec::decodeRecord<R>(image), error);
    }
    bool collectRecord(QByteArray& image) override {
        R r = rec::freshRecord<R>();
        if (!collect(r)) return false;
        image = rec::encodeRecord(r);
        return true;
    }
};
