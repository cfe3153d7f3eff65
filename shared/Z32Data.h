#pragma once
// Z32DATA.DAT in the main directory: one 96-byte record in which each
// program of the system stamps its version into its own member and carries
// the others through unchanged: the server member 3, Ferro member 6, Mopper
// member 7. Members 1, 2, 4 and 5 are nobody's.
#include <QString>
#include <array>

#include "shared/Record.h"

struct Z32Dat : rec::RecordImage<96> {
    QString member1;                 // 6 characters at 0
    std::array<QString, 6> member;   // members 2..7: member[0] is member 2; 15 characters each
    template <class V> void fields(V& v) {
        v.text(0, 6, member1);
        for (int i = 0; i < 6; ++i) v.text(6 + 15 * i, 15, member[size_t(i)]);
    }
};

// The member each program stamps.
enum class Z32Member { Server = 3, Ferro = 6, Mopper = 7 };

// Reads record 1 of <main>\Z32DATA.DAT, puts `version` (blank-padded to 15,
// longer cut) into the program's member and writes the record back. A missing
// file is created, its other members zero bytes. A file that exists but
// cannot be read (or a path the system will not look at) is left alone,
// with `error` naming it and the reason. False with `error` set on any failure.
bool StampZ32Dat(Z32Member member, const QString& version, QString& error);
