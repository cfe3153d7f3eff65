#pragma once
// The board's Internet mailing lists: LISTSERV.LST in the Internet spool
// directory (netdir of NET.9), one list per non-blank CR LF line of words
// parted by single blanks - the list name (upper case, "-" when empty), the
// owner's address (lower case, "-" when empty), then one subscriber address
// each. The mailing-list service of the board works from that file.
//
// Three windows, one inside the other: the lists; one list's name, owner
// and subscribers; one subscriber. Each reads the file itself, at most 101
// lines of it (the lines after them are carried through every rewrite), and
// writes every change at once.
#include <QString>
#include <QStringList>
#include <memory>

#include "server/forms/EditorDescription.h"
#include "server/forms/TextLineEditDialog.h"

class QLineEdit;

namespace net {

inline constexpr int kMailListsHeld = 101;          // lines held
inline constexpr int kMailListInsertBelow = 100;    // lists: Insert offered below this many
inline constexpr int kSubscriberInsertBelow = 100;  // subscribers: Insert offered below this many
inline const QString kNewMailList = QStringLiteral("NEWLIST");
// What Insert adds for a new subscriber until the sysop types the real one:
// an address of a domain reserved for examples, so list mail never reaches
// anybody.
inline const QString kNewSubscriber = QStringLiteral("new.subscriber@example.com");

// The spool directory (netdir of NET.9), trimmed; empty when NET.9 or the
// key is missing.
QString mailSpoolDir();
// Board path of LISTSERV.LST in that directory.
QString listServPath(const QString& spoolDir);
std::shared_ptr<forms::LineFile> listServFile(const QString& spoolDir);

// One line taken apart: the words of the trimmed line; a name or owner "-"
// is empty.
struct MailingList {
    QString name;
    QString owner;
    QStringList subscribers;
};
MailingList parseMailingList(const QString& line);

// The rows of the first window: the number padded to the digits of the
// count, ": ", the name in upper case cut or padded to 15, " - ", the owner.
QStringList mailListRows(const QStringList& lines);

// The line after Save: the typed name (blanks as "_", upper case) and owner
// (lower case), each "-" when empty, then the subscribers unchanged.
QString savedMailList(const QString& line, const QString& typedName, const QString& typedOwner);
// The line with the placeholder subscriber appended (a line of a name alone
// gets "-" as its owner first).
QString withNewSubscriber(const QString& line);
// The line without subscriber `position` (1-based).
QString withoutSubscriber(const QString& line, int position);
// The line with subscriber `position` (1-based) replaced by the typed
// address in lower case; an empty one removes the subscriber.
QString withSubscriber(const QString& line, int position, const QString& typed);

// The first window, on the spool directory given.
forms::TextLineEditor mailListEditor(const QString& spoolDir);
// The second window, for line `lineNumber` (1-based) of the file.
std::unique_ptr<forms::ListEditForm> makeMailListForm(const QString& spoolDir, int lineNumber, QWidget* parent = nullptr);

// The third window: subscriber DialogParameter of line RecordNumber.
// One subscriber as its edit dialog shows it.
struct Subscriber {
    QString email;
};

class zelkinetmaillistedit : public forms::TableLineDialog<Subscriber> {
    Q_OBJECT
public:
    explicit zelkinetmaillistedit(QWidget* parent = nullptr);

protected:
    void afterLoad() override;
    Subscriber parse(const QString& line) const override;
    bool compose(const Subscriber& fields, QString& line) override;

private:
    mutable int position_ = 0;
    mutable int count_ = 0;
};

// Opened from the main window's Tools menu (modal, DialogOpen set). Without
// a configured, existing spool directory it says so, logs it and opens
// nothing.
void ShowMailingLists(QWidget* owner);

}  // namespace net
