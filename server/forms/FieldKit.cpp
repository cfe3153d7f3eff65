/*
 * Helpers for table-built form fields: they turn record values into box text and back (whole
 * numbers range-checked for 16 or 32 bits, floats in the shortest text that reads back exactly,
 * access flags as letters or as a list entry) and word the refusal of a number that is too large.
 * timeBox keeps a time box in "hh:mm" form: a focus-out filter and Enter both call
 * normaliseTimeBox.
 */
#include "server/forms/FieldKit.h"

#include <QEvent>
#include <QLineEdit>

#include "shared/CommonFunctions.h"
#include "shared/RecordsCore.h"
#include "shared/RecordsStatus.h"

namespace forms {

namespace {

// Runs the normaliser when the box loses the focus; editingFinished alone
// would miss a box whose text was set by the program and never typed in.
class TimeNormaliser : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* e) override {
        // Returning false lets the box still handle its own focus-out.
        if (e->type() == QEvent::FocusOut)
            if (auto* box = qobject_cast<QLineEdit*>(watched)) normaliseTimeBox(box);
        return false;
    }
};

}  // namespace

std::optional<qint32> wholeNumber(const QString& text, Bits width) {
    // Rounds before the range check: "32767.5" rounds to 32768, outside B16, so it is refused. The
    // negated test also refuses NaN.
    const double v = RoundHalfEven(ValNumber(text));
    const double lo = width == Bits::B16 ? -32768.0 : -2147483648.0;
    const double hi = width == Bits::B16 ? 32767.0 : 2147483647.0;
    if (!(v >= lo && v <= hi)) return std::nullopt;
    return qint32(v);
}

QString floatText(float v) {
    // The first digit count whose text reads back as exactly v wins: 0.5f gives "0.5" at one
    // digit.
    for (int digits = 1; digits < 9; ++digits) {
        const QString text = QString::number(double(v), 'g', digits);
        if (float(ValNumber(text)) == v) return text;
    }
    return QString::number(double(v), 'g', 9);
}

QString tooLargeText(const QString& caption, Bits width) {
    QString name = caption.trimmed();
    if (name.endsWith(QLatin1Char(':'))) name.chop(1);
    const char* range = width == Bits::B16 ? "-32768 to 32767" : "-2147483648 to 2147483647";
    return QStringLiteral("The number in \"%1\" is too large. Please enter a number from %2.")
        .arg(name, QLatin1String(range));
}

void timeBox(QLineEdit* box) {
    // The filter is parented to the box, so it is deleted with it.
    box->installEventFilter(new TimeNormaliser(box));
    QObject::connect(box, &QLineEdit::returnPressed, box, [box] { normaliseTimeBox(box); });
}

void normaliseTimeBox(QLineEdit* box) {
    const QString t = NormaliseTime(box->text());
    if (t != box->text()) box->setText(t);
}

QString flagLetters(qint32 mask) {
    qint16 flag = 0;
    return GetAccFlags(mask, flag);
}

qint32 flagMask(const QString& letters) {
    return MakeAccFlags(letters);
}

QStringList flagChoices() {
    QStringList out{QStringLiteral("None")};
    for (char c = 'A'; c <= 'Z'; ++c) out << QString(QLatin1Char(c));
    return out;
}

std::optional<int> flagEntry(QChar stored) {
    if (stored == QLatin1Char(' ') || stored.unicode() == 0) return 0;
    // 'C' gives 67 - 64 = 3, the "C" entry after "None" at 0.
    if (stored >= QLatin1Char('A') && stored <= QLatin1Char('Z')) return stored.unicode() - 64;
    return std::nullopt;
}

QChar flagOfEntry(int entry) {
    // Entries outside 1..26, "None" among them, store a blank.
    return entry <= 0 || entry > 26 ? QLatin1Char(' ') : QChar(char16_t(64 + entry));
}

}  // namespace forms
