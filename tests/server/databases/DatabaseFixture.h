#pragma once
// What the tests of the database sort and the link compilation share: a board
// with its database files put together byte by byte, and the files that a
// refused or failed run must leave exactly as they were.
#include <gtest/gtest.h>

#include <QMap>
#include <QtEndian>

#include "server/core/ServerGlobals.h"
#include "server/databases/DatabaseRun.h"
#include "tests/common/TempBoard.h"

namespace dbtest {

inline std::string str(const QString& s) { return s.toStdString(); }
inline std::string str(const QByteArray& b) { return b.toStdString(); }

// A group record: kind letter, group letter, description; the other bytes a
// pattern that must come through untouched.
inline QByteArray group(char kind, char letter, const char* desc) {
    return ByteImage(128, 7).raw(0, QByteArray(1, kind)).raw(1, QByteArray(1, letter)).text(2, 65, desc);
}

// A database record: file name, group letter, kind letter, DbValidate; the
// other bytes a pattern.
inline QByteArray database(const char* name, char letter, char kind = 'M', qint16 validate = 0) {
    return ByteImage(131, 5).text(0, 8, name).raw(74, QByteArray(1, letter)).raw(103, QByteArray(1, kind)).i16(97, validate);
}

// The same record with its kind letter, or with a group's first and last
// database numbers.
inline QByteArray withKind(QByteArray db, char kind) {
    db[103] = kind;
    return db;
}
inline QByteArray withRange(QByteArray g, qint32 first, qint32 last) {
    qToLittleEndian<qint32>(first, g.data() + 69);
    qToLittleEndian<qint32>(last, g.data() + 73);
    return g;
}

class DatabaseFixture : public ::testing::Test {
protected:
    void SetUp() override { ProgramVersion = QStringLiteral("3.0.060711"); }
    void TearDown() override { dbrun::setFileWriterForTests({}); }

    // Every file of the main, dat and db folders with its bytes.
    QMap<QString, QByteArray> files() const {
        QMap<QString, QByteArray> out;
        for (const char* dir : {"main", "dat", "db"})
            for (const QString& name : QDir(board_.path(QLatin1String(dir))).entryList(QDir::Files))
                if (name != QLatin1String("Z32ERROR.LOG"))
                    out.insert(QLatin1String(dir) + QLatin1Char('/') + name,
                               board_.read(QLatin1String(dir) + QLatin1Char('/') + name));
        return out;
    }

    TempBoard board_;
};

}  // namespace dbtest
