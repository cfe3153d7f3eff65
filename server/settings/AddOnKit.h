#pragma once
// The add-on kit's settings: the section "[TARN]" of KRT-INET.INI in the
// Windows directory, read by the kit's mail and news programs, and the
// editor tarnconfig over it. The module (modTARN) reads and writes keys of
// that section and makes sure the file and the section exist; everything
// else in the file keeps its bytes.
#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>
#include <memory>

#include "server/forms/FieldForm.h"

class QLineEdit;
class QPushButton;

// Host path of <Windows directory>/KRT-INET.INI (an existing file is found
// whatever its letter case); empty when the Windows directory is unusable.
QString TarnIniPath();

// The key's value in "[TARN]", at most 255 characters; empty when the key
// is missing or on a logged error. A missing file is created holding the
// one line "[TARN]"; a file without the section gets "[TARN]" as its first
// line.
QString GetTarnSetting(const QString& key);

// Writes the key (key and value trimmed); false after a logged error.
bool PutTarnSetting(const QString& key, const QString& value);
// Writes several keys in one rewrite of the file, in the order given: either
// all of them reach the file or none does. False after a logged error,
// `error` naming the file and the reason.
bool PutTarnSettings(const QList<QPair<QString, QString>>& settings, QString& error);

// The kit's values as the form's boxes show them, one per key.
struct TarnFields {
    QString smtp, domain, smtpPath, pop3, pop3Login, pop3Password, pop3Path, news, newsInPath, newsOutPath, gmtOffset;
};

// The editor: one frame per program of the kit (and one for the rest),
// each built from its field table; the folder boxes take what the one
// picker gives, in the board's form.
class tarnconfig : public QDialog {
    Q_OBJECT
public:
    explicit tarnconfig(QWidget* parent = nullptr);
    ~tarnconfig() override;

    // The boxes of every frame, found by the key they show.
    const forms::FormSet<TarnFields>& form() const { return *forms_; }
    // Whether the file was read: one that cannot be read is told in a box
    // and the window is not shown with its boxes blank.
    bool loaded() const { return loaded_; }

    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

public slots:
    // Stores every key; a value a field cannot store is refused, and on a
    // failed write the sysop is told; either way the form stays open with
    // the values still in its boxes.
    void cmdOK_Click();
    void cmdCancel_Click();

private:
    void Form_Load();

    std::unique_ptr<forms::FormSet<TarnFields>> forms_;
    bool loaded_ = false;
};

// The Settings menu's "Tarn&kit Configuration": the editor, modally, with
// DialogOpen set while it is open.
void ShowTarnConfig(QWidget* owner);
