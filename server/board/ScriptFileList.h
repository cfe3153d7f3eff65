#pragma once
// The file list of the script directory: the board's function blocks
// (*.FB) and its scripts (*.V) are each listed, made, deleted and opened in
// one window of this kind. The names are matched in any letter case, as the
// board's own DOS file names are.
//
// A new file gets a plain name (up to 8 of the characters a file name takes,
// no dot, no drive or folder separator) in capitals and the extension; it
// holds the name and an empty line. Open hands the chosen file to the
// window's own action (the block editor, the sysop's text editor).
#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>

class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace board {

struct ScriptFileSetup {
    QString formName;    // "zelkfbeditor"
    QString caption;     // "ZELK - Function Block Editor"
    QString extension;   // ".FB"
    QString frameName;   // "fraFb"
    QString frameTitle;  // "Function Block Files", before " (" count ")"
    QString listName;    // "flbFb"
    QString nameBox;     // "newfb"
    QString nameTip;     // tooltip of the name box
    QString newTip, openTip, deleteTip, closeTip;  // button tooltips (may be empty)
    QString kind;        // "function block": words of the delete question
    QString createTitle; // "ZELK - Create New Function Block"
    QString existsText;  // "The function block already exists!"
    // The first line of a new file: the name in capitals, else as typed.
    bool upperFirstLine = true;
    // Open: the chosen file's name (as it is on disk) and its host path.
    std::function<void(QWidget* owner, const QString& name, const QString& hostPath)> open;
};

class ScriptFileList : public QDialog {
    Q_OBJECT
public:
    explicit ScriptFileList(ScriptFileSetup setup, QWidget* parent = nullptr);

    // The files of the script directory with the extension, in name order;
    // hidden files (a name beginning with a dot) are left out.
    static QStringList filesIn(const QString& hostDir, const QString& extension);
    // True when `name` may name a new file: 1 to 8 characters, each one a
    // plain file name takes.
    static bool plainName(const QString& name);

    QListWidget* list() const { return list_; }
    QLineEdit* nameBox() const { return name_; }

public slots:
    void cmdNew_Click();
    void cmdOpen_Click();
    void cmdDelete_Click();
    void cmdCancel_Click();

private:
    void formLoad();
    void RefreshFileList();
    QString hostDir() const;
    QString selectedName() const;
    template <class F> void trapped(const char* procedure, F&& step);

    ScriptFileSetup setup_;
    QGroupBox* frame_ = nullptr;
    QListWidget* list_ = nullptr;
    QLineEdit* name_ = nullptr;
    QPushButton* cmdNew_ = nullptr;
    QPushButton* cmdOpen_ = nullptr;
    QPushButton* cmdDelete_ = nullptr;
    QPushButton* cmdCancel_ = nullptr;
};

}  // namespace board
