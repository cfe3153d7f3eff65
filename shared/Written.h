#pragma once
// What a step that writes tells its caller: its work was written, each
// write checked through its flush and close, or it was not, with the
// reason. A success message is made only from a Written that holds
// (ui::success shows the success box, a log line is written only after
// ok()), so a caller cannot report work that a failed write left undone,
// nor read a plain bool the wrong way round.
#include <QString>
#include <utility>

class [[nodiscard]] Written {
public:
    // The answer of a checked write: `ok` what it returned, `why` its reason
    // when it failed (a failure without one is still a failure).
    static Written from(bool ok, QString why = {}) { return ok ? Written(true, false, {}) : failed(std::move(why)); }
    // Not written, for `why`.
    static Written failed(QString why) {
        if (why.isEmpty()) why = QStringLiteral("The file could not be written");
        return Written(false, false, std::move(why));
    }
    // Not written, and the sysop was told why already (a refusal that gave
    // its own box): nothing more is said.
    static Written toldAlready() { return Written(false, true, {}); }

    bool ok() const { return ok_; }
    bool told() const { return told_; }
    const QString& why() const { return why_; }

private:
    Written(bool ok, bool told, QString why) : ok_(ok), told_(told), why_(std::move(why)) {}
    bool ok_;
    bool told_;
    QString why_;
};
