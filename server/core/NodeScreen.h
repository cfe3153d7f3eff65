#pragma once
// The screen of a node's console window as the board draws it: 80 columns by
// 25 rows of code page 437 characters in the sixteen colours of a DOS screen,
// with the board's ANSI colours and cursor moves. The screen's state is kept
// by libvterm; this widget only feeds it the node's bytes and paints what it
// holds. What the sysop types is handed on in the key-string notation of
// server/core/Keyboard.h, so it goes the way of every key the server sends.
//
// The screen's lines are its accessible text (role Terminal), so a screen
// reader - and a test - reads what the board shows.
#include <QColor>
#include <QPoint>
#include <QStringList>
#include <QWidget>
#include <functional>

#include "server/core/ScreenBytesFilter.h"

struct VTerm;
struct VTermScreen;
class QKeyEvent;

class NodeScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kColumns = 80;
    static constexpr int kRows = 25;

    explicit NodeScreen(QWidget* parent = nullptr);
    ~NodeScreen() override;

    // Bytes the node's programs wrote to their screen, in code page 437.
    // They reach the terminal library only through ScreenBytesFilter.
    void feed(const QByteArray& cp437);
    // A blank screen in the default colours, the cursor at the top left, as
    // before the first byte.
    void clear();

    // The screen's rows, each without its trailing blanks.
    QStringList lines() const;
    // The rows joined by line feeds, blank rows at the end left out.
    QString text() const;
    // One cell: its character and colours.
    QChar charAt(int row, int column) const;
    QColor foregroundAt(int row, int column) const;
    QColor backgroundAt(int row, int column) const;
    // The cursor: x the column, y the row.
    QPoint cursor() const;

    // The key string of a key press ("a", "~" for Enter, "+{F1}"); empty for
    // a key the board has no use for.
    static QString keyString(const QKeyEvent* e);
    // Where typed keys go; nothing is sent while it is unset.
    std::function<void(const QString& keys)> onKeys;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool focusNextPrevChild(bool next) override;

private:
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    ScreenBytesFilter filter_;
    QSize cell_;
    int ascent_ = 0;
};
