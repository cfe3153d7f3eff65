#pragma once
// The lines of one key in a network settings file ("client=...",
// "route=..."), as the entries of a text-line list: each entry is the whole
// line, key and "=" included. A rewrite puts every keyed line of the other
// keys first, in their old order and unchanged, then the entries, then the
// lines of the key beyond the held limit. A missing file reads as empty and
// is created by the first write.
#include <QString>
#include <QStringList>

#include "server/forms/LineSource.h"

namespace net {

class KeyedList : public forms::LineSource {
public:
    static constexpr int kDefaultLimit = 256;

    // `key` is compared lower-cased and trimmed.
    KeyedList(QString dosPath, QString key, int limit = kDefaultLimit);

    QString dosPath() const override { return path_; }
    int limit() const override { return limit_; }
    // The settings form writes the file before its lists; what these lists
    // make is the network list beside it, NETWORKS.LST, empty when missing.
    bool prepare(QString& error) override;
    bool read(QStringList& entries, QString& error) const override;
    bool write(const QStringList& entries, QString& error) const override;

    const QString& key() const { return key_; }

private:
    QString path_;
    QString key_;
    int limit_;
};

}  // namespace net
