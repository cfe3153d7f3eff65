#pragma once
// The skeleton of a window that edits one record of a configuration file
// (the board's main configuration, a node's channel record, the directory
// table): its controls come from field tables (FieldForm), one per frame,
// optionally spread over tab pages; the window
//
// - loads: reads the record and fills the controls; a failed read shows
//   "An error occurred; closing configuration." and closes the window, so a
//   blank form is never on screen for OK to write back;
// - saves on OK: a value a control cannot give (a number too large for its
//   member) is refused with a message on the control's page; the controls are
//   collected into the record as stored now (baseRecord: members without a
//   control keep their value), the window's own checks run, the record is
//   written, then the follow-up (the server's reload). A refused check or a
//   failed write leaves the window open with the sysop's values.
//
// A stored choice outside its list shows the list without a selection, is
// kept unless the sysop picks an entry, and is noted once in the error log.
//
//     class zelkmain : public forms::SingleRecordForm<MainCfg> {
//         ... addFrame(rows, frame, grid) for each frame, then loadRecord();
//         bool readRecord(MainCfg& r, QString& error) override;
//         bool baseRecord(MainCfg& r, QString& error) override;
//         bool writeRecord(const MainCfg& r, QString& error) override;
//         void afterWrite(const MainCfg& r) override;
//     };
#include <QDialog>
#include <QLineEdit>
#include <QString>
#include <QStringList>
#include <vector>

#include "server/forms/ConfigDialog.h"
#include "server/forms/FieldForm.h"

class QStackedWidget;
class QTabBar;

namespace forms {

// What every single-record window shares, whatever its record.
class SingleRecordBase : public QDialog {
    Q_OBJECT
public:
    bool closeRequested() const { return closeRequested_; }
    const QString& formName() const { return formName_; }

    // The tab strip and its pages, when the window has pages.
    QTabBar* tbsOptions = nullptr;
    std::vector<QWidget*> picOptions;

public slots:
    // Shows the selected tab's page, enabled; the others hidden and disabled.
    void tbsOptions_Click();
    // Ctrl+Tab (Ctrl the only modifier) selects the next tab, after the last
    // the first.
    void Form_KeyDown(int key, Qt::KeyboardModifiers shift);

protected:
    SingleRecordBase(const QString& formName, const QString& caption, QWidget* parent);

    // The tab strip and one page per title, in a column layout the caller
    // puts into the window.
    QWidget* makePages(const QStringList& titles);
    // Lets the window see Ctrl+Tab before its controls; called once every
    // control exists.
    void previewKeys();
    // Selects the page that holds `w`.
    void showPageOf(QWidget* w);
    // Refuses a control's value: the message titled with the window's
    // caption, the focus in the control on its page.
    void refuse(QWidget* control, const QString& why);

    // The load's error path: the closing box and the error-log line under
    // `procedure`, and the window closes as soon as it is shown (at once
    // when it already is).
    void failAndClose(const QString& procedure, const QString& error);
    // Closing without the box (the caller has shown its own).
    void requestClose();
    // The note of a stored value outside its list.
    void noteUnlisted(const QString& member, const QString& value) const;
    // Names the record in notes ("Node 12"); empty for a file of one record.
    virtual QString recordName() const { return {}; }

    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* e) override;

private:
    QString formName_;
    QStackedWidget* pages_ = nullptr;
    bool closeRequested_ = false;
};

template <class R>
class SingleRecordForm : public SingleRecordBase {
public:
    // A control by the member it shows.
    template <class W = QWidget>
    W* control(const QString& member) const {
        return frames_.template control<W>(member);
    }

protected:
    using SingleRecordBase::SingleRecordBase;

    // The record read for the window; false with the error's description.
    virtual bool readRecord(R& r, QString& error) = 0;
    // The record OK collects the controls into: the stored record as it
    // stands at OK, so members without a control keep their value. False
    // with the description when it cannot be had (saveReadFailed follows).
    virtual bool baseRecord(R& r, QString& error) = 0;
    // Rules across the controls, after collecting; false when the window
    // refused the save (it told the sysop why).
    virtual bool check(R&) { return true; }
    // Writes the record; false with the failure as every file fault is
    // said (the file in the board's form and the system's reason), which
    // the box of the refused save shows under saveHeadline().
    virtual bool writeRecord(const R& r, QString& error) = 0;
    // The first line of that box: what was not saved.
    virtual QString saveHeadline() const { return QStringLiteral("The settings could not be saved."); }
    // After a good write (the server's reload, say).
    virtual void afterWrite(const R&) {}
    // baseRecord failed: the closing box, and the window closes.
    virtual void saveReadFailed(const QString& error) {
        failAndClose(QStringLiteral("cmdOK_Click"), error);
    }
    // readRecord failed.
    virtual void loadFailed(const QString& error) { failAndClose(QStringLiteral("Form_Load"), error); }

    // A frame's field form, built into `grid` of `parent` in `columns`
    // columns.
    FieldForm<R>& addFrame(std::vector<FieldRow<R>> rows, QWidget* parent, QGridLayout* grid, int columns = 1) {
        FieldForm<R>& f = frames_.add(std::move(rows), parent, grid, columns);
        forms_.push_back(&f);
        return f;
    }
    FormSet<R>& frames() { return frames_; }

    // Reads the record and shows it; false after the load's error path.
    bool loadRecord() {
        R r;
        QString error;
        if (!readRecord(r, error)) {
            loadFailed(error);
            return false;
        }
        showRecord(r);
        return true;
    }

    // The controls from a record; stored choices outside their lists noted.
    void showRecord(const R& r) {
        frames_.show(r);
        for (const FieldForm<R>* f : forms_)
            for (const auto& [member, value] : f->unlisted()) noteUnlisted(member, value);
    }

    // OK's steps; true when the record was written.
    bool saveRecord() {
        for (const FieldForm<R>* f : forms_) {
            const auto [why, w] = f->refusal();
            if (!why.isEmpty()) {
                refuse(w, why);
                return false;
            }
        }
        R r;
        QString error;
        if (!baseRecord(r, error)) {
            saveReadFailed(error);
            return false;
        }
        frames_.collect(r);
        if (!check(r)) return false;
        if (!writeRecord(r, error)) {
            // The window stays open with the sysop's values.
            reportSaveFailed(this, QStringLiteral("cmdOK_Click"), formName(), error, saveHeadline());
            return false;
        }
        afterWrite(r);
        return true;
    }

private:
    FormSet<R> frames_;
    std::vector<FieldForm<R>*> forms_;
};

}  // namespace forms
