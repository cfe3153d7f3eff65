#pragma once
// The jobs that change the database configuration, DATABASE.CFG and
// DBGROUP.CFG, together: a group deleted with its databases, a database
// deleted (with its files or without), the sort. Each keeps both files
// (forms::RecordJob, its record beside the file it changes first) before its
// first change, so that a run cut short is put back whole, or, past its
// point of return, finished: never one file old and the other new. Each
// leaves the groups' first and last database numbers matching the
// databases it leaves.
//
// A database deleted with its files also keeps main\DATABASE.JOB, written
// once the database's record is gone and before its files go. It names the
// database by its file name and holds the record it had and its number; the
// files it may remove are that base's own in the db directory
// (<name>.<one to three characters>, our pack leftovers of it), never one
// of the board's own bases (isBuiltInBase) nor a file of a database still
// listed. A record that is not whole, or that names anything else, is
// refused: nothing of it is done, one line names it, and it is set aside as
// DATABASE.JOB.~zk32~BAD.
#include <QByteArray>
#include <QList>
#include <QString>

namespace databases {

// Finishes whatever job of the database configuration a kill or a failure
// cut short, the same way for the lists' opening and the server's start:
// the kept files put back (or, past the point of return, the change taken
// as done), then an unfinished deletion's files removed. True when nothing
// was pending or all of it is finished; false with `error` (logged) when a
// job must stay for the next run. A refused DATABASE.JOB is no failure: it
// is set aside, and `refused`, when given, gets its line for a box.
bool finishDatabaseJobs(QString& error, QString* refused = nullptr);

// The host paths of the two files every such job keeps; empty when the main
// directory cannot be mapped.
QString databaseCfgHost();
QString dbGroupCfgHost();
// The deletion's record (host path; empty as above) and its board path.
QString databaseJobPath();
QString databaseJobShown();

// The groups (DBGROUP.CFG images) with their first and last database
// numbers carried through a pack of DATABASE.CFG, where old record i is now
// newNumber[i - 1], or gone where that is 0: a range keeps the records of it
// that stay; one left with none is 1 and 1, as the sort gives a group
// without databases; a range that held no record of the file stays as it
// is. The other bytes of each group are kept.
QList<QByteArray> carriedRanges(const QList<QByteArray>& groups, const QList<int>& newNumber);
// The same on DBGROUP.CFG itself, rewritten (through the atomic writer) only
// when a range changes. False with `error` when it cannot be read or
// written.
bool carryRanges(const QList<int>& newNumber, QString& error);

// The record of a deletion of database `name` (its record `image`, record
// `number` of DATABASE.CFG, and the base's files in the db folder by name),
// written whole. False with `error`.
bool writeDeletionRecord(const QString& name, int number, const QByteArray& image, QString& error);
// Finishes the deletion whose record the step has just written, as the next
// run would finish it: the files the record names go, then the record.
// False with `error` naming, by board paths, what stays; `filesGone` tells
// whether the files all went (only the record stayed).
bool finishOwnDeletion(bool& filesGone, QString& error);
// Everything that will change when the base's files go, judged first: each
// file and the record's folder.
bool judgeBaseFiles(const QString& name, QString& error);

}  // namespace databases
