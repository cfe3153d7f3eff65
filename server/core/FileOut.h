#pragma once
// Whole text files the server writes for others to read (a node's batch file,
// its connection file, its tracking file): the new contents go into a
// temporary file in the same folder, which then replaces the old file in one
// step, so a reader sees either the old file or the whole new one.
#include <QByteArray>
#include <QString>
#include <QStringList>

// Lines joined with CR LF after each, as Windows-1252 bytes.
QByteArray crlfLines(const QStringList& lines);

// Writes the bytes as the whole file named by the board path. False with
// `error` set when the folder is missing or the file cannot be written; the
// old file then stays as it was.
bool writeWholeFile(const QString& dosPath, const QByteArray& bytes, QString& error);
// The same for a file of one call (the connection file, the node batch file,
// the tracking file), which matters only while the node runs: replaced in
// one step all the same, but a node start does not wait for the disk.
bool writeCallFile(const QString& dosPath, const QByteArray& bytes, QString& error);

// Deletes the file named by the board path when it exists. False with `error`
// set when it exists and cannot be deleted.
bool deleteIfExists(const QString& dosPath, QString& error);
