/*
 * A modal window over one directory that lists the files with the setup's extension and creates,
 * deletes and opens them. Each button handler runs its work inside trapped, which hands it to
 * trapToLog under the procedure's name and the form name. Every change ends in RefreshFileList,
 * which rereads the directory and puts the count in the frame title, so the list shows the disk as
 * it is rather than tracking changes itself. Open and Delete are enabled only while a row is
 * selected, and Open passes the file to the setup's open action.
 */
#include "server/board/ScriptFileList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/AtomicFile.h"
#include "platform/CodePage.h"
#include "platform/DosPath.h"
#include "platform/PathState.h"
#include "server/forms/FieldForm.h"
#include "server/forms/KeyFilter.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"
#include "shared/Trap.h"
#include "shared/ui/ListBoxes.h"
#include "shared/ui/Ui.h"

namespace board {

namespace {

QPushButton* button(QWidget* owner, const QString& name, const QString& text, const QString& tip) {
    auto* b = new QPushButton(text, owner);
    b->setObjectName(name);
    b->setToolTip(tip);
    // With auto-default off, Enter does not press whichever button has focus; it goes to Open, the
    // one default button.
    b->setAutoDefault(false);
    return b;
}

// Bounds both the name box's length and the names plainName accepts.
constexpr int kNameLength = 8;

}  // namespace

template <class F>
void ScriptFileList::trapped(const char* procedure, F&& step) {
    trapToLog(QString::fromLatin1(procedure), setup_.formName, std::forward<F>(step));
}

ScriptFileList::ScriptFileList(ScriptFileSetup setup, QWidget* parent) : QDialog(parent), setup_(std::move(setup)) {
    setObjectName(setup_.formName);
    setWindowTitle(setup_.caption);
    setModal(true);

    frame_ = new QGroupBox(setup_.frameTitle, this);
    frame_->setObjectName(setup_.frameName);
    list_ = new QListWidget(frame_);
    list_->setObjectName(setup_.listName);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    ui::currentFollowsSelection(list_);
    // A box without a caption: its tool tip names it, not the frame's title.
    name_ = static_cast<QLineEdit*>(forms::makeControl(frame_, setup_.nameBox, forms::Control::Text, QString(),
                                                       setup_.nameTip, kNameLength, forms::Keys::PlainFileName,
                                                       forms::Case::Upper, {}));
    auto* frameLayout = new QVBoxLayout(frame_);
    frameLayout->addWidget(list_, 1);
    frameLayout->addWidget(name_);

    cmdNew_ = button(this, QStringLiteral("cmdNew"), QStringLiteral("New"), setup_.newTip);
    cmdOpen_ = button(this, QStringLiteral("cmdOpen"), QStringLiteral("Open"), setup_.openTip);
    cmdDelete_ = button(this, QStringLiteral("cmdDelete"), QStringLiteral("Delete"), setup_.deleteTip);
    cmdCancel_ = button(this, QStringLiteral("cmdCancel"), QStringLiteral("Close"), setup_.closeTip);
    cmdOpen_->setDefault(true);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(cmdOpen_);
    buttons->addWidget(cmdNew_);
    buttons->addWidget(cmdDelete_);
    buttons->addStretch();
    buttons->addWidget(cmdCancel_);
    auto* top = new QHBoxLayout(this);
    top->addWidget(frame_, 1);
    top->addLayout(buttons);
    resize(380, 300);

    forms::finishWindow(this, {list_, name_}, {cmdNew_, cmdOpen_, cmdDelete_, cmdCancel_});

    connect(cmdNew_, &QPushButton::clicked, this, &ScriptFileList::cmdNew_Click);
    ui::enableWhileSelected(list_, {cmdOpen_, cmdDelete_});
    connect(cmdOpen_, &QPushButton::clicked, this, &ScriptFileList::cmdOpen_Click);
    connect(list_, &QListWidget::itemDoubleClicked, this, &ScriptFileList::cmdOpen_Click);
    connect(cmdDelete_, &QPushButton::clicked, this, &ScriptFileList::cmdDelete_Click);
    connect(cmdCancel_, &QPushButton::clicked, this, &ScriptFileList::cmdCancel_Click);

    // Runs after every connection is made, so selecting the first row already enables Open and
    // Delete.
    trapped("Form_Load", [this] { formLoad(); });
}

QStringList ScriptFileList::filesIn(const QString& hostDir, const QString& extension) {
    // With no host directory there is nothing to list, and the dialog shows an empty list with a
    // count of 0.
    if (hostDir.isEmpty()) return {};
    QStringList names;
    for (const QString& n : QDir(hostDir).entryList(QDir::Files))
        if (n.size() > extension.size() && n.endsWith(extension, Qt::CaseInsensitive)) names << n;
    // Sorted without regard to case, so "b.fb" and "A.FB" list as "A.FB", "b.fb".
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return names;
}

bool ScriptFileList::plainName(const QString& name) {
    if (name.isEmpty() || name.size() > kNameLength) return false;
    return std::all_of(name.begin(), name.end(),
                       [](QChar c) { return c.unicode() > 32 && forms::keyAllowed(forms::Keys::PlainFileName, c); });
}

QString ScriptFileList::hostDir() const { return plat::hostPath(boardDir(BoardDir::Script)); }

QString ScriptFileList::selectedName() const {
    const QListWidgetItem* item = list_->item(ui::selectedRow(list_));
    // With no selection the row is -1, the item is null and the name is empty, which every handler
    // takes to mean "do nothing".
    return item ? item->text() : QString();
}

void ScriptFileList::formLoad() {
    RefreshFileList();
    // The first file is selected so that Open and Delete start enabled when there are files.
    if (list_->count() > 0) list_->setCurrentRow(0);
}

void ScriptFileList::RefreshFileList() {
    list_->clear();
    list_->addItems(filesIn(hostDir(), setup_.extension));
    const int n = list_->count();
    frame_->setTitle(setup_.frameTitle + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')'));
}

