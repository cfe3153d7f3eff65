#pragma once
// The board's further FidoNet addresses (AKAs): up to 100 slots in the one
// "ouralias" line of NET.4, blank-separated, edited as a text-line list
// (one entry per slot) with its edit dialog. "-" stands for an AKA without
// an address yet; it is written while the list is open and dropped when it
// closes.
//
// Closing the list also gives every further FidoNet-type network of
// NETWORKS.LST its settings file NET.<n>, the one line "systemid=<AKA>" with
// the AKA of the lowest slot whose zone lies in the network's zone range
// (an AKA goes to the first network in list order that covers its zone); a
// network no AKA covers loses its file. NET.4 itself, and a file that
// belongs to a network of another type, are never touched.
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

#include "server/forms/EditorDescription.h"
#include "server/forms/LineSource.h"
#include "server/forms/TextLineEditDialog.h"

class QLineEdit;

namespace net {

inline constexpr int kAkaSlots = 100;
inline const QString kAkaPlaceholder = QStringLiteral("-");

// The 100 slots of an "ouralias" value: blanks collapsed, trimmed, split at
// blanks, the 100th slot taking the rest; the slots behind the last AKA are
// empty.
QStringList akaSlots(const QString& value);
// The value written for the slots: each trimmed, joined with blanks, runs
// of blanks collapsed, trimmed (empty slots vanish).
QString joinAkas(const QStringList& slotTexts);

// The "ouralias" line of a settings file as a list of entries, one per
// slot up to the first empty one. A rewrite keeps every other keyed line
// unchanged and in order and puts the ouralias line last.
class AkaSource : public forms::LineSource {
public:
    explicit AkaSource(QString dosPath) : path_(std::move(dosPath)) {}

    QString dosPath() const override { return path_; }
    int limit() const override { return kAkaSlots; }
    // Makes an empty NETWORKS.LST when it is missing, as KeyedList does.
    bool prepare(QString& error) override;
    bool read(QStringList& entries, QString& error) const override;
    bool write(const QStringList& entries, QString& error) const override;

private:
    QString path_;
};

// ---- Zones -----------------------------------------------------------------

// The zones a NETWORKS.LST zone field covers: one zone ("2"), a range
// ("1-6"), an open end taken as one zone ("-3" and "3-" are zone 3), an
// empty field zone 0. Whole numbers (halves to the even neighbour), of any
// size: a zone beyond 16 bits is compared as it stands.
struct ZoneRange {
    double low = 0;
    double high = 0;
    bool holds(double zone) const { return low <= zone && zone <= high; }
};
ZoneRange zoneRange(const QString& field);
// The zone of an AKA: the number before its first ":" (of the whole AKA when
// it has none); leading number, 0 when there is none.
double akaZone(const QString& aka);

// What closing the list does to one further FidoNet network's file.
struct ZoneFile {
    QString number;  // normalised
    QString aka;     // the file's systemid; empty: the file is deleted
};
// For the AKAs (in slot order, no placeholders) and the lines of
// NETWORKS.LST: one ZoneFile per number of a type-4 entry other than 4 whose
// files are its own (fidoOwnsNetFile), in list order; an entry whose number
// is no network number (networkNumberValue) has no file and is left out.
QList<ZoneFile> zoneFiles(const QStringList& akas, const QStringList& networkLines);

// Closing the list: the zone files, then the ouralias line without
// placeholders. False (logged, the rest still done) when something could
// not be read, written or deleted; a NETWORKS.LST that cannot be read
// leaves every zone file alone.
bool closeAkaList(QString& error);

// ---- The windows -----------------------------------------------------------

forms::TextLineEditor akaEditor();
// The list form, whose closing writes the zone files.
std::unique_ptr<forms::ListEditForm> makeAkaList(QWidget* parent = nullptr);

// An AKA slot as its edit dialog shows it: empty for the placeholder.
struct AkaSlot {
    QString alias;
};

class zelknetfidoakaedit : public forms::TableLineDialog<AkaSlot> {
    Q_OBJECT
public:
    explicit zelknetfidoakaedit(QWidget* parent = nullptr);

    QLineEdit* Alias = nullptr;

protected:
    void afterLoad() override;
    AkaSlot parse(const QString& line) const override;
    // An AKA with a blank inside is refused: it would read back as two.
    bool compose(const AkaSlot& fields, QString& line) override;
};

// Opened from the FidoNet settings form (modal).
void ShowFidoAkas(QWidget* owner);

}  // namespace net
