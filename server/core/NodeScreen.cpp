#include "server/core/NodeScreen.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHash>
#include <QKeyEvent>
#include <QPainter>

#include <vterm.h>

#include "platform/CodePage.h"

namespace {

// The sixteen colours of a DOS screen, in the order of the ANSI colour
// numbers (30-37 and their bright forms).
constexpr QRgb kPalette[16] = {
    0x000000, 0xAA0000, 0x00AA00, 0xAA5500, 0x0000AA, 0xAA00AA, 0x00AAAA, 0xAAAAAA,
    0x555555, 0xFF5555, 0x55FF55, 0xFFFF55, 0x5555FF, 0xFF55FF, 0x55FFFF, 0xFFFFFF,
};

int onDamage(VTermRect, void* user) {
    static_cast<NodeScreen*>(user)->update();
    return 1;
}

int onMoveCursor(VTermPos, VTermPos, int, void* user) {
    static_cast<NodeScreen*>(user)->update();
    return 1;
}

// What the terminal would answer (a cursor report, its attributes) has
// nobody to go to.
void dropAnswer(const char*, size_t, void*) {}

const VTermScreenCallbacks kCallbacks = {
    onDamage, nullptr, onMoveCursor, nullptr, nullptr, nullptr, nullptr, nullptr,
};

QColor rgbOf(VTermScreen* screen, VTermColor c) {
    vterm_screen_convert_color_to_rgb(screen, &c);
    return QColor(c.rgb.red, c.rgb.green, c.rgb.blue);
}

bool cellOf(VTermScreen* screen, int row, int column, VTermScreenCell& cell) {
    if (row < 0 || row >= NodeScreen::kRows || column < 0 || column >= NodeScreen::kColumns) return false;
    return vterm_screen_get_cell(screen, VTermPos{row, column}, &cell) != 0;
}

QString cellText(const VTermScreenCell& cell) {
    QString s;
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i]; ++i) s += QString::fromUcs4(reinterpret_cast<const char32_t*>(&cell.chars[i]), 1);
    return s.isEmpty() ? QStringLiteral(" ") : s;
}

// The screen for assistive technology: a terminal whose text is its lines.
class NodeScreenAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit NodeScreenAccessible(NodeScreen* w) : QAccessibleWidget(w, QAccessible::Terminal) {}

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return screen()->text();
        if (t == QAccessible::Name && screen()->isWindow()) return screen()->windowTitle();
        return QAccessibleWidget::text(t);
    }

    // QAccessibleTextInterface: the text, read only, without a selection.
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override {
        const QPoint c = screen()->cursor();
        const QStringList l = screen()->lines();
        int at = 0;
        for (int r = 0; r < c.y() && r < l.size(); ++r) at += int(l[r].size()) + 1;
        return at + qMin(c.x(), c.y() < l.size() ? int(l[c.y()].size()) : 0);
    }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override { return screen()->text().mid(start, end - start); }
    int characterCount() const override { return int(screen()->text().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* start, int* end) const override {
        *start = *end = offset;
        return {};
    }

private:
    NodeScreen* screen() const { return static_cast<NodeScreen*>(widget()); }
};

QAccessibleInterface* accessibleFactory(const QString& className, QObject* object) {
    // Asked first with the object's own class name, so a window built on
    // the screen is a terminal too.
    Q_UNUSED(className);
    if (auto* s = qobject_cast<NodeScreen*>(object)) return new NodeScreenAccessible(s);
    return nullptr;
}

}  // namespace

