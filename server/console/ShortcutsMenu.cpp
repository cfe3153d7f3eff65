/*
 * Builds the Shortcuts menu's nine fixed entries once. After that, LoadShortcuts fits their
 * captions and visibility to the records of the shortcuts list, and RunShortcut launches a
 * record's command through the shell. Both read the list afresh on each call, so a changed list
 * runs with its current records at once but only shows its new captions after the next
 * LoadShortcuts. Entry index i stands for record i + 1 throughout.
 */
#include "server/console/ShortcutsMenu.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "platform/FileFault.h"
#include "platform/Process.h"
#include "server/console/ToolsContext.h"
#include "platform/ShellOpen.h"
#include "server/settings/ServerLists.h"
#include "shared/CommonFunctions.h"
#include "shared/RecordFile.h"

namespace {

// Errors are logged under the module name frmMain, with the routine's name first.
const ModuleLog logError{QStringLiteral("frmMain")};

}  // namespace

ShortcutsMenu::ShortcutsMenu(QMenuBar* bar, QAction* before, QWidget* keyHost) : QObject(bar) {
    mnuShortCuts_ = new QMenu(QStringLiteral("Sh&ortcuts"), bar);
    mnuShortCuts_->setObjectName(QStringLiteral("mnuShortCuts"));
    mnuShortCuts_->menuAction()->setObjectName(QStringLiteral("mnuShortCuts"));
    if (before)
        bar->insertMenu(before, mnuShortCuts_);
    else
        bar->addMenu(mnuShortCuts_);
    // Qt::Key_F1 + i steps through the consecutive function-key codes, so entry 0 gets Shift+F1
    // and entry 8 gets Shift+F9.
    for (int i = 0; i < 9; ++i) {
        QAction* a = mnuShortCuts_->addAction(QStringLiteral("Shortcut %1").arg(i + 1));
        a->setObjectName(QStringLiteral("mnuShortCutsArray%1").arg(i));
        a->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key(Qt::Key_F1 + i)));
        // The keys work from the window while the menu is closed.
        a->setShortcutContext(Qt::WindowShortcut);
        // The host widget carries the key as well, so it still fires while the menu itself is
        // hidden.
        if (keyHost) keyHost->addAction(a);
        connect(a, &QAction::triggered, this, [this, i] { RunShortcut(i + 1); });
        entries_[size_t(i)] = a;
    }
}

bool ShortcutsMenu::menuVisible() const { return mnuShortCuts_ && mnuShortCuts_->menuAction()->isVisible(); }

void ShortcutsMenu::LoadShortcuts() {
    console::trapped(QStringLiteral("LoadShortcuts"), [this] {
        const QString path = shortcutsPath();
        QAction* menu = mnuShortCuts_->menuAction();
        // No list: no menu. One that cannot be read (a folder in its
        // place too) is told, and offers nothing.
        const rec::RecordCount count = rec::recordCount(path, Shortcut::kLength);
        if (!count.counted()) {
            if (count.unreadable()) logError(QStringLiteral("LoadShortcuts"), count.error);
            menu->setVisible(false);
            return;
        }
        for (int i = 0; i < 9; ++i) {
            entries_[size_t(i)]->setText(QStringLiteral("Shortcut %1").arg(i));
            entries_[size_t(i)]->setVisible(true);
        }
        const qint64 n = count.value;
        int used = 0;
        // Walks from the last entry down, so that by entry 0 the number of used entries is known
        // and can decide the menu's visibility. Example: three records with the second one blank.
        // Entries 8 to 3 lie beyond the list and hide, entry 2 shows record 3, entry 1 hides,
        // entry 0 shows record 1, and the menu shows.
        for (int i = 8; i >= 0; --i) {
            bool inUse = false;
            Shortcut s;
            if (i + 1 <= n) {
                QByteArray image;
                QString error;
                if (!rec::readRecordBytes(path, Shortcut::kLength, i + 1, image, error)) {
                    // The entries not yet decided keep their placeholders.
                    logError(QStringLiteral("LoadShortcuts"), error);
                    return;
                }
                s = rec::decodeRecord<Shortcut>(image.constData());
                // A record counts as used only when both its command and its description are
                // non-blank.
                inUse = !s.command.trimmed().isEmpty() && !s.description.trimmed().isEmpty();
            }
            QAction* e = entries_[size_t(i)];
            if (inUse) {
                e->setText(s.description.trimmed());
                e->setVisible(true);
                ++used;
                if (i == 0) menu->setVisible(true);
            } else if (i > 0) {
                e->setVisible(false);
            } else if (used == 0) {
                menu->setVisible(false);
            } else {
                menu->setVisible(true);
                e->setVisible(false);
            }
        }
    });
}

bool ShortcutsMenu::RunShortcut(int k) {
    bool opened = false;
    console::trapped(QStringLiteral("RunShortcut"), [&] {
        const QString path = shortcutsPath();
        const rec::RecordCount count = rec::recordCount(path, Shortcut::kLength);
        if (count.unreadable()) {
            logError(QStringLiteral("RunShortcut"), count.error);
            return;
        }
        // A k below 1 or beyond the records the list holds opens nothing.
        if (k < 1 || k > count.orNone()) return;
        QByteArray image;
        QString error;
        if (!rec::readRecordBytes(path, Shortcut::kLength, k, image, error)) {
            logError(QStringLiteral("RunShortcut"), error);
            return;
        }
        const Shortcut s = rec::decodeRecord<Shortcut>(image.constData());
        const QString c = s.command.trimmed();
        // Refuses a blank command, one that CheckFileExists rejects, and any command containing
        // the wildcard characters * or ?.
        if (c.isEmpty() || !CheckFileExists(c, false) || c.contains(QLatin1Char('*')) || c.contains(QLatin1Char('?')))
            return;
        // A runminimized of 0 opens a normal window; any other value opens a minimised one.
        const int show = s.runminimized == 0 ? plat::SW_SHOWNORMAL : plat::SW_SHOWMINIMIZED;
        // The shell's answer is not looked at.
        opened = plat::shellOpen(c, s.parameters.trimmed(), QString(), show).ok;
    });
    return opened;
}
