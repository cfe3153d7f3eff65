#pragma once
// FERRO.DAT in the main directory: the main window's place, size and state,
// and the message list's sort column, sort order and column widths. One
// 48-byte record; positions and sizes in twips (1/1440 inch).
#include <QSize>
#include <array>

#include "shared/Record.h"

namespace ferro {

struct FerroDat : rec::RecordImage<48> {
    qint32 WindowTop = 0;
    qint32 WindowLeft = 0;
    qint32 WindowWidth = 0;
    qint32 WindowHeight = 0;
    qint32 WindowState = 0;  // 0 normal, 1 minimised, 2 maximised
    qint16 SortedColumn = 2; // 1..6
    qint16 SortOrder = 1;    // 0 ascending, 1 descending
    std::array<qint32, 6> ColumnWidths{};
    template <class V> void fields(V& v) {
        v.i32(0, WindowTop);
        v.i32(4, WindowLeft);
        v.i32(8, WindowWidth);
        v.i32(12, WindowHeight);
        v.i32(16, WindowState);
        v.i16(20, SortedColumn);
        v.i16(22, SortOrder);
        for (int i = 0; i < 6; ++i) v.i32(24 + 4 * i, ColumnWidths[size_t(i)]);
    }
};

// The main window's size as designed, in twips.
constexpr qint32 kDesignWidth = 10215;
constexpr qint32 kDesignHeight = 5865;
// Widths of the list's columns 1 to 6, in twips, where no font can be
// measured (no application yet).
constexpr std::array<qint32, 6> kDefaultColumnWidths{360, 800, 2000, 3500, 2500, 1000};

// The list's default layout measured in the application's font: each
// column as wide as its content needs (the state picture, a five-digit
// record number, a handle of 16 characters, the widest creation text of
// the system's language, a six-digit size; numbers and texts of unread
// rows in bold; a header with its sort picture), the subject in what is
// left of the designed window, and the window's width in twips, the
// designed one or more when the columns need it.
struct ListLayout {
    std::array<qint32, 6> columns{};
    qint32 windowWidth = 0;
};
ListLayout defaultListLayout();

// Twips in one pixel of the primary screen (15 at 96 dots per inch).
double twipsPerPixel();
int twipsToPixels(qint32 twips);
qint32 pixelsToTwips(int pixels);
// The primary screen's size in twips.
QSize screenTwips();

// The defaults: the designed size centred on a screen of that size.
FerroDat defaultFerroDat(const QSize& screen);

// Applies the load rules to a stored record: a window off the screen goes
// back to the centre at the designed size; a sort column outside 1..6 is 2;
// a sort order of 1 or more is 1, anything else 0; a column width below 100
// takes its default.
FerroDat applyLoadRules(FerroDat stored, const QSize& screen);

// Reads FERRO.DAT (created with the defaults when missing) and applies the
// load rules; the file is not rewritten after the corrections. A file that
// is there but cannot be read gives the defaults for this run and is left as
// it is. Failures are logged ("LoadDat", modFerro), naming the file.
FerroDat LoadDat();

// Writes the settings as record 1 of FERRO.DAT (created when missing).
// False after a logged failure ("SaveDat", modFerro).
bool SaveDat(const FerroDat& settings);

}  // namespace ferro