NodeScreen::NodeScreen(QWidget* parent) : QWidget(parent) {
    static const bool factory = [] {
        QAccessible::installFactory(accessibleFactory);
        return true;
    }();
    (void)factory;

    vt_ = vterm_new(kRows, kColumns);
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(vt_, dropAnswer, nullptr);
    VTermState* state = vterm_obtain_state(vt_);
    for (int i = 0; i < 16; ++i) {
        VTermColor c;
        vterm_color_rgb(&c, qRed(kPalette[i]), qGreen(kPalette[i]), qBlue(kPalette[i]));
        vterm_state_set_palette_color(state, i, &c);
    }
    // Bold is the bright half of the palette, as on a DOS screen.
    vterm_state_set_bold_highbright(state, 1);
    VTermColor fg, bg;
    vterm_color_rgb(&fg, 0xAA, 0xAA, 0xAA);
    vterm_color_rgb(&bg, 0, 0, 0);
    vterm_state_set_default_colors(state, &fg, &bg);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_set_callbacks(screen_, &kCallbacks, this);
    vterm_screen_reset(screen_, 1);

    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::TypeWriter);
    setFont(font);
    const QFontMetrics m(font);
    cell_ = QSize(qMax(1, m.horizontalAdvance(QLatin1Char('M'))), qMax(1, m.height()));
    ascent_ = m.ascent();
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_InputMethodEnabled, false);
}

NodeScreen::~NodeScreen() { vterm_free(vt_); }

void NodeScreen::feed(const QByteArray& cp437) {
    const QByteArray safe = filter_.pass(cp437);
    if (safe.isEmpty()) return;
    // The terminal reads UTF-8; the board's bytes are code page 437, whose
    // upper half would otherwise be taken for control codes.
    const QByteArray utf8 = plat::fromCp437(safe).toUtf8();
    vterm_input_write(vt_, utf8.constData(), size_t(utf8.size()));
    vterm_screen_flush_damage(screen_);
    if (QAccessible::isActive()) {
        QAccessibleEvent changed(this, QAccessible::VisibleDataChanged);
        QAccessible::updateAccessibility(&changed);
    }
}

void NodeScreen::clear() {
    filter_.reset();
    vterm_screen_reset(screen_, 1);
    vterm_screen_flush_damage(screen_);
    update();
}

QChar NodeScreen::charAt(int row, int column) const {
    VTermScreenCell cell;
    if (!cellOf(screen_, row, column, cell)) return {};
    return cellText(cell).at(0);
}

QColor NodeScreen::foregroundAt(int row, int column) const {
    VTermScreenCell cell;
    if (!cellOf(screen_, row, column, cell)) return {};
    return rgbOf(screen_, cell.attrs.reverse ? cell.bg : cell.fg);
}

QColor NodeScreen::backgroundAt(int row, int column) const {
    VTermScreenCell cell;
    if (!cellOf(screen_, row, column, cell)) return {};
    return rgbOf(screen_, cell.attrs.reverse ? cell.fg : cell.bg);
}

QPoint NodeScreen::cursor() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return {pos.col, pos.row};
}

QStringList NodeScreen::lines() const {
    QStringList out;
    for (int r = 0; r < kRows; ++r) {
        QString line;
        for (int c = 0; c < kColumns; ++c) {
            VTermScreenCell cell;
            if (!cellOf(screen_, r, c, cell)) break;
            if (cell.width == 0) continue;  // the right half of a wide character
            line += cellText(cell);
            if (cell.width > 1) c += cell.width - 1;
        }
        while (line.endsWith(QLatin1Char(' '))) line.chop(1);
        out << line;
    }
    return out;
}

QString NodeScreen::text() const {
    QStringList l = lines();
    while (!l.isEmpty() && l.last().isEmpty()) l.removeLast();
    return l.join(QLatin1Char('\n'));
}

QSize NodeScreen::sizeHint() const { return QSize(cell_.width() * kColumns, cell_.height() * kRows); }

void NodeScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    p.setFont(font());
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            VTermScreenCell cell;
            if (!cellOf(screen_, r, c, cell) || cell.width == 0) continue;
            const int w = qMax(1, int(cell.width));
            const QRect box(c * cell_.width(), r * cell_.height(), cell_.width() * w, cell_.height());
            p.fillRect(box, rgbOf(screen_, cell.attrs.reverse ? cell.fg : cell.bg));
            const QString t = cellText(cell);
            if (t == QLatin1String(" ")) continue;
            p.setPen(rgbOf(screen_, cell.attrs.reverse ? cell.bg : cell.fg));
            p.drawText(box.left(), box.top() + ascent_, t);
            if (cell.attrs.underline) p.drawLine(box.left(), box.bottom(), box.right(), box.bottom());
        }
    }
    // The cursor: a bar under its cell, as the DOS screen shows it.
    const QPoint at = cursor();
    if (hasFocus() && at.x() < kColumns && at.y() < kRows) {
        const int h = qMax(2, cell_.height() / 6);
        p.fillRect(QRect(at.x() * cell_.width(), (at.y() + 1) * cell_.height() - h, cell_.width(), h),
                   QColor(kPalette[7]));
    }
}

QString NodeScreen::keyString(const QKeyEvent* e) {
    const Qt::KeyboardModifiers m = e->modifiers();
    QString prefix;
    if (m & Qt::ShiftModifier) prefix += QLatin1Char('+');
    if (m & Qt::ControlModifier) prefix += QLatin1Char('^');
    if (m & Qt::AltModifier) prefix += QLatin1Char('%');
    const int key = e->key();
    if (key >= Qt::Key_F1 && key <= Qt::Key_F16) return prefix + QStringLiteral("{F%1}").arg(key - Qt::Key_F1 + 1);
    static const QHash<int, QString> named = {
        {Qt::Key_Return, QStringLiteral("~")},       {Qt::Key_Enter, QStringLiteral("~")},
        {Qt::Key_Backspace, QStringLiteral("{BS}")}, {Qt::Key_Tab, QStringLiteral("{TAB}")},
        {Qt::Key_Escape, QStringLiteral("{ESC}")},   {Qt::Key_Delete, QStringLiteral("{DEL}")},
        {Qt::Key_Insert, QStringLiteral("{INS}")},   {Qt::Key_Home, QStringLiteral("{HOME}")},
        {Qt::Key_End, QStringLiteral("{END}")},      {Qt::Key_PageUp, QStringLiteral("{PGUP}")},
        {Qt::Key_PageDown, QStringLiteral("{PGDN}")}, {Qt::Key_Up, QStringLiteral("{UP}")},
        {Qt::Key_Down, QStringLiteral("{DOWN}")},    {Qt::Key_Left, QStringLiteral("{LEFT}")},
        {Qt::Key_Right, QStringLiteral("{RIGHT}")},
    };
    if (const auto it = named.constFind(key); it != named.constEnd()) {
        // A character's own Shift is the layout's; a named key takes the prefix whole.
        return prefix + *it;
    }
    // Ctrl or Alt with a letter or digit: that key held with them.
    if ((m & (Qt::ControlModifier | Qt::AltModifier)) &&
        ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))) {
        QString mods;
        if (m & Qt::ControlModifier) mods += QLatin1Char('^');
        if (m & Qt::AltModifier) mods += QLatin1Char('%');
        return mods + QChar(key).toLower();
    }
    const QString t = e->text();
    if (t.size() != 1 || t.at(0).unicode() < 0x20 || t.at(0).unicode() == 0x7F) return {};
    // The notation's own characters are typed in braces.
    if (QStringLiteral("+^%~{}()[]").contains(t.at(0))) return QLatin1Char('{') + t + QLatin1Char('}');
    return t;
}

void NodeScreen::keyPressEvent(QKeyEvent* e) {
    const QString keys = keyString(e);
    if (keys.isEmpty() || !onKeys) {
        QWidget::keyPressEvent(e);
        return;
    }
    onKeys(keys);
    e->accept();
}

// Tab is a key of the board, not a move to another control.
bool NodeScreen::focusNextPrevChild(bool) { return false; }