void ScriptFileList::cmdNew_Click() {
    trapped("cmdNew_Click", [this] {
        const QString typed = name_->text().trimmed();
        if (typed.isEmpty()) return;
        // The box is cleared before the name is checked, so a refused name has to be typed again;
        // an empty entry leaves the box untouched.
        const QString stem = typed.toUpper();
        name_->clear();
        if (!plainName(stem)) {
            // Pasted or otherwise slipped past the keys: never a path.
            ui::information(this, setup_.createTitle,
                            QStringLiteral("A name holds up to 8 letters, digits and the characters ! ' - _ ` ~"));
            return;
        }
        const QString fileName = stem + setup_.extension;
        const QString dir = hostDir();
        // The directory is read again, ignoring case, so typing "intro" finds an existing
        // "Intro.V" and nothing is overwritten.
        for (const QString& n : filesIn(dir, setup_.extension)) {
            if (n.compare(fileName, Qt::CaseInsensitive) == 0) {
                ui::information(this, setup_.createTitle, setup_.existsText);
                return;
            }
        }
        // The new file is the first line, CR LF, and an empty line, in code page 1252; with
        // upperFirstLine off, typing "Intro" writes "Intro\r\n\r\n" to INTRO.V.
        const QByteArray bytes = plat::toCp1252(setup_.upperFirstLine ? stem : typed) + "\r\n\r\n";
        QString error;
        const QString folder = boardDir(BoardDir::Script);
        // An empty error means the folder can be written; with no host directory the fault names
        // the configured folder instead.
        error = dir.isEmpty() ? plat::pathFault(QStringLiteral("Cannot write"), folder)
                              : plat::folderFault(QStringLiteral("Cannot write"), plat::shownPath(folder), dir);
        const bool dirThere = error.isEmpty();
        // The atomic write is tried only when the folder check passed, and either failure is shown
        // and logged with the same text.
        if (!dirThere || !plat::writeFileAtomic(QDir(dir).filePath(fileName), bytes, error)) {
            ui::error(this, setup_.createTitle,
                      QStringLiteral("%1 could not be created.\n\n%2").arg(fileName, error));
            ErrorLog(QStringLiteral("cmdNew_Click"), ProgramVersion, setup_.formName, error);
        }
        // The list is reread even after a failure, since the directory may have changed.
        RefreshFileList();
    });
}

void ScriptFileList::cmdDelete_Click() {
    trapped("cmdDelete_Click", [this] {
        // The row is taken before the refresh so that the selection can be put back near it.
        const int k = ui::selectedRow(list_);
        const QString name = selectedName();
        if (k < 0 || name.isEmpty()) return;
        if (!ui::question(this, QStringLiteral("ZELK - Delete Confirmation"),
                          QStringLiteral("Are you sure you want to delete this %1 (%2)?").arg(setup_.kind, name.trimmed()),
                          ui::Answer::Yes))
            return;
        QString why;
        // A file that cannot be removed is reported and logged, and the list is refreshed either
        // way.
        if (!plat::removeFile(QDir(hostDir()).filePath(name), why)) {
            ui::error(this, QStringLiteral("ZELK - Delete Confirmation"),
                      QStringLiteral("%1 could not be deleted.\n\n%2").arg(name, why));
            ErrorLog(QStringLiteral("cmdDelete_Click"), ProgramVersion, setup_.formName, why);
        }
        RefreshFileList();
        const int n = list_->count();
        // Of five files, deleting row 4 (the last) leaves four and selects row 3, and deleting row
        // 1 selects the file that moved up into row 1.
        if (n > 0) list_->setCurrentRow(k < n ? k : n - 1);
    });
}

void ScriptFileList::cmdOpen_Click() {
    trapped("cmdOpen_Click", [this] {
        const QString name = selectedName();
        // Without an open action, Open does nothing.
        if (name.isEmpty() || !setup_.open) return;
        setup_.open(this, name, QDir(hostDir()).filePath(name));
    });
}

void ScriptFileList::cmdCancel_Click() { reject(); }

}  // namespace board
