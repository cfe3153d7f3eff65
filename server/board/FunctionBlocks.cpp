/*
 * Edits function block files in three windows. The file list from blockFiles opens a block through
 * ShowFunctionBlock. That builds a ListEditForm over a BlockStore, which reads the file once per
 * load, keeps the first two lines as the header and turns the other lines into display lines with
 * listLine. HeaderBoxes shows those two header lines above the list, and the Save button writes
 * them back into the file. Each command line opens zelkfbeditoredit, a TableLineDialog that parses
 * a stored line through splitLine and builds it again with storedLine.
 */
#include "server/board/FunctionBlocks.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QRegularExpression>
#include <algorithm>
#include <limits>
#include <utility>
#include <stdexcept>

#include "server/core/ServerGlobals.h"
#include "server/forms/FieldForm.h"
#include "server/forms/KeyFilter.h"
#include "shared/CommonFunctions.h"
#include "shared/RecordsStatus.h"
#include "shared/ui/Ui.h"

namespace board {

namespace fb {

namespace {

// Shared by the file list, the block list, the command-line dialog and the error reports of the
// Save check.
const QString kCaption = QStringLiteral("ZELK - Function Block Editor");

// The edit dialog's setup; the list shares its caption, frame name and item
// word.
forms::EditDialogSetup commandLineDialog() {
    return {.formName = QStringLiteral("zelkfbeditoredit"),
            .caption = kCaption,
            .frameName = QStringLiteral("fraFb"),
            .frameWord = QStringLiteral("Line "),
            .itemWord = QStringLiteral("command line")};
}

int leadingNumber(const QString& text) {
    // The value is clamped to the int range before the cast, so "99999999999" gives INT_MAX rather
    // than overflowing. The cast drops any fraction toward zero.
    const double v = ValNumber(text);
    if (v >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (v <= double(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return int(v);
}

bool allDigits(const QString& text) {
    // An empty text passes, because the loop has nothing to refuse; compose then stores the level
    // as "000".
    for (QChar c : text)
        if (!forms::keyAllowed(forms::Keys::WholeNumber, c)) return false;
    return true;
}

// What the block editor's list needs of the block file: the text-line store
// with the two header lines kept, its lines shown as the block's columns,
// and the header lines for the boxes above the list.
class BlockStore : public forms::ListStore {
public:
    // Takes the text-line setup. Every list edit goes through lines_, while header_ changes only
    // on load.
    explicit BlockStore(forms::TextLineSetup setup) : lines_(std::move(setup)) {}

    // Header line i as last read.
    QString header(int i) const { return i < header_.size() ? header_[i] : QString(); }
    // The file itself, read and written directly by load and saveHeader.
    forms::LineSource& source() const { return lines_.source(); }

    bool prepare(forms::StoreError& error) override { return lines_.prepare(error); }
    bool load(QStringList& lines, forms::StoreError& error) override {
        // One read gives both the header and the listed lines.
        QStringList all;
        // Set before the read, so a failed read is reported under the setup's load name.
        error.procedure = lines_.setup().loadName;
        if (!source().read(all, error.description)) return false;
        const int leading = lines_.leadingLines();
        // Replaced on every load. For a file shorter than two lines, header_ is shorter too, and
        // header() gives an empty text for the missing line.
        header_ = all.mid(0, leading);
        lines = all.mid(leading);
        // The list shows only the display form; the stored lines stay in lines_ and the file.
        for (QString& l : lines) l = listLine(l);
        return true;
    }
    // These operations pass the list's indexes straight to the text-line store, which takes
    // account of the two header lines itself.
    bool insert(forms::StoreError& error) override { return lines_.insert(error); }
    bool remove(int index, forms::StoreError& error) override { return lines_.remove(index, error); }
    bool swapWithNext(int index, forms::StoreError& error) override { return lines_.swapWithNext(index, error); }
    void finish() override { lines_.finish(); }
    int entryNumber(int index) const override { return lines_.entryNumber(index); }

private:
    forms::TextLineStore lines_;
    // The header lines from the last load, shown by showHeader.
    QStringList header_;
};

// The block's two header lines as their boxes show them.
struct BlockHeader {
    // The menu file's name, as in the file's first line.
    QString menu;
    // The database topic letters, as in the file's second line.
    QString topics;
};

// The two header boxes above the command lines, built from their rows.
class HeaderBoxes : public QWidget {
public:
    explicit HeaderBoxes(QWidget* parent)
        : QWidget(parent),
          form_({
              forms::fileNameRow(QStringLiteral("fbMenu"), &BlockHeader::menu, QStringLiteral("Menu Filename:"),
                                 QStringLiteral("The menu name to display with this function block (no extension).")),
              // Save keeps only the letters, each once.
              forms::upperRow(QStringLiteral("fbDb"), &BlockHeader::topics, QStringLiteral("Database Topics:"),
                              QStringLiteral("The list of database topic letters to use with this function block."),
                              26),
          }) {
        // headerOf finds the boxes by this object name, so the two must stay the same.
        setObjectName(QStringLiteral("fbHeader"));
        auto* grid = new QGridLayout(this);
        // No margins, so the boxes line up with the list beneath them.
        grid->setContentsMargins(0, 0, 0, 0);
        form_.build(this, grid);
    }
    forms::FieldForm<BlockHeader>& form() { return form_; }

private:
    forms::FieldForm<BlockHeader> form_;
};

HeaderBoxes& headerOf(forms::ListEditForm& form) {
    // Looks for a child of the form, which works because the header factory in blockForm gives
    // HeaderBoxes the form as its parent.
    return *dynamic_cast<HeaderBoxes*>(form.findChild<QWidget*>(QStringLiteral("fbHeader")));
}

// Save goes ahead only with header boxes whose fields can store their text.
bool headerTakes(forms::ListEditForm& form) {
    // Filled only to run the field checks, which report with kCaption; saveHeader collects the
    // boxes again itself.
    BlockHeader h;
    return forms::takeFields(&form, kCaption, headerOf(form).form(), h);
}

// Save: the header lines from the boxes, over the file as it is now.
void saveHeader(forms::ListEditForm& form) {
    // The cast holds because makeBlockEditor always gives the block form a BlockStore.
    auto& store = static_cast<BlockStore&>(form.store());
    BlockHeader h;
    headerOf(form).form().collect(h);
    QStringList entries;
    QString error;
    // Reads the file again so that command lines changed through the list since the last load are
    // kept; only entries 0 and 1 are replaced. A failed read or write throws the error text of the
    // source.
    if (!store.source().read(entries, error)) throw std::runtime_error(error.toStdString());
    entries[0] = h.menu;
    // The topics are reduced before writing, while the menu name is written as collected.
    entries[1] = ReduceAccString(h.topics);
    if (!store.source().write(entries, error)) throw std::runtime_error(error.toStdString());
}

// After every read the boxes show the file's header lines again: typing not
// saved is dropped.
void showHeader(forms::ListEditForm& form) {
    const auto& store = static_cast<BlockStore&>(form.store());
    // Trimmed and in capitals, so a lowercase header in the file shows in capitals and is written
    // that way by the next Save.
    headerOf(form).form().show({store.header(0).trimmed().toUpper(), store.header(1).trimmed().toUpper()});
}

forms::ListFormSetup blockForm(const QString& fileName) {
    forms::ListFormSetup s;
    s.formName = QStringLiteral("zelkfbeditorlist");
    forms::shareNames(s, commandLineDialog());
    s.listName = QStringLiteral("lstFb");
    s.title = QStringLiteral("Function Block");
    s.loaderName = QStringLiteral("ReadEntries");
    s.itemWord = QStringLiteral("line");
    // The list holds at most 42 command lines, the same count that blockFile loads.
    s.limit = kCommandLines;
    // Padded to the digits of every entry held, the two header lines too:
    // nine command lines are numbered " 1" to " 9".
    s.numberWidthCount = [](int lines) { return lines + 2; };
    // Captures the file name, so each command-line dialog opens the block this list shows.
    s.openEditor = [fileName](QWidget* owner, int entry) {
        zelkfbeditoredit d(owner, entry, fileName);
        d.exec();
    };
    const QString upper = fileName.toUpper();
    // For n = 5 and "menu1.fb" this gives "Function Block (5) [MENU1.FB]"; the capitals are made
    // once, outside the lambda.
    s.frameCaption = [upper](int n) {
        return QStringLiteral("Function Block (") + QString::number(n) + QStringLiteral(") [") + upper +
               QLatin1Char(']');
    };
    s.onFailure = forms::ListFailure::ReportAndReload;
    s.failureText = QStringLiteral("The function block could not be saved.");
    // Save runs saveHeader only after headerTakes has accepted the boxes.
    s.buttons.push_back({QStringLiteral("cmdSave"), QStringLiteral("Save"),
                         QStringLiteral("Save the menu name and the database topics."), {}, saveHeader, headerTakes});
    s.header = [](forms::ListEditForm& form) -> QWidget* { return new HeaderBoxes(&form); };
    // Runs after each read, so the boxes always follow the file as it was last loaded.
    s.afterLoad = showHeader;
    return s;
}

}  // namespace

CommandLine splitLine(const QString& line) {
    // Built once and shared by every call.
    static const QRegularExpression blanks(QStringLiteral(" {2,}"));
    QString reduced = line;
    reduced.replace(blanks, QStringLiteral(" "));
    // Example: "  /G   010  1   GOODBYE NOW " becomes "/G 010 1 GOODBYE NOW", which splits into
    // "/G", "010", "1" and "GOODBYE NOW", giving level 10 and type 1.
    const QStringList parts = Explode(QStringLiteral(" "), reduced.trimmed(), 4, 4);
    CommandLine c;
    c.hotKey = parts[0];
    c.level = leadingNumber(parts[1]);
    c.type = leadingNumber(parts[2]);
    c.command = parts[3];
    return c;
}

QString listLine(const QString& line) {
    const CommandLine c = splitLine(line);
    // For "/g 5 2 run": "/G" padded to 8 columns, a blank, "5" padded to 3, a blank, "2", then " -
    // run". The level loses its leading zeros here.
    return StrPad(c.hotKey.toUpper(), 8) + QLatin1Char(' ') + StrPad(QString::number(c.level), 3) + QLatin1Char(' ') +
           StrPad(QString::number(c.type), 1) + QStringLiteral(" - ") + c.command;
}

QString storedLine(const QString& hotKey, const QString& level, int type, const QString& command) {
    return hotKey.trimmed().toUpper() + QLatin1Char(' ') +
           StrPad(level.trimmed(), 3, QStringLiteral("0"), QStringLiteral("PAD_LEFT")) + QLatin1Char(' ') +
           QString::number(type) + QLatin1Char(' ') + command.trimmed();
}

bool hotKeyTakes(const QString& before, const QString& fresh) {
    if (fresh.contains(QLatin1Char(' '))) return false;
    // Counts the slashes in the fresh text and adds one if the box already holds a slash. Example:
    // before "/A", fresh "/" gives 2 and is refused. Before "", fresh "//" is refused as well.
    const qsizetype slashes = fresh.count(QLatin1Char('/')) + (before.contains(QLatin1Char('/')) ? 1 : 0);
    return slashes <= 1;
}

QString hotKeyKept(const QString& text) {
    // "AB" becomes "A"; "/AB", "A" and "" are kept as they are.
    if (text.size() > 1 && !text.startsWith(QLatin1Char('/'))) return text.left(1);
    return text;
}

forms::TextLineSetup blockFile(const QString& name) {
    forms::TextLineSetup s;
    // The two leading lines are the header that BlockStore keeps apart; 42 lines are loaded into
    // the list.
    s.source = forms::PlainLineFile{.dir = BoardDir::Script, .name = name, .loadLimit = kCommandLines, .leadingLines = 2};
    // A well-formed stored line, so a new line parses back to hot key "/NEW", level 1 and type 1.
    s.newLine = QStringLiteral("/NEW 001 1 command");
    s.loadName = QStringLiteral("ReadEntries");
    s.saveName = QStringLiteral("WriteEntries");
    return s;
}

ScriptFileSetup blockFiles() {
    ScriptFileSetup s;
    s.formName = QStringLiteral("zelkfbeditor");
    s.caption = kCaption;
    s.extension = QStringLiteral(".FB");
    s.frameName = QStringLiteral("fraFb");
    s.frameTitle = QStringLiteral("Function Block Files");
    s.listName = QStringLiteral("flbFb");
    s.nameBox = QStringLiteral("newfb");
    s.nameTip = QStringLiteral("Enter the name of the function block to create (without an extension).");
    s.kind = QStringLiteral("function block");
    s.createTitle = QStringLiteral("ZELK - Create New Function Block");
    s.existsText = QStringLiteral("The function block already exists!");
    s.upperFirstLine = true;
    // The third argument is not used; the block opens under its file name.
    s.open = [](QWidget* owner, const QString& name, const QString&) { ShowFunctionBlock(owner, name); };
    return s;
}

}  // namespace fb

// ---- the command-line dialog ---------------------------------------------------

namespace {

// Entry i stands for type i + 1. parse maps stored types 1 to 5 onto entries 0 to 4, and compose
// adds the 1 back.
const QStringList kTypes = {QStringLiteral("1: Internal Command"), QStringLiteral("2: Zelkboard Script"),
                            QStringLiteral("3: DOS Command (Stay in Memory)"),
                            QStringLiteral("4: DOS Command (Shrink Out of Memory)"),
                            QStringLiteral("5: Function Block Transfer")};

// The hot key's own rules on top of its keys: no blank, one "/" at most,
// and a key of more than one character only after a "/".
void hotKeyBox(QWidget* w) {
    // The hot-key row is a text row, so its control is taken as a line edit.
    auto* box = static_cast<QLineEdit*>(w);
    // Judges each keystroke with hotKeyTakes on top of the row's own key filter.
    forms::keyFilterOf(box)->setRule(fb::hotKeyTakes);
    // textChanged also catches pasted text and text set by code. Setting the cut text fires the
    // signal again, but then kept equals t and the handler returns, so it does not keep calling
    // itself.
    QObject::connect(box, &QLineEdit::textChanged, box, [box](const QString& t) {
        const QString kept = fb::hotKeyKept(t);
        if (kept == t) return;
        box->setText(kept);
        box->setCursorPosition(int(kept.size()));
        box->setModified(true);  // what follows is still typing, judged by the keys
    });
}

}  // namespace

// An empty file name falls back to DialogParameter, both for the file setup and for fileName_, so
// the frame title names the same file that is edited.
zelkfbeditoredit::zelkfbeditoredit(QWidget* parent, int entry, const QString& fileName)
    : TableLineDialog(
          fb::commandLineDialog(),
          fb::blockFile(fileName.isEmpty() ? DialogParameter : fileName),
          {
              // The fields of a command line are separated by blanks; the
              // command keeps the rest of the line.
              forms::choiceRow(QStringLiteral("fbtype"), &fb::CommandFields::type, QStringLiteral("Command Type:"),
                               QString(), kTypes),
              forms::textRow(QStringLiteral("fbhotkey"), &fb::CommandFields::hotKey, QStringLiteral("HotKey:"),
                             QStringLiteral("The key(s) needed to execute the command."), 80, forms::Keys::Any,
                             forms::Case::Upper)
                  .separatedBy(QStringLiteral(" "))
                  .afterMaking(hotKeyBox),
              forms::textRow(QStringLiteral("fbsecuritylevel"), &fb::CommandFields::level,
                             QStringLiteral("Security Level:"),
                             QStringLiteral("The security level needed to execute the command."), 3,
                             forms::Keys::WholeNumber)
                  .separatedBy(QStringLiteral(" ")),
              forms::textRow(QStringLiteral("fbcommand"), &fb::CommandFields::command, QStringLiteral("Command:"),
                             QStringLiteral("The command to execute."), 80),
          },
          parent, entry),
      fileName_(fileName.isEmpty() ? DialogParameter : fileName) {
    // Looked up by row name so that compose can put the focus on the box it refuses.
    fbhotkey = form().control<QLineEdit>(QStringLiteral("fbhotkey"));
    fbsecuritylevel = form().control<QLineEdit>(QStringLiteral("fbsecuritylevel"));
    // Runs last, once fileName_ and the two box pointers are set.
    formLoad();
}

void zelkfbeditoredit::afterLoad() {
    frame()->setTitle(QStringLiteral("Line ") + QString::number(entryNumber() - 2) + QStringLiteral(" / ") +
                      QString::number(std::max(entryCount() - 2, 0)) + QStringLiteral(" [") + fileName_.toUpper() +
                      QLatin1Char(']'));
}

fb::CommandFields zelkfbeditoredit::parse(const QString& line) const {
    const fb::CommandLine c = fb::splitLine(line);
    // A type outside 1 to 5 becomes -1, so no list entry is selected. The level shows as a plain
    // number, so "010" shows as "10".
    return {c.hotKey.trimmed().toUpper(), QString::number(c.level), qint16(c.type >= 1 && c.type <= 5 ? c.type - 1 : -1),
            c.command.trimmed()};
}

bool zelkfbeditoredit::compose(const fb::CommandFields& f, QString& line) {
    // An empty hot key would shift every field of the line.
    if (f.hotKey.isEmpty()) {
        ui::information(this, windowTitle(), QStringLiteral("Enter the hot key of the command."));
        fbhotkey->setFocus();
        return false;
    }
    // Accepts "", "7" and "123". Text that the whole-number key rule refuses, or that has more
    // than three characters, is refused, and the focus moves to the level box.
    if (!fb::allDigits(f.level) || f.level.size() > 3) {
        ui::information(this, windowTitle(), QStringLiteral("The security level is a number of up to 3 digits."));
        fbsecuritylevel->setFocus();
        return false;
    }
    // Adding 1 turns list entries 0 to 4 into types 1 to 5, and no selection (-1) into 0.
    line = fb::storedLine(f.hotKey, f.level, f.type + 1, f.command);
    return true;
}

// ---- the windows -------------------------------------------------------------------

std::unique_ptr<forms::ListEditForm> makeBlockEditor(const QString& fileName, QWidget* parent) {
    // The form and its store get the same file name, so the list, the header and the Save button
    // all work on one file.
    return std::make_unique<forms::ListEditForm>(fb::blockForm(fileName),
                                          std::make_unique<fb::BlockStore>(fb::blockFile(fileName)), parent);
}

void ShowFunctionBlock(QWidget* owner, const QString& fileName) {
    // The caller's DialogParameter is saved and put back afterwards.
    const QString before = DialogParameter;
    DialogParameter = fileName;
    {
        // The inner scope destroys the form before DialogParameter is restored, so the name holds
        // for the form's whole life.
        const auto form = makeBlockEditor(fileName, owner);
        form->exec();
    }
    DialogParameter = before;
}

void ShowFunctionBlockFiles(QWidget* owner) {
    // Held for as long as the file list is open.
    DialogOpenScope open;
    ScriptFileList files(fb::blockFiles(), owner);
    files.exec();
}

}  // namespace board
