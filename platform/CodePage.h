#pragma once
// Record texts are Windows-1252 bytes; what callers see on the board is code
// page 437. Files and the wire stay bytes: these tables only convert for
// display and for the keystrokes and texts that cross to the DOS side.
#include <QByteArray>
#include <QString>

namespace plat {

QString fromCp1252(const QByteArray& bytes);
QString fromCp1252(const char* data, int size);
// Characters with no byte in 1252 become '?'.
QByteArray toCp1252(const QString& text);

QString fromCp437(const QByteArray& bytes);
QByteArray toCp437(const QString& text);

// One Windows-1252 byte as the DOS board's code page 437 byte ('?' when 437
// has no such character), as CharToOem does for the sysop's keystrokes.
unsigned char cp1252ToCp437(unsigned char b);
QByteArray cp1252ToCp437(const QByteArray& bytes);

}  // namespace plat
