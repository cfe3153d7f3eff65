#pragma once
// The node channel editor zelkchannel: the modem strings and serial-port
// settings of nodes 1 to 100, one node at a time, from CHANNELX.CFG. Save
// writes the node's record into CHANNELX.CFG and its short copy into
// CHANNELS.CFG (the spares of both as stored) and leaves the window open on
// the node; Reload, the scroll bar and the arrow buttons drop unsaved
// changes. The link "Setup This Node For ZELK32" saves the telnet preset.
#include <QString>
#include <optional>

#include "server/forms/SingleRecordForm.h"
#include "shared/RecordsBoard.h"

class QGroupBox;
class QLabel;
class QPushButton;
class QScrollBar;

namespace board {

// The entries of the serial-port list: "Local", "COM1".."COM8",
// "DigiBoard Port 1".."56", "Fossil Device 0".."15" (value = position).
QStringList serialPorts();

// A base address typed in hexadecimal: digits 0-9, A-F in either case, at
// least one, below 10000 hexadecimal; 8000-FFFF stand for -32768 to -1.
// nullopt for anything else.
std::optional<qint16> hexAddress(const QString& text);

class zelkchannel : public forms::SingleRecordForm<ChannelXCfg> {
public:
    explicit zelkchannel(QWidget* parent = nullptr);

    int currentNode() const { return CurrentNode; }

    QGroupBox* fraNode = nullptr;
    QScrollBar* scrNodeScroll = nullptr;
    QPushButton* PreviousNode = nullptr;
    QPushButton* NextNode = nullptr;
    QPushButton* cmdReload = nullptr;
    QPushButton* cmdOK = nullptr;      // "Save"
    QPushButton* cmdCancel = nullptr;  // "Close"
    QLabel* setupnode = nullptr;

    void cmdOK_Click();
    void cmdCancel_Click();
    void cmdReload_Click();
    void scrNodeScroll_Change();
    void NextNode_Click();
    void PreviousNode_Click();
    void setupnode_Click();

protected:
    bool readRecord(ChannelXCfg& r, QString& error) override;
    bool baseRecord(ChannelXCfg& r, QString& error) override;
    bool check(ChannelXCfg& r) override;
    bool writeRecord(const ChannelXCfg& r, QString& error) override;
    QString saveHeadline() const override;
    void saveReadFailed(const QString& error) override;
    void loadFailed(const QString& error) override;
    QString recordName() const override;

private:
    void Form_Load();
    // Shows node n (CurrentNode when n is below 1).
    void LoadNode(int n);
    // Runs a handler's work with the trap of the system's handlers.
    template <class F>
    void handler(const char* procedure, F&& step);

    int CurrentNode = 1;
    bool Loading = false;
    ChannelsCfg short_;  // the CHANNELS.CFG record a save writes
    bool halfSaved_ = false;  // the last save wrote CHANNELX.CFG only
};

// The Settings menu's "&Channel Configuration": the editor, modally.
void ShowChannels(QWidget* owner);

}  // namespace board
